#include "ui/LibraryCreateWait.h"

#include "common/MessageBox.h"
#include "common/NameList.h"
#include "platform/db/HeldFiles.h"
#include "store/libraryCopier.h"
#include "store/runStop.h"
#include "ui/FilePaneDiskJob.h"

#include <memory>
#include <mutex>
#include <optional>

namespace {
std::mutex g_beforeMakingMutex;
std::function<void()> g_beforeMaking;

// The tests' hook, taken on the window's thread as the making starts.
std::function<void()> beforeMaking()
{
    const std::lock_guard lock(g_beforeMakingMutex);
    return g_beforeMaking;
}

// What a wait that ended without an answer leaves: a stop that came before the rename makes nothing (the
// worker removes its work file once the disk answers), one after it may have made the file.
LibraryCreateWait::Answer unfinished(const FilePaneDiskJob &job, runStop &stop, const QString &waiting,
                                     const QString &what, const QString &verb,
                                     const std::function<void(const QString &)> &say)
{
    LibraryCreateWait::Answer a;
    a.why = job.stopped() ? libraryCreation::stoppedWords() : job.notStarted();
    if (!job.stopped()) {
        a.made = writeOutcome::of(0, true, a.why);
        return a;
    }
    a.stopped = true;
    if (stop.ask()) {
        a.made = writeOutcome::of(0, true, a.why);
        if (say)
            say(waiting + QStringLiteral("已中止，") + what + QStringLiteral("没有") + verb + QStringLiteral("。"));
    } else {
        a.made = writeOutcome::unknown(1, a.why);
        if (say)
            say(waiting + a.made.told(QString(), QString(), what, verb));
    }
    return a;
}
} // namespace

void LibraryCreateWait::setBeforeMaking(std::function<void()> hook)
{
    const std::lock_guard lock(g_beforeMakingMutex);
    g_beforeMaking = std::move(hook);
}

LibraryCreateWait::LibraryCreateWait(QWidget *host, QWidget *area, std::function<void(const QString &)> say)
    : m_host(host), m_area(area), m_say(std::move(say))
{}

LibraryCreateWait::Answer LibraryCreateWait::failed(const QString &why) const
{
    Answer a;
    a.why = why;
    a.made = writeOutcome::of(0, true, why);
    return a;
}

LibraryCreateWait::Answer LibraryCreateWait::create(const QString &file, const QString &title, int btSize,
                                                    const libraryCreation::Fill &fill,
                                                    const libraryCreation::Refusal &refuse,
                                                    const ReplaceQuestion &question)
{
    // From here until the run's answer is taken, or, when it is stopped, until its last worker ends, nothing else in
    // the process acts on the name or its work files. The workers reach the reservation through one holder, which
    // the window empties once the answer is in: a worker's closure may outlive its answer a moment.
    auto making =
        std::make_shared<std::shared_ptr<dao::HeldFiles::Making>>(std::make_shared<dao::HeldFiles::Making>(file));
    auto stop = std::make_shared<runStop>();
    const QString what = QStringLiteral("书库<") + file + u'>';
    FilePaneDiskJob job(m_host, m_area, m_say);
    const QString looking = QStringLiteral("正在查看<%1>…").arg(file);
    const std::optional<libraryCreation::Look> look = job.runAtOnceOrWait<libraryCreation::Look>(
        looking, [file, making, refuse] { return libraryCreation::look(file, *making, refuse); });
    if (!look)
        return unfinished(job, *stop, looking, what, QStringLiteral("建立"), m_say);
    // Answered: the name is free again unless the making below takes it up.
    if (!look->held.isEmpty() || !look->refusal.isEmpty())
        making->reset();
    if (!look->held.isEmpty()) {
        MessageBox::show(m_host, look->held, MessageBox::vbOKOnly | MessageBox::vbExclamation, title);
        return failed(look->held);
    }
    if (!look->refusal.isEmpty())
        return failed(look->refusal);
    if (look->replacing &&
        MessageBox::show(m_host,
                         NameList::isolated(file) +
                             (question.words.isEmpty() ? QStringLiteral(" 存在. 要覆盖吗?") : question.words),
                         MessageBox::vbYesNo | MessageBox::vbQuestion,
                         question.caption.isEmpty() ? title : question.caption) != MessageBox::vbYes) {
        making->reset();
        return failed(QString());
    }
    libraryCreation::Plan plan;
    plan.dbName = file;
    plan.treeName = QStringLiteral("tree");
    plan.nrName = QStringLiteral("nr");
    plan.btSize = btSize;
    plan.replacing = look->replacing;
    const QString makingLine = QStringLiteral("正在建立书库<%1>…").arg(file);
    const std::optional<libraryCreation::Made> made = job.runSteps<libraryCreation::Made>(
        makingLine, QString(), [plan, fill, stop, making, hook = beforeMaking()](FilePaneDiskJob::Steps &steps) {
            if (hook)
                hook();
            libraryCreation::Plan run = plan;
            run.making = *making;
            return libraryCreation::make(
                run, fill, [&steps] { return steps.stopped(); }, stop.get());
        });
    if (!made)
        return unfinished(job, *stop, makingLine, what, QStringLiteral("建立"), m_say);
    making->reset();
    if (!made->box.isEmpty())
        MessageBox::show(m_host, made->box, MessageBox::vbOKOnly | MessageBox::vbExclamation, title);
    Answer a;
    a.made = made->outcome;
    a.stopped = made->stopped;
    a.why = a.made.complete() ? QString() : a.made.reason();
    return a;
}

LibraryCreateWait::Answer LibraryCreateWait::copy(ctreebook &book, const QString &file)
{
    // What is copied is read here, on the library's own connection; the copy reads its file on one of its own.
    QString why;
    const std::optional<libraryCopier::duplicateSource> source =
        libraryCopier(book).duplicateSourceOf(QStringLiteral("tree"), QStringLiteral("nr"), &why);
    if (!source)
        return failed(why);
    auto making =
        std::make_shared<std::shared_ptr<dao::HeldFiles::Making>>(std::make_shared<dao::HeldFiles::Making>(file));
    auto stop = std::make_shared<runStop>();
    struct Copied
    {
        writeOutcome done;
        QString error;
    };
    FilePaneDiskJob job(m_host, m_area, m_say);
    const QString copying = QStringLiteral("正在复制书库到<%1>…").arg(file);
    const std::optional<Copied> copied = job.runSteps<Copied>(
        copying, QString(),
        [source = *source, file, making, stop, hook = beforeMaking()](FilePaneDiskJob::Steps &steps) {
            if (hook)
                hook();
            libraryCopier::duplicateSteps how;
            how.stopWhy = [&steps] { return steps.stopped() ? libraryCreation::stoppedWords() : QString(); };
            how.stop = stop.get();
            how.making = *making;
            Copied c;
            c.done = libraryCopier::duplicateInto(source, file, how, &c.error);
            return c;
        });
    if (!copied)
        return unfinished(job, *stop, copying, QStringLiteral("新书库<") + file + u'>', QStringLiteral("复制完成"),
                          m_say);
    making->reset();
    Answer a;
    a.made = copied->done;
    a.why = a.made.complete() ? QString() : a.made.reason();
    a.stopped = !a.made.complete() && copied->error == libraryCreation::stoppedWords();
    return a;
}
