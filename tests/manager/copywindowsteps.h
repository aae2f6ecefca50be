#pragma once
// A user's steps in the two-library copy window, shared by its fault tables: a click on a node, a command of
// its menu, and a category dragged from pane 1 onto a category of pane 2 as the platform delivers a drop.
#include "manager/tools/Form书库对拷.h"
#include "store/ctreebook.h"
#include "ui/LibraryNodeMime.h"
#include "ui/LibraryTreeSink.h"

#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace copywindowsteps {
// Selects record id in tree and clicks its node.
inline void press(Form书库对拷 *form, QTreeWidget *tree, qint32 id)
{
    ctreebook *book = form->bookOf(tree);
    ASSERT_NE(book, nullptr);
    book->gotoSelectedID(*LibraryTreeSink::of(tree), id);
    QTreeWidgetItem *node = LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(id));
    ASSERT_NE(node, nullptr) << id;
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
}

// Runs the menu command named command.
inline void run(Form书库对拷 *form, const char *command)
{
    QAction *a = form->pmenu->findChild<QAction *>(QString::fromUtf8(command));
    ASSERT_NE(a, nullptr) << command;
    a->trigger();
    QApplication::processEvents();
}

// Drags category of the library at sourcePath (pane 1) onto record onto of pane 2.
inline void dragOnto(Form书库对拷 *form, const QString &sourcePath, qint32 category, qint32 onto)
{
    QTreeWidget *tree = form->tvw2;
    QTreeWidgetItem *node = LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(onto));
    ASSERT_NE(node, nullptr);
    std::unique_ptr<QMimeData> data(LibraryNodeMime::make(sourcePath, category));
    form->setDragTvw(form->tvw1);
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(at, offered, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    QDropEvent drop(QPointF(at), offered, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    form->setDragTvw(nullptr);
    testsupport::runDropJobs();
    QApplication::processEvents();
}
} // namespace copywindowsteps
