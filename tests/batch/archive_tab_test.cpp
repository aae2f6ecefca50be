// The processor's tabs 解压文件 and chm转htm, driven by clicks as a user would.
#include "batchfixture.h"
#include "common/MessageBox.h"
#include "common/ModUI.h"
#include "common/NameList.h"
#include "manager/batch/ChmConvert.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "support/modaluser.h"
#include "support/qtprint.h"
#include "ui/ModPublicWallpaper.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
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
    MessageBox::setNextAnswer(MessageBox::vbOK);
    QTest::mouseClick(w.Command28, Qt::LeftButton);

    EXPECT_EQ(testsupport::readFile(dir.filePath(QStringLiteral("out/book/a.txt"))), "alpha");
    EXPECT_EQ(testsupport::readFile(dir.filePath(QStringLiteral("out/in.txt"))), "yes");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("outside.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/c.txt"))));
    // good.zip gave two files, escape.zip one; escape.zip left one entry out, other.ZIP's one entry could not be
    // read: archives and entries are counted apart. The box names both failures.
    EXPECT_EQ(log.texts.last(), QStringLiteral("共解压 3 个文件；2 个压缩包出错，其中 2 项未解压出。"));
    EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("解压出错"));
    EXPECT_TRUE(MessageBox::lastText().startsWith(QStringLiteral("2 个压缩包解压出错：\n\n")))
        << MessageBox::lastText().toStdString();
    EXPECT_TRUE(
        MessageBox::lastText().contains(u'\n' + src + QStringLiteral("/escape.zip ../outside.txt：路径越出目标目录\n")))
        << MessageBox::lastText().toStdString();
    EXPECT_TRUE(MessageBox::lastText().endsWith(u'\n' + log.texts.last()));
    QStringList errors;
    for (const QString &t : log.texts)
        if (t.startsWith(QStringLiteral("解压出错： ")))
            errors << t;
    ASSERT_EQ(errors.size(), 2) << log.texts.join(u'\n').toStdString();
    EXPECT_TRUE(errors.join(u'\n').contains(src + QStringLiteral("/other.ZIP")));
    EXPECT_TRUE(errors.join(u'\n').contains(src + QStringLiteral("/escape.zip")));
    EXPECT_TRUE(log.texts.contains(QStringLiteral("正在解压<") + NameList::isolated(src + QStringLiteral("/good.zip")) +
                                   QStringLiteral(">…")));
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
    MessageBox::setNextAnswer(MessageBox::vbOK);
    QTest::mouseClick(w.Command28, Qt::LeftButton);
    EXPECT_EQ(testsupport::readFile(dir.filePath(QStringLiteral("out/a.txt"))), "alpha");
    // Neither gave an entry that failed: only archives are counted.
    EXPECT_EQ(log.texts.last(), QStringLiteral("共解压 1 个文件；2 个压缩包出错。"));
    for (const char *name : {"/empty.zip", "/junk.zip"}) {
        const QStringList said = log.texts.filter(QStringLiteral("解压出错： ") + src + QLatin1String(name) + u' ');
        EXPECT_EQ(said.size(), 1) << name << log.texts.join(u'|').toStdString();
        // The box names each of them, not only the first.
        EXPECT_TRUE(MessageBox::lastText().contains(u'\n' + src + QLatin1String(name) + u' ')) << name;
    }
}

// Many failures: the box names as many as a screen holds and counts the rest, and the log holds every one.
TEST(ArchiveTab, TheBoxNamesTheFirstTwentyFailuresAndTheLogEveryOne)
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("log.txt"));
    ASSERT_TRUE(ModUI::openLog(logPath));
    const QString src = dir.filePath(QStringLiteral("src"));
    for (int i = 1; i <= 22; ++i)
        testsupport::writeFile(src + QStringLiteral("/junk%1.zip").arg(i, 2, 10, QLatin1Char('0')),
                               QByteArray(300, 'j'));
    Form批量处理文件 w;
    StatusLog log(w);
    w.setPath(src);
    w.Text18->setText(QStringLiteral("zip"));
    w.Text19->setText(dir.filePath(QStringLiteral("out")));
    QTest::mouseClick(w.Command9, Qt::LeftButton);
    ASSERT_EQ(w.lvws[7]->topLevelItemCount(), 22);
    selectAll(w.lvws[7]);
    MessageBox::setNextAnswer(MessageBox::vbOK);
    QTest::mouseClick(w.Command28, Qt::LeftButton);
    EXPECT_EQ(log.texts.last(), QStringLiteral("共解压 0 个文件；22 个压缩包出错。"));
    const QString box = MessageBox::lastText();
    EXPECT_EQ(box.count(QStringLiteral("无法识别的压缩格式")), 20) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("\n另有 2 个压缩包出错，见日志。\n"))) << box.toStdString();
    ModUI::closeLog();
    const QString logged = platform::fromAnsi(testsupport::readFile(logPath));
    for (int i = 1; i <= 22; ++i)
        EXPECT_TRUE(logged.contains(QStringLiteral("解压出错： ") + src +
                                    QStringLiteral("/junk%1.zip 无法识别的压缩格式").arg(i, 2, 10, QLatin1Char('0'))))
            << i;
}

