// What the manager remembers between runs: the settings file, the history of libraries and the place last
// read in each library; and how the program starts (command line, log).
#include "managerfixture.h"

#include "common/ModUI.h"
#include "common/SettingForms.h"
#include "common/gui/CommonDialog.h"
#include "platform/IniFile.h"
#include "platform/codepage.h"
#include "support/fakehome.h"
#include "support/modaluser.h"
#include "support/testsupport.h"
#include "ui/ModPublicSettings.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextEdit>

using namespace managerfixture;

namespace {
// Fixture for the tests of remembered state; its two helpers read the settings file back and leave
// a reading position in it, so each test can check what a close wrote and what the next start
// restores.
class Remembered : public ManagerTest
{
protected:
    // Reads one key from ZelvaneManager.INI in the program folder; an absent key comes back as
    // "<missing>", so a test expecting a written value, even an empty one, fails when the key was
    // never written.
    QString ini(const QString &section, const QString &key)
    {
        return platform::IniFile::readString(appFile(QStringLiteral("ZelvaneManager.INI")), section, key,
                                             QStringLiteral("<missing>"));
    }

    // A run that opens the novel, puts the caret at pos and closes the window.
    void readNovelAt(const Library &lib, int pos)
    {
        // node finds only items already loaded into the tree, so each category on the way down is
        // clicked before its child is looked up; the double-click opens the novel's text in rt1.
        auto w = start(lib.path);
        click(*w, node(*w, lib.literature));
        click(*w, node(*w, lib.novels));
        doubleClick(*w, node(*w, lib.novel));
        // The caret is moved on a copy of the cursor and set back, because changing the copy alone
        // leaves rt1 unchanged.
        QTextCursor cursor = w->rt1->textCursor();
        cursor.setPosition(pos);
        w->rt1->setTextCursor(cursor);
        // Closing is what writes currBookID and bookPos into the library's section of the settings
        // file.
        w->close();
    }
};

// Opening a, b, a, c, b gives the history a, b, c: a library already listed keeps its first place
// and is not added again, while the current library follows the last open.
TEST_F(Remembered, HistoryKeepsLibrariesAcrossARestartInTheOrderFirstOpened)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("Books.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    // A name with a blank and non-ASCII characters checks that the settings file keeps such paths
    // whole.
    const Library c = makeLibrary(dataPath(QStringLiteral("第三 书库.mdb")));
    {
        auto w = start(a.path);
        EXPECT_TRUE(w->openLibrary(b.path));
        EXPECT_TRUE(w->openLibrary(a.path));
        EXPECT_TRUE(w->openLibrary(c.path));
        EXPECT_TRUE(w->openLibrary(b.path));
        // Names differing only in case are two files here, two entries.
        EXPECT_EQ(w->historyList(), (QStringList{a.path, b.path, c.path}));
        EXPECT_EQ(w->Combo1->count(), 3);
        EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("books.mdb"));
        w->close();
    }
    // Entries are numbered from 1 in history order, so the third, c, is DBFIleName3, and DBNum
    // counts three.
    EXPECT_EQ(ini(QStringLiteral("历史书库表"), QStringLiteral("DBNum")), QStringLiteral("3"));
    EXPECT_EQ(ini(QStringLiteral("历史书库表"), QStringLiteral("DBFIleName3")), c.path);
    EXPECT_EQ(ini(QStringLiteral("系统设置"), QStringLiteral("currDB")), b.path);

    // A library whose file is gone is dropped; the others keep their order.
    ASSERT_TRUE(QFile::remove(a.path));
    {
        // An empty path stands for a start with nothing on the command line.
        auto w = start(QString());
        EXPECT_EQ(w->historyList(), (QStringList{b.path, c.path}));
        EXPECT_EQ(w->currDB(), b.path) << "no command line: the library open at the last close";
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Zelvane书库管理器 -- ") + b.path);
        // Menu entries show only the file name; the full path is kept in the action's data.
        ASSERT_EQ(w->menu_历史书库文件s.size(), 2);
        EXPECT_EQ(w->menu_历史书库文件s.at(1)->text(), QStringLiteral("第三 书库.mdb"));
        // A history entry opens its library.
        w->menu_历史书库文件s.at(1)->trigger();
        EXPECT_EQ(w->currDB(), c.path);
        w->close();
    }
    // With a's file gone, the rewritten history counts only b and c.
    EXPECT_EQ(ini(QStringLiteral("历史书库表"), QStringLiteral("DBNum")), QStringLiteral("2"));
}

