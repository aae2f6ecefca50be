// The reader's long commands hold the program while they pump messages: another library picked in the history
// box, 打开书库 (Ctrl+O), a click on the tree and the close boxes reach nothing while a content search or a
// test paper runs; the command works on the library it started on to its end (or its stop), no library file
// changes, and a close asked meanwhile is done once the command has ended.
#include "browserfixture.h"

#include "browser/quiz/Form出卷.h"
#include "common/gui/CommonDialog.h"
#include "store/libformat.h"
#include "store/storehooks.h"
#include "support/pumpprobe.h"
#include "support/testsupport.h"
#include "ui/InputHold.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>

#include <functional>

namespace {
using namespace browserfixture;

// Every record of the library (id, parent, title) and every content's check sum: what a reader may not change.
// A category's total kept in the tree is left out: showing a category fills it in when it is not there yet.
QString readerHoldRows(const QString &path)
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path)) << path.toStdString();
    return b.myDB()
               .OpenRecordset(QStringLiteral("SELECT group_concat(id || ':' || pid || ':' || bt, '|') FROM "
                                             "(SELECT id, pid, bt FROM tree ORDER BY id)"))
               .value(0)
               .toString() +
           QLatin1Char('/') +
           b.myDB()
               .OpenRecordset(QStringLiteral("SELECT group_concat(id || ':' || crc, '|') FROM "
                                             "(SELECT id, crc FROM nr ORDER BY id)"))
               .value(0)
               .toString();
}

class ReaderLongCommandHold : public BrowserTest
{
protected:
    void TearDown() override
    {
        storehooks::setPumpInterval(100);
        w.reset();
        EXPECT_EQ(CommonDialog::dropNextAnswers(), 0) << "a queued answer was never asked for";
        EXPECT_EQ(MessageBox::dropNextAnswers(), 0) << "a queued answer was never asked for";
        BrowserTest::TearDown();
    }

public:
    // a (open, a question bank with 30 texts 题00 … 题29 in 文学/小说) and b (in the history box), in a folder of
    // their own, and the window on them with 文学/小说 chosen.
    void begin(const QString &tag)
    {
        ASSERT_TRUE(QDir().mkpath(dataPath(tag)));
        a = makeLibrary(dataPath(tag + QStringLiteral("/甲.mdb")));
        b = makeLibrary(dataPath(tag + QStringLiteral("/乙.mdb")));
        {
            ctreebook lib;
            ASSERT_TRUE(lib.openDB(a.path));
            ASSERT_TRUE(
                lib.setTabProperty(QStringLiteral("tree"), QStringLiteral("bookType"), libformat::kTestPaperLibrary));
            for (int i = 0; i < 30; ++i)
                ASSERT_GT(lib.insertText(a.novels, QStringLiteral("题%1").arg(i, 2, 10, QLatin1Char('0')),
                                         QStringLiteral("苹果第%1题\r\n答案%1").arg(i), 0),
                          0);
            lib.closeDB();
        }
        w = start(b.path);
        ASSERT_TRUE(w->execDB(a.path));
        QApplication::processEvents();
        ASSERT_GE(w->Combo1->findText(QFileInfo(b.path).fileName()), 0);
        click(*w, node(*w, a.literature));
        click(*w, node(*w, a.novels));
        title = w->windowTitle();
        ASSERT_EQ(title, QStringLiteral("ZelvaneBrowser -- ") + a.path);
        aBefore = readerHoldRows(a.path);
        bBefore = testsupport::fileDigest(b.path);
    }

