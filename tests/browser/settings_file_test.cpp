// ZelvaneBrowser.ini: values that do not convert, values the user chose that look like "missing", ranges,
// and a save that cannot replace the file.
#include "browserfixture.h"

#include "support/testsupport.h"
#include "ui/ModPublicSettings.h"

#include <QDir>
#include <QPushButton>
#include <QTextEdit>

namespace {
using namespace browserfixture;

// The section most keys below live in; the tests write it with setIni before a start and read it
// back with ini after a close.
const QString kSystem = QStringLiteral("系统设置");

// Adds nothing of its own to BrowserTest; every test starts a fresh window against the settings
// file it has just written.
class SettingsFile : public BrowserTest
{
};

TEST_F(SettingsFile, NumberThatDoesNotConvertKeepsItsDefaultAndTheRestStillLoads)
{
    // "5x" does not convert to a number, so panel 2 starts with "getIni: " while the keys set
    // beside it still take effect, and the close writes the default 1 back.
    setIni(kSystem, QStringLiteral("ddScale"), QStringLiteral("5x"));
    setIni(kSystem, QStringLiteral("comResizeMinWidth"), QStringLiteral("12"));
    setIni(kSystem, QStringLiteral("缩略图宽度"), QStringLiteral("150"));
    setIni(QStringLiteral("文本框字体"), QStringLiteral("大小"), QStringLiteral("21"));
    setIni(QStringLiteral("文本框字体"), QStringLiteral("名称"), QStringLiteral("Noto Sans CJK SC"));
    auto w = start();
    EXPECT_TRUE(w->panelText(2).startsWith(QStringLiteral("getIni: "))) << w->panelText(2).toStdString();
    EXPECT_EQ(w->thumbWidth(), 150);
    EXPECT_EQ(w->rt1->font().pointSizeF(), 21.0);
    EXPECT_EQ(w->CommResize->width(), 12);
    // The close writes the settings file, so the ini reads below see what the window kept, not
    // what was stored.
    closeWindow(w);
    EXPECT_EQ(ini(kSystem, QStringLiteral("ddScale")), QStringLiteral("1"));
    EXPECT_EQ(ini(QStringLiteral("文本框字体"), QStringLiteral("大小")), QStringLiteral("21"));
}

TEST_F(SettingsFile, StoredValuesAndTheirDefaultsAsTheyComeBack)
{
    // Each case writes one key alone, restarts and reads back what the close wrote: an empty value
    // is the gap that takes the default (wSleep "" gives 6), while 0 stays 0; 缩略图宽度 keeps 10 and
    // 200 but 5 and 500 both fall back to 60.
    const struct
    {
        const char *key;
        const char *stored;
        const char *afterRestart;
    } cases[] = {
        // Black and speed 0 are choices, not gaps.
        {"clzlxCOLOR", "0", "0"},
        {"readedCOLOR", "0", "0"},
        {"wSleep", "0", "0"},
        {"clnrCOLOR", "", "0"},
        {"cllxCOLOR", "", "16711680"},
        {"wSleep", "", "6"},
        {"comResizeMinWidth", "0", "10"},
        {"缩略图宽度", "5", "60"},
        {"缩略图宽度", "500", "60"},
        {"缩略图宽度", "10", "10"},
        {"缩略图宽度", "200", "200"},
        {"currIconSize", "-3", "16"},
        {"TextWinBackPicFile", "RAND", "rand"},
    };
    for (const auto &c : cases) {
        // Each case starts from a file holding only its own key, so no value from the case before
        // can be read.
        QFile::remove(iniFile());
        setIni(kSystem, QString::fromUtf8(c.key), QString::fromUtf8(c.stored));
        auto w = start();
        closeWindow(w);
        EXPECT_EQ(ini(kSystem, QString::fromUtf8(c.key)), QString::fromUtf8(c.afterRestart))
            << c.key << "=" << c.stored;
    }
}

TEST_F(SettingsFile, TreeWidthFromTheLibrarySectionWithinHalfTheWindow)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    // A stored 150 is kept, while 5000 and 0 both give 200.
    for (const auto &[stored, expected] :
         {std::pair{QStringLiteral("150"), 150}, {QStringLiteral("5000"), 200}, {QStringLiteral("0"), 200}}) {
        setIni(QStringLiteral("books"), QStringLiteral("tvwDialogWidth"), stored);
        auto w = start(lib.path);
        EXPECT_EQ(w->Pictvw1->width(), expected) << stored.toStdString();
        closeWindow(w);
    }
}

TEST_F(SettingsFile, ClosingWritesEverythingInOneReplacementAndAFailedSaveKeepsTheOldFile)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    closeWindow(w);
    // The file as a normal close wrote it; the failed save below must leave exactly these bytes.
    const QByteArray before = testsupport::readFile(iniFile());
    ASSERT_FALSE(before.isEmpty());

    auto again = start();
    // Something in the way of the file's lock: the save cannot take place.
    ASSERT_TRUE(QDir().mkpath(iniFile() + QStringLiteral(".lock/x")));
    // A change of size gives the save something new to write.
    again->resize(again->width() + 50, again->height());
    EXPECT_FALSE(again->saveSettings());
    EXPECT_EQ(testsupport::readFile(iniFile()), before);
    ASSERT_TRUE(QDir(iniFile() + QStringLiteral(".lock")).removeRecursively());
    // With the obstacle removed the same window saves again, so a failed save leaves nothing that
    // blocks the next one.
    EXPECT_TRUE(again->saveSettings());
}
} // namespace