TEST_F(Remembered, TheLibraryButtonOpensTheChosenFileAndRebuildsTheHistoryMenu)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    auto w = start(a.path);
    // An empty next file name makes the common dialog act as cancelled.
    CommonDialog::setNextFileName(QString());
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_EQ(w->currDB(), a.path) << "a cancelled dialog opens nothing";
    EXPECT_EQ(CommonDialog::lastFileRequest().title, QStringLiteral("请选择书库数据库文件"));

    CommonDialog::setNextFileName(b.path);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_EQ(w->currDB(), b.path);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zelvane书库管理器 -- ") + b.path);
    ASSERT_EQ(w->menu_历史书库文件s.size(), 2);
    // The menu is rebuilt in history order: a, opened first, stays at index 0 and b follows.
    EXPECT_EQ(w->menu_历史书库文件s.at(0)->data().toString(), a.path);
    EXPECT_EQ(w->menu_历史书库文件s.at(1)->text(), QStringLiteral("乙.mdb"));
    // The history combo opens its entry.
    testsupport::chooseInCombo(w->Combo1, 0);
    EXPECT_EQ(w->currDB(), a.path);
}

// DBNum must be a whole number; with "1x" or no count at all, no entry is read, even though
// DBFIleName1 names an existing library.
TEST_F(Remembered, HistoryCountThatIsNoNumberLoadsNothing)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("a.mdb")));
    const QString file = appFile(QStringLiteral("ZelvaneManager.INI"));
    for (const QString &num : {QStringLiteral("1x"), QString()}) {
        platform::IniFile::writeString(file, QStringLiteral("历史书库表"), QStringLiteral("DBNum"), num);
        platform::IniFile::writeString(file, QStringLiteral("历史书库表"), QStringLiteral("DBFIleName1"), a.path);
        // The start with a path that does not exist shows a message box, so its answer is queued
        // before the window starts.
        MessageBox::setNextAnswer(MessageBox::vbOK);
        auto w = start(QStringLiteral("/nowhere/x.mdb"));
        EXPECT_EQ(MessageBox::lastText(), QStringLiteral("书库文件</nowhere/x.mdb>不存在！不能载入"));
        EXPECT_TRUE(w->historyList().isEmpty()) << num.toStdString();
    }
}

// A close stores the item shown and the caret; the next start with no command line reopens the
// library, selects the item, shows its text and puts the selection back at the stored place.
TEST_F(Remembered, ThePositionRestoredIsTheItemLastRead)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    readNovelAt(lib, 7);
    // The section is named after the library, here "藏书", and holds the record key of the item last
    // read.
    EXPECT_EQ(ini(QStringLiteral("藏书"), QStringLiteral("currBookID")), ctreebook::recordKey(lib.novel));
    EXPECT_EQ(ini(QStringLiteral("藏书"), QStringLiteral("bookPos")), QStringLiteral("7"));
    {
        auto w = start(QString());
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));
        EXPECT_TRUE(w->rt1->isVisible());
        EXPECT_TRUE(w->rt1->toPlainText().startsWith(QStringLiteral("第一回")));
        EXPECT_EQ(w->rt1->textCursor().selectionStart(), 7);
        // Restoring selects four characters starting at the stored position 7, not just a bare
        // caret.
        EXPECT_EQ(w->rt1->textCursor().selectedText().size(), 4);
    }
}

