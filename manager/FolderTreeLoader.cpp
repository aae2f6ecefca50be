#include "manager/FolderTreeLoader.h"

#include "common/clsFilePath.h"
#include "manager/ListingThreads.h"
#include "platform/diskname.h"
#include "platform/iofault.h"
#include "ui/LongCommand.h"
#include "ui/VolumeRoots.h"

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {
std::mutex g_hookMutex;
std::function<void(const QString &)> g_beforeListing;

bool meansGone(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

// The folder's subfolders (names) and its counts; runs on the listing's thread.
FolderTreeLoader::Outcome readFolder(const QString &folder, QStringList &names)
{
    using Kind = FolderTreeLoader::Outcome::Kind;
    FolderTreeLoader::Outcome outcome;
    const auto failed = [&outcome](int error) {
        outcome.kind = meansGone(error) ? Kind::gone : Kind::failed;
        outcome.reason = platform::IoFault::reason(error != 0 ? error : EIO);
        return outcome;
    };
    if (const int fault = platform::IoFault::check(platform::IoFault::List, folder))
        return failed(fault);
    const QByteArray disk = platform::pathOnDisk(folder);
    struct stat st = {};
    if (::stat(disk.constData(), &st) != 0)
        return failed(errno);
    if (!S_ISDIR(st.st_mode))
        return failed(ENOTDIR);
    std::vector<clsFilePath::folderEntry> entries;
    errno = 0;
    if (!clsFilePath::folderEntries(disk, QStringLiteral("*"), entries))
        return failed(errno);
    for (const clsFilePath::folderEntry &entry : entries) {
        if (entry.type == clsFilePath::folderEntry::kind::folder) {
            names << entry.name;
            ++outcome.folders;
        } else if (entry.type == clsFilePath::folderEntry::kind::file) {
            ++outcome.files;
        }
    }
    outcome.kind = Kind::listed;
    return outcome;
}
} // namespace

// What a listing's thread shares with the loader: the loader while it lives, behind a lock its destructor takes.
struct FolderTreeLoader::Mailbox
{
    std::mutex mutex;
    FolderTreeLoader *loader = nullptr;
};

struct FolderTreeLoader::Listing
{
    Batch onBatch;
    Done onDone;
    bool read = false;
    Outcome outcome;
    QStringList names;
    qsizetype handed = 0;
};

FolderTreeLoader::FolderTreeLoader(QObject *parent) : QObject(parent), m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->loader = this;
}

FolderTreeLoader::~FolderTreeLoader()
{
    cancelAll();
    const std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->loader = nullptr;
}

void FolderTreeLoader::setBeforeListing(std::function<void(const QString &)> hook)
{
    const std::lock_guard lock(g_hookMutex);
    g_beforeListing = std::move(hook);
}

// One reading of a folder, answering every listing of that folder asked while it runs. Window thread only.
struct FolderTreeLoader::Flight
{
    QString folder;
    QList<quint64> tickets;
};

quint64 FolderTreeLoader::list(const QString &folder, Batch onBatch, Done onDone, bool fresh)
{
    const quint64 ticket = ++m_nextTicket;
    auto listing = std::make_shared<Listing>();
    listing->onBatch = std::move(onBatch);
    listing->onDone = std::move(onDone);
    m_listings.insert(ticket, listing);
    // A reading of the folder under way (one that hangs included) answers this one too: no second thread.
    if (const std::shared_ptr<Flight> flight = fresh ? nullptr : m_flights.value(folder)) {
        flight->tickets << ticket;
        return ticket;
    }
    auto flight = std::make_shared<Flight>();
    flight->folder = folder;
    flight->tickets << ticket;
    m_flights.insert(folder, flight);
    launch(flight);
    return ticket;
}

void FolderTreeLoader::launch(const std::shared_ptr<Flight> &flight)
{
    std::function<void(const QString &)> hook;
    {
        const std::lock_guard lock(g_hookMutex);
        hook = g_beforeListing;
    }
    int error = 0;
    const bool started = ListingThreads::start(
        [mailbox = m_mailbox, flight, folder = flight->folder, hook = std::move(hook)] {
            if (hook)
                hook(folder);
            QStringList names;
            const Outcome outcome = readFolder(folder, names);
            const std::lock_guard lock(mailbox->mutex);
            if (!mailbox->loader)
                return;
            FolderTreeLoader *loader = mailbox->loader;
            QMetaObject::invokeMethod(
                loader, [loader, flight, outcome, names] { loader->flightLanded(flight, outcome, names); },
                Qt::QueuedConnection);
        },
        &error);
    if (started)
        return;
    if (error != 0) {
        // No thread to read on (the process is out of them): the listing fails with the system's reason.
        Outcome outcome;
        outcome.reason = platform::IoFault::reason(error);
        QMetaObject::invokeMethod(
            this, [this, flight, outcome] { flightLanded(flight, outcome, QStringList()); }, Qt::QueuedConnection);
        return;
    }
    // Every thread the bound allows is held by a reading not yet answered: this one starts once one of them ends.
    m_waiting << flight;
    if (!m_wakeAsked) {
        m_wakeAsked = true;
        ListingThreads::whenOneEnds(this, [this] {
            m_wakeAsked = false;
            launchWaiting();
        });
    }
}

