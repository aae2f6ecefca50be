// Unpacking the small compiled help file in tests/fixtures/chm (made with chmcmd from the pages in src/).
#include "manager/batch/ChmConvert.h"
#include "manager/batch/Form批量处理文件.h"
#include "platform/apppath.h"
#include "platform/iofault.h"
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const QString kFixture = QStringLiteral(ZELVANE_FIXTURES "/chm");

using testsupport::readFile;
using testsupport::writeFile;

QStringList files(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

class ChmConvertTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString chm;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::setAppPath(dir.filePath(QStringLiteral("app")));
        batch::setChmHelperPath(QStringLiteral(ZELVANE_CHM_HELPER));
        chm = dir.filePath(QStringLiteral("docs/guide.chm"));
        QDir().mkpath(dir.filePath(QStringLiteral("docs")));
        ASSERT_TRUE(QFile::copy(kFixture + QStringLiteral("/guide.chm"), chm));
    }
    void TearDown() override
    {
        batch::setChmHelperPath({});
        batch::setChmLimits({});
        platform::setAppPath({});
    }
    // A copy of the fixture with one 32-bit field of its LZX control data (counted from the "LZXC" signature,
    // in bytes) or of its reset table set to `value`.
    QString patched(const QString &name, const QByteArray &anchor, qsizetype field, quint32 value)
    {
        QByteArray bytes = readFile(chm);
        const qsizetype at = bytes.indexOf(anchor);
        EXPECT_GE(at, 0);
        for (int i = 0; i < 4; ++i)
            bytes[at + field + i] = char(value >> (8 * i));
        const QString path = dir.filePath(QStringLiteral("docs/") + name);
        writeFile(path, bytes);
        return path;
    }
    // A stand-in helper program written as a script, to see what a crash or a limit in the helper gives.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = dir.filePath(name);
        writeFile(path, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
};

TEST_F(ChmConvertTest, UnpacksEveryPageWithItsFoldersBesideTheFile)
{
    // A user's folder that an older conversion would have emptied.
    writeFile(dir.filePath(QStringLiteral("dyuwe689/mine.txt")), "keep me");

    const batch::ChmResult r = batch::convertChmToHtm(chm, QString());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QString out = dir.filePath(QStringLiteral("docs/guide"));
    for (const char *rel : {"index.htm", "page2.htm", "css/site.css", "images/dot.gif"})
        EXPECT_EQ(readFile(out + u'/' + QLatin1String(rel)),
                  readFile(kFixture + QStringLiteral("/src/") + QLatin1String(rel)))
            << rel;
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("dyuwe689/mine.txt"))), "keep me");
    // Nothing is left in this process's temporary folder.
    EXPECT_TRUE(files(platform::tmpDir()).isEmpty());
}

TEST_F(ChmConvertTest, ResultFolderIsCreatedAndExistingFilesAreKept)
{
    const QString result = dir.filePath(QStringLiteral("result/"));
    writeFile(dir.filePath(QStringLiteral("result/guide/index.htm")), "my own index");
    const batch::ChmResult r = batch::convertChmToHtm(chm, result);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("result/guide/index.htm"))), "my own index");
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("result/guide/page2.htm"))),
              readFile(kFixture + QStringLiteral("/src/page2.htm")));
}

TEST_F(ChmConvertTest, DamagedOrForeignFilesFailWithoutOutput)
{
    const QByteArray whole = readFile(chm);
    for (const qsizetype keep : {qsizetype(0), qsizetype(100), whole.size() / 2, whole.size() - 200}) {
        SCOPED_TRACE(keep);
        const QString cut = dir.filePath(QStringLiteral("cut.chm"));
        writeFile(cut, whole.left(keep));
        const batch::ChmResult r = batch::convertChmToHtm(cut, QString());
        EXPECT_FALSE(r.ok && r.files == 4);
        if (!r.ok) {
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("cut"))));
        }
        QDir(dir.filePath(QStringLiteral("cut"))).removeRecursively();
    }
    writeFile(dir.filePath(QStringLiteral("text.chm")), "plain text, not a help file");
    EXPECT_FALSE(batch::convertChmToHtm(dir.filePath(QStringLiteral("text.chm")), QString()).ok);
    EXPECT_FALSE(batch::convertChmToHtm(dir.filePath(QStringLiteral("none.chm")), QString()).ok);
}