// Three runs that touch nothing must each read 10 and write 10 back, so no start or close moves
// the stored place by even one character.
TEST_F(Remembered, TheReadingPositionStaysPutOverClosesAndReopens)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    readNovelAt(lib, 10);
    ASSERT_EQ(ini(QStringLiteral("藏书"), QStringLiteral("bookPos")), QStringLiteral("10"));
    // Nobody touches anything: each run puts the place back and writes it back unchanged.
    for (int run = 1; run <= 3; ++run) {
        auto w = start(QString());
        EXPECT_EQ(w->rt1->textCursor().selectionStart(), 10) << run;
        EXPECT_EQ(w->getContentPosition(), 10) << run;
        w->close();
        EXPECT_EQ(ini(QStringLiteral("藏书"), QStringLiteral("bookPos")), QStringLiteral("10")) << run;
    }
}

// The remembered item is made unreadable before the start, so restoring it must fail without
// closing the library.
TEST_F(Remembered, ARememberedItemThatCannotBeReadIsReportedAsAPositionError)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    damageContent(lib.path, lib.novel);
    const QString file = appFile(QStringLiteral("ZelvaneManager.INI"));
    platform::IniFile::writeString(file, QStringLiteral("藏书"), QStringLiteral("currBookID"),
                                   ctreebook::recordKey(lib.novel));
    platform::IniFile::writeString(file, QStringLiteral("藏书"), QStringLiteral("bookPos"), QStringLiteral("3"));
    auto w = start(lib.path);
    // Panel 1 of the status bar names the failure and the item's title.
    EXPECT_EQ(w->panelText(1), QStringLiteral("定位出错: 内容已损坏, 无法读取: <红楼梦>"));
    testsupport::saveScreenshot(w.get(), QStringLiteral("manager_position_error"));
    EXPECT_EQ(w->currDB(), lib.path) << "the library stays open";
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));
    EXPECT_FALSE(w->rt1->isVisible()) << "nothing damaged is shown";
    // The other items still open.
    doubleClick(*w, node(*w, lib.readme));
    EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("这是一个测试书库。"));
}

// Every spelling of one file, relative or absolute, with "." or ".." parts or blanks around it, is
// turned into the same absolute path, so it opens one library and makes one history entry.
TEST_F(Remembered, ARelativePathAndItsAbsoluteFormAreOneLibrary)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString before = QDir::currentPath();
    // The working folder becomes a new "sub" folder inside the data folder, so "../藏书.mdb" names
    // the library only relative to it.
    ASSERT_TRUE(QDir(dataPath(QString())).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(QDir::setCurrent(dataPath(QStringLiteral("sub"))));
    // The data folder's own name lets "../../<name>/藏书.mdb" climb above the data folder and come
    // back down into it.
    const QString folderName = QFileInfo(dataPath(QString())).fileName();
    {
        // Started with a relative path, as "make run LIB=../x.mdb" starts it.
        auto w = start(QStringLiteral("../藏书.mdb"));
        EXPECT_EQ(w->currDB(), lib.path);
        for (const QString &spelling :
             {lib.path, QStringLiteral("../藏书.mdb"), QStringLiteral("./../藏书.mdb"),
              QStringLiteral("../../") + folderName + QStringLiteral("/藏书.mdb"),
              dataPath(QStringLiteral("sub/../藏书.mdb")), QStringLiteral("  ") + lib.path + QStringLiteral(" ")}) {
            EXPECT_TRUE(w->openLibrary(spelling)) << spelling.toStdString();
            EXPECT_EQ(w->currDB(), lib.path) << spelling.toStdString();
        }
        // Six more opens of the same file leave one history entry and one combo item.
        EXPECT_EQ(w->historyList(), QStringList{lib.path});
        EXPECT_EQ(w->Combo1->count(), 1);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Zelvane书库管理器 -- ") + lib.path);
        w->close();
    }
    EXPECT_EQ(ini(QStringLiteral("历史书库表"), QStringLiteral("DBNum")), QStringLiteral("1"));
    EXPECT_EQ(ini(QStringLiteral("历史书库表"), QStringLiteral("DBFIleName1")), lib.path);
    EXPECT_EQ(ini(QStringLiteral("系统设置"), QStringLiteral("currDB")), lib.path);
    // A history written by an older run with a relative entry joins the absolute one.
    platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")), QStringLiteral("历史书库表"),
                                   QStringLiteral("DBNum"), QStringLiteral("2"));
    platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")), QStringLiteral("历史书库表"),
                                   QStringLiteral("DBFIleName2"), QStringLiteral("../藏书.mdb"));
    {
        auto w = start(QString());
        EXPECT_EQ(w->historyList(), QStringList{lib.path});
        w->close();
    }
    ASSERT_TRUE(QDir::setCurrent(before));
}

