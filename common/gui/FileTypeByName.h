#pragma once
// A file's type and icon told from its name alone: the one look-up of the file dialogs and the file pane.
//
// Qt's own look-ups read a file's first bytes when its extension says little (a library's -wal or -shm), and
// the open and close that takes would drop the engine's locks on a library the program has open. Every file
// dialog is given this provider, and the file pane's type column asks describe().
#include <QAbstractFileIconProvider>
#include <QIcon>

class FileTypeByName : public QAbstractFileIconProvider
{
public:
    // On the window thread: the style's file and folder icons are taken here, since the dialog's gatherer thread
    // asks for icons too.
    FileTypeByName();
    // The type's Chinese description ("文本文档"), else "MDB 文件" from the extension, else "文件"; "文件夹" for a
    // folder. Nothing is read from the file. On the window thread.
    static QString describe(const QString &fileName, bool isFolder = false);
    // The provider every file dialog shares (made on first use, on the window thread).
    static FileTypeByName &shared();

    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;

private:
    QIcon m_file;
    QIcon m_folder;
};