// Single fields of the LZX control data that once took the whole program down inside chmlib (a segfault when
// the decoder cannot be made, a division by zero): refused as damaged before chmlib sees them.
TEST_F(ChmConvertTest, DamagedControlDataIsRefusedWithoutACrash)
{
    struct Case
    {
        const char *name;
        qsizetype field; // from "LZXC": 4 version, 8 reset interval, 12 window size, 16 windows per reset
        quint32 value;
    };
    // Version 2 counts the window and the reset interval in units of 32 K; version 1 would count in bytes.
    const Case cases[] = {{"version1.chm", 4, 1},           {"version3.chm", 4, 3},
                          {"window0.chm", 12, 0},           {"window3.chm", 12, 3},
                          {"window-huge.chm", 12, 0x10000}, {"reset0.chm", 8, 0},
                          {"perreset0.chm", 16, 0},         {"perreset-huge.chm", 16, 0x10000000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = patched(QString::fromLatin1(c.name), "LZXC", c.field, c.value);
        EXPECT_FALSE(batch::chmStructureFault(path).isEmpty());
        const batch::ChmResult r = batch::convertChmToHtm(path, QString());
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.damaged);
        EXPECT_EQ(r.error, QStringLiteral("文件已损坏，未转换"));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("docs/") + QFileInfo(path).completeBaseName())));
    }
    EXPECT_TRUE(batch::chmStructureFault(chm).isEmpty());
    EXPECT_TRUE(files(platform::tmpDir()).isEmpty());
}

// Whatever the helper program meets, a crash, a limit or a failure ends in that file alone being refused.
TEST_F(ChmConvertTest, ACrashOrALimitInTheHelperCostsOnlyThatFile)
{
    batch::setChmLimits({2, 64LL * 1024 * 1024});
    const struct
    {
        const char *name;
        QByteArray body;
    } helpers[] = {
        {"segfault", "kill -SEGV $$"},
        {"abort", "kill -ABRT $$"},
        {"fails", "exit 7"},
        // Runs past the time limit: stopped, not waited for (were it waited for, the test would outlast its own
        // time-out).
        {"hangs", "exec sleep 100000"},
        // Needs more memory than the limit: fails instead of succeeding.
        {"greedy", "head -c 200000000 /dev/zero | tail -c 150000000 > /dev/null"},
    };
    for (const auto &h : helpers) {
        SCOPED_TRACE(h.name);
        batch::setChmHelperPath(script(QString::fromLatin1(h.name), h.body));
        const batch::ChmResult r = batch::convertChmToHtm(chm, QString());
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.damaged);
        EXPECT_EQ(r.error, QStringLiteral("文件已损坏，未转换"));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("docs/guide"))));
    }
    // Under the same limits the real helper still converts a sound file.
    batch::setChmHelperPath(QStringLiteral(ZELVANE_CHM_HELPER));
    const batch::ChmResult r = batch::convertChmToHtm(chm, QString());
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.files, files(dir.filePath(QStringLiteral("docs/guide"))).size());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("docs/guide/index.htm"))));
}

// The executor's code 8 converts through chmlib once no other converter is set, and removes the done row.
TEST_F(ChmConvertTest, ExecutorConvertsRowsByDefault)
{
    Form批量处理文件 w;
    w.addRow(14, chm, QString(), QString());
    w.fillRowList(14, 1);
    for (int i = 0; i < w.lvws[14]->topLevelItemCount(); ++i)
        w.lvws[14]->topLevelItem(i)->setSelected(true);
    EXPECT_EQ(w.doBatchOp(w.lvws[14], 8, false, dir.filePath(QStringLiteral("out"))), 1);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out/guide/css/site.css"))));
}