// A read-only file and a file that is no library are both refused with a message box, and the
// library already open stays open with its tree, history and title unchanged.
TEST_F(Remembered, ALibraryThatCannotBeWrittenIsNamedSoAndThePreviousOneStaysOpen)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("只读.mdb")));
    ASSERT_TRUE(
        QFile::setPermissions(b.path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString notALibrary = dataPath(QStringLiteral("文本.mdb"));
    testsupport::writeFile(notALibrary, "plain text");
    auto w = start(a.path);
    // The number of categories under the root before the refusal, to check afterwards that the
    // tree was not rebuilt or emptied.
    const int opened = w->tvw1->topLevelItem(0)->childCount();
    ASSERT_GT(opened, 0);

    // Said in a message box: the user cannot miss it while the window shows the other library.
    const int boxes = MessageBox::shownCount();
    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_FALSE(w->openLibrary(b.path));
    const QString why = QStringLiteral("<") + b.path + QStringLiteral("> 是只读文件");
    EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
    EXPECT_EQ(MessageBox::lastText(), why);
    testsupport::saveScreenshot(w.get(), QStringLiteral("manager_read_only_library"));
    // The log is written in the ANSI code page, so the expected line is converted the same way,
    // with its CRLF ending, before searching the raw bytes.
    const QByteArray log = testsupport::readFile(appFile(QStringLiteral("zelvm_log.txt")));
    EXPECT_TRUE(log.contains(platform::toAnsi(QStringLiteral("打开书库出错：") + why + QStringLiteral("\r\n"))))
        << log.toStdString();
    // The library open before is still open, with its tree, and the refused one did not join the history.
    EXPECT_EQ(w->currDB(), a.path);
    EXPECT_TRUE(w->cbooks()->openOK());
    EXPECT_EQ(w->cbooks()->BTByID(a.literature), QStringLiteral("文学"));
    ASSERT_EQ(w->tvw1->topLevelItemCount(), 1);
    EXPECT_EQ(w->tvw1->topLevelItem(0)->childCount(), opened);
    EXPECT_EQ(w->historyList(), QStringList{a.path});
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zelvane书库管理器 -- ") + a.path);

    // A file that is no library is still called so.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_FALSE(w->openLibrary(notALibrary));
    EXPECT_EQ(MessageBox::lastText(),
              QStringLiteral("文件<") + notALibrary + QStringLiteral(">不是一个书库！不能载入"));
    EXPECT_EQ(w->currDB(), a.path);

    // Writable again, it opens.
    ASSERT_TRUE(QFile::setPermissions(b.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_TRUE(w->openLibrary(b.path));
    EXPECT_EQ(w->currDB(), b.path);
}

// A remembered item inside a password-protected category must ask for the password on the start,
// and again on every other way to reach it, until the password is given once.
TEST_F(Remembered, ThePathToARestoredItemAsksEveryProtectedCategory)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString file = appFile(QStringLiteral("ZelvaneManager.INI"));
    platform::IniFile::writeString(file, QStringLiteral("藏书"), QStringLiteral("currBookID"),
                                   ctreebook::recordKey(lib.diary));
    // The scripted user cancels the first password prompt; played counts the prompts answered so
    // far.
    User user({cancelPrompt()});
    {
        auto w = start(lib.path);
        EXPECT_EQ(user.played(), 1) << "the remembered item lies in a protected category";
        EXPECT_EQ(node(*w, lib.diary), nullptr) << "nothing below a refused category is opened";
        EXPECT_FALSE(w->rt1->isVisible());
        // With the category refused, the selection falls on node 1, which the close then stores as
        // the remembered item.
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, 1));
        // Other ways to the item ask as well.
        user.add(cancelPrompt());
        EXPECT_FALSE(w->gotoBookID(lib.diary, true));
        EXPECT_EQ(user.played(), 2);
        user.add(cancelPrompt());
        EXPECT_EQ(w->showID(lib.diary), 0);
        EXPECT_EQ(user.played(), 3);
    }
    // The window closed on the root; the remembered item is put back.
    platform::IniFile::writeString(file, QStringLiteral("藏书"), QStringLiteral("currBookID"),
                                   ctreebook::recordKey(lib.diary));
    // This time the prompt is answered with the right password.
    user.add(typePassword(kSecretPassword));
    {
        auto w = start(lib.path);
        EXPECT_EQ(user.played(), 4);
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.diary));
        EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("今天天气很好。"));
        // Given once, the password is not asked again in this run.
        click(*w, node(*w, lib.literature));
        EXPECT_TRUE(w->gotoBookID(lib.diary, false));
        EXPECT_EQ(user.played(), 4);
        // unexpected counts dialogs the script had no answer for; zero shows no fifth prompt came.
        EXPECT_EQ(user.unexpected(), 0);
    }
}