void FolderTreeLoader::launchWaiting()
{
    const QList<std::shared_ptr<Flight>> waiting = std::exchange(m_waiting, {});
    for (const std::shared_ptr<Flight> &flight : waiting) {
        const bool wanted = std::any_of(flight->tickets.begin(), flight->tickets.end(),
                                        [this](quint64 t) { return m_listings.contains(t); });
        if (!wanted) {
            // Nobody waits for it any more: it is not read at all.
            if (m_flights.value(flight->folder) == flight)
                m_flights.remove(flight->folder);
            continue;
        }
        launch(flight);
    }
}

bool FolderTreeLoader::waitsForThread(quint64 ticket) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(),
                       [ticket](const std::shared_ptr<Flight> &f) { return f->tickets.contains(ticket); });
}

void FolderTreeLoader::flightLanded(const std::shared_ptr<Flight> &flight, const Outcome &outcome,
                                    const QStringList &names)
{
    if (m_flights.value(flight->folder) == flight)
        m_flights.remove(flight->folder);
    for (const quint64 ticket : std::as_const(flight->tickets))
        arrived(ticket, outcome, names);
}

void FolderTreeLoader::listVolumes(std::function<void(const QStringList &)> onDone)
{
    const auto hand = [this, onDone = std::move(onDone)](const QStringList &roots) {
        LongCommand::atNextMessage(this, [onDone, roots] { onDone(roots); });
    };
    try {
        std::thread([mailbox = m_mailbox, hand] {
            const QStringList roots = ModPublic::volumeRoots();
            const std::lock_guard lock(mailbox->mutex);
            if (mailbox->loader)
                QMetaObject::invokeMethod(
                    mailbox->loader, [hand, roots] { hand(roots); }, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to ask on: an empty answer, and the list stays as the start made it from the table of mounts
        // (the volumes it names are all there; only the others are missing).
        QMetaObject::invokeMethod(
            this, [hand] { hand(QStringList()); }, Qt::QueuedConnection);
    }
}

void FolderTreeLoader::cancel(quint64 ticket)
{
    m_listings.remove(ticket);
    m_ready.removeAll(ticket);
}

void FolderTreeLoader::cancelAll()
{
    m_listings.clear();
    m_ready.clear();
    // The readings that wait for a thread are not started; those running stay known, to be joined.
    for (const std::shared_ptr<Flight> &flight : std::as_const(m_waiting))
        if (m_flights.value(flight->folder) == flight)
            m_flights.remove(flight->folder);
    m_waiting.clear();
}

void FolderTreeLoader::arrived(quint64 ticket, const Outcome &outcome, const QStringList &names)
{
    const std::shared_ptr<Listing> listing = m_listings.value(ticket);
    if (!listing)
        return;
    listing->read = true;
    listing->outcome = outcome;
    listing->names = names;
    m_ready << ticket;
    handNext();
}

void FolderTreeLoader::handNext()
{
    if (m_handing || m_ready.isEmpty())
        return;
    m_handing = true;
    // Through the event loop and after any command: the tree changes only where no command walks it.
    LongCommand::atNextMessage(this, [this] {
        m_handing = false;
        if (m_ready.isEmpty())
            return;
        const quint64 ticket = m_ready.takeFirst();
        const std::shared_ptr<Listing> listing = m_listings.value(ticket);
        if (!listing)
            return handNext();
        if (listing->handed < listing->names.size()) {
            const QStringList batch = listing->names.mid(listing->handed, kBatch);
            listing->handed += batch.size();
            // Taken turn about with the other listings read, so a large one holds up no small one.
            m_ready << ticket;
            const Batch onBatch = listing->onBatch;
            if (onBatch)
                onBatch(batch);
        } else {
            m_listings.remove(ticket);
            m_ready.removeAll(ticket);
            const Done onDone = listing->onDone;
            if (onDone)
                onDone(listing->outcome);
        }
        handNext();
    });
}
