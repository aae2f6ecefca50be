#pragma once
// Reads the folders of the file pane's tree away from the window: each listing runs on a thread of its own, so a
// folder of 100,000 subfolders or one on a mount that hangs never holds up the window. A folder is read once at a
// time: a listing asked while one of the same folder runs (also one given up) takes its answer. The threads are
// bounded (ListingThreads): beyond the bound a listing waits for a thread to end. The names come back on the window
// thread in batches, one batch per turn of the event loop and never inside a long command, so that the window paints
// and answers between them.
//
// A thread blocked in a hung mount cannot be stopped: a listing given up (cancel, the loader gone) ends on its own
// when the system answers, and what it read is thrown away.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class FolderTreeLoader : public QObject
{
    Q_OBJECT

public:
    // How a listing ended.
    struct Outcome
    {
        enum class Kind { listed, gone, failed };
        Kind kind = Kind::failed;
        // failed: the cause in the user's words.
        QString reason;
        // listed: the files and the subfolders directly in the folder.
        int files = 0;
        int folders = 0;
    };
    using Batch = std::function<void(const QStringList &names)>;
    using Done = std::function<void(const Outcome &outcome)>;

    explicit FolderTreeLoader(QObject *parent = nullptr);
    ~FolderTreeLoader() override;

    // Lists folder's subfolders on a thread of its own. On the window thread, outside any long command: onBatch
    // with their names in the listing's order, at most kBatch a turn (nothing for a folder without subfolders or
    // one not listed), then onDone once. A listing is all or nothing: a folder whose reading failed part-way gives
    // no names, only its failure. Answers the listing's ticket (never 0).
    // fresh: not answered by a reading that began before (the caller changed the folder since).
    quint64 list(const QString &folder, Batch onBatch, Done onDone, bool fresh = false);
    // The mounted volumes (ModPublic::volumeRoots, which asks each one whether it is ready) read on a thread of
    // their own; onDone gets them on the window thread, outside any long command (none when no thread could be
    // started). Nothing comes once the loader is gone; a volume that hangs holds the answer back.
    void listVolumes(std::function<void(const QStringList &roots)> onDone);
    // No answer of that listing comes any more.
    void cancel(quint64 ticket);
    void cancelAll();
    // Listings asked whose end has not been answered yet.
    int pending() const { return static_cast<int>(m_listings.size()); }
    // Whether the listing waits for a thread (as many as the bound allows are held by reads not yet answered).
    bool waitsForThread(quint64 ticket) const;

    static constexpr int kBatch = 300;

    // Tests: runs on the listing's own thread before it reads its folder, so a test can hold it there; {} to end.
    static void setBeforeListing(std::function<void(const QString &folder)> hook);

private:
    struct Listing;
    struct Mailbox;
    struct Flight;
    // Starts the reading of the flight's folder when a thread is free; else it waits for one.
    void launch(const std::shared_ptr<Flight> &flight);
    void launchWaiting();
    void flightLanded(const std::shared_ptr<Flight> &flight, const Outcome &outcome, const QStringList &names);
    void arrived(quint64 ticket, const Outcome &outcome, const QStringList &names);
    void handNext();

    std::shared_ptr<Mailbox> m_mailbox;
    QHash<quint64, std::shared_ptr<Listing>> m_listings;
    // The reading of each folder under way (started or waiting for a thread), and those waiting, oldest first.
    QHash<QString, std::shared_ptr<Flight>> m_flights;
    QList<std::shared_ptr<Flight>> m_waiting;
    bool m_wakeAsked = false;
    // Listings read and not yet handed over whole, in the order they came back.
    QList<quint64> m_ready;
    bool m_handing = false;
    quint64 m_nextTicket = 0;
};