// The library's title holds '=' and ']', which would end a section header early if written as is;
// the raw file must not contain the header written unchanged, and the next start must still find
// the poem in its own section.
TEST_F(Remembered, ALibraryTitleThatWouldBreakTheSettingsFileStaysOneSection)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("a=b]c.mdb")));
    {
        auto w = start(lib.path);
        click(*w, node(*w, lib.literature));
        click(*w, node(*w, lib.poems));
        click(*w, node(*w, lib.poem));
        w->close();
    }
    QFile f(appFile(QStringLiteral("ZelvaneManager.INI")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("[a=b]c]"));
    {
        auto w = start(lib.path);
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.poem));
    }
}

TEST_F(Remembered, SettingsWrittenAtCloseReadBackTheSame)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    // Bold and Italic use -1 for on, and the colour is a number whose lowest byte is red.
    ModPublic::FontRecord text;
    text.Name = QStringLiteral("Noto Sans CJK SC");
    text.Size = 10.5f;
    text.Bold = -1;
    text.Italic = -1;
    text.Color = 0x0000FF;
    QRect normal;
    {
        auto w = start(lib.path);
        // Settings are set in memory while the window is open; the close writes them to the file.
        Settings::program().setFont(settings::keys::textFont, text);
        Settings::program().setColour(settings::keys::libraryBack, SettingForms::colourOfRef(0xE0FFFF));
        Settings::program().setColour(settings::keys::statusBack, SettingForms::colourOfRef(0x80FF80));
        w->setGeometry(60, 50, 640, 460);
        // Events are processed so the window's geometry reflects the new size before it is read.
        QApplication::processEvents();
        normal = w->geometry();
        w->close();
    }
    const QString file = appFile(QStringLiteral("ZelvaneManager.INI"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray first = f.readAll();
    f.close();
    EXPECT_EQ(ini(QStringLiteral("文本框字体"), QStringLiteral("大小")), QStringLiteral("10.5"));
    EXPECT_EQ(ini(QStringLiteral("文本框字体"), QStringLiteral("粗体")), QStringLiteral("-1"));
    // 0x0000FF is written in decimal, 255.
    EXPECT_EQ(ini(QStringLiteral("文本框字体"), QStringLiteral("颜色")), QStringLiteral("255"));
    EXPECT_EQ(ini(QStringLiteral("系统设置"), QStringLiteral("书库框背景颜色")), QString::number(0xE0FFFF));

    // Another run starts from what the file says.
    Settings::program().setFont(settings::keys::textFont, ModPublic::FontRecord());
    Settings::program().setColour(settings::keys::libraryBack, SettingForms::colourOfRef(0));
    {
        auto w = start(QString());
        const ModPublic::FontRecord back = Settings::program().font(settings::keys::textFont);
        EXPECT_EQ(back.Name, text.Name);
        EXPECT_FLOAT_EQ(back.Size, text.Size);
        EXPECT_EQ(back.Bold, -1);
        EXPECT_EQ(back.Italic, -1);
        EXPECT_EQ(back.Underline, 0);
        EXPECT_EQ(back.Color, 0x0000FF);
        EXPECT_EQ(ModPublic::colourRef(settings::keys::libraryBack), 0xE0FFFFu);
        EXPECT_EQ(ModPublic::colourRef(settings::keys::statusBack), 0x80FF80u);
        EXPECT_EQ(w->rt1->font().family(), text.Name);
        EXPECT_TRUE(w->rt1->font().bold());
        // The stored value 0xE0FFFF becomes red 0xFF, green 0xFF, blue 0xE0: the lowest byte is
        // red and the highest is blue.
        EXPECT_EQ(w->tvw1->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE0));
        // Only the size is compared, since a window's position can be moved by the window system.
        EXPECT_EQ(w->geometry().size(), normal.size());
        w->close();
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A run that reads the settings and changes nothing must write a byte-identical file.
    EXPECT_EQ(f.readAll(), first) << "a run that changes nothing writes the same file";
}

// With no settings file, colours fall back to their defaults and no library is opened.
TEST_F(Remembered, MissingSettingsGiveTheDefaults)
{
    auto w = start(QString());
    EXPECT_EQ(ModPublic::colourRef(settings::keys::menuBack), 0xFFFF80u);
    EXPECT_EQ(ModPublic::colourRef(settings::keys::statusBack), 15504317u);
    EXPECT_EQ(w->tvw1->topLevelItemCount(), 0);
}

// A first start names no library: the window opens without one and without an error, whether the settings file
// is missing, names none, or names the program folder (as earlier runs wrote it). 建立新书库 then starts in the
// documents folder, and once a library has been open, in that library's folder.
TEST_F(Remembered, AFirstStartOpensNoLibraryAndTheNewLibraryDialogStartsWhereTheUserKeepsFiles)
{
    const QString documents = dataPath(QStringLiteral("家/Documents"));
    ASSERT_TRUE(QDir().mkpath(documents));
    const testsupport::FakeHome fakeHome(dataPath(QStringLiteral("家")));
    ASSERT_TRUE(QDir().mkpath(dataPath(QStringLiteral("藏书"))));
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书/书.mdb")));
    const QString settings = appFile(QStringLiteral("ZelvaneManager.INI"));
    // Each case gives currDB for the settings file and the folder the new-library dialog must
    // start in; "<app>" and "<lib>" are placeholders replaced with real paths below.
    const struct
    {
        const char *label;
        const char *currDB; // nullptr: no settings file
        QString startFolder;
    } cases[] = {{"no settings file", nullptr, documents},
                 {"none named", "", documents},
                 {"the program folder", "<app>", documents},
                 {"a library", "<lib>", QFileInfo(lib.path).absolutePath()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from no settings file at all; only cases with a currDB write one.
        QFile::remove(settings);
        if (c.currDB) {
            QString value = QString::fromUtf8(c.currDB);
            value.replace(QStringLiteral("<app>"), platform::appPath()).replace(QStringLiteral("<lib>"), lib.path);
            ASSERT_TRUE(
                platform::IniFile::writeString(settings, QStringLiteral("系统设置"), QStringLiteral("currDB"), value));
        }
        const int boxesBefore = MessageBox::shownCount();
        auto w = start(QString());
        // Only the case naming the library opens one; all the others must start without a library
        // and without an error.
        const bool opened = QString::fromUtf8(c.currDB ? c.currDB : "") == QStringLiteral("<lib>");
        EXPECT_EQ(MessageBox::shownCount(), boxesBefore);
        EXPECT_FALSE(w->panelText(1).contains(QStringLiteral("不是一个书库"))) << w->panelText(1).toStdString();
        EXPECT_EQ(w->windowTitle(),
                  opened ? QStringLiteral("Zelvane书库管理器 -- ") + lib.path : QStringLiteral("Zelvane书库管理器"));
        EXPECT_EQ(w->tvw1->topLevelItemCount(), opened ? 1 : 0);

        // The real save dialog, cancelled.
        QString folder;
        // The real save dialog is handed to the script, which records its starting folder and
        // rejects it, so no file is created.
        testsupport::User user({[&](QDialog *d) {
            auto *dialog = qobject_cast<QFileDialog *>(d);
            ASSERT_NE(dialog, nullptr);
            folder = QDir(dialog->directory()).absolutePath();
            if (!opened)
                testsupport::saveScreenshot(dialog, QStringLiteral("manager_new_library_dialog"));
            dialog->reject();
        }});
        trigger(*w, QStringLiteral("menu_建立新书库"));
        EXPECT_EQ(user.played(), 1);
        EXPECT_EQ(folder, QDir(c.startFolder).absolutePath());
        if (!opened)
            testsupport::saveScreenshot(w.get(), QStringLiteral("manager_first_start"));
        w->close();
        // The close writes currDB even when no library was open, since an absent key would read
        // back as "<missing>".
        EXPECT_EQ(ini(QStringLiteral("系统设置"), QStringLiteral("currDB")), opened ? lib.path : QString());
    }
}

// The arguments are joined with single blanks into one path and only one outer pair of quotes is
// removed: "\"\"a.mdb\"\"" keeps its inner quotes, and a lone quote is not a pair and stays.
TEST(CommandLine, ArgumentsMakeOnePathWithOnePairOfQuotesRemoved)
{
    const struct
    {
        QStringList args;
        QString path;
    } cases[] = {
        {{}, QString()},
        {{QStringLiteral("/home/u/藏书.mdb")}, QStringLiteral("/home/u/藏书.mdb")},
        {{QStringLiteral("/home/u/my"), QStringLiteral("books.mdb")}, QStringLiteral("/home/u/my books.mdb")},
        {{QStringLiteral("\"/home/u/my books.mdb\"")}, QStringLiteral("/home/u/my books.mdb")},
        {{QStringLiteral("\"/home/u/my"), QStringLiteral("books.mdb\"")}, QStringLiteral("/home/u/my books.mdb")},
        {{QStringLiteral("\"\"a.mdb\"\"")}, QStringLiteral("\"a.mdb\"")},
        {{QStringLiteral("\"")}, QStringLiteral("\"")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ModUI::commandLinePath(c.args), c.path) << c.args.join('|').toStdString();
}

TEST_F(Remembered, AQuotedPathWithBlanksOpens)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的 书库.mdb")));
    // The quoted path with a blank is turned into a plain path before the start, as a shell that
    // kept the quotes would hand it over.
    auto w = start(ModUI::commandLinePath({QLatin1Char('"') + lib.path + QLatin1Char('"')}));
    EXPECT_EQ(w->currDB(), lib.path);
    EXPECT_NE(node(*w, lib.literature), nullptr);
}

// A folder already stands at the log file's path, so the log cannot be made; prepareProcess
// reports this, yet the window must still load and show.
TEST(StartUp, WithoutAWritableLogTheProgramStillStarts)
{
    QTemporaryDir dir;
    // A folder where the log file should be: the file cannot be made.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("zelvm_log.txt")));
    platform::setAppPath(dir.path());
    EXPECT_FALSE(ModUI::prepareProcess());
    EXPECT_FALSE(ModUI::isLogOpen());
    FormZelvaneManager w;
    w.show();
    w.formLoad(QString());
    EXPECT_TRUE(w.isVisible());
    w.close();
    // The program folder is reset so later tests do not use the removed temporary folder.
    platform::setAppPath(QString());
}

TEST(StartUp, EachStartEmptiesTheLog)
{
    QTemporaryDir dir;
    platform::setAppPath(dir.path());
    // appPath is joined straight to the file name, so it carries its own trailing separator.
    const QString log = platform::appPath() + QStringLiteral("zelvm_log.txt");
    // Old content left in the log must be gone once the next start prepares it.
    testsupport::writeFile(log, "fwallPaperid=301\r\n");
    EXPECT_TRUE(ModUI::prepareProcess());
    ModUI::writeLog(QStringLiteral("一行"));
    // The file holds only the new line, in the ANSI encoding's bytes, followed by CRLF.
    EXPECT_EQ(testsupport::readFile(log), QByteArray("\xD2\xBB\xD0\xD0\r\n"));
    ModUI::closeLog();
    platform::setAppPath(QString());
}
} // namespace
