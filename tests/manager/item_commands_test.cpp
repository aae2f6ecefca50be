// The library tree's item commands on a real library file: new text and Office items from the built-in empty
// documents, export into folders of the file pane, content replacement, text conversion and replacement rules,
// and the password guard in front of whatever walks a category.
#include "common/MessageBox.h"
#include "common/gui/InputBox.h"
#include "crashcopy.h"
#include "filelistrows.h"
#include "filelistwait.h"
#include "foldertreewait.h"
#include "manager/FileListView.h"
#include "manager/FilePane.h"
#include "manager/ItemCommands.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "store/ctreebook.h"
#include "store/libverify.h"
#include "support/testsupport.h"
#include "ui/LibraryTreeSink.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
const QByteArray kOleSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Builds a fresh library file in a temporary folder for each test. It holds a category 文学 with a
// text, an item titled "../x" and a picture, plus a category 保密资料 behind a password that holds a
// diary. The fixture shows the library in tvw1, points a FilePane at an export folder, and
// replaces every prompt and outside effect of ItemCommands with recorders the tests read back.
class ItemCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(app.isValid());
        // App files go to their own temporary folder, kept apart from the library's; the trailing
        // slash is part of the path given.
        platform::setAppPath(app.path() + "/");
        libraryFile = dir.path() + "/书库.mdb";
        ASSERT_TRUE(book.createBookMDB(libraryFile));
        ASSERT_TRUE(book.openDB(libraryFile));
        // Parent 1 is the root record, which the tree keys as "1id" and which node(1) finds.
        category = book.insertPathBT("文学", 1, 0);
        text = book.insertText(category, "红楼梦", "第一回", 0);
        // A title with a parent-folder step checks that an export never writes outside the folder
        // it was given.
        sneaky = book.insertText(category, "../x", "outside?", 0);
        secret = book.insertPathBT("保密资料", 1, 0);
        diary = book.insertText(secret, "日记", "今天天气很好。", 0);
        qint32 id = secret;
        // Locking the category makes every command that walks it go through unlockPath, so the
        // fixture's refuse list decides the outcome.
        ASSERT_TRUE(book.putPasswd("芝麻开门", id));
        // Binary bytes stored with format "png" give an item that text conversion and replacement
        // rules must leave alone.
        QByteArray png("\x89PNG\r\n\x1A\nnot really", 18);
        picture = book.insertOrUpdateBin(category, "西湖", png, static_cast<qint32>(png.size()), "png", 32);
        ASSERT_GT(picture, 0);
        // Closing and reopening makes the fixture's book start from what the file holds, as the
        // sync test does after each faulted run.
        book.closeDB();
        ASSERT_TRUE(book.openDB(libraryFile));

        LibraryTreeSink *sink = LibraryTreeSink::of(&tvw1);
        // Loads the top level, then the root's and 文学's children, so node() finds the category,
        // the text, the "../x" item and the picture; the diary under the locked category is not
        // loaded.
        ASSERT_TRUE(book.book2TVWzlx(*sink, 0, viewsinks::noColour).ok());
        EXPECT_FALSE(book.book2TVWsub(*sink, "1id", true, viewsinks::noColour).isFailed());
        EXPECT_FALSE(book.book2TVWsub(*sink, ctreebook::recordKey(category), true, viewsinks::noColour).isFailed());

        exportRoot = dir.path() + "/out";
        // exportRoot holds only "target", so any stray file written beside it shows up in a
        // listing of exportRoot.
        ASSERT_TRUE(QDir().mkpath(exportRoot + "/target"));
        pane = std::make_unique<FilePane>(&drive, &tvw2, &list);
        pane->fillFolderTree(exportRoot);
        // The folder tree fills asynchronously; without this wait, folderNode would find no
        // children.
        foldertree::waitForFolderTree(*pane);
        // Selecting exportRoot's node makes it the folder whose direct children folderNode
        // searches.
        tvw2.setCurrentItem(tvw2.topLevelItem(0));
        commands = std::make_unique<ItemCommands>(book, &tvw1, *pane, nullptr);
        // Each status line is kept in order, and the tests compare lines.last() with the expected
        // text.
        commands->showmsg = [this](const QString &t, int) { lines << t; };
        // Records every id a command asks to unlock; ids in refuse are denied and all others are
        // granted.
        commands->unlockPath = [this](int32_t id) {
            asked << id;
            return !refuse.contains(id);
        };
        // Nothing is launched: each path the desktop would open is recorded, and the open is
        // reported as succeeded.
        platform::DesktopOpener::setOpener([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        // The opener's lambda captures this, so it is cleared before the fixture is destroyed; a
        // later open would otherwise call into a dead object.
        platform::DesktopOpener::setOpener({});
        book.closeDB();
    }
    // Gives null when the record's node has not been loaded into tvw1.
    QTreeWidgetItem *node(qint32 id) { return LibraryTreeSink::of(&tvw1)->itemByKey(ctreebook::recordKey(id)); }
    // Matches by the shown text, one level below the top folder only; gives null when no child has
    // that name.
    QTreeWidgetItem *folderNode(const QString &name)
    {
        QTreeWidgetItem *top = tvw2.topLevelItem(0);
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->text(0) == name)
                return top->child(i);
        return nullptr;
    }
    // Reads the stored bytes directly; getNR's result is not checked, so a failed read shows up
    // only as unexpected bytes.
    QByteArray content(qint32 id)
    {
        QByteArray bytes;
        book.getNR(id, bytes);
        return bytes;
    }

    QTemporaryDir dir;
    QTemporaryDir app;
    QString libraryFile;
    QString exportRoot;
    ctreebook book;
    // Record ids filled in by SetUp; 0 until then.
    qint32 category = 0, text = 0, sneaky = 0, secret = 0, diary = 0, picture = 0;
    QTreeWidget tvw1;
    QComboBox drive;
    // tvw2, drive and list are the folder tree, drive box and file list that the FilePane drives.
    QTreeWidget tvw2;
    FileListView list;
    std::unique_ptr<FilePane> pane;
    std::unique_ptr<ItemCommands> commands;
    QStringList lines;
    QList<int32_t> asked;
    // Ids that unlockPath refuses; empty by default, so every unlock succeeds.
    QList<int32_t> refuse;
    QStringList opened;
};
} // namespace

