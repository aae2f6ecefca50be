/*
 * Runs the office suite's converter once for every input, then finds each input's .docx by its
 * base name. The program comes from the replaceable lookup or, without one, from "soffice" on the
 * path. Each run writes to a fresh numbered folder under the temporary folder and uses a profile
 * folder kept there. Any failure puts its reason in the optional error text.
 */
#include "platform/OfficeConverter.h"

#include "platform/apppath.h"
#include "platform/filesync.h"
#include "platform/iofault.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>

namespace platform::OfficeConverter {
namespace {
std::function<QString()> &lookup()
{
    // Empty until setConverterLookup sets it, and converterProgram checks it on every call.
    static std::function<QString()> fn;
    return fn;
}

void setConverterError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

QString missingMessage()
{
    return QStringLiteral("需要安装 LibreOffice (libreoffice-writer-nogui) 才能读取该试题。");
}

QString converterProgram()
{
    if (lookup())
        return lookup()();
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

void setConverterLookup(std::function<QString()> fn)
{
    lookup() = std::move(fn);
}

bool convertToDocx(const QStringList &inputs, QStringList &outputs, QString *error, int timeoutMs)
{
    // outputs holds one entry per input before any early return, so a caller can index it even
    // after a failure.
    outputs.clear();
    for (qsizetype i = 0; i < inputs.size(); ++i)
        outputs << QString();
    const QString program = converterProgram();
    if (program.isEmpty()) {
        setConverterError(error, missingMessage());
        return false;
    }
    const QString tmp = tmpDir();
    if (tmp.isEmpty()) {
        setConverterError(error, QStringLiteral("无法建立临时文件夹"));
        return false;
    }
    // A fresh output folder per run, so an old result is never taken for a new one; the profile is ours
    // alone, so a running office suite of the user is neither used nor disturbed.
    static std::atomic<int> run{0};
    // The atomic counter gives convert1, convert2 and so on, so two threads never share an output
    // folder.
    const QString outDir = QDir(tmp).filePath(QStringLiteral("convert%1").arg(++run));
    const QString profile = QDir(tmp).filePath(QStringLiteral("office-profile"));
    // Clears a folder of the same name left by an earlier process, so its files are not taken as
    // this run's results.
    QDir(outDir).removeRecursively();
    for (const QString &folder : {profile, outDir}) {
        // makeFolders reports failure as a nonzero code; its refusal text, when given, is used in
        // place of the code's reason.
        if (QString refused; const int e = makeFolders(folder, nullptr, &refused)) {
            setConverterError(error,
                              !refused.isEmpty()
                                  ? refused
                                  : QStringLiteral("无法建立临时文件夹 <%1>: %2").arg(folder, IoFault::reason(e)));
            return false;
        }
    }
    QStringList args{QStringLiteral("--headless"),
                     QStringLiteral("--norestore"),
                     QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                     QStringLiteral("--convert-to"),
                     QStringLiteral("docx"),
                     QStringLiteral("--outdir"),
                     outDir};
    args << inputs;
    QProcess proc;
    // Merges both channels, so the text read for the error holds the converter's messages and its
    // errors together.
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(program, args);
    if (!proc.waitForStarted(10000)) {
        setConverterError(error, proc.errorString());
        return false;
    }
    if (!proc.waitForFinished(timeoutMs)) {
        proc.kill();
        // After kill, waits up to five seconds for the process to end.
        proc.waitForFinished(5000);
        setConverterError(error, QStringLiteral("转换超时"));
        return false;
    }
    bool any = false;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        // completeBaseName drops only the last suffix: "a.b.doc" becomes "a.b.docx".
        const QString out = QDir(outDir).filePath(QFileInfo(inputs[i]).completeBaseName() + QStringLiteral(".docx"));
        if (QFileInfo(out).isFile()) {
            outputs[i] = out;
            any = true;
        }
    }
    // One converted file is enough for success; the entries of inputs that did not convert stay
    // "".
    if (!any) {
        const QString said = QString::fromLocal8Bit(proc.readAll()).trimmed();
        setConverterError(error, said.isEmpty() ? QStringLiteral("转换失败") : said);
        return false;
    }
    return true;
}
} // namespace platform::OfficeConverter
