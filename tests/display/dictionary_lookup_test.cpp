// Word explanations from the dictionary database: which word the caret or selection names, which table
// answers it, how the text is cleaned and cut, and what happens when the file or a table is missing.
#include "dictionaryfixture.h"
#include "display/Mod解释.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "platform/db/Database.h"
#include "store/libformat.h"
#include "testsupport.h"
#include "ui/ModPublicSettings.h"
#include "ui/Modtooltip.h"
#include "ui/TooltipWindow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {
using dictionaryfixture::kFifteen;
using dictionaryfixture::linesOfText;
using dictionaryfixture::makeDictionary;
const QString kNone = QStringLiteral("无解释！");

QString dictionaryPath(const QTemporaryDir &dir)
{
    return dir.filePath(QString::fromUtf8(Mod解释::dictionaryFileName));
}

class Dictionary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::setAppPath(dir.path());
        Mod解释::setDictionaryFolder(QString());
        ModPublic::setExplanationMode(2);
        Modtooltip::createTooltipWindow(&owner, true);
    }
    void TearDown() override
    {
        Mod解释::closeDictionary();
        Modtooltip::destroyTooltipWindows();
        ModPublic::setExplanationMode(0);
        platform::setAppPath(QString());
    }
    void open(const QStringList &without = {})
    {
        makeDictionary(dictionaryPath(dir), without);
        EXPECT_FALSE(Mod解释::openDictionary().isNotThere());
        ASSERT_TRUE(Mod解释::dictionaryIsOpen());
    }

    // What the user sees after releasing the mouse: the tooltip text in mode 1, the balloon's text otherwise.
    QString tipFor(const QString &text, int start, int length, int16_t mode)
    {
        ModPublic::setExplanationMode(mode);
        auto edit = std::make_unique<QTextEdit>(&owner);
        edit->setPlainText(text);
        QTextCursor c = edit->textCursor();
        c.setPosition(start);
        if (length > 0)
            c.setPosition(start + length, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
        // A tooltip left from plain-tooltip mode goes when a balloon explains the word.
        const bool open = Mod解释::dictionaryIsOpen();
        if (open)
            edit->setToolTip(QStringLiteral("old"));
        Mod解释::showWordTip(edit.get());
        if (mode == 1)
            return edit->toolTip();
        if (open) {
            EXPECT_EQ(edit->toolTip(), QString());
        }
        return Modtooltip::currentTooltipWindow()->textOf(edit.get());
    }

    QTemporaryDir dir;
    QWidget owner;
};
} // namespace

