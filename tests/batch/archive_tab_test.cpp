// The processor's tabs 解压文件 and chm转htm, driven by clicks as a user would.
#include "batchfixture.h"
#include "common/ModUI.h"
#include "manager/batch/ChmConvert.h"
#include "platform/apppath.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

using namespace batchfixture;

namespace {
TEST(ArchiveTab, ListsOneTypeAndCountsOnlyArchivesExtractedWhole)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    writeZip(src + QStringLiteral("/good.zip"), {{"book/a.txt", "alpha"}, {"book/b.txt", "beta"}}, "pw");
    writeZip(src + QStringLiteral("/other.ZIP"), {{"c.txt", "gamma"}}, "another");
    writeZip(src + QStringLiteral("/escape.zip"), {{"../outside.txt", "no"}, {"in.txt", "yes"}});
    testsupport::writeFile(src + QStringLiteral("/notes.txt"), "not an archive");
    testsupport::writeFile(src + QStringLiteral("/sub/deep.zip"), "not listed: not directly in the folder");

    Form批量处理文件 w;
    StatusLog log(w);
    w.setPath(src);
    w.resize(760, 520);
    w.SSTab1->setCurrentWidget(w.lvws[7]->parentWidget());
    w.show();
    EXPECT_EQ(w.Text17->echoMode(), QLineEdit::Password);

    w.Text18->setText(QStringLiteral(".zip"));
    const QString target = dir.filePath(QStringLiteral("out/"));
    w.Text19->setText(target);
    QTest::mouseClick(w.Command9, Qt::LeftButton);
    EXPECT_EQ(w.lvws[7]->topLevelItemCount(), 3);
    EXPECT_EQ(log.texts.last(), QStringLiteral("共搜索到 3 文件。"));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("out"))).isDir());

    selectAll(w.lvws[7]);
    QTest::keyClicks(w.Text17, QStringLiteral("pw"));
    testsupport::saveScreenshot(&w, QStringLiteral("batch_archive_tab"));
    log.texts.clear();
    QTest::mouseClick(w.Command28, Qt::LeftButton);

    EXPECT_EQ(testsupport::readFile(dir.filePath(QStringLiteral("out/book/a.txt"))), "alpha");
    EXPECT_EQ(testsupport::readFile(dir.filePath(QStringLiteral("out/in.txt"))), "yes");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("outside.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/c.txt"))));
    // The closing text keeps the failures in sight beside the count.
    EXPECT_TRUE(log.texts.last().startsWith(QStringLiteral("解压出错 2 个： "))) << log.texts.last().toStdString();
    // good.zip gave two files, escape.zip one; escape.zip left one entry out, other.ZIP could not be read.
    EXPECT_TRUE(log.texts.last().endsWith(QStringLiteral("。共解压 3 个文件, 出错 2 个。")))
        << log.texts.last().toStdString();
    QStringList errors;
    for (const QString &t : log.texts)
        if (t.startsWith(QStringLiteral("解压出错： ")))
            errors << t;
    ASSERT_EQ(errors.size(), 2) << log.texts.join(u'\n').toStdString();
    EXPECT_TRUE(errors.join(u'\n').contains(src + QStringLiteral("/other.ZIP")));
    EXPECT_TRUE(errors.join(u'\n').contains(src + QStringLiteral("/escape.zip")));
    EXPECT_TRUE(log.texts.contains(QStringLiteral("正在解压<") + src + QStringLiteral("/good.zip>......")));
    // Rows stay in the list.
    EXPECT_EQ(w.lvws[7]->topLevelItemCount(), 3);
}

TEST(ArchiveTab, EmptyTargetExtractsIntoTheSourceFolder)
{
    QTemporaryDir dir;
    writeZip(dir.filePath(QStringLiteral("a.rar")), {{"x/in.txt", "inside"}});
    Form批量处理文件 w;
    StatusLog log(w);
    w.setPath(dir.path());
    QTest::mouseClick(w.Command9, Qt::LeftButton); // default type "rar"; libarchive reads what the file is
    ASSERT_EQ(w.lvws[7]->topLevelItemCount(), 1);
    selectAll(w.lvws[7]);
    w.Check10->setChecked(false);
    QTest::mouseClick(w.Command28, Qt::LeftButton);
    EXPECT_EQ(testsupport::readFile(dir.filePath(QStringLiteral("in.txt"))), "inside");
    EXPECT_EQ(log.texts.last(), QStringLiteral("共解压 1 个文件。"));
}

