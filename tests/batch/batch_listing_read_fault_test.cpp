// The library batch editor's searches and list buttons on a disk that fails a read, each read of the button
// failed in turn (once and from then on) on a fresh copy of a small library: the list the button gives with
// nothing failed, or a status line that says the search did not finish and why; never a row of the protected
// 保密, never a count that stands for a failure.
#include "batchfixture.h"

#include "platform/iofault.h"
#include "readfaultrows.h"
#include "store/libverify.h"
#include "support/modaluser.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <memory>
#include <utility>
#include <vector>

using namespace batchfixture;
using platform::IoFault;

namespace {
const QString kListingDiskError = QStringLiteral("磁盘读写错误");

struct listButton
{
    const char *name; // the button
    int tab;
    int list; // the list it fills (BatchFrame::mergeList: the merge tab's)
    std::vector<std::pair<const char *, const char *>> boxes;
    std::vector<const char *> ticks;
};

// What a row showed: the last status line and every row of the list, its columns joined.
struct listedRows
{
    QString said;
    QStringList rows;
};

class BatchListingReadFault : public ::testing::Test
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
        w.reset();
        log.reset();
        book.reset();
    }

    // The button clicked with the nth read of a fresh copy failed (0: only counted), 文学 its source; answers the
    // reads counted. The file is read back afterwards.
    int row(const listButton &b, int nth, bool sticky, listedRows &seen)
    {
        const QString path = dir.filePath(QStringLiteral("row%1.mdb").arg(rows++));
        readfaultrows::copyLibrary(original, path);
        auto next = std::make_unique<ctreebook>();
        EXPECT_TRUE(next->openDB(path));
        w->setCbook(next.get());
        book = std::move(next);
        EXPECT_TRUE(w->addSource(lib.literature));
        w->SSTab1->setCurrentIndex(b.tab);
        for (const auto &[box, text] : b.boxes)
            w->findChild<QLineEdit *>(QString::fromLatin1(box))->setText(QString::fromUtf8(text));
        for (const char *tick : b.ticks)
            w->findChild<QCheckBox *>(QString::fromLatin1(tick))->setChecked(true);
        // The move tab's target, as its picker leaves it.
        auto *target = w->findChild<QLineEdit *>(QStringLiteral("Text10"));
        target->setText(QStringLiteral("图片"));
        target->setProperty("Tag", QString::number(lib.pictures));
        readfaultrows::changedElsewhere(path);
        auto *button = w->findChild<QPushButton *>(QString::fromLatin1(b.name));
        EXPECT_NE(button, nullptr) << b.name;
        const qsizetype shown = log->texts.size();
        int reads = 0;
        {
            testsupport::User user;
            platform::IoFaultScope scope(readfaultrows::readFault(nth, sticky, path));
            QTest::mouseClick(button, Qt::LeftButton);
            reads = IoFault::seen();
            EXPECT_EQ(user.unexpected(), 0) << "no prompt: 保密 is left out without asking";
        }
        seen.said = log->texts.size() > shown ? log->texts.last() : QString();
        if (b.list == BatchFrame::mergeList) {
            for (int i = 0; i < w->List1_0->count(); ++i)
                seen.rows << w->List1_0->item(i)->text();
        } else {
            QTreeWidget *list = w->lvws[static_cast<size_t>(b.list)];
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QStringList columns;
                for (int c = 0; c < list->columnCount(); ++c)
                    columns << list->topLevelItem(i)->text(c);
                seen.rows << columns.join(QLatin1Char('|'));
            }
        }
        ctreebook back;
        EXPECT_TRUE(back.openDBReadOnly(path));
        const libverify::report r = libverify::check(back);
        EXPECT_EQ(r.problems(), 0) << r.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(back.BTByID(lib.diary), QStringLiteral("日记"));
        back.closeDB();
        return reads;
    }

    QTemporaryDir dir;
    QString original;
    Library lib;
    std::unique_ptr<ctreebook> book;
    std::unique_ptr<Form批量修改书库> w;
    // Every status line the window showed; it lives as long as the window.
    std::unique_ptr<StatusLog> log;
    int rows = 0;
};
} // namespace

TEST_F(BatchListingReadFault, EachListButtonListsAllOrSaysTheSearchDidNotFinish)
{
    const listButton buttons[] = {
        // 批量改名's search: "共搜索到 N 个标题。"
        {"Command6", 8, 7, {{"Text17", "txt"}}, {}},
        // The searches of the rename, text, merge, title, delete and move tabs.
        {"Command46", 0, 1, {{"Text2", "txt"}}, {"Check3"}},
        {"Command45", 1, 0, {{"Text4", "txt"}}, {"Check2"}},
        {"Command44", 2, 3, {{"Text8", "txt"}}, {"Check1"}},
        {"Command43", 3, 2, {{"Text9", "txt"}}, {"Check4"}},
        {"Command42", 5, 12, {}, {"Check7"}},
        {"Command47", 10, 9, {{"Text21", "txt"}}, {"Check11"}},
        {"Command15", 11, 10, {{"Text27", "htm"}}, {"Check13"}},
        {"Command17", 12, 11, {}, {"Check12"}},
        {"Command34", 13, BatchFrame::mergeList, {{"Text29", "txt"}}, {}},
        {"Command38", 14, BatchFrame::titleList, {{"Text31", "txt"}}, {"Check10"}},
        {"Command37", 15, 14, {{"Text37", "txt"}}, {"Check14"}},
        {"Command8", 6, 5, {{"Text15", "txt"}}, {"Check8"}},
        {"Command16", 7, 6, {{"Text16", "红楼梦.txt"}}, {}},
        {"Command48", 9, 8, {{"Text20", "txt"}}, {}},
        {"Command5", 4, 4, {{"Text11", "txt"}, {"Text12", "9"}}, {"Check5"}},
        // The buttons that list the changes they propose.
        {"Command1", 0, 1, {{"Text2", "txt"}, {"Text3", "htm"}}, {"Check3"}},
        {"Command4", 3, 2, {{"Text7", "红"}, {"Text6", "赤"}, {"Text9", "txt"}}, {"Check4"}},
        {"Command10", 5, 12, {{"Text14", "小"}, {"Text13", "大"}}, {"Check7"}},
        {"Command13", 9, 8, {{"Text20", "txt"}}, {}},
    };
    for (const listButton &b : buttons) {
        SCOPED_TRACE(b.name);
        listedRows whole;
        readfaultrows::eachRead([&](int nth, bool sticky) {
            listedRows seen;
            const int reads = row(b, nth, sticky, seen);
            const std::string said = seen.said.toStdString();
            EXPECT_FALSE(seen.rows.join(QLatin1Char(' ')).contains(QStringLiteral("日记"))) << said;
            EXPECT_FALSE(seen.said.contains(QStringLiteral("损坏"))) << said;
            if (nth == 0) {
                whole = seen;
                EXPECT_FALSE(seen.rows.isEmpty()) << said;
                EXPECT_TRUE(seen.said.startsWith(QStringLiteral("共"))) << said;
            } else if (!seen.said.contains(kListingDiskError)) {
                EXPECT_EQ(seen.said, whole.said);
                EXPECT_EQ(seen.rows, whole.rows) << said;
            }
            return reads;
        });
    }
}
