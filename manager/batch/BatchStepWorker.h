#pragma once
// One worker for the disk steps of a batch run (a file renamed, moved or deleted, the folders synced), one step at
// a time: the window thread hands it each step and waits for its answer. A quick answer is waited for without a
// turn of the messages (the run pumps at its own pace); one that takes long is waited for inside the window's wait
// (ui/FilePaneDiskJob: its seconds, its 中止 and Esc, the run's own stop), so that a mount that stops answering
// holds the run and not the window. A step whose wait was stopped is left to end on its own in the system, with
// the worker: what it was given stays its own, and its answer is dropped.
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QWidget;

class BatchStepWorker
{
public:
    BatchStepWorker();
    // Ends the worker once its step, if any, has ended (a stuck one is left to itself).
    ~BatchStepWorker();
    BatchStepWorker(const BatchStepWorker &) = delete;
    BatchStepWorker &operator=(const BatchStepWorker &) = delete;

    // Runs step on the worker; true once it has run to its end. False when the wait was stopped (host's wait says
    // so) or no worker could be started: the worker is then stuck, and takes no more steps (stuck() holds).
    // waiting names the step in the wait's line; stopAsked is asked at each turn of the wait.
    bool run(const std::function<void()> &step, QWidget *host, QWidget *area,
             const std::function<void(const QString &)> &say, const QString &waiting,
             const std::function<bool()> &stopAsked);
    bool stuck() const { return m_stuck; }

    // What a step of many parts (an archive's files, a converted file's pages) sees of its wait: a stop asked, at
    // which it ends at its next part and answers what it did, and the count said in the wait's line.
    struct Parts
    {
        std::atomic<bool> stop{false};
        std::atomic<qint64> count{-1};
    };
    // As run, for such a step: a stopped wait gives it a moment (FilePaneDiskJob::kStopGraceMs) to answer before
    // it counts as stuck. True once it has run to its end, early or not. counted: "已移入 %1 个文件".
    bool runParts(const std::function<void(Parts &)> &step, QWidget *host, QWidget *area,
                  const std::function<void(const QString &)> &say, const QString &waiting, const QString &counted,
                  const std::function<bool()> &stopAsked);

    // How long a step is waited for on the window thread before the wait that shows is entered.
    static constexpr int kQuickMs = 50;

private:
    bool hand(const std::function<void()> &step, QWidget *host, QWidget *area,
              const std::function<void(const QString &)> &say, const QString &waiting, const QString &counted,
              const std::function<bool()> &stopAsked, const std::shared_ptr<Parts> &parts);

    struct State;
    std::shared_ptr<State> m_state;
    bool m_stuck = false;
};