// Through the processor's tab: the output folder takes the file's title, its inner dots turned into "_".
TEST_F(ChmConvertTest, TheOutputFolderIsNamedByTheFilesTitle)
{
    ASSERT_TRUE(QFile::copy(chm, dir.filePath(QStringLiteral("docs/my.guide.chm"))));
    ASSERT_TRUE(QFile::remove(chm));
    Form批量处理文件 w;
    w.setPath(dir.filePath(QStringLiteral("docs")));
    w.resize(760, 520);
    w.SSTab1->setCurrentWidget(w.lvws[14]->parentWidget());
    w.show();
    QTest::mouseClick(w.Command51, Qt::LeftButton);
    ASSERT_EQ(w.lvws[14]->topLevelItemCount(), 1);
    w.lvws[14]->selectAll();
    w.Text36->setText(dir.filePath(QStringLiteral("html")));
    QTest::mouseClick(w.Command52, Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("html/my_guide/css/site.css"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("html/my.guide"))));
}

// A help file that cannot be converted is named with the reason, and that stays what the user reads before the
// count: the rows were selected, so no request to select them follows.
TEST_F(ChmConvertTest, AFileThatCannotBeConvertedIsNamedAndNoSelectionIsAskedFor)
{
    ASSERT_TRUE(QFile::remove(chm));
    const QString foreign = dir.filePath(QStringLiteral("docs/text.chm"));
    writeFile(foreign, "plain text, not a help file");
    Form批量处理文件 w;
    QStringList shown;
    QObject::connect(&w, &BatchFrame::statusShown, &w, [&shown](const QString &t) { shown << t; });
    w.setPath(dir.filePath(QStringLiteral("docs")));
    QTest::mouseClick(w.Command51, Qt::LeftButton);
    ASSERT_EQ(w.lvws[14]->topLevelItemCount(), 1);
    w.lvws[14]->selectAll();
    w.Text36->setText(dir.filePath(QStringLiteral("html")));
    shown.clear();
    QTest::mouseClick(w.Command52, Qt::LeftButton);
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.last(), QStringLiteral("共转换 0 个文件."));
    EXPECT_TRUE(shown[shown.size() - 2].startsWith(QStringLiteral("转换出错： ") + foreign) ||
                shown[shown.size() - 2].startsWith(foreign + QStringLiteral(": ")))
        << shown.join(u'|').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("请先选中要处理的文件."))) << shown.join(u'|').toStdString();
    EXPECT_EQ(w.lvws[14]->topLevelItemCount(), 1) << "the row stays to be looked at";
}

// A result folder on a failing disk: the run stops at the file in hand with the reason, that file is not
// counted, and what was moved in is whole.
TEST_F(ChmConvertTest, AFailingDiskStopsTheRunAndCountsNothingInPart)
{
    ASSERT_TRUE(QFile::copy(chm, dir.filePath(QStringLiteral("docs/second.chm"))));
    for (const int nth : {1, 3}) {
        SCOPED_TRACE(nth);
        const QString out = dir.filePath(QStringLiteral("out%1").arg(nth));
        QDir().mkpath(out);
        Form批量处理文件 w;
        w.setPath(dir.filePath(QStringLiteral("docs")));
        QTest::mouseClick(w.Command51, Qt::LeftButton);
        ASSERT_EQ(w.lvws[14]->topLevelItemCount(), 2);
        w.lvws[14]->selectAll();
        w.Text36->setText(out);
        {
            platform::IoFaultScope scope({platform::IoFault::Rename, nth, ENOSPC, true, out});
            QTest::mouseClick(w.Command52, Qt::LeftButton);
            ASSERT_TRUE(platform::IoFault::fired());
        }
        EXPECT_TRUE(w.statusText().startsWith(QStringLiteral("出错中止: ")));
        EXPECT_TRUE(w.statusText().contains(QStringLiteral("不能移入结果目录，磁盘空间不足")))
            << w.statusText().toStdString();
        EXPECT_TRUE(w.statusText().endsWith(QStringLiteral("共转换 0 个文件."))) << w.statusText().toStdString();
        EXPECT_EQ(w.lvws[14]->topLevelItemCount(), 2) << "both rows stay to be run again";
        for (const QString &rel : files(out)) {
            const QString page = rel.section(u'/', 1);
            EXPECT_EQ(readFile(out + u'/' + rel), readFile(kFixture + QStringLiteral("/src/") + page))
                << rel.toStdString();
        }
    }
}

} // namespace
