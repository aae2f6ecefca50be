// Starting the browser: the library of the command line or of the last run, the caption, the recent list,
// the settings written at close, and a look at the window.
#include "browserfixture.h"

#include "support/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QStatusBar>
#include <QTextEdit>

namespace {
using namespace browserfixture;

// Adds nothing to BrowserTest; it only gathers the start-up tests under one fixture name.
class Startup : public BrowserTest
{
};

TEST_F(Startup, CommandLineLibraryOpensWithItsFullPathInTheCaptionAndOnceInTheRecentList)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("书库.mdb")));
    // A relative argument, as a shell in the library's folder passes it.
    const QString before = QDir::currentPath();
    // The working directory is moved to the data folder so that the bare file name given to start
    // resolves to the library there.
    QDir::setCurrent(m_data.path());
    auto w = start(QStringLiteral("书库.mdb"));
    // The directory is restored right after start and before any check, so the window has to
    // resolve the relative name at start-up; later code cannot rely on the changed directory.
    QDir::setCurrent(before);
    // The caption holds the absolute lib.path even though only the relative name was passed.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + lib.path);
    // Exactly one entry is expected: opening from the command line adds the library to the recent
    // list once.
    EXPECT_EQ(w->recentLibraries(), QStringList{lib.path});
    EXPECT_EQ(w->Combo1->count(), 1);
    // The combo shows only the file name, not the full path that the caption and the recent list
    // hold.
    EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("书库.mdb"));
    // This is an ASSERT so the test stops if the tree was not filled, because the checks below
    // would mean nothing without it.
    ASSERT_NE(node(*w, 1), nullptr);
    EXPECT_NE(node(*w, lib.literature), nullptr);
    closeWindow(w);
    // Closing writes the last library, and a history of one entry whose key is spelled
    // DBFIleName1, as the checks expect.
    EXPECT_EQ(ini(QStringLiteral("系统设置"), QStringLiteral("myDBName")), lib.path);
    EXPECT_EQ(ini(QStringLiteral("历史书库表"), QStringLiteral("DBNum")), QStringLiteral("1"));
    EXPECT_EQ(ini(QStringLiteral("历史书库表"), QStringLiteral("DBFIleName1")), lib.path);
}

TEST_F(Startup, TheStatusComboNamesTheOpenLibraryEvenWhenTheRecentListLacksIt)
{
    const Library other = makeLibrary(dataPath(QStringLiteral("其他.mdb")));
    const Library lib = makeLibrary(dataPath(QStringLiteral("书库.mdb")));
    setIni(QStringLiteral("历史书库表"), QStringLiteral("DBNum"), QStringLiteral("1"));
    setIni(QStringLiteral("历史书库表"), QStringLiteral("DBFIleName1"), other.path);
    setIni(QStringLiteral("系统设置"), QStringLiteral("myDBName"), lib.path);
    auto w = start();
    ASSERT_NE(node(*w, lib.literature), nullptr);
    // Unlike a command-line open, opening the library named in the settings leaves the recent list
    // as the settings gave it.
    EXPECT_EQ(w->recentLibraries(), QStringList{other.path}); // the start-up opening adds nothing
    // What the combo shows: its entry, or with none chosen, its placeholder.
    const QString shown = w->Combo1->currentIndex() >= 0 ? w->Combo1->currentText() : w->Combo1->placeholderText();
    EXPECT_EQ(shown, QStringLiteral("书库.mdb"));
    // The one entry is the library from the settings list, so the open library is not added as an
    // item.
    EXPECT_EQ(w->Combo1->count(), 1);
    // Choosing from the list still works.
    w->Combo1->setCurrentIndex(0);
    EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("其他.mdb"));
}

