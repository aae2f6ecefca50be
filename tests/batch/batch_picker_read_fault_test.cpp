// The library batch editor's two pickers (the source's "..." and the move tab's target "...") on a disk that
// fails a read, each read of the click failed in turn (once and from then on) on a fresh copy of a small library:
// the category the user picked (or the category of the item picked), or nothing with the reason said; never
// another category, such as the picked one's parent.
#include "batchfixture.h"

#include "common/MessageBox.h"
#include "platform/iofault.h"
#include "readfaultrows.h"
#include "support/modaluser.h"
#include "ui/Modtree3_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace batchfixture;
using platform::IoFault;

namespace {
struct pickerCase
{
    const char *button;
    bool itemPicked; // the user picked 红楼梦 (an item of 小说) instead of 小说 itself
};

// What the window took from one click: the id it holds as source or target (0: none) and what it said.
struct pickedSeen
{
    qint32 taken = 0;
    QString said;
};

class BatchPickerReadFault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        original = dir.filePath(QStringLiteral("original.mdb"));
        lib = makeLibrary(original);
        w = std::make_unique<Form批量修改书库>();
        w->resize(900, 600);
        w->show();
        log = std::make_unique<StatusLog>(*w);
    }
    void TearDown() override
    {
        Modtree3::setPickCategoryHook({});
        w.reset();
        log.reset();
        book.reset();
    }

    int row(const pickerCase &c, int nth, bool sticky, pickedSeen &seen)
    {
        const QString path = dir.filePath(QStringLiteral("row%1.mdb").arg(rows++));
        readfaultrows::copyLibrary(original, path);
        auto next = std::make_unique<ctreebook>();
        EXPECT_TRUE(next->openDB(path));
        w->setCbook(next.get());
        book = std::move(next);
        // The move tab's target and the source box start empty; the source's own picker starts at 文学.
        auto *target = w->findChild<QLineEdit *>(QStringLiteral("Text10"));
        target->clear();
        target->setProperty("Tag", QString());
        w->SSTab1->setCurrentIndex(4);
        const qint32 picked = c.itemPicked ? lib.novel : lib.novels;
        Modtree3::setPickCategoryHook([picked](int32_t, ctreebook *) { return picked; });
        readfaultrows::changedElsewhere(path);
        auto *button = w->findChild<QPushButton *>(QString::fromLatin1(c.button));
        EXPECT_NE(button, nullptr) << c.button;
        const qsizetype shown = log->texts.size();
        const int boxes = MessageBox::shownCount();
        int reads = 0;
        {
            testsupport::User user;
            IoFaultScope scope(readfaultrows::readFault(nth, sticky, path));
            QTest::mouseClick(button, Qt::LeftButton);
            reads = IoFault::seen();
            // 小说 is open: no password is asked; a box may only say that a mark could not be read.
            EXPECT_EQ(user.unexpected(), MessageBox::shownCount() - boxes);
        }
        seen.said = log->texts.size() > shown ? log->texts.mid(shown).join(QLatin1Char('|')) : QString();
        if (MessageBox::shownCount() > boxes)
            seen.said += QLatin1Char('|') + MessageBox::lastText();
        if (QString::fromLatin1(c.button) == QStringLiteral("Command7")) {
            const int index = w->text1->findText(w->text1->currentText(), Qt::MatchExactly);
            seen.taken = index >= 0 ? w->text1->itemData(index).toInt() : 0;
        } else {
            seen.taken = target->property("Tag").toString().toInt();
        }
        return reads;
    }

    using IoFaultScope = platform::IoFaultScope;
    QTemporaryDir dir;
    QString original;
    Library lib;
    std::unique_ptr<ctreebook> book;
    std::unique_ptr<Form批量修改书库> w;
    std::unique_ptr<StatusLog> log;
    int rows = 0;
};
} // namespace

TEST_F(BatchPickerReadFault, APickerTakesThePickedCategoryOrNothingAndSaysWhy)
{
    const pickerCase cases[] = {
        {"Command7", false},
        {"Command7", true},
        {"Command2", false},
        {"Command2", true},
    };
    for (const pickerCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << (c.itemPicked ? " item" : " category"));
        readfaultrows::eachRead([&](int nth, bool sticky) {
            pickedSeen seen;
            const int reads = row(c, nth, sticky, seen);
            const std::string said = seen.said.toStdString();
            if (nth == 0) {
                EXPECT_EQ(seen.taken, lib.novels) << said;
            } else if (seen.taken != lib.novels) {
                // Never 文学 (the parent) nor any other category: nothing, and the disk's reason.
                EXPECT_EQ(seen.taken, 0) << said;
                EXPECT_TRUE(seen.said.contains(QStringLiteral("磁盘读写错误"))) << said;
            }
            return reads;
        });
    }
}