// A comparison of texts that fails shows both as text, whichever test file of the same compilation compared texts
// first: the difference between two long box texts can then be read.
TEST(ArchiveTab, TextsOfAFailedComparisonArePrintedAsText)
{
    EXPECT_EQ(testing::PrintToString(QStringLiteral("1 个压缩包解压出错：\n")), "\"1 个压缩包解压出错：\n\"");
}

// What the archive reader says reading every entry of `path` with `password`: its text of the first failure, ""
// when all was read.
QString readerSays(const QString &path, const char *password)
{
    archive *a = archive_read_new();
    archive_read_support_format_all(a);
    archive_read_add_passphrase(a, password);
    QString said;
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 16384) == ARCHIVE_OK) {
        archive_entry *e = nullptr;
        char buffer[4096];
        while (said.isEmpty() && archive_read_next_header(a, &e) == ARCHIVE_OK) {
            la_ssize_t n = 0;
            while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0) {
            }
            if (n < 0)
                said = QString::fromUtf8(archive_error_string(a));
        }
    }
    archive_read_free(a);
    return said;
}

// An encrypted zip read with a wrong password. The old zip encryption checks a password by one byte of a header
// that is random for each archive made, so a wrong password passes that check for about 1 archive in 256 and the
// entry then reads as noise: the archive is made again until it is of the kind asked for, refused at the check
// (`passesCheck` false) or not.
void writeZipForWrongPassword(const QString &path, const std::vector<std::pair<QByteArray, QByteArray>> &files,
                              const char *right, const char *wrong, bool passesCheck)
{
    for (int tries = 0; tries < 50000; ++tries) {
        QFile::remove(path);
        writeZip(path, files, right);
        const QString said = readerSays(path, wrong);
        ASSERT_FALSE(said.isEmpty()) << "the wrong password read the archive";
        if (said.contains(QStringLiteral("passphrase"), Qt::CaseInsensitive) != passesCheck)
            return;
    }
    FAIL() << "no archive of the kind asked for";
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
        const char *entries; // what the closing line says of the entries that did not come out
    } cases[] = {
        {"wrong.zip",
         [](const QString &p) {
             writeZipForWrongPassword(p, {{"book/", ""}, {"book/secret.txt", "hidden"}}, "right", "wrong", false);
         },
         "wrong", "book/secret.txt：密码不正确", "，其中 1 项未解压出"},
        // The wrong password that passes the check byte: what the reader calls damage is said to be the password
        // more likely, and the entries after it are counted as not extracted too.
        {"lucky.zip",
         [](const QString &p) {
             writeZipForWrongPassword(p, {{"book/", ""}, {"book/secret.txt", "hidden"}, {"book/more.txt", "more"}},
                                      "right", "wrong", true);
         },
         "wrong", "book/secret.txt：密码不正确或压缩包已损坏", "，其中 2 项未解压出"},
        {"nopw.zip",
         [](const QString &p) {
             writeZip(p, {{"docs/deep/secret.txt", "hidden"}}, "right");
         },
         "", "docs/deep/secret.txt：需要密码", "，其中 1 项未解压出"},
        {"junk.zip", [](const QString &p) { testsupport::writeFile(p, QByteArray(300, 'j')); }, "",
         "无法识别的压缩格式", ""},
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
        MessageBox::setNextAnswer(MessageBox::vbOK);
        QTest::mouseClick(w.Command28, Qt::LeftButton);
        EXPECT_EQ(MessageBox::lastText(), QStringLiteral("1 个压缩包解压出错：\n\n") + archive + u' ' +
                                              QString::fromUtf8(c.reason) + QStringLiteral("\n\n") + log.texts.last());
        EXPECT_EQ(log.texts.last(), QStringLiteral("共解压 0 个文件；1 个压缩包出错") + QString::fromUtf8(c.entries) +
                                        QStringLiteral("。"));
        // The archive refused leaves nothing of its own in the target: not the folder its entry was to go to.
        EXPECT_EQ(
            QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }
    ModUI::closeLog();
    const QString logged = QString::fromLatin1(testsupport::readFile(logPath));
    EXPECT_TRUE(logged.contains(QStringLiteral("passphrase"), Qt::CaseInsensitive)) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("format"), Qt::CaseInsensitive)) << logged.toStdString();
}