TEST_F(Dictionary, TheWordAtTheCaretOrTheSelectionIsExplained)
{
    open();
    const QString twelve = QStringLiteral("chang2，") + linesOfText(12, 243);
    const QString nine = QStringLiteral("duan3，") + linesOfText(9, 244);
    ASSERT_EQ(twelve.size(), 250);
    ASSERT_EQ(nine.size(), 250);
    struct Case
    {
        const char *text;
        int start;
        int length;
        int16_t mode;
        QString expected;
    };
    const Case cases[] = {
        // English: the caret in a word, control characters of the entry removed; before a blank, a mark or
        // at the end nothing is looked up.
        {"hello world", 1, 0, 2, "a greetingused when meeting"},
        {"hello world", 5, 0, 2, ""},
        {"hello,", 5, 0, 2, ""},
        {"hello world", 11, 0, 2, ""},
        {"I walked home", 3, 0, 2, "to move on foot"},
        {"boxes", 0, 0, 2, "the boxe entry"},
        {"songs", 2, 0, 2, "a piece of music"},
        {"Going", 0, 0, 2, "to leave"},
        // A selection is taken as it stands: the trailing blank makes it no word of the table.
        {"hello there", 0, 6, 2, kNone},
        {"hello there", 0, 5, 2, "a greetingused when meeting"},
        // Digits break words.
        {"2walk3", 1, 0, 2, "to move on foot"},
        // Chinese: the one character at the caret is looked up among the characters; a missing one says nothing.
        {"在中国", 1, 0, 2, "zhong1:丨:4:中间"},
        {"在中国", 1, 0, 1, "zhong1"},
        {"在中国", 0, 0, 2, ""},
        {"在中国", 0, 0, 1, ""},
        // Words: blanks and tabs at the front of a field go, line ends at its back stay.
        {"中国", 0, 2, 2, "zhong1 guo2，国家名\r\n"},
        // Four characters: the idiom first; two: the word first.
        {"一心一意", 0, 4, 2, "(yi1 xin1 yi1 yi4)专心致志"},
        {"好朋友们", 1, 2, 2, "peng2 you3，词条：友人"},
        // 15 characters are 30 bytes and are looked up; 16 are too many.
        {"一二三四五六七八九十百千万亿兆", 0, 15, 2, "shu4，十五个字"},
        {"一二三四五六七八九十百千万亿兆京", 0, 16, 2, ""},
        // An English word next to Chinese text runs into it and is no English word.
        {"walk中国", 0, 0, 2, kNone},
        // 250 characters over 12 lines are cut; over 9 lines they are shown whole.
        {"长文", 0, 2, 2, twelve.left(150) + QStringLiteral(" ......")},
        {"短文", 0, 2, 2, nine},
        // Plain tooltips say that nothing was found, too.
        {"xyzzy", 0, 0, 1, kNone},
        // Text that looks like a query is a word like any other.
        {"' OR 1=1 --", 0, 11, 2, kNone},
        {"a' OR 'a'='a", 0, 12, 2, kNone},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tipFor(QString::fromUtf8(c.text), c.start, c.length, c.mode), c.expected)
            << c.text << " at " << c.start << "+" << c.length << " mode " << c.mode;
    }
}

TEST_F(Dictionary, ExplainWordTrimsTheWordFirst)
{
    open();
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("  hello ")), QStringLiteral("a greetingused when meeting"));
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("HELLO")), QStringLiteral("a greetingused when meeting"));
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("walked")), QStringLiteral("to move on foot"));
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("我")), QString());
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("   ")), QString());
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("不存在的词")), kNone);
}

TEST(DictionaryRules, WordBreaksFollowTheAnsiCodes)
{
    // A character the code page writes in four bytes (ä) breaks a word, as the "?" it would become.
    ASSERT_EQ(platform::toAnsi(QStringLiteral("ä")).size(), 4);
    ASSERT_EQ(platform::toAnsi(QStringLiteral("，")), QByteArray("\xA3\xAC"));
    const struct
    {
        QChar ch;
        bool breaks;
    } cases[] = {
        {u'A', false}, {u'z', false}, {u'0', true},   {u' ', true},   {u'@', true},
        {u'[', true},  {u'`', true},  {u'{', true},   {u'~', true},   {QChar(0), false},
        {u'，', true}, {u'＋', true}, {u'－', false}, {u'啊', false}, {u'中', false},
        {u'丂', true}, {u'€', true},  {u'ä', true},   {u'\t', true},  {QChar(0xD83D), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Mod解释::isWordBreak(c.ch), c.breaks) << QString(c.ch).toStdString();
}

TEST(DictionaryRules, FieldCleaningDropsControlsInFrontAndBlanksBehind)
{
    EXPECT_EQ(Mod解释::trimDictText(QStringLiteral("\r\n\t \x01 词 \x01 ")), QStringLiteral("词"));
    EXPECT_EQ(Mod解释::trimDictText(QStringLiteral("词\r\n")), QStringLiteral("词\r\n"));
    EXPECT_EQ(Mod解释::trimDictText(QString::fromUtf16(u"a\0b\0\0", 5)), QStringLiteral("ab"));
    EXPECT_EQ(Mod解释::trimDictText(QStringLiteral(" \t ")), QString());
}

TEST_F(Dictionary, WithoutTheFileNothingIsExplainedAnywhere)
{
    EXPECT_FALSE(Mod解释::openDictionary().ok());
    EXPECT_FALSE(Mod解释::dictionaryIsOpen());
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("hello")), QString());
    EXPECT_EQ(tipFor(QStringLiteral("xyzzy"), 0, 0, 1), QString());
    EXPECT_EQ(tipFor(QStringLiteral("xyzzy"), 0, 0, 2), QString());

    // A file of another database engine fails to open like a missing one.
    testsupport::writeFile(dictionaryPath(dir),
                           QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2048, '\x00'));
    EXPECT_FALSE(Mod解释::openDictionary().ok());
    EXPECT_FALSE(Mod解释::dictionaryIsOpen());
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("hello")), QString());
}

