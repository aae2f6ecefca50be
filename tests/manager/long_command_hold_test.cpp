// A long command of the main window holds the program while it pumps messages: what the user does meanwhile
// (another library picked in the history box, the open button, the menus, the tree, a drop, the close box)
// reaches nothing, the command ends on the library it started on, every other library file stays as it was,
// and a close asked meanwhile is done once the command has ended.
#include "managerfixture.h"

#include "common/gui/CommonDialog.h"
#include "manager/LibraryImport.h"
#include "store/storehooks.h"
#include "support/testsupport.h"
#include "ui/InputHold.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenuBar>
#include <QMimeData>
#include <QStyleOptionComboBox>
#include <QUrl>

using namespace managerfixture;

namespace {
QByteArray commandHoldDigest(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class LongCommandHold : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // As the programs set it once their main window is up (ModUI::endWithMainWindow).
        InputHold::holdEveryPump();
        a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
        b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
        // b in the history box, a open.
        w = start(b.path);
        w->openLibrary(a.path);
        ASSERT_EQ(w->currDB(), a.path);
        ASSERT_GE(w->Combo1->findText(QFileInfo(b.path).fileName()), 0);
        otherBefore = commandHoldDigest(b.path);
    }
    void TearDown() override
    {
        storehooks::setPumpInterval(100);
        w.reset();
        InputHold::holdEveryPump(false);
        ManagerTest::TearDown();
    }

    // Everything a user may do while the command pumps, as real events; none of it may reach the window.
    void intrude()
    {
        ASSERT_TRUE(InputHold::active()) << "the command pumps under a hold";
        FormZelvaneManager &win = *w;
        QTreeWidgetItem *before = win.tvw1->currentItem();

        // The history box: its arrow, and the arrow keys on it.
        QStyleOptionComboBox option;
        option.initFrom(win.Combo1);
        const QRect arrow =
            win.Combo1->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, win.Combo1);
        QTest::mouseClick(win.Combo1, Qt::LeftButton, {}, arrow.isValid() ? arrow.center() : QPoint());
        EXPECT_FALSE(win.Combo1->view()->isVisible()) << "the history list opened";
        win.Combo1->setFocus();
        QTest::keyClick(win.Combo1, Qt::Key_Down);
        QTest::keyClick(win.Combo1, Qt::Key_Up);

        // The open button, with the file dialog ready to answer the other library.
        CommonDialog::setNextFileName(b.path);
        auto *open = win.findChild<QPushButton *>(QStringLiteral("Command1"));
        if (open && open->isVisible())
            QTest::mouseClick(open, Qt::LeftButton);

        // The menu bar.
        QMenuBar *bar = win.menuBar();
        if (!bar->actions().isEmpty())
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().first()).center());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu opened";

        // Another item of the tree.
        if (QTreeWidgetItem *other = node(win, a.pictures))
            QTest::mouseClick(win.tvw1->viewport(), Qt::LeftButton, {}, win.tvw1->visualItemRect(other).center());
        EXPECT_EQ(win.tvw1->currentItem(), before);

        // A folder dropped on the tree: a second import.
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(dropped)});
        const QPoint at = win.tvw1->viewport()->rect().center();
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(win.tvw1->viewport(), &drop);
        delete data;

        // The close box: held until the command has ended.
        EXPECT_FALSE(win.close());
        EXPECT_EQ(win.currDB(), a.path);
        intruded = true;
    }

    // After the command: the window closes, the other library is as it was, nothing of the drop arrived.
    void expectHeldThrough()
    {
        EXPECT_TRUE(intruded);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !w->isVisible(); }, 5000)) << "the close asked meanwhile";
        w.reset();
        EXPECT_EQ(commandHoldDigest(b.path), otherBefore);
        ctreebook r;
        ASSERT_TRUE(r.openDBReadOnly(a.path));
        EXPECT_EQ(
            r.myDB()
                .OpenRecordset(QStringLiteral("SELECT count(*) FROM tree WHERE bt = ?"), {QStringLiteral("不应导入")})
                .value(0)
                .toLongLong(),
            0)
            << "the dropped folder was imported";
    }

    QString makeFolder(const QString &name, int files)
    {
        const QString folder = dataPath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < files; ++i)
            testsupport::writeFile(folder + QStringLiteral("/书%1.txt").arg(i, 3, 10, QLatin1Char('0')), "apple");
        return folder;
    }

    Library a, b;
    std::unique_ptr<FormZelvaneManager> w;
    QByteArray otherBefore;
    QString dropped;
    bool intruded = false;
};

TEST_F(LongCommandHold, AFolderImportHoldsEverythingElseAndStoresEveryFileInItsOwnLibrary)
{
    const QString folder = makeFolder(QStringLiteral("唐诗"), 40);
    dropped = makeFolder(QStringLiteral("不应导入"), 2);
    int lines = 0;
    QObject::connect(w->cbooks(), &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) {
        if (text.startsWith(QStringLiteral("正在导入文件")) && ++lines == 10)
            intrude();
    });
    click(*w, node(*w, a.literature));
    QApplication::processEvents();
    ASSERT_TRUE(LibraryImport::of(w.get())->importFolderTree(ctreebook::recordKey(a.literature), folder, false, false));
    {
        ctreebook r;
        ASSERT_TRUE(r.openDBReadOnly(a.path));
        const qint32 cat = r.findPidPath(a.literature, QStringLiteral("唐诗"));
        ASSERT_GT(cat, 0);
        std::vector<qint32> ids;
        EXPECT_EQ(r.getSubID(cat, ids), 40) << "every file is in the library the import started on";
    }
    expectHeldThrough();
}

TEST_F(LongCommandHold, AContentSearchHoldsEverythingElseAndListsOnlyItsOwnLibrary)
{
    dropped = makeFolder(QStringLiteral("不应导入"), 2);
    {
        ctreebook lib;
        ASSERT_TRUE(lib.openDB(a.path));
        for (int i = 0; i < 30; ++i)
            ASSERT_GT(lib.insertText(a.novels, QStringLiteral("苹果%1").arg(i), QStringLiteral("an apple"), 0), 0);
    }
    storehooks::setPumpInterval(0);
    int rows = 0;
    QObject::connect(w->ListView2->model(), &QAbstractItemModel::rowsInserted, [&] {
        if (++rows == 5)
            intrude();
    });
    click(*w, node(*w, a.literature));
    // The click's handler pumped: the hold it began ends once messages run outside it, before the next input.
    QApplication::processEvents();
    w->Text1->setText(QStringLiteral("apple"));
    const int contents = w->Combo4->findText(QStringLiteral("查找所有内容"));
    ASSERT_GE(contents, 0);
    testsupport::chooseInCombo(w->Combo4, contents);
    EXPECT_EQ(w->ListView2->topLevelItemCount(), 30);
    for (int i = 0; i < w->ListView2->topLevelItemCount(); ++i)
        EXPECT_TRUE(w->ListView2->topLevelItem(i)->text(0).startsWith(QStringLiteral("苹果")));
    expectHeldThrough();
}
} // namespace