// Each of the three office formats must start with the eight-byte signature held in kOleSignature
// and fill whole 512-byte sectors; the size bounds catch an empty or oversized document.
TEST(OfficeTemplates, AreOleCompoundFilesOfPlausibleSize)
{
    for (const char *format : {"doc", "xls", "ppt"}) {
        const QByteArray bytes = ItemCommands::templateBytes(QString::fromLatin1(format));
        EXPECT_TRUE(bytes.startsWith(kOleSignature)) << format;
        // Whole 512-byte sectors; an empty document needs a few kilobytes, never megabytes.
        EXPECT_EQ(bytes.size() % 512, 0) << format;
        EXPECT_GE(bytes.size(), 4096) << format;
        EXPECT_LE(bytes.size(), 1024 * 1024) << format;
    }
    // Formats without a built-in document give empty bytes, so a new txt item is created with
    // empty content.
    EXPECT_TRUE(ItemCommands::templateBytes("txt").isEmpty());
    EXPECT_TRUE(ItemCommands::templateBytes("pdf").isEmpty());
}

// With a text selected, the new item goes into the text's category, the prompt's default is the
// selected title, and the content is the template.
TEST_F(ItemCommandsTest, NewDocumentsGoBesideTheSelectedItemWithTheEmptyDocument)
{
    tvw1.setCurrentItem(node(text));
    InputBox::setNextAnswer("报告");
    commands->createDocumentItem("doc");
    EXPECT_EQ(InputBox::lastDefault(), "红楼梦");
    QTreeWidgetItem *added = tvw1.currentItem();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->text(0), "报告");
    EXPECT_EQ(added->parent(), node(category));
    // Keys are the id followed by two characters, as in "1id"; for example "7id" chopped by two
    // gives "7", which is id 7.
    const int32_t id = added->data(0, LibraryTreeSink::KeyRole).toString().chopped(2).toInt();
    EXPECT_EQ(book.gsByid(id), "doc");
    EXPECT_EQ(book.pidByID(id), category);
    EXPECT_EQ(content(id), ItemCommands::templateBytes("doc"));

    // The same title and format again is refused; another format is made; the last name is offered.
    InputBox::setNextAnswer("报告");
    // A second item with the same title and the same format in one category is refused with a
    // status line.
    commands->createDocumentItem("doc");
    EXPECT_EQ(lines.last(), "报告 已经存在，不能创建！");
    InputBox::setNextAnswer("报告");
    // The same title in another format is accepted, and the prompt now offers the last name
    // entered.
    commands->createDocumentItem("txt");
    EXPECT_EQ(InputBox::lastDefault(), "报告");
    const int32_t txt = tvw1.currentItem()->data(0, LibraryTreeSink::KeyRole).toString().chopped(2).toInt();
    EXPECT_NE(txt, id);
    EXPECT_EQ(book.gsByid(txt), "txt");
    EXPECT_TRUE(content(txt).isEmpty());
    // A subcategory of that title blocks every format.
    tvw1.setCurrentItem(node(1));
    // With the root selected, a new item named like the existing subcategory 文学 is refused
    // whatever its format.
    InputBox::setNextAnswer("文学");
    commands->createDocumentItem("xls");
    EXPECT_EQ(lines.last(), "文学 已经存在，不能创建！");
}