TEST_F(Dictionary, AMissingTableLeavesTheOthersAnswering)
{
    open({"ci"});
    // The idiom table answers for a word when the word table is missing; characters and English still work.
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("朋友")), QStringLiteral("(peng2)成语：友人"));
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("一心一意")), QStringLiteral("(yi1 xin1 yi1 yi4)专心致志"));
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("中国")), kNone);
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("中")), QStringLiteral("zhong1:丨:4:中间"));
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("song")), QStringLiteral("a piece of music"));
    Mod解释::closeDictionary();
    QFile::remove(dictionaryPath(dir));

    open({"成语"});
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("一心一意")), QStringLiteral("yi1 xin1，词条：专心"));
}

TEST_F(Dictionary, TheFolderIsSearchedBeforeTheProgramFolderAndTheFileIsNeverWritten)
{
    makeDictionary(dictionaryPath(dir));
    QTemporaryDir other;
    makeDictionary(dictionaryPath(other), {"english"});

    Mod解释::setDictionaryFolder(other.path());
    EXPECT_FALSE(Mod解释::openDictionary().isNotThere());
    EXPECT_EQ(Mod解释::dictionaryPath(), dictionaryPath(other));
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("hello")), kNone);

    // A folder without the file, and an empty folder, leave only the program folder.
    for (const QString &folder : {dir.filePath(QStringLiteral("nothing")), QString()}) {
        Mod解释::setDictionaryFolder(folder);
        EXPECT_FALSE(Mod解释::openDictionary().isNotThere());
        EXPECT_EQ(Mod解释::dictionaryPath(), dictionaryPath(dir)) << folder.toStdString();
    }

    const QByteArray before = testsupport::readFile(dictionaryPath(dir));
    QFile::setPermissions(dictionaryPath(dir), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    EXPECT_FALSE(Mod解释::openDictionary().isNotThere());
    ASSERT_TRUE(Mod解释::dictionaryIsOpen());
    for (const char *w : {"hello", "walked", "中", "一心一意", "朋友", "无此词"})
        Mod解释::explainWord(QString::fromUtf8(w));
    Mod解释::closeDictionary();
    EXPECT_EQ(testsupport::readFile(dictionaryPath(dir)), before);
}

TEST_F(Dictionary, TheBalloonShowsTheExplanation)
{
    open();
    auto *layout = new QVBoxLayout(&owner);
    auto *text = new QTextEdit;
    layout->addWidget(text);
    text->setPlainText(QStringLiteral("我们是中国人的好朋友。"));
    owner.resize(360, 160);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    QTextCursor c = text->textCursor();
    c.setPosition(8);
    c.setPosition(10, QTextCursor::KeepAnchor);
    text->setTextCursor(c);
    Mod解释::showWordTip(text);
    TooltipWindow *tip = Modtooltip::currentTooltipWindow();
    ASSERT_TRUE(tip);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), text->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(text, &enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 2000));
    EXPECT_EQ(tip->tipLabel()->text(), QStringLiteral("peng2 you3，词条：友人"));
    testsupport::saveScreenshot(tip, QStringLiteral("dictionary_balloon"));
}
