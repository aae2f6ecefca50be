#include "manager/DocumentSaveBack.h"

#include "display/FramerControl.h"
#include "store/ctreebook.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "ui/CommandTimer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {
// The hash of a file's bytes; empty when it cannot be read or is empty (a program part-way through writing).
QByteArray hashOf(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f) || f.size() == 0)
        return QByteArray();
    return hash.result();
}

// One spelling of a library file, links resolved, so the open library is recognised however it was named.
QString canonicalLibrary(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}
} // namespace

DocumentSaveBack::DocumentSaveBack(ctreebook &book, QObject *parent) : QObject(parent), m_book(book)
{
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &DocumentSaveBack::changed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &DocumentSaveBack::folderChanged);
}

void DocumentSaveBack::attach(FramerControl *framer)
{
    if (!framer)
        return;
    connect(framer, &FramerControl::documentOpened, this, [this, framer] {
        if (framer->readOnly() || framer->itemID() <= 0 || !m_book.openOK())
            return;
        watch(framer->DocumentFullName(), framer->itemID(), m_book.myDBName());
    });
}

void DocumentSaveBack::watch(const QString &file, int32_t itemId, const QString &library)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    if (itemId <= 0 || !QFileInfo(path).isFile())
        return;
    Document &doc = m_docs[path];
    if (!doc.still) {
        // A store is a write: one that falls due while a long command runs waits for the command's end, so that
        // it never joins (and never falls with) the command's batch.
        doc.still = new CommandTimer(this, [this, path] { store(path); });
        doc.still->setSingleShot(true);
    }
    // A copy written anew for another opening starts from the bytes it holds now.
    doc.library = canonicalLibrary(library);
    doc.itemId = itemId;
    doc.storedHash = hashOf(path);
    doc.pending = false;
    doc.still->stop();
    if (!m_watcher.files().contains(path))
        m_watcher.addPath(path);
    const QString folder = QFileInfo(path).absolutePath();
    if (!m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
}

void DocumentSaveBack::changed(const QString &file)
{
    auto it = m_docs.find(file);
    if (it == m_docs.end())
        return;
    it->pending = true;
    it->still->start(m_stillMs);
}

void DocumentSaveBack::folderChanged(const QString &folder)
{
    // A program that saves by writing a new file and renaming it over the old one ends the watch on the old
    // file: the new one is watched again, and counts as a change.
    for (auto it = m_docs.begin(); it != m_docs.end(); ++it) {
        if (QFileInfo(it.key()).absolutePath() != folder || !QFileInfo(it.key()).isFile())
            continue;
        if (!m_watcher.files().contains(it.key()))
            m_watcher.addPath(it.key());
        changed(it.key());
    }
}

void DocumentSaveBack::flush()
{
    for (auto it = m_docs.begin(); it != m_docs.end(); ++it) {
        if (it->pending) {
            it->still->stop();
            store(it.key());
        }
    }
}

void DocumentSaveBack::store(const QString &file)
{
    auto it = m_docs.find(file);
    if (it == m_docs.end())
        return;
    it->pending = false;
    if (!m_watcher.files().contains(file) && QFileInfo(file).isFile())
        m_watcher.addPath(file);
    const QByteArray hash = hashOf(file);
    if (hash.isEmpty() || hash == it->storedHash)
        return;
    bool ok = false;
    bool unsure = false;
    QString why;
    try {
        if (m_book.openOK() && canonicalLibrary(m_book.myDBName()) == it->library) {
            ok = storeInto(m_book, it->itemId, file, unsure, why);
        } else {
            // The document's library was closed meanwhile: it is opened for this store alone.
            ctreebook other;
            ok = other.openDB(it->library, QStringLiteral("tree"), QStringLiteral("nr")) &&
                 storeInto(other, it->itemId, file, unsure, why);
            other.closeDB();
        }
    } catch (const std::exception &e) {
        ok = false;
        why = QString::fromUtf8(e.what());
    }
    if (ok)
        it->storedHash = hash;
    // Not taken as stored: the next change of the document stores it again.
    const writeOutcome saved = writeOutcome::ofWrite(ok, why, unsure);
    if (showmsg)
        showmsg(saved.told(QStringLiteral("文档保存成功。"),
                           why.isEmpty() ? QStringLiteral("文档保存失败。") : QStringLiteral("文档保存失败：") + why,
                           QStringLiteral("文档")));
}

bool DocumentSaveBack::storeInto(ctreebook &book, int32_t itemId, const QString &file, bool &unsure, QString &unsureWhy)
{
    // Only an item has a format: a deleted record, or one that is a category now, takes nothing. A read that
    // fails stores nothing (a parent read as 0 would cut the item off the tree), and store() tells why.
    const readResult<QString> format = book.gsByIDResult(itemId);
    if (format.isFailed())
        throw std::runtime_error(format.reason().toStdString());
    if (format.value().isEmpty())
        return false;
    const readResult<qint32> pid = book.pidByIDResult(itemId);
    if (pid.isFailed())
        throw std::runtime_error(pid.reason().toStdString());
    if (!pid.ok())
        return false;
    const writeOutcome stored = book.updateFileOutcome(itemId, pid.value(), file, QString(), true, false);
    unsure = stored.mayHaveStood();
    if (unsure)
        unsureWhy = stored.reason();
    return stored.complete();
}