// Each new office item is opened through the desktop opener as a file ending in its format,
// holding exactly the template bytes.
TEST_F(ItemCommandsTest, NewOfficeItemsOpenWithTheDesktop)
{
    for (const char *format : {"doc", "xls", "ppt"}) {
        SCOPED_TRACE(format);
        tvw1.setCurrentItem(node(category));
        InputBox::setNextAnswer(QStringLiteral("新文档 ") + format);
        commands->createDocumentItem(QString::fromLatin1(format));
        const int32_t id = tvw1.currentItem()->data(0, LibraryTreeSink::KeyRole).toString().chopped(2).toInt();
        opened.clear();
        book.showShell(id, true);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened.first().endsWith(QStringLiteral(".") + format));
        const QByteArray bytes = testsupport::readFile(opened.first());
        EXPECT_EQ(bytes, ItemCommands::templateBytes(QString::fromLatin1(format)));

        // Where the office suite is installed, it reads the document (converted headless, nothing shown).
        const QString soffice = QStandardPaths::findExecutable("soffice");
        // Without soffice the conversion check is skipped, but the byte checks above still run for
        // every format.
        if (soffice.isEmpty())
            continue;
        QTemporaryDir out;
        QProcess p;
        // A separate profile inside the temporary folder keeps the headless run away from the
        // user's own office settings.
        p.start(soffice, {"-env:UserInstallation=file://" + out.path() + "/profile", "--headless", "--convert-to",
                          "pdf", "--outdir", out.path(), opened.first()});
        // Allows up to three minutes, since the office suite's first start can be slow.
        ASSERT_TRUE(p.waitForFinished(180000));
        // The converter names its output after the input's base name; a non-empty pdf shows the
        // suite read the document.
        EXPECT_TRUE(QFileInfo(out.path() + "/" + QFileInfo(opened.first()).completeBaseName() + ".pdf").size() > 0);
    }
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "soffice is not installed: the documents were not opened by the office suite";
}

// The title "../x" is written as ".._x.txt" inside target, with the slash made an underscore, and
// no x.txt appears beside it.
TEST_F(ItemCommandsTest, ExportedNamesStayInsideTheChosenFolder)
{
    QTreeWidgetItem *target = folderNode("target");
    ASSERT_NE(target, nullptr);
    commands->exportToFolder(ctreebook::recordKey(sneaky), target);
    EXPECT_EQ(QDir(exportRoot + "/target").entryList(QDir::Files | QDir::Hidden), QStringList({".._x.txt"}));
    EXPECT_FALSE(QFile::exists(exportRoot + "/x.txt"));
    EXPECT_EQ(lines.last(), "项目<../x>被导出到目录 " + exportRoot + "/target完成.");

    // A category becomes a folder with its items; the folder node shows it.
    commands->exportToFolder(ctreebook::recordKey(category), target);
    EXPECT_TRUE(QFile::exists(exportRoot + "/target/文学/红楼梦.txt"));
    EXPECT_TRUE(QFile::exists(exportRoot + "/target/文学/.._x.txt"));
    EXPECT_TRUE(QFile::exists(exportRoot + "/target/文学/西湖.png"));
    EXPECT_EQ(QDir(exportRoot).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"target"}));
    // The folder tree refreshes asynchronously after the export, so the test waits before counting
    // target's children.
    foldertree::waitForFolderTree(*pane);
    ASSERT_EQ(target->childCount(), 1);
    EXPECT_EQ(target->child(0)->text(0), "文学");
}

TEST_F(ItemCommandsTest, ExportReportsFailedFiles)
{
    // A folder stands where the item's file would go: that file cannot be written.
    ASSERT_TRUE(QDir().mkpath(exportRoot + "/target/文学/红楼梦.txt"));
    commands->exportToFolder(ctreebook::recordKey(category), folderNode("target"));
    EXPECT_EQ(lines.last(), "项目<文学>导出到目录 " + exportRoot + "/target时有 1 处失败: <" + exportRoot +
                                "/target/文学/红楼梦.txt> 已存在且不是普通文件");
    // With no folder node there is nothing to export into, and the status line asks for one.
    commands->exportToFolder(ctreebook::recordKey(text), nullptr);
    EXPECT_EQ(lines.last(), "请先选择导出所在目录.");
}

