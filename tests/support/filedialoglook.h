#pragma once
// A user who, in a file dialog, types a folder, waits until the dialog lists it with the type of one file told
// (any listing for an empty fileName: a folder chooser), and closes the dialog with Esc: the look at a folder
// that holds a library.
#include "modaluser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>

namespace testsupport {
inline Step lookInFolderThenEscape(const QString &folder, const QString &fileName, bool &listed)
{
    return [folder, fileName, &listed](QDialog *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        auto *edit = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit) {
            d->reject();
            return;
        }
        // A dialog already showing the folder is only looked at (Return in a folder chooser would choose it).
        if (QDir(dialog->directory()).canonicalPath() != QDir(folder).canonicalPath()) {
            edit->clear();
            QTest::keyClicks(edit, folder);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        const auto ready = [dialog, folder, fileName] {
            auto *files = dialog->findChild<QFileSystemModel *>();
            if (!files)
                return false;
            // A folder chooser lists no files: the folder itself, once shown, is enough.
            if (fileName.isEmpty())
                return files->index(folder).isValid() &&
                       QDir(dialog->directory()).canonicalPath() == QDir(folder).canonicalPath();
            // The type column (2) is filled once the dialog has looked the file up (and, gathering the folder,
            // every file beside it, those its filter hides too).
            const QModelIndex type = files->index(folder + QLatin1Char('/') + fileName, 2);
            return type.isValid() && !files->data(type).toString().isEmpty();
        };
        // `listed` says whether the dialog really got there, not only that the wait ended.
        lookWhen(d, ready, [dialog, ready, &listed] {
            listed = ready();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    };
}
} // namespace testsupport