// Five archives, two failing, at the window's own width: the closing line is the counts and fits the status bar;
// every failure with its reason stands in the box, one a line.
TEST(ArchiveTab, AtTheWindowsWidthTheCountsFitAndTheBoxNamesEveryFailure)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    for (int i = 1; i <= 3; ++i)
        writeZip(src + QStringLiteral("/good%1.zip").arg(i), {{"书/第%1章.txt", "text"}, {"书/附录.txt", "more"}});
    writeZip(src + QStringLiteral("/slip.zip"), {{"../evil.txt", "no"}, {"../../worse.txt", "no"}, {"fine.txt", "ok"}});
    testsupport::writeFile(src + QStringLiteral("/broken.zip"), QByteArray(300, 'j'));
    Form批量处理文件 w;
    StatusLog log(w);
    w.setPath(src);
    w.resize(760, 560);
    w.SSTab1->setCurrentWidget(w.lvws[7]->parentWidget());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Text18->setText(QStringLiteral("zip"));
    w.Text19->setText(dir.filePath(QStringLiteral("out")));
    w.Check9->setChecked(true);
    QTest::mouseClick(w.Command9, Qt::LeftButton);
    ASSERT_EQ(w.lvws[7]->topLevelItemCount(), 5);
    selectAll(w.lvws[7]);

    QString boxText;
    testsupport::User user({[&](QDialog *d) {
        boxText = static_cast<QMessageBox *>(d)->text();
        testsupport::saveScreenshot(d, QStringLiteral("batch_archive_failures_box"));
        d->accept();
    }});
    QTest::mouseClick(w.Command28, Qt::LeftButton);
    EXPECT_EQ(user.played(), 1);
    // good1 to good3 gave two files each (the second and third over the first's 附录), slip.zip one.
    const QString closing = QStringLiteral("共解压 7 个文件；2 个压缩包出错，其中 2 项未解压出。");
    EXPECT_EQ(w.statusText(), closing);
    EXPECT_LE(w.StatusBar1->fontMetrics().horizontalAdvance(closing), w.StatusBar1->width() - 12);
    const QStringList lines = boxText.split(u'\n');
    ASSERT_EQ(lines.size(), 6) << boxText.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("2 个压缩包解压出错："));
    EXPECT_EQ(lines[2], src + QStringLiteral("/slip.zip ../evil.txt：路径越出目标目录 等 2 项"));
    EXPECT_EQ(lines[3], src + QStringLiteral("/broken.zip 无法识别的压缩格式"));
    EXPECT_EQ(lines[5], closing);
    testsupport::saveScreenshot(&w, QStringLiteral("batch_archive_failures_status"));
}

// A batch window made taller after its activation shows its background everywhere, its status bar included.
TEST(BatchWindow, AWindowMadeTallerKeepsItsBackgroundToTheBottom)
{
    Form批量处理文件 w;
    w.resize(760, 560);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const qint64 first = ModPublic::picture(&w).cacheKey();
    ASSERT_FALSE(ModPublic::picture(&w).isNull());
    for (const QSize size : {QSize(760, 900), QSize(1200, 1000), QSize(700, 500)}) {
        SCOPED_TRACE(size.height());
        w.resize(size);
        QApplication::processEvents();
        const QPixmap picture = ModPublic::picture(&w);
        EXPECT_GE(picture.width(), w.width());
        EXPECT_GE(picture.height(), w.height());
        // The status bar at the bottom shows the picture, not black.
        const QImage shot = w.grab().toImage();
        const int y = w.StatusBar1->geometry().center().y();
        int black = 0;
        for (int x = 0; x < shot.width(); ++x)
            black += shot.pixelColor(x, y) == QColor(Qt::black) ? 1 : 0;
        EXPECT_LT(black, shot.width() / 2) << "the status bar's row is black";
    }
    EXPECT_NE(ModPublic::picture(&w).cacheKey(), first) << "the picture was drawn again for the taller window";
    testsupport::saveScreenshot(&w, QStringLiteral("batch_window_taller"));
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