TEST_F(Startup, BareStartShowsNothingAndCloseWritesEveryKeyAtItsDefault)
{
    // Any unexpected box gets an answer at once instead of blocking the test, and the count taken
    // next shows whether one appeared.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    const int boxes = MessageBox::shownCount();
    auto w = start();
    EXPECT_EQ(MessageBox::shownCount(), boxes);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser"));
    EXPECT_EQ(w->tvw1->topLevelItemCount(), 0);
    closeWindow(w);
    const QString s = QStringLiteral("系统设置");
    // An entry of "<any>" only requires the key to be written; its value is not compared.
    const struct
    {
        const char *key;
        QString value;
    } defaults[] = {
        {"myDBName", QString()},
        {"myTabName", QStringLiteral("tree")},
        {"myNRTabName", QStringLiteral("nr")},
        {"currWorkPath", QString()},
        {"ddScale", QStringLiteral("1")},
        {"wSleep", QStringLiteral("6")},
        {"注解方式", QStringLiteral("0")},
        {"explainPath", platform::appPath() + QStringLiteral("data")},
        {"currIconType", QStringLiteral("3")},
        {"currIconSize", QStringLiteral("16")},
        {"TextWinBackPicFile", QString()},
        {"TextWinBackPicStretch", QStringLiteral("0")},
        {"TextWinBackPicSHowTime", QStringLiteral("0")},
        {"comResizeMinWidth", QStringLiteral("10")},
        {"clzlxCOLOR", QStringLiteral("255")},
        {"cllxCOLOR", QString::number(0xFF0000)},
        {"clnrCOLOR", QStringLiteral("0")},
        {"readedCOLOR", QStringLiteral("65280")},
        {"定义文本类型", QStringLiteral("<any>")},
        {"使用文本浏览窗口背景墙纸", QStringLiteral("0")},
        {"状态栏背景墙纸ID", QStringLiteral("0")},
        {"图片浏览背景颜色", QStringLiteral("0")},
        {"缩略图宽度", QStringLiteral("60")},
        {"菜单背景颜色", QString::number(0xFFFF80)},
        {"状态栏背景颜色", QStringLiteral("15504317")},
        {"书库框背景颜色", QStringLiteral("<any>")},
        {"列表框背景颜色", QStringLiteral("<any>")},
        {"文本框背景颜色", QStringLiteral("<any>")},
        {"全屏背景颜色", QStringLiteral("<any>")},
        {"查找框背景颜色", QStringLiteral("<any>")},
        {"书签框背景颜色", QStringLiteral("<any>")},
    };
    for (const auto &d : defaults) {
        const QString got = ini(s, QString::fromUtf8(d.key));
        // ini reports an absent key as "<missing>", so this checks that close wrote every listed
        // key.
        EXPECT_NE(got, QStringLiteral("<missing>")) << d.key;
        if (d.value != QStringLiteral("<any>")) {
            EXPECT_EQ(got, d.value) << d.key;
        }
    }
    // Each of the seven font sections must hold all seven font keys, which makes 49 presence
    // checks.
    for (const char *section :
         {"书库框字体", "列表框字体", "文本框字体", "全屏字体", "查找框字体", "书签框字体", "状态栏字体"}) {
        for (const char *key : {"名称", "大小", "粗体", "下划线", "斜体", "划去", "颜色"}) {
            EXPECT_NE(ini(QString::fromUtf8(section), QString::fromUtf8(key)), QStringLiteral("<missing>"))
                << section << key;
        }
    }
    // Nothing was opened, so the history is written with a count of 0.
    EXPECT_EQ(ini(QStringLiteral("历史书库表"), QStringLiteral("DBNum")), QStringLiteral("0"));
}

// A settings file naming a folder (the program folder, as earlier runs could write it) names no library: the
// window starts without one and without a box.
TEST_F(Startup, AFolderInTheSettingsOpensNothingWithoutABox)
{
    // An empty file name makes dataPath give the data folder itself, so both folders are tried in
    // turn.
    for (const QString &folder : {platform::appPath(), dataPath(QString())}) {
        SCOPED_TRACE(folder.toStdString());
        setIni(QStringLiteral("系统设置"), QStringLiteral("myDBName"), folder);
        MessageBox::setNextAnswer(MessageBox::vbOK); // a box, were one shown, must not wait for the test
        const int boxes = MessageBox::shownCount();
        auto w = start();
        // The last text is printed on failure to show which box appeared.
        EXPECT_EQ(MessageBox::shownCount(), boxes) << MessageBox::lastText().toStdString();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser"));
        EXPECT_EQ(w->tvw1->topLevelItemCount(), 0);
        closeWindow(w);
    }
}

