#pragma once
// The commands of the file pane's folder menu 目录操作 and file menu 文件操作: rename, create, delete and open
// files and folders, change the extension of every file of a folder, convert text files to the ANSI code page,
// list names and totals, open the batch file splitter. They act on the pane's selection and report in status
// panel 1 or in message boxes.
//
// Their disk work (looks, listings, walks, reads, writes, renames, deletes and the syncs after them) runs on a
// worker (FilePaneDiskJob), their questions before it or between its steps; a read that fails names its cause.
// A typed name is always one entry of the folder it is made in: "/", "." and ".." are refused. Every outcome
// of the file system is checked and a failure is reported. A conversion writes the new file beside the old one
// and renames it over, and refuses text that does not decode whole, so the old file is never lost.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class FilePane;
class QWidget;

class FileCommands
{
public:
    FileCommands(FilePane &pane, QWidget *dialogParent);

    // Status panel 1 (mode 0) or a message box (mode 99).
    std::function<void(const QString &text, int mode)> showmsg;
    // Opens the batch file splitter on a folder or a file; the two split commands do nothing without it.
    std::function<void(const QString &path)> openSplitter;

    // ---- folder commands ----
    void renameLocalFolder();
    void changeAllExtensions();
    void showSubfolderList();
    void deleteLocalFolder();
    void showFolderTotals();
    void splitFolderFiles();

    // ---- file commands ----
    void newLocalFile();
    void renameLocalFile();
    void openSelectedFile();
    void deleteSelectedFiles();
    void convertFileUnicodeToAnsi();
    void convertFileUtf8ToAnsi();
    void showFileNameList();
    void splitSelectedFile();

    // The extension a typed answer gives: the text after its first dot when it has one (".md" and "md" give
    // "md"); nothing when that leaves no extension or the answer holds a "/".
    static std::optional<QString> normaliseExtension(const QString &answer);
    // The text of the totals line: "12个文件, 3个子目录，总共1465K".
    static QString totalsText(int files, int folders, double bytes);
    // UTF-16LE (after an optional FF FE) or UTF-8 (after an optional EF BB BF) converted to the ANSI code page;
    // nothing when the bytes are not well-formed text of that encoding (odd length, unpaired surrogate,
    // invalid UTF-8), since converting them would lose characters.
    static std::optional<QByteArray> convertToAnsi(const QByteArray &bytes, bool fromUtf8);

private:
    void status(const QString &text, int mode = 0);
    void convertFile(bool fromUtf8);

    FilePane &m_pane;
    QWidget *m_parent;
};
