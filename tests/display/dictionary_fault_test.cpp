// A dictionary on a disk that fails to read: the look-up says why where the explanation would stand, and is
// never mistaken for a word the dictionary lacks ("无解释！") or for no dictionary at all.
#include "dictionaryfixture.h"
#include "display/Mod解释.h"
#include "platform/apppath.h"
#include "platform/db/Database.h"
#include "platform/iofault.h"
#include "store/dictionaryFile.h"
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

using platform::IoFault;

namespace {
const QString kDictFaultReason = QStringLiteral("读取词典出错：磁盘读写错误");

class DictionaryFault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::setAppPath(dir.path());
        Mod解释::setDictionaryFolder(QString());
        path = dir.filePath(QString::fromUtf8(Mod解释::dictionaryFileName));
        dictionaryfixture::makeDictionary(path);
    }
    void TearDown() override
    {
        IoFault::disarm();
        Mod解释::closeDictionary();
        Modtooltip::destroyTooltipWindows();
        ModPublic::setExplanationMode(0);
        platform::setAppPath(QString());
    }
    IoFault::Plan failingReads() const { return {IoFault::Read, 1, EIO, true, path}; }
    // Another program writes into the file, so what the dictionary's connection holds in memory is stale and the
    // next look-up reads the disk.
    void changedElsewhere()
    {
        dao::Database db = dao::Database::OpenDatabase(path);
        db.Execute(QStringLiteral("UPDATE english SET 内容 = 内容 || '.' WHERE word = 'go'"));
        db.Close();
    }

    QTemporaryDir dir;
    QString path;
};
} // namespace

TEST_F(DictionaryFault, AFailedReadIsAResultWithItsReasonNotAMissingWord)
{
    dictionaryFile file;
    const QStringList tables = {QStringLiteral("ci"), QStringLiteral("english")};
    ASSERT_EQ(file.open(path, tables).value(), 2);
    const QStringList fields = {QStringLiteral("spell"), QStringLiteral("content")};
    EXPECT_TRUE(file.find(QStringLiteral("ci"), QStringLiteral("朋友"), fields).ok());
    EXPECT_TRUE(file.find(QStringLiteral("ci"), QStringLiteral("无此词"), fields).isNotThere());
    EXPECT_TRUE(file.find(QStringLiteral("hz"), QStringLiteral("中"), fields).isNotThere()) << "a table not opened";
    changedElsewhere();
    {
        platform::IoFaultScope scope(failingReads());
        for (const char *word : {"朋友", "无此词"}) {
            const readResult<QVariantList> r = file.find(QStringLiteral("ci"), QString::fromUtf8(word), fields);
            EXPECT_TRUE(r.isFailed()) << word;
            EXPECT_EQ(r.reason(), QStringLiteral("磁盘读写错误")) << word;
        }
        EXPECT_TRUE(IoFault::fired());
    }
    // The disk reads again: so does the dictionary, on the same connection.
    const readResult<QVariantList> again = file.find(QStringLiteral("ci"), QStringLiteral("朋友"), fields);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().at(0).toString(), QStringLiteral("peng2 you3"));
    file.close();

    // A file that cannot be read at its opening is not open, and says why.
    {
        platform::IoFaultScope scope(failingReads());
        const readResult<int> opened = file.open(path, tables);
        EXPECT_TRUE(opened.isFailed());
        EXPECT_FALSE(opened.reason().isEmpty());
        EXPECT_FALSE(file.isOpen());
    }
    // A file that is not a database neither.
    testsupport::writeFile(path, QByteArray(4096, 'x'));
    const readResult<int> notADatabase = file.open(path, tables);
    EXPECT_TRUE(notADatabase.isFailed());
    EXPECT_FALSE(notADatabase.reason().isEmpty());
    EXPECT_FALSE(file.isOpen());
}

TEST_F(DictionaryFault, TheBalloonAndTheTooltipSayTheDictionaryCouldNotBeRead)
{
    ASSERT_EQ(Mod解释::openDictionary().value(), 4);
    QWidget owner;
    Modtooltip::createTooltipWindow(&owner, true);
    auto *layout = new QVBoxLayout(&owner);
    auto *text = new QTextEdit;
    layout->addWidget(text);
    text->setPlainText(QStringLiteral("我们是中国人的好朋友。hello"));
    owner.resize(360, 160);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const auto select = [&](int start, int length) {
        QTextCursor c = text->textCursor();
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        text->setTextCursor(c);
    };
    // Every kind of look-up: a word, an idiom-sized word, a character, an English word.
    const struct
    {
        const char *word;
    } words[] = {{"朋友"}, {"一心一意"}, {"中"}, {"hello"}, {"walked"}};
    changedElsewhere();
    {
        platform::IoFaultScope scope(failingReads());
        for (const auto &w : words)
            EXPECT_EQ(Mod解释::explainWord(QString::fromUtf8(w.word)), kDictFaultReason) << w.word;
        ModPublic::setExplanationMode(1);
        select(8, 2);
        Mod解释::showWordTip(text);
        EXPECT_EQ(text->toolTip(), kDictFaultReason);
        ModPublic::setExplanationMode(2);
        select(3, 1);
        Mod解释::showWordTip(text);
        EXPECT_TRUE(IoFault::fired());
    }
    TooltipWindow *tip = Modtooltip::currentTooltipWindow();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->textOf(text), kDictFaultReason);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), text->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(text, &enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 2000));
    EXPECT_EQ(tip->tipLabel()->text(), kDictFaultReason);
    testsupport::saveScreenshot(tip, QStringLiteral("dictionary_read_fault_balloon"));
    // With the disk well again the same word is explained.
    EXPECT_EQ(Mod解释::explainWord(QStringLiteral("朋友")), QStringLiteral("peng2 you3，词条：友人"));
}
