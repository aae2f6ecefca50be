// The duplicate finder's deletes on a disk that fails under the library of the duplicates: the run stops at
// the failed delete and says why, the counts are of the records really deleted, no original is touched, and
// both libraries stay sound.
#include "dupfixture.h"
#include "libraryfixture.h"

#include "common/MessageBox.h"
#include "common/gui/CommonDialog.h"
#include "faultpoint.h"
#include "manager/tools/Form处理相同内容.h"
#include "platform/iofault.h"
#include "store/libverify.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

using namespace dupfixture;
using platform::IoFault;

namespace {
constexpr int kPairs = 5;

QByteArray contentOf(int i)
{
    return QByteArray(4000, char('a' + i));
}

// The items of a library file, by id, as titles.
QMap<qint32, QString> itemsOf(const QString &path)
{
    QMap<qint32, QString> out;
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path));
    dao::Snapshot s = b.myDB().OpenRecordset(QStringLiteral("SELECT id FROM nr"));
    for (; !s.Eof(); s.MoveNext()) {
        const qint32 id = s.value(0).toInt();
        out[id] = b.BTByID(id);
    }
    return out;
}

int numberIn(const QString &text)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+)")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class DupFinderFaultTest : public ::testing::Test
{
protected:
    void SetUp() override { makeLibraries(dir.path()); }
    // The originals in folder/orig, their duplicates in folder/dup, where the disk will fail.
    void makeLibraries(const QString &folder)
    {
        dupFolder = folder + QStringLiteral("/dup");
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/orig")));
        ASSERT_TRUE(QDir().mkpath(dupFolder));
        QList<Row> originals, duplicates;
        for (int i = 0; i < kPairs; ++i) {
            originals << Row{10 + i, 2, QStringLiteral("原%1").arg(i), QStringLiteral("txt"), contentOf(i)};
            duplicates << Row{20 + i, 2, QStringLiteral("重%1").arg(i), QStringLiteral("txt"), contentOf(i)};
        }
        a = makeLibrary(folder + QStringLiteral("/orig/甲库.mdb"), originals);
        b = makeLibrary(dupFolder + QStringLiteral("/乙库.mdb"), duplicates);
    }
    void TearDown() override
    {
        if (form) {
            // Not to keep the result, if the close asks; a close that asks nothing takes the answer back.
            const int asked = MessageBox::shownCount();
            MessageBox::setNextAnswer(MessageBox::vbNo);
            form->close();
            if (MessageBox::shownCount() == asked)
                MessageBox::dropNextAnswers();
        }
        QCoreApplication::processEvents();
    }
    void openAndSearch()
    {
        form = new Form处理相同内容;
        form->show();
        form->List1->addItems({a, b});
        QTest::mouseClick(form->Command3, Qt::LeftButton);
        ASSERT_EQ(form->lvw2->topLevelItemCount(), kPairs);
        // The library searched second holds the duplicates.
        ASSERT_EQ(form->lvw2->topLevelItem(0)->text(4), QStringLiteral("2"));
    }

    QTemporaryDir dir;
    QString a, b, dupFolder;
    QPointer<Form处理相同内容> form;
};
} // namespace

// (A library syncs only when it checkpoints its log, which runs this small never reach: the writes fail.)
TEST_F(DupFinderFaultTest, ADeleteOnAFailingDiskStopsSaysWhyAndCountsWhatWasDeleted)
{
    const testsupport::FaultPoint points[] = {{IoFault::Write, 1, ENOSPC, "磁盘空间不足"},
                                              {IoFault::Write, 5, ENOSPC, "磁盘空间不足"},
                                              {IoFault::Write, 3, EIO, "磁盘读写错误"},
                                              {IoFault::Write, 2, EIO, "磁盘读写错误"}};
    int round = 0;
    for (const char *rule : {"menu_删除全部", "menu_删除所选", "menu_删除大小相同"}) {
        for (const testsupport::FaultPoint &p : points) {
            SCOPED_TRACE(
                QStringLiteral("%1 at %2 %3").arg(QString::fromUtf8(rule)).arg(int(p.op)).arg(p.nth).toStdString());
            makeLibraries(dir.filePath(QStringLiteral("r%1").arg(++round)));
            openAndSearch();
            form->lvw2->selectAll();
            const auto originals = itemsOf(a);
            const auto before = itemsOf(b);
            {
                platform::IoFaultScope scope({p.op, p.nth, p.error, true, dupFolder});
                form->findChild<QAction *>(QString::fromUtf8(rule))->trigger();
                ASSERT_TRUE(IoFault::fired());
            }
            const QString said = form->panelText(1);
            EXPECT_TRUE(said.startsWith(QStringLiteral("删除失败：<"))) << said.toStdString();
            EXPECT_TRUE(said.contains(QString::fromUtf8(p.reason))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("完成"))) << said.toStdString();
            const int rowsLeft = form->lvw2->topLevelItemCount();
            const QString counted = form->panelText(2);
            MessageBox::setNextAnswer(MessageBox::vbNo);
            form->close();
            QCoreApplication::processEvents();
            delete form.data();
            libraryfixture::expectSound(a);
            libraryfixture::expectSound(b);
            EXPECT_EQ(itemsOf(a), originals);
            const auto after = itemsOf(b);
            const int deleted = static_cast<int>(before.size() - after.size());
            EXPECT_EQ(numberIn(counted), deleted) << counted.toStdString();
            // A pair leaves the lists only when its duplicate is gone.
            EXPECT_EQ(rowsLeft, kPairs - deleted);
            for (auto it = after.cbegin(); it != after.cend(); ++it)
                EXPECT_EQ(before.value(it.key()), it.value());
        }
    }
}

