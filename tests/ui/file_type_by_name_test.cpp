// Types and icons of the file dialogs and the file pane come from the file's name: a file whose bytes say
// something else (a picture without an extension, the index beside a library) is never opened to find out.
#include "common/gui/FileDialogColumns.h"
#include "common/gui/FileTypeByName.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Encodes an 8 × 8 red picture as PNG in memory, so a file holding these bytes is a real image
// whatever name it is given.
QByteArray typeByNamePng()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// Each case pairs a name with bytes it does not announce: the PNG named 图 with no extension, the
// same PNG as .txt, and 32768 zero bytes under a .mdb-shm name. The description and the model's
// type follow the extension alone, upper-cased before 文件 where no text is known for it. A folder
// path with true as second argument, and the folder's QFileInfo, give 文件夹.
TEST(FileTypeByName, TheNameDecidesWhateverTheBytesSay)
{
    QTemporaryDir dir;
    const QByteArray png = typeByNamePng();
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString described; // the Chinese column
        QString type;      // what the dialog's model is told
    } cases[] = {
        {"图", png, QStringLiteral("文件"), QStringLiteral("文件")},
        {"说明.txt", png, QStringLiteral("纯文本文档"), QStringLiteral("TXT 文件")},
        {"我的书库.mdb-shm", QByteArray(32768, '\0'), QStringLiteral("MDB-SHM 文件"), QStringLiteral("MDB-SHM 文件")},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        testsupport::writeFile(path, c.bytes);
        EXPECT_EQ(FileTypeByName::describe(path), c.described) << c.name;
        EXPECT_EQ(FileTypeByName::shared().type(QFileInfo(path)), c.type) << c.name;
        // Every case, known extension or none, still gets an icon.
        EXPECT_FALSE(FileTypeByName::shared().icon(QFileInfo(path)).isNull()) << c.name;
    }
    EXPECT_EQ(FileTypeByName::describe(dir.path(), true), QStringLiteral("文件夹"));
    EXPECT_EQ(FileTypeByName::shared().type(QFileInfo(dir.path())), QStringLiteral("文件夹"));
}

// After FileDialogColumns::apply the dialog takes the shared FileTypeByName as its icon provider
// and is the widget dialog, whose QFileSystemModel can be found as a child.
TEST(FileTypeByName, EveryFileDialogTakesItAndShowsItsTypes)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath(QStringLiteral("图")), typeByNamePng());
    QFileDialog dialog;
    FileDialogColumns::apply(dialog);
    EXPECT_EQ(dialog.iconProvider(), &FileTypeByName::shared());
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    auto *files = dialog.findChild<QFileSystemModel *>();
    ASSERT_NE(files, nullptr);
    // QFileSystemModel lists a folder on its own thread; the spy waits up to ten seconds for that
    // listing before any row is read.
    QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
    dialog.setDirectory(dir.path());
    ASSERT_TRUE(loaded.wait(10000));
    auto *columns = qobject_cast<QAbstractProxyModel *>(dialog.proxyModel());
    ASSERT_NE(columns, nullptr);
    // Column 2 of QFileSystemModel is its type column; mapped through the dialog's proxy, the
    // model the view shows, the PNG named 图 must still read 文件.
    const QModelIndex type = columns->mapFromSource(files->index(dir.filePath(QStringLiteral("图")), 2));
    EXPECT_EQ(columns->data(type).toString(), QStringLiteral("文件"));
}
