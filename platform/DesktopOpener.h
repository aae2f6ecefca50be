#pragma once
// Handing a file, a folder or an address to the desktop's program for its type. No command string is ever
// built: the target goes to the desktop as a URL. Every hand-over first asks the desktop whether a program is
// registered for the type, then whether the launcher started; a failure is kept as a sentence for the user and
// said through the reporter the program's main window puts in place. Tests put a recording opener in place, so
// nothing is launched.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace platform {
class DesktopOpener
{
public:
    // Answers true when the desktop accepted the URL.
    using Opener = std::function<bool(const QUrl &)>;
    // The desktop file of the program registered for a MIME type ("" when none; nothing when the desktop cannot
    // be asked).
    using ProgramQuery = std::function<std::optional<QString>(const QString &mimeType)>;
    // Says a failed hand-over to the user (a status panel).
    using Reporter = std::function<void(const QString &)>;

    // What a hand-over of a path learns from the disk: whether it is a folder, and why it must not be handed over
    // ("" when it may): a file of a library this program has open.
    struct Look
    {
        bool folder = false;
        QString refusal;
        QByteArray onDisk; // the path's bytes on disk (a name made in the ANSI code page keeps them)
    };
    // A file, or a folder, with the desktop's program. Looks at the disk and asks the desktop (look,
    // askProgramFor: on the window thread through runAway), then hands over (openLooked).
    static bool openFile(const QString &path);
    // The look at the disk a hand-over needs: a stat and the held files' registry. A window that must not wait on
    // a disk asks it on a worker and hands over with openLooked.
    static Look look(const QString &path);
    // Hands over on what look found, touching no disk: the type is told by the name, the desktop's launcher
    // (a child that execs at once) opens the file.
    static bool openLooked(const QString &path, const Look &look);
    // Asks the desktop, on the calling thread, what openLooked will ask it for this path, and keeps the answers: a
    // window's command calls it on its worker, beside look, so that the hand-over that follows waits on no other
    // program. Asks nothing while a test's desktop stands in, nor for a path the look refused.
    static void askProgramFor(const QString &path, const Look &look);
    // Whether the desktop has a program for the file's type (false when the desktop cannot be asked), so that a
    // caller with another form of the same content can choose it instead. Launches nothing.
    static bool hasProgramFor(const QString &path);
    // True for a file the desktop may run rather than show: a launcher, a script, a Java archive or program
    // descriptor, a Linux or Windows program, known by its extension (case-insensitive) or by its first bytes.
    // Every caller that hands a file to openFile asks the user first for these.
    static bool isProgram(const QString &path);
    // A web or mail address (http, https, ftp, mailto) for the desktop's browser or mail program. Any other
    // scheme, file: included, is refused here: local files go through openFile and its callers' checks.
    static bool openUrl(const QUrl &url);
    // Why the last hand-over of this thread failed, for example "没有能打开<docx>文件的程序"; "" after one that
    // worked.
    static QString lastFailure();
    // The desktop's own answer (xdg-mime query default), the query used unless a test replaces it. Each type is
    // asked once in a run, its answer kept. On the window thread it is asked through runAway; elsewhere, while it
    // waits, it takes the wait step between looks.
    static std::optional<QString> registeredProgram(const QString &mimeType);
    // Asks the desktop at once, side by side, which program takes each type of these files (and each type they
    // are a kind of) not asked yet in this run, and keeps the answers: the questions that follow are answered
    // from them, after one wait instead of one per type. meanwhile is called once a second of the wait with the
    // seconds waited. Asks nothing while a test's desktop stands in. Launches nothing.
    static void askAhead(const QStringList &paths, const std::function<void(int seconds)> &meanwhile = {});
    // What a wait for the desktop does between its looks: the windows' library has a running long command's
    // messages run there (the window repaints; a close is carried out after the command) and otherwise only
    // paints. None: the wait is plain. givenUp answers, without running anything, whether the waits are given up
    // (the window is closing): the questions still out are then killed, not waited for, count as not answered, and
    // no new one is asked.
    static void setWaitStep(std::function<void()> step, std::function<bool()> givenUp = {});
    // Forgets the answers kept (tests that change the desktop between questions).
    static void forgetPrograms();

    // How a window thread has a hand-over's look at the disk and its questions to the desktop done: on a worker,
    // inside a wait the window shows with its seconds and 中止; answers false when the user stopped the wait. The
    // main window puts it in place; none: the work runs where it is called.
    // The work is given whether the wait was stopped, so that a question out is ended at once.
    using AwayWait =
        std::function<bool(const QString &waiting, std::function<void(const std::function<bool()> &stopped)> work)>;
    static void setAwayWait(AwayWait wait);
    // Runs work through the away wait when called on the window thread and one is in place, else at once; false
    // when the user stopped it (or a close or a signal did: a question the work has out is then killed, and none
    // is asked after). Every hand-over's look and question on the window thread goes this one road, so that no
    // window waits on a disk or on xdg-mime.
    static bool runAway(const QString &waiting, std::function<void()> work);

    // Replaces the desktop for this process; an empty opener brings the desktop back. With an opener and no
    // program query in place, every type counts as having a program.
    static void setOpener(Opener opener);
    // Replaces the question to the desktop (xdg-mime) for this process; empty brings it back.
    static void setProgramQuery(ProgramQuery query);
    // Where failures are said; empty says them nowhere but in lastFailure.
    static void setReporter(Reporter reporter);
};
} // namespace platform