// The category rule asks first, then fails whole: the category and its duplicates stay.
TEST_F(DupFinderFaultTest, TheCategoryRuleOnAFullDiskKeepsTheCategory)
{
    openAndSearch();
    form->lvw2->setCurrentItem(form->lvw2->topLevelItem(0));
    const auto before = itemsOf(b);
    {
        platform::IoFaultScope scope({IoFault::Write, 1, ENOSPC, true, dupFolder});
        MessageBox::setNextAnswer(MessageBox::vbYes);
        form->findChild<QAction *>(QStringLiteral("menu_删除所选之父类"))->trigger();
        ASSERT_TRUE(IoFault::fired());
    }
    EXPECT_TRUE(form->panelText(1).startsWith(QStringLiteral("删除失败：<文学>: 磁盘空间不足")))
        << form->panelText(1).toStdString();
    EXPECT_EQ(form->panelText(2), QStringLiteral("共删除0条记录."));
    EXPECT_FALSE(testsupport::saveScreenshot(form, QStringLiteral("dup_finder_delete_failed")).isEmpty());
    EXPECT_EQ(form->lvw2->topLevelItemCount(), kPairs);
    libraryfixture::expectSound(b);
    EXPECT_EQ(itemsOf(b), before);
}

// A library the disk stops reading while its rows are read for the search: the window names it with the reason in
// its status bar and lists no pair of it, rather than a search that found nothing there.
TEST_F(DupFinderFaultTest, ASearchThatCannotReadALibrarysRowsSaysWhy)
{
    // Rows enough that reading them goes to the disk after the library's opening.
    const QString big = dupFolder + QStringLiteral("/丙库.mdb");
    {
        ctreebook maker;
        ASSERT_TRUE(maker.createBookMDB(big));
    }
    {
        ctreebook lib;
        ASSERT_TRUE(lib.openDB(big));
        libfixture::addCategory(lib, 2, 1, QStringLiteral("文学"));
        lib.myDB().Execute(QStringLiteral("BEGIN"));
        for (int i = 0; i < 3000; ++i)
            addFactsRow(lib, 100 + i, 2, QStringLiteral("项%1").arg(i), QStringLiteral("txt"), 4000,
                        storedCrc(contentOf(i % kPairs)));
        lib.myDB().Execute(QStringLiteral("COMMIT"));
        lib.closeDB();
    }
    bool shown = false;
    for (int nth = 1; nth <= 200 && !shown; ++nth) {
        SCOPED_TRACE(nth);
        form = new Form处理相同内容;
        form->show();
        form->List1->addItems({a, big});
        bool fired = false;
        {
            // The reads of that library fail from the nth on: the early plans meet its opening, a later one the
            // reading of its rows.
            platform::IoFaultScope scope({IoFault::Read, nth, EIO, true, big});
            QTest::mouseClick(form->Command3, Qt::LeftButton);
            fired = IoFault::fired();
        }
        const QString said = form->panelText(2);
        if (said == QStringLiteral("getAllNRInfo: 磁盘读写错误")) {
            shown = true;
            EXPECT_EQ(form->lvw2->topLevelItemCount(), 0) << "no pair of the library that could not be read";
            testsupport::saveScreenshot(form.data(), QStringLiteral("dup_finder_rows_unreadable"));
        }
        // The only question a close may ask is whether to keep the search's result, which it is not to do; a
        // close that asks nothing takes its answer back, so that none is left for a later box.
        const int asked = MessageBox::shownCount();
        MessageBox::setNextAnswer(MessageBox::vbNo);
        form->close();
        QCoreApplication::processEvents();
        if (MessageBox::shownCount() == asked) {
            EXPECT_EQ(MessageBox::dropNextAnswers(), 1);
        } else {
            EXPECT_EQ(MessageBox::shownCount(), asked + 1);
            EXPECT_EQ(MessageBox::lastText(), QStringLiteral("要保存搜索结果(缓存数据)吗? "));
        }
        delete form.data();
        if (!fired)
            break;
    }
    EXPECT_TRUE(shown) << "some plan failed the reading of the rows";
}