TEST_F(Startup, NonLibraryInTheSettingsGivesTheBoxAndOpensNothing)
{
    const QString junk = dataPath(QStringLiteral("junk.mdb"));
    testsupport::writeFile(junk, "not a library");
    setIni(QStringLiteral("系统设置"), QStringLiteral("myDBName"), junk);
    MessageBox::setNextAnswer(MessageBox::vbOK);
    auto w = start();
    // This message has a space before 不是, while the command-line message below has none; each test
    // pins the text that its own path shows.
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("文件 ") + junk + QStringLiteral(" 不是一个书库！不能载入 "));
    EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("提示信息"));
    EXPECT_EQ(w->tvw1->topLevelItemCount(), 0);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser"));
}

// A file named on the command line that is no library opens nothing, and the user is told, as when it is
// chosen in the window.
TEST_F(Startup, CommandLineThatIsNoLibraryIsSaidSoAndOpensNothing)
{
    const QString junk = dataPath(QStringLiteral("junk.mdb"));
    testsupport::writeFile(junk, "not a library");
    // A file that is not a library and a file that does not exist both give the same single box.
    for (const QString &arg : {junk, dataPath(QStringLiteral("missing.mdb"))}) {
        const int boxes = MessageBox::shownCount();
        MessageBox::setNextAnswer(MessageBox::vbOK);
        auto w = start(arg);
        EXPECT_EQ(MessageBox::shownCount(), boxes + 1) << arg.toStdString();
        EXPECT_EQ(MessageBox::lastText(), QStringLiteral("文件 ") + arg + QStringLiteral("不是一个书库！不能载入 "));
        EXPECT_EQ(w->tvw1->topLevelItemCount(), 0);
        // A rejected file is not added to the recent list.
        EXPECT_TRUE(w->recentLibraries().isEmpty());
    }
}

TEST_F(Startup, LastLibraryOfTheSettingsOpensWithItsColoursAndFontsApplied)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        // A first start with the command line leaves the library in the settings, so a later bare
        // start can reopen it.
        auto w = start(lib.path);
        closeWindow(w);
    }
    // The stored colour keeps red in its low byte: 0x00FFFF gives red 255, green 255 and blue 0,
    // which is the QColor expected below.
    setIni(QStringLiteral("系统设置"), QStringLiteral("文本框背景颜色"), QString::number(0x00FFFF)); // yellow
    setIni(QStringLiteral("文本框字体"), QStringLiteral("大小"), QStringLiteral("21"));
    // An empty command line and the library's path must both apply the stored colour and font.
    for (const QString &commandLine : {QString(), lib.path}) {
        auto w = start(commandLine);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + lib.path);
        EXPECT_EQ(w->rt1->palette().color(QPalette::Base), QColor(255, 255, 0)) << commandLine.toStdString();
        EXPECT_EQ(w->rt1->font().pointSizeF(), 21.0) << commandLine.toStdString();
    }
}

TEST_F(Startup, ScreenshotOfTheMainWindowWithATextShown)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("书库.mdb")));
    auto w = start(lib.path);
    // A fixed size keeps the screenshots comparable between runs.
    w->resize(900, 600);
    // Events are processed so the resize is laid out before the text is opened.
    QApplication::processEvents();
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    QApplication::processEvents();
    EXPECT_TRUE(w->rt1->isVisible());
    // The novel's text must contain this name, which shows that the item itself is displayed and
    // not just an empty reader.
    EXPECT_TRUE(w->rt1->toPlainText().contains(QStringLiteral("甄士隐")));
    // A non-empty result from saveScreenshot is taken as a successful save.
    EXPECT_FALSE(testsupport::saveScreenshot(w.get(), QStringLiteral("browser_main_window")).isEmpty());
    // A click on the category swaps the reader for the content list, so the second screenshot
    // shows the list view.
    click(*w, node(*w, lib.literature));
    EXPECT_TRUE(w->ListView1->isVisible());
    EXPECT_FALSE(testsupport::saveScreenshot(w.get(), QStringLiteral("browser_content_list")).isEmpty());
}
} // namespace
