#include "manager/batch/RuleFileIO.h"

#include "manager/batch/BatchFrame.h"
#include "manager/batch/RenameTabControls.h"

#include "common/MessageBox.h"
#include "common/NameList.h"
#include "common/clsFilePath.h"
#include "platform/apppath.h"
#include "platform/iofault.h"
#include "store/writeOutcome.h"
#include "ui/FilePaneDiskJob.h"

#include <QFile>
#include <QPlainTextEdit>

#include <cerrno>
#include <optional>

#include <sys/stat.h>

namespace RuleFileIO {

QPlainTextEdit *addRuleBox(QTabWidget *tabs, int tab)
{
    QWidget *page = tabs->widget(tab);
    QHBoxLayout *r = RenameTabControls::addRow(tabs, tab);
    auto *caption = new QLabel(QStringLiteral("查找替换串:"), page);
    caption->setObjectName(QStringLiteral("Label29"));
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    r->addWidget(caption);
    auto *box = new QPlainTextEdit(page);
    box->setObjectName(QStringLiteral("Text26"));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setFixedHeight(box->fontMetrics().lineSpacing() * 5 + 12);
    r->addWidget(box, 1);
    r = RenameTabControls::addRow(tabs, tab);
    auto *hint = new QLabel(QStringLiteral("说明：查找串与替换串以\\#/分开"), page);
    hint->setObjectName(QStringLiteral("Label40"));
    r->addWidget(hint);
    r->addStretch();
    return box;
}

QString ruleText(const BatchFrame *window)
{
    const auto *box = window->findChild<QPlainTextEdit *>(QStringLiteral("Text26"));
    if (!box)
        return QString();
    QString text = box->toPlainText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

namespace {
// The rule file is looked at, read and written on a worker inside the window's wait (its seconds, 中止, Esc): a
// file on a mount that does not answer holds that command, not the window.
FilePaneDiskJob diskJob(BatchFrame *window)
{
    return FilePaneDiskJob(window, window->SSTab1, [window](const QString &text) { window->showStatus(text); });
}

QString named(const QString &file)
{
    return QStringLiteral("<") + NameList::isolated(file) + QStringLiteral(">");
}
} // namespace

QString saveRules(BatchFrame *window, const QString &remembered, const QString &filter)
{
    clsFilePath fp;
    const QString start = remembered.isEmpty() ? platform::appPath() : remembered;
    const QString file =
        fp.getAfile(window, QStringLiteral("请选择要保存的查找替换串定义文件."), false, start, filter, true);
    if (file.isEmpty())
        return QString();
    const QString text = ruleText(window);
    // The name is looked at and the file written on a worker (ui/FilePaneDiskJob): a disk that does not answer
    // holds this command's wait (its seconds, 中止, Esc), never the window. The question is asked here, between.
    FilePaneDiskJob disk = diskJob(window);
    struct look
    {
        bool file = false;
        int error = 0; // the look failed: it says nothing of the name
    };
    const std::optional<look> there =
        disk.run<look>(QStringLiteral("正在查看文件") + named(file) + QStringLiteral("…"), [file] {
            look l;
            struct stat st;
            if (::stat(QFile::encodeName(file).constData(), &st) == 0)
                l.file = S_ISREG(st.st_mode);
            else if (errno != ENOENT)
                l.error = errno;
            return l;
        });
    if (!there)
        return file; // the wait's line says why
    if (there->error != 0) {
        window->showStatus(QStringLiteral("保存串定义出错: 无法查看文件") + named(file) + QStringLiteral(": ") +
                           platform::IoFault::reason(there->error));
        return file;
    }
    if (there->file) {
        if (MessageBox::show(window, QStringLiteral("文件存在，要覆盖吗？"),
                             MessageBox::vbYesNo | MessageBox::vbQuestion, QStringLiteral("提示")) != MessageBox::vbYes)
            return file;
    }
    const writeOutcome saved = disk.write(QStringLiteral("正在保存文件") + named(file) + QStringLiteral("…"),
                                          [file, text](QString *why, bool *inDoubt) {
                                              // The old file stays whole until the new one is written: it is replaced,
                                              // never deleted first. A read-only one the user agreed to replace is made
                                              // writable for that, and keeps its mode on a failure.
                                              QFile existing(file);
                                              const bool exists = existing.exists();
                                              const QFileDevice::Permissions mode = existing.permissions();
                                              if (exists && !(mode & QFileDevice::WriteOwner))
                                                  existing.setPermissions(mode | QFileDevice::WriteOwner);
                                              if (clsFilePath().saveTxtFile(file, text, why, inDoubt) == 1)
                                                  return true;
                                              if (!*inDoubt && exists)
                                                  QFile(file).setPermissions(mode);
                                              return false;
                                          });
    // Whole at its name, only its folder's sync failed (or the wait was stopped while it was written): it may
    // stand, and may not after a power cut.
    if (saved.mayHaveStood())
        window->showStatus(QStringLiteral("保存串定义: ") +
                           saved.told(QString(), QString(), QStringLiteral("文件") + named(file),
                                      QStringLiteral("保存"), QString(), QStringLiteral("目录")));
    else if (!saved.complete() && !disk.stopped())
        window->showStatus(QStringLiteral("保存串定义出错: 无法写入文件") + named(file) + QStringLiteral(": ") +
                           saved.reason());
    return file;
}

QString loadRules(BatchFrame *window, const QString &remembered, const QString &fallbackFolder, const QString &filter)
{
    clsFilePath fp;
    QString start = remembered;
    if (start.isEmpty())
        start = fallbackFolder.isEmpty() ? platform::appPath() : fallbackFolder;
    const QString file = fp.getAfile(window, QStringLiteral("请选择查找替换串定义文件."), true, start, filter);
    if (file.isEmpty())
        return QString();
    // Nothing when the file is not there (or the read was stopped, which has said so): the box keeps its rules.
    FilePaneDiskJob job = diskJob(window);
    const std::optional<std::optional<QString>> read =
        job.run<std::optional<QString>>(QStringLiteral("正在读取文件") + named(file) + QStringLiteral("…"), [file] {
            clsFilePath disk;
            return disk.fileExist(file) ? std::optional<QString>(disk.loadTxtFile(file)) : std::nullopt;
        });
    if (read && *read) {
        QString text = **read;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (auto *box = window->findChild<QPlainTextEdit *>(QStringLiteral("Text26")))
            box->setPlainText(text);
    }
    return file;
}

} // namespace RuleFileIO
