#pragma once
// A user who, in a file or folder dialog, goes to a folder, right-clicks each of some of its entries and looks at
// the menu the dialog offers (clicking its 删除 item even when it is greyed), then presses Delete and F2 on the
// entry, and closes the dialog with Esc: what the dialog would let the user do to the files, by real events.
#include "modaluser.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <vector>

namespace testsupport {
// The inode a name leads to (0 when it is not there): whether a file is still the one it was.
inline qint64 fileDialogInodeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : 0;
}

// What one right-click on an entry showed and what the keys after it did.
struct FileDialogMenuSeen
{
    QString name;
    bool listed = false;           // the entry was in the view to be clicked
    bool menuShown = false;        // a menu came up at the right-click
    QStringList offered;           // the dialog's own actions on files in that menu that could be chosen
    QStringList shown;             // every item of the menu, "text (greyed)" for one that cannot be chosen
    bool editing = false;          // F2 opened an editor on the entry's name
    bool newFolderEnabled = false; // the dialog's own 新建文件夹 button could be pressed
};

inline QAbstractItemView *fileDialogShownView(QFileDialog *dialog)
{
    for (const char *name : {"treeView", "listView"})
        if (auto *view = dialog->findChild<QAbstractItemView *>(QLatin1String(name)); view && view->isVisible())
            return view;
    return nullptr;
}

// `atMenu`, when given, looks at each menu while it is up (a test on a real screen grabs it there).
inline Step rightClickEachThenEscape(const QString &folder, const QStringList &names,
                                     std::vector<FileDialogMenuSeen> &seen,
                                     std::function<void(QMenu *, const QString &)> atMenu = {})
{
    return [folder, names, &seen, atMenu](QDialog *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        auto *edit = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit) {
            d->reject();
            return;
        }
        // Only the way there is not the user's: typing the folder meets the name completer's own popup on a real
        // screen, which takes the Return.
        if (QDir(dialog->directory()).canonicalPath() != QDir(folder).canonicalPath())
            dialog->setDirectory(folder);
        const auto ready = [dialog, folder, names] {
            auto *files = dialog->findChild<QFileSystemModel *>();
            if (!files || QDir(dialog->directory()).canonicalPath() != QDir(folder).canonicalPath())
                return false;
            for (const QString &name : names)
                if (!files->index(folder + QLatin1Char('/') + name).isValid())
                    return false;
            return fileDialogShownView(dialog) != nullptr;
        };
        lookWhen(d, ready, [dialog, folder, names, &seen, atMenu] {
            auto *files = dialog->findChild<QFileSystemModel *>();
            QAbstractItemView *view = fileDialogShownView(dialog);
            auto *newFolder = dialog->findChild<QToolButton *>(QStringLiteral("newFolderButton"));
            for (const QString &name : names) {
                FileDialogMenuSeen one;
                one.name = name;
                one.newFolderEnabled = newFolder && newFolder->isVisible() && newFolder->isEnabled();
                QModelIndex at = files && view ? files->index(folder + QLatin1Char('/') + name) : QModelIndex();
                if (at.isValid() && dialog->proxyModel())
                    at = dialog->proxyModel()->mapFromSource(at);
                if (!at.isValid() || !view) {
                    seen.push_back(one);
                    continue;
                }
                // Tried again when no menu came: the dialog may still be laying out its columns and moving the
                // entry from under the pointer.
                for (int attempt = 0; attempt < 3 && !one.menuShown; ++attempt) {
                    view->scrollTo(at);
                    const QPoint inView = view->visualRect(at).center();
                    // Shown in the folder the view lists, not only known to the dialog's model.
                    one.listed = at.parent() == view->rootIndex() && view->viewport()->rect().contains(inView);
                    if (!one.listed)
                        break;
                    // The click selects the entry, and the right button's press is the window system's: the toolkit
                    // turns it into the context menu event as it does for a user's mouse.
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inView);
                    QWindow *window = dialog->windowHandle();
                    const QPoint inWindow = view->viewport()->mapTo(dialog, inView);
                    // The dialog runs its menu in a loop of its own, inside the press: the menu is looked at from a
                    // timer meanwhile, then closed with Esc, which ends the press.
                    QTimer atPopup;
                    atPopup.setInterval(10);
                    int tries = 0;
                    QObject::connect(&atPopup, &QTimer::timeout, [&] {
                        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                        if (!menu || !menu->isVisible()) {
                            if (++tries > 1000)
                                atPopup.stop();
                            return;
                        }
                        atPopup.stop();
                        one.menuShown = true;
                        if (atMenu)
                            atMenu(menu, name);
                        QAction *remove = nullptr;
                        for (QAction *action : menu->actions()) {
                            if (action->isSeparator())
                                continue;
                            const QString kind = action->objectName();
                            one.shown << action->text() +
                                             (action->isEnabled() ? QString() : QStringLiteral(" (greyed)"));
                            if (kind == QLatin1String("qt_delete_action"))
                                remove = action;
                            if (action->isEnabled() && (kind == QLatin1String("qt_rename_action") ||
                                                        kind == QLatin1String("qt_delete_action") ||
                                                        kind == QLatin1String("qt_new_folder_action")))
                                one.offered << action->text();
                        }
                        // A click on 删除 as it stands: greyed, it does nothing and the menu stays.
                        if (remove)
                            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
                        if (QApplication::activePopupWidget() == menu)
                            QTest::keyClick(menu, Qt::Key_Escape);
                    });
                    atPopup.start();
                    QTest::mousePress(window, Qt::RightButton, {}, inWindow);
                    QTest::mouseRelease(window, Qt::RightButton, {}, inWindow);
                    atPopup.stop();
                    (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000);
                }
                QTest::keyClick(view, Qt::Key_Delete);
                QTest::keyClick(view, Qt::Key_F2);
                // A rename is an editor over the entry in the view.
                for (QLineEdit *editor : view->viewport()->findChildren<QLineEdit *>())
                    if (editor->isVisible()) {
                        one.editing = true;
                        QTest::keyClick(editor, Qt::Key_Escape);
                    }
                seen.push_back(one);
            }
            QTest::keyClick(dialog, Qt::Key_Escape);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "Esc did not close the dialog";
                dialog->reject();
            }
        });
    };
}
} // namespace testsupport
