// Every drop site of the manager answers the drop before it shows anything: the box a drop brings comes from
// the event loop after the drop event has returned, never inside it (a close or a signal during a box inside a
// drop would destroy the window the platform answers the drop's source through). Each drop is the event the
// platform delivers, sent to the widget that takes it. (The file pane's folder tree takes only a drag started in
// the library tree, which the offscreen platform cannot start: its drop is handled the same way.)
#include "manager/tools/Form书库对拷.h"
#include "managerfixture.h"
#include "support/testsupport.h"

#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <functional>

using namespace managerfixture;

namespace {
class DropAfterReturnTest : public ManagerTest
{
};

// A point of the tree's viewport below its last row: a drop there has no node to go to.
QPoint belowTheRows(QTreeWidget *tree)
{
    const QPoint at(8, tree->viewport()->height() - 4);
    EXPECT_EQ(tree->itemAt(at), nullptr) << "the tree fills its pane";
    return at;
}
} // namespace

TEST_F(DropAfterReturnTest, EachDropSiteShowsItsBoxOnlyAfterTheDropHasReturned)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.pictures));
    click(*w, node(*w, lib.picture));
    const QString text = dataPath(QStringLiteral("说明.txt"));
    testsupport::writeFile(text, "not a picture");

    struct Site
    {
        const char *what;
        std::function<QWidget *()> widget;
        std::function<QPoint(QWidget *)> at;
        std::function<void(QMimeData &)> fill;
        QString box;     // the box's text begins so
        QString caption; // and its caption
    };
    QPointer<Form书库对拷> copyWindow;
    const Site sites[] = {
        {"the picture pane: a file that is no picture", [&] { return static_cast<QWidget *>(w->cmedia()->Picture1()); },
         [](QWidget *) { return QPoint(5, 5); }, [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(text)}); },
         QString(), QStringLiteral("提示信息")},
        {"the library tree: files dropped below its rows", [&] { return w->tvw1->viewport(); },
         [&](QWidget *) { return belowTheRows(w->tvw1); },
         [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(text)}); }, QStringLiteral("没有选定拖动目标书项。"),
         QStringLiteral("提示信息")},
        {"the copy window's tree: files dropped where no node is",
         [&]() -> QWidget * {
             trigger(*w, QStringLiteral("menu_书库对拷"));
             copyWindow = dynamic_cast<Form书库对拷 *>(w->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
             return copyWindow ? copyWindow->tvw1->viewport() : nullptr;
         },
         [&](QWidget *) { return belowTheRows(copyWindow->tvw1); },
         [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(text)}); }, QStringLiteral("没有放下的目标"),
         QStringLiteral("提示")},
    };
    for (const Site &site : sites) {
        SCOPED_TRACE(site.what);
        QWidget *target = site.widget();
        ASSERT_NE(target, nullptr);
        QMimeData data;
        site.fill(data);
        const int boxes = MessageBox::shownCount();
        MessageBox::setNextAnswer(MessageBox::vbOK);
        // As the platform delivers a drag: it enters and moves over the point, then drops there.
        const QPoint at = site.at(target);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_EQ(MessageBox::shownCount(), boxes) << "a box came inside the drop";
        testsupport::runDropJobs();
        ASSERT_EQ(MessageBox::shownCount(), boxes + 1) << "the drop's box never came";
        EXPECT_TRUE(MessageBox::lastText().startsWith(site.box)) << MessageBox::lastText().toStdString();
        EXPECT_EQ(MessageBox::lastCaption(), site.caption);
    }
    if (copyWindow)
        copyWindow->close();
}