// Only archives that gave something are counted; the others are named with the reason.
TEST(ArchiveTab, ArchivesThatGiveNothingAreNotCounted)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    writeZip(src + QStringLiteral("/good.zip"), {{"a.txt", "alpha"}});
    writeZip(src + QStringLiteral("/empty.zip"), {});
    testsupport::writeFile(src + QStringLiteral("/junk.zip"), QByteArray("Rar!\x1a\x07\x01\x00", 8) + "junk");
    Form批量处理文件 w;
    StatusLog log(w);
    w.setPath(src);
    w.Text18->setText(QStringLiteral("zip"));
    w.Text19->setText(dir.filePath(QStringLiteral("out")));
    QTest::mouseClick(w.Command9, Qt::LeftButton);
    ASSERT_EQ(w.lvws[7]->topLevelItemCount(), 3);
    selectAll(w.lvws[7]);
    QTest::mouseClick(w.Command28, Qt::LeftButton);
    EXPECT_EQ(testsupport::readFile(dir.filePath(QStringLiteral("out/a.txt"))), "alpha");
    EXPECT_TRUE(log.texts.last().startsWith(QStringLiteral("解压出错 2 个： "))) << log.texts.last().toStdString();
    EXPECT_TRUE(log.texts.last().endsWith(QStringLiteral("。共解压 1 个文件, 出错 2 个。")))
        << log.texts.last().toStdString();
    for (const char *name : {"/empty.zip", "/junk.zip"}) {
        const QStringList said = log.texts.filter(QStringLiteral("解压出错： ") + src + QLatin1String(name) + u' ');
        EXPECT_EQ(said.size(), 1) << name << log.texts.join(u'|').toStdString();
        // The closing text names each of them again, not only the first.
        EXPECT_TRUE(log.texts.last().contains(src + QLatin1String(name) + u' ')) << name;
    }
}

// Many failures: the closing text names the first ones with their reasons and counts the rest.
TEST(ArchiveTab, TheClosingTextNamesTheFirstFailuresAndCountsTheRest)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    for (int i = 1; i <= 5; ++i)
        testsupport::writeFile(src + QStringLiteral("/junk%1.zip").arg(i), QByteArray(300, 'j'));
    Form批量处理文件 w;
    StatusLog log(w);
    w.setPath(src);
    w.Text18->setText(QStringLiteral("zip"));
    w.Text19->setText(dir.filePath(QStringLiteral("out")));
    QTest::mouseClick(w.Command9, Qt::LeftButton);
    ASSERT_EQ(w.lvws[7]->topLevelItemCount(), 5);
    selectAll(w.lvws[7]);
    QTest::mouseClick(w.Command28, Qt::LeftButton);
    const QString last = log.texts.last();
    EXPECT_TRUE(last.startsWith(QStringLiteral("解压出错 5 个： "))) << last.toStdString();
    EXPECT_EQ(last.count(QStringLiteral("无法识别的压缩格式")), 3) << last.toStdString();
    EXPECT_TRUE(last.endsWith(QStringLiteral("；另有 2 个。共解压 0 个文件, 出错 5 个。"))) << last.toStdString();
}

