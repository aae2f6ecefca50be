#pragma once
// Takes Office documents edited with the desktop's program back into the library items they came from.
//
// The content area hands a document to the desktop through the framer, as a temporary copy of its item. The
// copy is watched; once it has changed and then stayed still for a second, its bytes replace the item's
// content (the title stays). Each document goes back into the item and the library it was opened from, not
// into whatever is selected when it is saved. A read-only document, or a file that is no item's copy (the
// manual, a local file), is never taken back. A change that leaves the bytes as last stored stores nothing.
#include <QByteArray>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class ctreebook;
class FramerControl;
class CommandTimer;

class DocumentSaveBack : public QObject
{
    Q_OBJECT
public:
    // book is the main window's library object, used when the document's library is the one open in it.
    DocumentSaveBack(ctreebook &book, QObject *parent = nullptr);

    // Watches every editable item document the framer opens from now on.
    void attach(FramerControl *framer);
    // Watches the copy `file` of item itemId of the library file `library`.
    void watch(const QString &file, int32_t itemId, const QString &library);
    // Stores at once every watched document that changed and was not stored yet (before the library closes).
    void flush();
    // How long a changed document must stay still before it is stored; a second unless a test says otherwise.
    void setStillMilliseconds(int ms) { m_stillMs = ms; }
    QStringList watchedFiles() const { return m_docs.keys(); }

    // Status texts ("文档保存成功。", "文档保存失败。") for panel 1.
    std::function<void(const QString &)> showmsg;

private:
    struct Document
    {
        QString library;
        int32_t itemId = 0;
        QByteArray storedHash; // of the bytes the item holds since the last store (or the opening)
        CommandTimer *still = nullptr;
        bool pending = false;
    };

    void changed(const QString &file);
    void folderChanged(const QString &folder);
    void store(const QString &file);
    // Stores the file into the item; false when the item is gone or nothing was written, with `unsure` (and its
    // reason) set when the write failed at its commit's sync and may stand.
    bool storeInto(ctreebook &book, int32_t itemId, const QString &file, bool &unsure, QString &unsureWhy);

    ctreebook &m_book;
    QFileSystemWatcher m_watcher;
    QHash<QString, Document> m_docs;
    int m_stillMs = 1000;
};