// A saved result loaded while the disk stops reading the duplicates' library after its opening: the read
// failure met while the list is filled stays in the status bar instead of a "done", and no row whose way up
// could not be read shows its title.
TEST_F(DupFinderFaultTest, AReadFailingWhileTheListIsFilledStaysShown)
{
    // The duplicates lie far from the library's root, on pages its opening does not read.
    const QString far = dupFolder + QStringLiteral("/丙库.mdb");
    {
        ctreebook maker;
        ASSERT_TRUE(maker.createBookMDB(far));
    }
    {
        ctreebook lib;
        ASSERT_TRUE(lib.openDB(far));
        libfixture::addCategory(lib, 2, 1, QStringLiteral("文学"));
        lib.myDB().Execute(QStringLiteral("BEGIN"));
        for (int i = 0; i < 3000; ++i)
            addFactsRow(lib, 100 + i, 2, QStringLiteral("项%1").arg(i), QStringLiteral("txt"), 5000 + i, i + 7);
        for (int i = 0; i < kPairs; ++i)
            addFactsRow(lib, 9000 + i, 2, QStringLiteral("重%1").arg(i), QStringLiteral("txt"), 4000,
                        storedCrc(contentOf(i)));
        lib.myDB().Execute(QStringLiteral("COMMIT"));
        lib.closeDB();
    }
    form = new Form处理相同内容;
    form->show();
    form->List1->addItems({a, far});
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    ASSERT_EQ(form->lvw2->topLevelItemCount(), kPairs);
    const QString saved = dir.filePath(QStringLiteral("datacompare.bin"));
    CommonDialog::setNextFileName(saved);
    QTest::mouseClick(form->Command9, Qt::LeftButton);
    ASSERT_EQ(form->panelText(1), QStringLiteral("正在保存缓存数据成功."));

    bool shown = false;
    for (int nth = 1; nth <= 200 && !shown; ++nth) {
        SCOPED_TRACE(nth);
        bool fired = false;
        {
            // The early plans meet the library's opening, a later one the filling of the list.
            platform::IoFaultScope scope({IoFault::Read, nth, EIO, true, far});
            CommonDialog::setNextFileName(saved);
            QTest::mouseClick(form->Command10, Qt::LeftButton);
            fired = IoFault::fired();
        }
        if (form->panelText(1).startsWith(QStringLiteral("获取数据错误: "))) {
            shown = true;
            EXPECT_TRUE(form->panelText(1).startsWith(QStringLiteral("获取数据错误: 磁盘读写错误。")))
                << form->panelText(1).toStdString();
            ASSERT_EQ(form->lvw2->topLevelItemCount(), kPairs);
            for (int r = 0; r < kPairs; ++r)
                EXPECT_FALSE(form->lvw2->topLevelItem(r)->text(1).startsWith(QStringLiteral("重"))) << r;
            testsupport::saveScreenshot(form.data(), QStringLiteral("dup_finder_fill_unreadable"));
        } else if (fired) {
            // The opening failed: the library is named with the reason.
            EXPECT_TRUE(form->panelText(2).startsWith(QStringLiteral("findSames: ")))
                << form->panelText(2).toStdString();
        }
        if (!fired)
            break;
    }
    EXPECT_TRUE(shown) << "some plan failed a read of the list's filling";
}

// Enter on a duplicate whose content cannot be read says the read's reason; "内容不存在或已损坏" is only
// for content read and found missing.
TEST_F(DupFinderFaultTest, APreviewWhoseContentCannotBeReadSaysWhy)
{
    openAndSearch();
    const auto preview = [&](const IoFault::Plan &plan) {
        {
            // Another program's write makes the finder read the duplicates' library afresh.
            ctreebook other;
            EXPECT_TRUE(other.openDB(b));
            EXPECT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
            other.closeDB();
        }
        form->showStatus(QString(), 1);
        form->lvw2->clearSelection();
        form->lvw2->setCurrentItem(form->lvw2->topLevelItem(0));
        form->lvw2->setFocus();
        testsupport::User boxes; // a box saying why a way up could not be read is closed
        platform::IoFaultScope scope(plan);
        // Enter on the row previews both sides.
        QTest::keyClick(form->lvw2, Qt::Key_Return);
        QApplication::processEvents();
        return IoFault::seen();
    };
    const int reads = preview({IoFault::Read, 0, EIO, false, dupFolder});
    ASSERT_FALSE(form->panelText(1).startsWith(QStringLiteral("shownr : "))) << form->panelText(1).toStdString();
    ASSERT_GT(reads, 0);
    int told = 0;
    for (int k = 1; k <= reads; ++k) {
        SCOPED_TRACE(k);
        preview({IoFault::Read, k, EIO, true, dupFolder});
        const QString said = form->panelText(1);
        EXPECT_NE(said, QStringLiteral("shownr : 内容不存在或已损坏"));
        if (said == QStringLiteral("shownr : 磁盘读写错误"))
            ++told;
    }
    EXPECT_GT(told, 0) << "no failed read reached the content";
}