// Every failure the archive reader gives is said in Chinese; the reader's own English text goes to the log.
TEST(ArchiveTab, ReaderFailuresAreSaidInChineseAndLoggedAsTheReaderGaveThem)
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("log.txt"));
    ASSERT_TRUE(ModUI::openLog(logPath));
    const struct
    {
        const char *name;
        std::function<void(const QString &)> write;
        const char *password;
        const char *reason;
    } cases[] = {
        {"wrong.zip",
         [](const QString &p) {
             writeZip(p, {{"secret.txt", "hidden"}}, "right");
         },
         "wrong", "secret.txt：密码不正确"},
        {"nopw.zip",
         [](const QString &p) {
             writeZip(p, {{"secret.txt", "hidden"}}, "right");
         },
         "", "secret.txt：需要密码"},
        {"junk.zip", [](const QString &p) { testsupport::writeFile(p, QByteArray(300, 'j')); }, "",
         "无法识别的压缩格式"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString src = dir.filePath(QStringLiteral("src_") + QString::fromLatin1(c.name));
        const QString archive = src + u'/' + QString::fromLatin1(c.name);
        c.write(archive);
        Form批量处理文件 w;
        StatusLog log(w);
        w.setPath(src);
        w.Text18->setText(QStringLiteral("zip"));
        w.Text19->setText(dir.filePath(QStringLiteral("out")));
        QTest::mouseClick(w.Command9, Qt::LeftButton);
        ASSERT_EQ(w.lvws[7]->topLevelItemCount(), 1);
        selectAll(w.lvws[7]);
        QTest::keyClicks(w.Text17, QString::fromLatin1(c.password));
        QTest::mouseClick(w.Command28, Qt::LeftButton);
        EXPECT_EQ(log.texts.last(), QStringLiteral("解压出错 1 个： ") + archive + u' ' + QString::fromUtf8(c.reason) +
                                        QStringLiteral("。共解压 0 个文件, 出错 1 个。"));
    }
    ModUI::closeLog();
    const QString logged = QString::fromLatin1(testsupport::readFile(logPath));
    EXPECT_TRUE(logged.contains(QStringLiteral("passphrase"), Qt::CaseInsensitive)) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("format"), Qt::CaseInsensitive)) << logged.toStdString();
}

TEST(ChmTab, ListsAndConvertsTheHelpFiles)
{
    QTemporaryDir dir;
    platform::setAppPath(dir.filePath(QStringLiteral("app")));
    const QString src = dir.filePath(QStringLiteral("src"));
    QDir().mkpath(src + QStringLiteral("/deeper"));
    batch::setChmHelperPath(QStringLiteral(ZELVANE_CHM_HELPER));
    QFile::copy(testsupport::fixture(QStringLiteral("chm/guide.chm")), src + QStringLiteral("/deeper/guide.chm"));
    testsupport::writeFile(src + QStringLiteral("/broken.chm"), "ITSF but nothing more");
    // Version 3 in the LZX control data: chmlib would crash on it.
    QByteArray hostile = testsupport::readFile(testsupport::fixture(QStringLiteral("chm/guide.chm")));
    hostile[hostile.indexOf("LZXC") + 4] = 3;
    testsupport::writeFile(src + QStringLiteral("/hostile.chm"), hostile);

    Form批量处理文件 w;
    StatusLog log(w);
    w.setPath(src);
    w.resize(760, 520);
    w.SSTab1->setCurrentWidget(w.lvws[14]->parentWidget());
    w.show();
    QTest::mouseClick(w.Command51, Qt::LeftButton);
    EXPECT_EQ(w.lvws[14]->topLevelItemCount(), 3);
    EXPECT_EQ(log.texts.last(), QStringLiteral("共搜索到 3 个文件。"));
    selectAll(w.lvws[14]);
    w.Text36->setText(dir.filePath(QStringLiteral("html")));
    testsupport::saveScreenshot(&w, QStringLiteral("batch_chm_tab"));
    QTest::mouseClick(w.Command52, Qt::LeftButton);
    EXPECT_EQ(log.texts.last(), QStringLiteral("共转换 1 个文件."));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("html/guide/images/dot.gif"))));
    // The damaged ones are named on the way, and the batch went on past them.
    for (const char *name : {"/broken.chm", "/hostile.chm"})
        EXPECT_TRUE(log.texts.contains(src + QLatin1String(name) + QStringLiteral(": 文件已损坏，未转换")))
            << log.texts.join(u'|').toStdString();
    // The files that failed stay in the list.
    ASSERT_EQ(w.lvws[14]->topLevelItemCount(), 2);
    batch::setChmHelperPath({});
    platform::setAppPath({});
}

} // namespace
