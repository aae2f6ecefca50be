// The batch windows' own runs for comparison with outside tools on the same files (bench/extract-compare.sh):
//   batch-run extract <archive> <target folder>
//       the file processor's tab 解压文件 lists the archive (the only file of its folder with its extension),
//       selects it and clicks 执行解压选定文件 with "解压到子目录" and "覆盖" ticked, offscreen;
//   batch-run split <file> [segment K]
//       the splitter window on the file with that segment size (default 100), "完成后删除原文件" unticked,
//       clicks 执行.
//   batch-run rename <folder> [files]
//       makes that many empty files f<i>.txt (default 5,000) in the folder, then the file processor's rename runs
//       over all of them (f<i>.txt → g<i>.txt), as its 执行改名 does.
//   batch-run text <folder> [files]
//       makes that many small texts t<i>.txt holding blank lines (default 2,000) in the folder, then the file
//       processor's blank-line removal runs over all of them, as its 执行除去空行 does.
// Each prints the seconds of the click, the last status line and the peak resident memory of the process. With
// BATCH_RUN_LIBRARY set to a path, a library is made there and kept open for the run, as the manager keeps its
// own: the write door then has a held file to look for.
#include "manager/batch/Form批量分解文件.h"
#include "manager/batch/Form批量处理文件.h"
#include "platform/apppath.h"
#include "platform/db/Database.h"
#include "ui/ModPublicInit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <sys/resource.h>

#include <cstdio>

namespace {
int usage()
{
    std::fprintf(stderr, "usage: batch-run extract <archive> <target folder>\n"
                         "       batch-run rename <folder> [files]\n"
                         "       batch-run text <folder> [files]\n"
                         "       batch-run split <file> [segment K]\n");
    return 2;
}

long peakRssMb()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss / 1024;
}

void report(double seconds, const QString &status)
{
    std::printf("%.3f s  peak %ld MB  %s\n", seconds, peakRssMb(), status.toLocal8Bit().constData());
}

int extract(const QString &archive, const QString &target)
{
    const QFileInfo fi(archive);
    if (!fi.isFile())
        return usage();
    Form批量处理文件 w;
    QString last;
    QObject::connect(&w, &BatchFrame::statusShown, &w, [&last](const QString &t) { last = t; });
    w.setPath(fi.absolutePath());
    w.SSTab1->setCurrentWidget(w.lvws[7]->parentWidget());
    w.show();
    w.Text18->setText(fi.suffix());
    w.Text19->setText(target);
    w.Check10->setChecked(true);
    w.Check9->setChecked(true);
    QTest::mouseClick(w.Command9, Qt::LeftButton);
    if (w.lvws[7]->topLevelItemCount() != 1) {
        std::fprintf(stderr, "the archive's folder must hold it alone: %s\n", last.toLocal8Bit().constData());
        return 1;
    }
    w.lvws[7]->selectAll();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(w.Command28, Qt::LeftButton);
    report(clock.nsecsElapsed() / 1e9, last);
    // A good extraction closes with the count of files it placed and nothing else ("共解压 N 个文件。"); a
    // failure adds the archives that failed ("；M 个压缩包出错…") and names them in a box.
    static const QRegularExpression good(QStringLiteral("^共解压 ([0-9]+) 个文件。$"));
    const QRegularExpressionMatch m = good.match(last);
    return m.hasMatch() && m.captured(1).toLongLong() > 0 ? 0 : 1;
}

int rename(const QString &folder, int files)
{
    if (!QDir().mkpath(folder) || files <= 0)
        return usage();
    for (int i = 0; i < files; ++i) {
        QFile f(folder + QStringLiteral("/f%1.txt").arg(i));
        if (!f.open(QIODevice::WriteOnly))
            return usage();
    }
    Form批量处理文件 w;
    QString last;
    QObject::connect(&w, &BatchFrame::statusShown, &w, [&last](const QString &t) { last = t; });
    w.resize(800, 600);
    w.show();
    for (int i = 0; i < files; ++i)
        w.addRow(0, folder + QStringLiteral("/f%1.txt").arg(i), folder + QStringLiteral("/g%1.txt").arg(i), QString());
    w.fillRowList(0, 2);
    w.lvws[0]->selectAll();
    QElapsedTimer clock;
    clock.start();
    const int done = w.doBatchOp(w.lvws[0], 2);
    report(clock.nsecsElapsed() / 1e9, last);
    return done == files ? 0 : 1;
}

int text(const QString &folder, int files)
{
    if (!QDir().mkpath(folder) || files <= 0)
        return usage();
    for (int i = 0; i < files; ++i) {
        QFile f(folder + QStringLiteral("/t%1.txt").arg(i));
        if (!f.open(QIODevice::WriteOnly) || f.write("line one\r\n\r\nline two\r\n") < 0)
            return usage();
    }
    Form批量处理文件 w;
    QString last;
    QObject::connect(&w, &BatchFrame::statusShown, &w, [&last](const QString &t) { last = t; });
    w.resize(800, 600);
    w.show();
    for (int i = 0; i < files; ++i)
        w.addRow(11, folder + QStringLiteral("/t%1.txt").arg(i), QString(), QString());
    w.fillRowList(11, 1);
    w.lvws[11]->selectAll();
    QElapsedTimer clock;
    clock.start();
    const int done = w.doBatchOp(w.lvws[11], 7);
    report(clock.nsecsElapsed() / 1e9, last);
    return done == files ? 0 : 1;
}

int split(const QString &file, const QString &segmentK)
{
    if (!QFileInfo(file).isFile())
        return usage();
    Form批量分解文件 w;
    w.show();
    w.setPath(file);
    w.Text9->setText(segmentK);
    w.Check3->setChecked(false);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    const QString last = w.StatusBar1->currentMessage();
    report(clock.nsecsElapsed() / 1e9, last);
    return last == QStringLiteral("分解文件完成！") ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A program folder of its own: the windows' settings and temporary files stay out of the build tree.
    QTemporaryDir appDir;
    platform::setAppPath(appDir.path());
    ModPublic::initGlobals();
    const QStringList args = QCoreApplication::arguments();
    dao::Database library;
    if (const QString held = qEnvironmentVariable("BATCH_RUN_LIBRARY"); !held.isEmpty()) {
        QFile::remove(held);
        library = dao::Database::CreateDatabase(held, QString());
        library.Execute(QStringLiteral("CREATE TABLE t(x)"));
    }
    if (args.size() >= 3 && args[1] == QStringLiteral("rename"))
        return rename(args[2], args.size() >= 4 ? args[3].toInt() : 5000);
    if (args.size() >= 3 && args[1] == QStringLiteral("text"))
        return text(args[2], args.size() >= 4 ? args[3].toInt() : 2000);
    if (args.size() >= 4 && args[1] == QStringLiteral("extract"))
        return extract(args[2], args[3]);
    if (args.size() >= 3 && args[1] == QStringLiteral("split"))
        return split(args[2], args.size() >= 4 ? args[3] : QStringLiteral("100"));
    return usage();
}