// Refusing the locked category stops the whole export of the root: both the root and the locked
// category were asked for, and target stays empty.
TEST_F(ItemCommandsTest, CommandsOverAProtectedCategoryAskForItsPassword)
{
    QTreeWidgetItem *target = folderNode("target");
    refuse << secret;
    commands->exportToFolder("1id", target);
    EXPECT_TRUE(asked.contains(1));
    EXPECT_TRUE(asked.contains(secret));
    EXPECT_EQ(lines.last(), "口令不正确或操作取消!");
    EXPECT_TRUE(QDir(exportRoot + "/target").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // The outline and the replacements of the whole subtree ask too.
    tvw1.setCurrentItem(node(1));
    commands->showCategoryOutline();
    EXPECT_TRUE(opened.isEmpty());
    // With this rule, unlocked, the diary would change; it stays as stored because the subtree
    // walk was refused.
    commands->replaceList = [] { return QStringLiteral("天气\\#/心情"); };
    commands->replaceInCategory(true);
    // Text items are stored in the ANSI code page, so content is read back through fromAnsi.
    EXPECT_EQ(platform::fromAnsi(content(diary)), "今天天气很好。");

    refuse.clear();
    // Once unlocking succeeds, the outline opens as a file listing the locked category's diary.
    commands->showCategoryOutline();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(platform::fromAnsi(testsupport::readFile(opened.first())).contains("日记"));
}

// A rule "第一\#/第二" turns "第一回" into "第二回"; on the picture it is refused, and over the category it
// rewrites the text and leaves the picture's bytes as they were.
TEST_F(ItemCommandsTest, ReplacementRulesRewriteTextsOnly)
{
    commands->replaceList = [] { return QStringLiteral("第一\\#/第二"); };
    tvw1.setCurrentItem(node(picture));
    const QByteArray before = content(picture);
    commands->replaceInCategory(false);
    EXPECT_EQ(lines.last(), "只能转换文本文件!");
    EXPECT_EQ(content(picture), before);

    tvw1.setCurrentItem(node(category));
    commands->replaceInCategory(false);
    EXPECT_EQ(lines.last(), "替换 文学成功!");
    EXPECT_EQ(platform::fromAnsi(content(text)), "第二回");
    EXPECT_EQ(content(picture), before);
}

// The picture and the category are refused, and with no selection the command asks for a subject.
TEST_F(ItemCommandsTest, TextConversionsRefuseOtherItems)
{
    for (qint32 id : {picture, category}) {
        tvw1.setCurrentItem(node(id));
        commands->convertItemText(true);
        EXPECT_EQ(lines.last(), "只能转换文本文件!");
    }
    tvw1.setCurrentItem(nullptr);
    commands->convertItemText(false);
    EXPECT_EQ(lines.last(), "请选择要转换的主题!");
    // A text in the ANSI code page is no UTF-8: converting it would lose its characters, so it stays.
    tvw1.setCurrentItem(node(text));
    const QByteArray before = content(text);
    commands->convertItemText(true);
    EXPECT_TRUE(lines.last().startsWith("转换文本失败!"));
    EXPECT_EQ(content(text), before);
    // UTF-8 stored in a text item becomes ANSI.
    QByteArray utf8 = QStringLiteral("汉字").toUtf8();
    // Storing UTF-8 bytes in the same item gives content that the conversion accepts and rewrites
    // as ANSI.
    ASSERT_GT(book.updateBinData(text, category, utf8, static_cast<qint32>(utf8.size()), QString()), 0);
    commands->convertItemText(true);
    EXPECT_EQ(lines.last(), "转换文本成功!");
    EXPECT_EQ(content(text), platform::toAnsi(QStringLiteral("汉字")));
}

// The target folder holds one file, so row 0 of the list is 新.txt once listing ends.
TEST_F(ItemCommandsTest, ReplacingContentFromTheSelectedFile)
{
    testsupport::writeFile(exportRoot + "/target/新.txt", QStringLiteral("新的内容").toUtf8());
    tvw2.setCurrentItem(folderNode("target"));
    pane->refreshFileList();
    filelistwait::untilListed(*pane);
    tvw1.setCurrentItem(node(category));
    // Each refused attempt shows a message box; setNextAnswer supplies its reply so the test never
    // blocks.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    // A category is refused before any file is looked at, and the method returns false.
    EXPECT_FALSE(commands->replaceItemContentFromFile());
    EXPECT_EQ(MessageBox::lastText(), "请选中一个要替换文章的标题!(类别不能用文章替换)");
    tvw1.setCurrentItem(node(text));
    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_FALSE(commands->replaceItemContentFromFile());
    EXPECT_EQ(MessageBox::lastText(), "请选择一个文件!");
    list.selectionModel()->select(list.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // With a text and a file both selected, the method returns true; the content becomes the
    // file's text in ANSI and the title stays.
    EXPECT_TRUE(commands->replaceItemContentFromFile());
    EXPECT_EQ(lines.last(), "<红楼梦>的内容替换成功.");
    EXPECT_EQ(platform::fromAnsi(content(text)), "新的内容");
    EXPECT_EQ(book.BTByID(text), "红楼梦");
}

// The file 消失.txt is listed, then removed, so the command meets a name that no longer opens.
TEST_F(ItemCommandsTest, AFailedReplacementSaysWhy)
{
    const QString folder = exportRoot + "/target";
    testsupport::writeFile(folder + "/空.txt", QByteArray());
    testsupport::writeFile(folder + "/格式.longformat", "x");
    testsupport::writeFile(folder + "/消失.txt", "x");
    tvw2.setCurrentItem(folderNode("target"));
    pane->refreshFileList();
    filelistwait::untilListed(*pane);
    ASSERT_TRUE(QFile::remove(folder + "/消失.txt")) << "listed, then gone before the command";
    const struct
    {
        QString name;
        QString why;
    } cases[] = {
        {"消失.txt", "未导入 <" + folder + "/消失.txt>: 无法打开 (文件或文件夹不存在)"},
        {"空.txt", "未导入 <" + folder + "/空.txt>: 文件是空的"},
        {"格式.longformat", "未导入 <" + folder + "/格式.longformat>: 格式 \"longformat\" 超过 6 个字符"},
    };
    tvw1.setCurrentItem(node(text));
    const QByteArray before = content(text);
    // ClearAndSelect picks one row per case, so each attempt reads only that file; every case
    // still returns true, names its cause, and leaves the content untouched.
    for (const auto &c : cases) {
        list.selectionModel()->select(filelistrows::rowOf(&list, c.name),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        EXPECT_TRUE(commands->replaceItemContentFromFile());
        EXPECT_EQ(lines.last(), "<红楼梦>的内容替换失败: " + c.why) << c.name.toStdString();
        EXPECT_EQ(content(text), before);
    }
}

TEST_F(ItemCommandsTest, ADamagedTextIsNotConvertedAndTheDamageIsNamed)
{
    // Bumping the stored crc makes the content fail its check, so both conversion directions name
    // the damage instead of converting.
    book.myDB().Execute("UPDATE nr SET crc = crc + 1 WHERE id = ?", {text});
    tvw1.setCurrentItem(node(text));
    for (bool fromUtf8 : {true, false}) {
        commands->convertItemText(fromUtf8);
        EXPECT_EQ(lines.last(), "转换文本失败: 内容已损坏, 无法读取: <红楼梦>") << fromUtf8;
    }
}

// A text in the code page is neither whole UTF-8 nor whole UTF-16 (an odd length): whichever read of the command
// fails, it is never converted, and the window never says it was. Each read of the library file fails in turn.
TEST_F(ItemCommandsTest, AConversionOnAFailingDiskNeverConvertsATextItDidNotCheck)
{
    // Twenty repetitions plus "!" give an odd byte count, which the ASSERT confirms, so the text
    // cannot be whole UTF-16 either.
    const QByteArray ansi =
        platform::toAnsi(QStringLiteral("第一回 甄士隐梦幻识通灵，贾雨村风尘怀闺秀。").repeated(20) + "!");
    ASSERT_EQ(ansi.size() % 2, 1);
    QByteArray stored = ansi;
    ASSERT_GT(book.updateBinData(text, category, stored, static_cast<qint32>(stored.size()), QString()), 0);
    tvw1.setCurrentItem(node(text));
    for (const bool fromUtf8 : {true, false}) {
        const QString notWhole = fromUtf8 ? QStringLiteral("转换文本失败!(不是完整的UTF-8文本, 内容未改动)")
                                          : QStringLiteral("转换文本失败!(不是完整的Unicode文本, 内容未改动)");
        int failedReads = 0;
        // Fails the nth read below the library's folder for nth = 1, 2, …; once nth passes the
        // command's last read the fault never fires, the command runs to its end and says the text
        // is not whole, and the loop stops.
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(QStringLiteral("%1, read %2").arg(fromUtf8 ? "UTF-8" : "Unicode").arg(nth).toStdString());
            {
                // Another program's write makes the command's reads go to the disk.
                ctreebook other;
                // A write through a second connection makes the command's reads go to the disk,
                // where the fault can reach them.
                ASSERT_TRUE(other.openDB(libraryFile));
                ASSERT_GT(other.insertText(1, QStringLiteral("别处写入%1").arg(nth), "x", 0), 0);
                other.closeDB();
            }
            bool fired = false;
            {
                // The plan gives the operation, which one fails, the errno, whether later ones
                // fail too, and the folder it covers.
                platform::IoFaultScope scope({platform::IoFault::Read, nth, EIO, false, dir.path()});
                commands->convertItemText(fromUtf8);
                fired = platform::IoFault::fired();
            }
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(content(text), ansi) << "converted without being checked";
            if (!fired) {
                EXPECT_EQ(lines.last(), notWhole);
                break;
            }
            ++failedReads;
            EXPECT_EQ(lines.last(), QStringLiteral("转换文本失败: 磁盘读写错误"));
            // Stops the loop if the fault keeps firing far past the reads one conversion needs.
            ASSERT_LT(nth, 50);
        }
        // At least two reads fail before the loop ends: the format's and the content's.
        EXPECT_GE(failedReads, 2) << "the format's read and the content's";
    }
}

TEST_F(ItemCommandsTest, ANameThatCannotBeLookedUpIsSaidAndNothingIsMade)
{
    tvw1.setCurrentItem(node(text));
    {
        // Another program's write makes the next read go to the disk.
        ctreebook other;
        ASSERT_TRUE(other.openDB(libraryFile));
        ASSERT_GT(other.insertText(1, "别处写入", "x", 0), 0);
        other.closeDB();
    }
    {
        // Only the look-up's read fails: whatever follows it would be written.
        platform::IoFaultScope scope({platform::IoFault::Read, 1, EIO, false, dir.path()});
        // "红楼梦" already exists as a txt item, so only a failed look-up could let a duplicate
        // through.
        InputBox::setNextAnswer("红楼梦");
        commands->createDocumentItem("txt");
        EXPECT_TRUE(platform::IoFault::fired());
    }
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "获取数据错误: 磁盘读写错误");
    std::vector<qint32> ids;
    // getNRSubID gives the count and fills ids from index 1, so index 0 is skipped.
    const qint32 n = book.getNRSubID(category, ids, "txt").value();
    int named = 0;
    for (qint32 i = 1; i <= n; ++i)
        named += book.BTByID(ids[static_cast<size_t>(i)]) == "红楼梦" ? 1 : 0;
    EXPECT_EQ(named, 1) << "no second item of that name";
}

// A new office document with each write below the library failed in turn (once, and as a disk that stays full):
// the tree shows it only when it stands whole, and the status line says why it was not made.
TEST_F(ItemCommandsTest, ANewDocumentWhoseWriteFailedIsNeitherShownNorLeftHalfInTheFile)
{
    int writes = 0;
    {
        // A first run with nth 0 and sticky set fails nothing and only counts the writes one new
        // document makes.
        platform::IoFaultScope counting({platform::IoFault::Write, 0, 0, true, dir.path()});
        tvw1.setCurrentItem(node(category));
        InputBox::setNextAnswer("计数");
        commands->createDocumentItem("doc");
        writes = platform::IoFault::seen();
    }
    ASSERT_GT(writes, 0);
    int run = 0, refused = 0;
    // Each counted write fails with ENOSPC, once and then as a disk that stays full; every run
    // uses a fresh name so earlier runs never collide with it.
    for (int nth = 1; nth <= writes; ++nth) {
        for (const bool sticky : {false, true}) {
            SCOPED_TRACE(testing::Message() << "write " << nth << (sticky ? " and every later" : " alone"));
            const QString name = QStringLiteral("报表%1").arg(++run);
            lines.clear();
            tvw1.setCurrentItem(node(category));
            InputBox::setNextAnswer(name);
            {
                platform::IoFaultScope scope({platform::IoFault::Write, nth, ENOSPC, sticky, dir.path()});
                commands->createDocumentItem("doc");
            }
            const readResult<qint32> found = book.findPidBT(category, name, "doc");
            ASSERT_FALSE(found.isFailed());
            // An item found in the file must be whole, shown in the tree and silent; one not found
            // must be absent from the tree, leave the selection on the category, and say the disk
            // is full.
            QTreeWidgetItem *shown = found.ok() ? node(found.value()) : nullptr;
            if (found.ok()) {
                EXPECT_EQ(content(found.value()), ItemCommands::templateBytes("doc")) << "the document stands whole";
                EXPECT_NE(shown, nullptr);
                EXPECT_TRUE(lines.isEmpty()) << lines.join(u'|').toStdString();
            } else {
                ++refused;
                EXPECT_EQ(shown, nullptr);
                EXPECT_EQ(tvw1.currentItem(), node(category));
                ASSERT_FALSE(lines.isEmpty());
                EXPECT_EQ(lines.last(), QStringLiteral("文档<%1>建立失败: 磁盘空间不足").arg(name));
            }
        }
    }
    EXPECT_GT(refused, 0);
    // No item without its content row, none of the refused ones half there.
    const libverify::report checked = libverify::check(book);
    EXPECT_EQ(checked.withoutContent, 0);
    EXPECT_EQ(checked.problems(), 0) << checked.lines.join(u'\n').toStdString();
}

// The content replacement and the new document with each sync of their write failed in turn (once and from then
// on): a write that a copy of the library as a crash leaves it holds is said done or in doubt, never failed, and
// the new document never stops without a word.
TEST_F(ItemCommandsTest, AReplacementOrANewDocumentWhoseSyncFailedIsNeverSaidAsFailedWhenItStands)
{
    const struct
    {
        const char *name;
        // The act, stands and done callbacks describe one command for the shared loop below.
        std::function<QString(int run)> act;              // runs the command; answers the words of its in-doubt case
        std::function<bool(ctreebook &, int run)> stands; // whether the write of that run is in the library
        std::function<QString(int run)> done;             // the words of a write done
    } cases[] = {
        {"替换书库当前书本内容",
         [this](int run) {
             testsupport::writeFile(exportRoot + "/target/新.txt", QStringLiteral("新的内容%1").arg(run).toUtf8());
             tvw2.setCurrentItem(folderNode("target"));
             pane->refreshFileList();
             filelistwait::untilListed(*pane);
             list.selectionModel()->select(list.model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
             tvw1.setCurrentItem(node(text));
             commands->replaceItemContentFromFile();
             return QStringLiteral("磁盘读写错误，<红楼梦>的内容是否已替换不能确定，请重新打开书库查看。");
         },
         [this](ctreebook &b, int run) {
             QByteArray bytes;
             b.getNR(text, bytes);
             return platform::fromAnsi(bytes) == QStringLiteral("新的内容%1").arg(run);
         },
         [](int) { return QStringLiteral("<红楼梦>的内容替换成功."); }},
        {"新建文档",
         [this](int run) {
             tvw1.setCurrentItem(node(category));
             InputBox::setNextAnswer(QStringLiteral("报告%1").arg(run));
             commands->createDocumentItem("txt");
             return QStringLiteral("磁盘读写错误，文档<报告%1>是否已建立不能确定，请重新打开书库查看。").arg(run);
         },
         // The item under the category with its content row: the two are one commit.
         [this](ctreebook &b, int run) {
             std::vector<qint32> ids;
             const readResult<qint32> n = b.getSubID(category, ids);
             for (qint32 i = 1; !n.isFailed() && i <= n.value(); ++i)
                 if (b.BTByIDResult(ids[size_t(i)]).partialValue() == QStringLiteral("报告%1").arg(run)) {
                     EXPECT_EQ(b.gsByid(ids[size_t(i)]), "txt") << "an item without its content row";
                     return true;
                 }
             return false;
         },
         // A new document is said by the tree: it is shown and chosen, with nothing in the status line.
         [](int) { return QString(); }},
    };
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        // A counting plan: with nth 0 nothing fails, and seen() gives how many syncs the command
        // makes.
        platform::IoFault::Plan counting{platform::IoFault::Sync, 0, 0, true, dir.path()};
        int syncs = 0;
        {
            platform::IoFaultScope scope(counting);
            c.act(++run);
            syncs = platform::IoFault::seen();
        }
        ASSERT_GT(syncs, 0);
        // value() gives an empty string when no line was written, which is what a new document's
        // done case expects.
        EXPECT_EQ(lines.value(lines.size() - 1), c.done(run));
        int inDoubtThatStands = 0;
        // Each sync fails once and then from there on; the crash copy shows whether the write
        // would survive.
        for (int n = 1; n <= syncs; ++n) {
            for (const bool sticky : {false, true}) {
                SCOPED_TRACE(testing::Message() << "sync " << n << (sticky ? " and every one after" : " alone"));
                lines.clear();
                QString inDoubt;
                {
                    platform::IoFaultScope scope({platform::IoFault::Sync, n, EIO, sticky, dir.path()});
                    inDoubt = c.act(++run);
                }
                const QString said = lines.value(lines.size() - 1);
                const QString crashed = testsupport::libraryAsACrashLeavesIt(
                    libraryFile, dir.path() + QStringLiteral("/crash%1/书库.mdb").arg(run));
                ctreebook copy;
                ASSERT_TRUE(copy.openDB(crashed));
                const bool stands = c.stands(copy, run);
                copy.closeDB();
                // A write that stands may be said done or in doubt but never failed; one that does
                // not stand must be reported somehow.
                if (stands) {
                    EXPECT_TRUE(said == inDoubt || said == c.done(run)) << said.toStdString();
                } else {
                    EXPECT_FALSE(said.isEmpty()) << "a write that did not stand is said";
                }
                inDoubtThatStands += said == inDoubt && stands ? 1 : 0;
                // The next run starts on what the file holds.
                book.closeDB();
                ASSERT_TRUE(book.openDB(libraryFile));
                LibraryTreeSink *sink = LibraryTreeSink::of(&tvw1);
                sink->clear();
                ASSERT_TRUE(book.book2TVWzlx(*sink, 0, viewsinks::noColour).ok());
                EXPECT_FALSE(book.book2TVWsub(*sink, "1id", true, viewsinks::noColour).isFailed());
                EXPECT_FALSE(
                    book.book2TVWsub(*sink, ctreebook::recordKey(category), true, viewsinks::noColour).isFailed());
            }
        }
        // At least one failed sync must leave the write standing while the command says it may not
        // have.
        EXPECT_GT(inDoubtThatStands, 0) << "some failed sync leaves the write standing, and says it may";
    }
}

// The export of one item on a failing disk, each sync and write of it failing in turn: the status line says
// done, failed with the cause, or, for a file whole at its name whose folder could not be synced, that it may
// not stay, never that it failed.
TEST_F(ItemCommandsTest, AnItemExportWhoseSyncFailedIsSaidInDoubtNeverFailed)
{
    const QString folder = exportRoot + "/target";
    const QString file = folder + "/红楼梦.txt";
    const QString done = "项目<红楼梦>被导出到目录 " + folder + "完成.";
    const QString inDoubt =
        "项目<红楼梦>导出到目录 " + folder + "：磁盘读写错误，导出的文件是否已保存不能确定，请重新打开目录查看。";
    const QString failed = "项目<红楼梦>导出到目录 " + folder + "时有 1 处失败: 磁盘读写错误";
    // Removes the file first so each run starts without it; gives the last status line, or empty
    // if none.
    const auto exportText = [&] {
        QFile::remove(file);
        lines.clear();
        commands->exportToFolder(ctreebook::recordKey(text), folderNode("target"));
        return lines.value(lines.size() - 1);
    };
    for (const platform::IoFault::Op op : {platform::IoFault::Write, platform::IoFault::Sync}) {
        SCOPED_TRACE(op == platform::IoFault::Write ? "writes" : "syncs");
        int seen = 0;
        {
            // The fault covers only the export folder, so only the export's own writes or syncs
            // are counted and failed.
            platform::IoFaultScope counting({op, 0, 0, true, folder});
            EXPECT_EQ(exportText(), done);
            seen = platform::IoFault::seen();
        }
        ASSERT_GT(seen, 0);
        int saidInDoubt = 0;
        for (int nth = 1; nth <= seen; ++nth) {
            SCOPED_TRACE(nth);
            QString said;
            {
                platform::IoFaultScope scope({op, nth, EIO, false, folder});
                said = exportText();
                ASSERT_TRUE(platform::IoFault::fired());
            }
            // In doubt, the file must hold the whole ANSI text; otherwise the export must say it
            // failed and leave no file.
            if (said == inDoubt) {
                ++saidInDoubt;
                EXPECT_EQ(testsupport::readFile(file), platform::toAnsi(QStringLiteral("第一回")))
                    << "in doubt, the file stands whole";
            } else {
                EXPECT_EQ(said, failed);
                EXPECT_FALSE(QFile::exists(file));
            }
        }
        // Failed writes always end in a plain failure; at least one failed sync must end in doubt.
        EXPECT_EQ(saidInDoubt > 0, op == platform::IoFault::Sync)
            << "only a failed sync of its name leaves it in doubt";
    }
}
