#pragma once
// The disk work of a file pane command (a look at a file, a rename, a new folder or file, a delete and the syncs
// after them) done on a worker inside a long command, so that a mount that stops answering holds that command and
// not the window: the window paints, says in panel 1 what it waits for with the seconds, and a 中止 button (also
// Esc while it has the focus) or a close of the window stops the wait. Input is held meanwhile, as in any
// command. A stopped command's worker, still stuck in the system, is left to end on its own: its answer is dropped.
#include "store/writeOutcome.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class LongCommand;
class QPushButton;
class QWidget;

class FilePaneDiskJob
{
public:
    // What work of many steps (a folder's files renamed one by one, a walk of a tree) sees of its command on the
    // worker: whether the user stopped it, so that it ends at its next step, and a count it says as it goes.
    class Steps
    {
    public:
        bool stopped() const { return m_stop->load(); }
        void count(qint64 n) { m_count->store(n); }

    private:
        friend class FilePaneDiskJob;
        std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<std::atomic<qint64>> m_count = std::make_shared<std::atomic<qint64>>(-1);
    };

    // host: the window the command runs in; area: where the 中止 button shows (its bottom right corner); say:
    // writes status panel 1.
    FilePaneDiskJob(QWidget *host, QWidget *area, std::function<void(const QString &)> say);

    // Runs work on a worker and waits for its answer; nothing when the wait was stopped (the panel then says so)
    // or no worker could be started (the panel says why). waiting names the work in the panel: "正在删除文件…".
    template <class T> std::optional<T> run(const QString &waiting, std::function<T()> work)
    {
        auto answer = std::make_shared<std::optional<T>>();
        if (!wait(waiting, [answer, work = std::move(work)] { *answer = work(); }))
            return std::nullopt;
        return std::move(*answer);
    }

    // The same for a look that a disk which answers answers at once: work is waited for up to kAtOnceMs on the
    // window thread with no message turn (a window placed just before, or a dialog about to open, meets nothing
    // half-way), and only a longer one in the wait above.
    template <class T> std::optional<T> runAtOnceOrWait(const QString &waiting, std::function<T()> work)
    {
        auto answer = std::make_shared<std::optional<T>>();
        if (!wait(
                waiting, [answer, work = std::move(work)] { *answer = work(); }, nullptr, QString(), kAtOnceMs))
            return std::nullopt;
        return std::move(*answer);
    }

    // The same for work of many steps: a stop asks the work to end at its next step and waits a moment for its
    // answer (what it did up to there); a worker stuck in the system meanwhile is left as above. counted says
    // the count in the wait's line ("已改名 %1 个文件").
    template <class T>
    std::optional<T> runSteps(const QString &waiting, const QString &counted, std::function<T(Steps &)> work)
    {
        auto answer = std::make_shared<std::optional<T>>();
        Steps steps;
        if (!wait(
                waiting, [answer, work = std::move(work), steps]() mutable { *answer = work(steps); }, &steps, counted))
            return std::nullopt;
        return std::move(*answer);
    }

    // A write at a path the user named, of what is already in memory: `write` runs on the worker and answers
    // whether it wrote, with why not and whether it may stand all the same (only a sync failed). A stopped wait is
    // in doubt: the worker may still put the file at its name once the disk answers; the writers replace by a
    // rename, so until then the target is as it was.
    writeOutcome write(const QString &waiting, std::function<bool(QString *why, bool *inDoubt)> write);

    // Whether the last wait ended because the user (or a close) stopped it, rather than because no worker could
    // be started.
    bool stopped() const { return m_stopped; }

    // Workers of the pane's commands not yet ended, stuck ones included, and ended ones whose late end the pane has
    // not taken yet.
    static int running();
    // Workers beyond this many stuck ones are not started: a command waits (seen, stoppable) for one to end.
    static constexpr int kMaxStuck = 4;
    // The wait shows its 中止 button and its seconds after this long: a quick command shows nothing.
    static constexpr int kShowAfterMs = 250;
    // How long runAtOnceOrWait waits with no message turn.
    static constexpr int kAtOnceMs = 30;
    // How long a stopped work of many steps is waited for to give its answer before it counts as stuck.
    static constexpr int kStopGraceMs = 500;

    // Tests: how long a stopped work of many steps is waited for (kStopGraceMs unless set).
    static void setStopGrace(int ms);
    // Run on the window's thread (after any command running) when a worker whose wait was stopped ends after all:
    // the pane shows what the work changed. Dropped once context is gone.
    void setLateDone(QObject *context, std::function<void()> fn);
    // A stop the command's own controls ask for (a window's 中止 beside the job's, a flag a close sets): asked at
    // each step of the wait, and stops it as the job's 中止 does.
    void setStopAsked(std::function<bool()> asked) { m_stopAsked = std::move(asked); }
    // Tests: runs on the worker before its work, so a test can hold it there as a mount that hangs would; {} ends.
    static void setBeforeWork(std::function<void()> hook);
    // The wait's 中止 in area's bottom right corner, focused, a stop control of command; a click or Esc on it runs
    // stopNow. Every disk wait of a window shows this one button, so the tests and the user find the same thing.
    static QPushButton *showStopButton(QWidget *area, LongCommand &command, const std::function<void()> &stopNow);

private:
    // True once work has run to its end; false when stopped or not started.
    // atOnceMs: how long the worker is first waited for with no message turn (none when 0).
    bool wait(const QString &waiting, std::function<void()> work, Steps *steps = nullptr,
              const QString &counted = QString(), int atOnceMs = 0);

    QWidget *m_host;
    QWidget *m_area;
    std::function<void(const QString &)> m_say;
    std::function<bool()> m_stopAsked;
    bool m_stopped = false;
    QString m_notStarted; // why the last wait's worker was not started (refused, or stopped before it could be)
    QPointer<QObject> m_lateContext;
    std::function<void()> m_late;
};