    // Everything the reader's window offers while the command pumps, as real events; none may reach it.
    void intrude(QWidget *own)
    {
        ASSERT_TRUE(InputHold::active()) << "the command pumps under a hold";
        FormZelvaneBrowser &win = *w;
        {
            SCOPED_TRACE("another library picked in the history box Combo1");
            QStyleOptionComboBox option;
            option.initFrom(win.Combo1);
            const QRect arrow =
                win.Combo1->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, win.Combo1);
            QTest::mouseClick(win.Combo1, Qt::LeftButton, {}, arrow.isValid() ? arrow.center() : QPoint());
            EXPECT_FALSE(win.Combo1->view()->isVisible()) << "the history list opened";
            win.Combo1->setFocus();
            QTest::keyClick(win.Combo1, Qt::Key_Down);
            QTest::keyClick(win.Combo1, Qt::Key_Return);
        }
        {
            SCOPED_TRACE("打开书库 (Ctrl+O), the file dialog ready to answer the other library");
            CommonDialog::setNextFileName(b.path);
            QTest::keyClick(&win, Qt::Key_O, Qt::ControlModifier);
            EXPECT_EQ(CommonDialog::dropNextAnswers(), 1) << "the file dialog was asked";
        }
        {
            SCOPED_TRACE("a click on another node of the tree");
            QTreeWidgetItem *before = win.tvw1->currentItem();
            QTreeWidgetItem *other = node(win, a.pictures);
            ASSERT_NE(other, nullptr);
            QTest::mouseClick(win.tvw1->viewport(), Qt::LeftButton, {}, win.tvw1->visualItemRect(other).center());
            EXPECT_EQ(win.tvw1->currentItem(), before);
        }
        if (own) {
            SCOPED_TRACE("the close box of the command's own window");
            EXPECT_FALSE(own->close());
        }
        {
            SCOPED_TRACE("the close box of the main window");
            EXPECT_FALSE(win.close());
            EXPECT_TRUE(win.isVisible());
        }
        EXPECT_EQ(win.windowTitle(), title);
        intruded = true;
    }

    // After the command: no library changed, and the window closes.
    void expectHeldThrough()
    {
        EXPECT_TRUE(intruded) << "the command ended before its pump was reached";
        EXPECT_EQ(w->windowTitle(), title);
        EXPECT_EQ(readerHoldRows(a.path), aBefore);
        EXPECT_EQ(testsupport::fileDigest(b.path), bBefore);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !w->isVisible(); }, 5000)) << "the close asked meanwhile";
        w.reset();
    }

    Library a, b;
    std::unique_ptr<FormZelvaneBrowser> w;
    QString title;
    QString aBefore;
    QByteArray bBefore;
    bool intruded = false;
};

TEST_F(ReaderLongCommandHold, AContentSearchOrATestPaperHoldsTheUserOffAndWorksOnItsOwnLibrary)
{
    const struct
    {
        const char *name;
        std::function<void(ReaderLongCommandHold &)> run;
    } cases[] = {
        {"content search",
         [](ReaderLongCommandHold &t) {
             t.begin(QStringLiteral("search"));
             storehooks::setPumpInterval(0);
             t.w->Text1->setText(QStringLiteral("苹果"));
             const int contents = t.w->Combo4->findText(QStringLiteral("查找所有内容"));
             ASSERT_GE(contents, 0);
             testsupport::PumpProbe probe(5, [&t] { t.intrude(nullptr); });
             testsupport::chooseInCombo(t.w->Combo4, contents);
             EXPECT_TRUE(probe.fired());
             // Every hit is one of a's thirty, listed once.
             EXPECT_EQ(t.w->ListView2->topLevelItemCount(), 30);
             for (int i = 0; i < t.w->ListView2->topLevelItemCount(); ++i)
                 EXPECT_TRUE(t.w->ListView2->topLevelItem(i)->text(0).startsWith(QStringLiteral("题")));
         }},
        {"test paper",
         [](ReaderLongCommandHold &t) {
             t.begin(QStringLiteral("paper"));
             bool composed = false;
             User user({[&t, &composed](QDialog *d) {
                 auto *count = d->findChild<QLineEdit *>(QStringLiteral("Text1"));
                 auto *compose = d->findChild<QPushButton *>(QStringLiteral("Command1"));
                 ASSERT_TRUE(count && compose);
                 count->setText(QStringLiteral("25"));
                 testsupport::PumpProbe probe(3, [&t, d] { t.intrude(d); });
                 QTest::mouseClick(compose, Qt::LeftButton);
                 EXPECT_TRUE(probe.fired());
                 composed = true;
                 // The close of the paper window asked meanwhile pressed its 中止, and it closes now.
                 EXPECT_TRUE(QTest::qWaitFor([d] { return !d->isVisible(); }, 5000)) << "the paper window";
             }});
             trigger(*t.w, QStringLiteral("menu_试卷生成"));
             EXPECT_TRUE(composed);
             EXPECT_EQ(user.played(), 1);
             EXPECT_EQ(user.unexpected(), 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        intruded = false;
        c.run(*this);
        expectHeldThrough();
    }
}
} // namespace
