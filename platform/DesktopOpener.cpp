#include "platform/DesktopOpener.h"

#include "platform/db/HeldFiles.h"

#include "platform/diskname.h"
#include "platform/fileexists.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace platform {
namespace {
QMutex g_lock;
DesktopOpener::Opener g_opener;
DesktopOpener::ProgramQuery g_query;
DesktopOpener::Reporter g_reporter;
thread_local QString t_failure;
// The desktop's answers so far, by MIME type: xdg-mime is a shell script that takes a while on a busy machine.
QHash<QString, QString> g_programs;
std::function<void()> g_waitStep;
std::function<bool()> g_givenUp;
DesktopOpener::AwayWait g_away;
// On a worker running a window's away work: whether that wait was stopped.
thread_local const std::function<bool()> *t_stopped = nullptr;
// Whether the last look for xdg-mime found none: a question not answered is then said as its absence.
std::atomic<bool> g_noTool{false};

// The type and its ancestors, most specific first.
QStringList typesOf(const QMimeType &type)
{
    QStringList types{type.name()};
    for (const QString &parent : type.allAncestors()) {
        if (!types.contains(parent))
            types << parent;
    }
    return types;
}

// Ends a question to the desktop without waiting for it: xdg-mime is a shell script, and the kill ends it at once.
void abandonQuestion(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.kill();
    p.waitForFinished(1000);
}

// The windows' step and their giving up are the window thread's: a worker asking the desktop just waits (its own
// wait is seen and stopped by the command that started it).
bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Whether the windows gave the waits up already (the window is closing), or, on a worker doing a window's away
// work, that wait was stopped: no question is started then, and one out is killed.
bool givenUp()
{
    if (!onWindowThread())
        return t_stopped && *t_stopped && (*t_stopped)();
    std::function<bool()> givenUp;
    {
        QMutexLocker lock(&g_lock);
        givenUp = g_givenUp;
    }
    return givenUp && givenUp();
}

// Waits for the question to the desktop, taking the windows' step between looks; false when it did not answer in
// time or the step gave the wait up (the window is closing).
bool waitForDesktop(QProcess &p, int ms)
{
    std::function<void()> step;
    {
        QMutexLocker lock(&g_lock);
        step = g_waitStep;
    }
    const QDeadlineTimer deadline(ms);
    while (!p.waitForFinished(50)) {
        if (p.state() == QProcess::NotRunning)
            return true;
        if (deadline.hasExpired())
            return false;
        if (step && onWindowThread())
            step();
        if (givenUp())
            return false;
    }
    return true;
}

// Whether the window thread has its looks and questions done away from it.
bool awayInPlace()
{
    if (!onWindowThread())
        return false;
    QMutexLocker lock(&g_lock);
    return bool(g_away);
}

// The answer kept for the type, nothing when it has not been asked (or not answered) yet.
std::optional<QString> keptProgram(const QString &mimeType)
{
    QMutexLocker lock(&g_lock);
    const auto known = g_programs.constFind(mimeType);
    if (known == g_programs.constEnd())
        return std::nullopt;
    return *known;
}

// A user's name inside a sentence, kept whole in either direction.
QString isolated(const QString &name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}

// Whether the desktop itself answers (xdg-mime), not a test's stand-in that answers at once and counts its questions.
bool desktopAnswers()
{
    QMutexLocker lock(&g_lock);
    const auto *query = g_query.target<std::optional<QString> (*)(const QString &)>();
    return g_query ? (query && *query == &DesktopOpener::registeredProgram) : !g_opener;
}

// The types a hand-over asks the desktop about, most specific first: the folder type, or the file's by its name.
QStringList handOverTypes(const QString &path, bool folder)
{
    if (folder)
        return {QStringLiteral("inode/directory")};
    // By the name only: reading the file's first bytes would open and close it, and the overload taking a file's
    // info stats it.
    return typesOf(QMimeDatabase().mimeTypeForFile(QFileInfo(path).fileName(), QMimeDatabase::MatchExtension));
}
} // namespace

// The desktop file of the type's default program, "" when none; nothing when the question cannot be asked (no
// xdg-mime, or it did not answer in time). Each type is asked once in a run.
std::optional<QString> DesktopOpener::registeredProgram(const QString &mimeType)
{
    if (const std::optional<QString> known = keptProgram(mimeType))
        return known;
    // A window never waits on the desktop: it is asked on a worker, inside the window's wait.
    if (awayInPlace()) {
        auto answer = std::make_shared<std::optional<QString>>();
        if (!runAway(QStringLiteral("正在问桌面用什么程序打开<%1>…").arg(mimeType),
                     [answer, mimeType] { *answer = registeredProgram(mimeType); }))
            return std::nullopt;
        return *answer;
    }
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    g_noTool = tool.isEmpty();
    if (tool.isEmpty() || givenUp())
        return std::nullopt;
    QProcess p;
    p.start(tool, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!p.waitForStarted(5000))
        return std::nullopt;
    if (!waitForDesktop(p, 10000)) {
        abandonQuestion(p);
        return std::nullopt;
    }
    const QString program = p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0
                                ? QString()
                                : QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    QMutexLocker lock(&g_lock);
    g_programs.insert(mimeType, program);
    return program;
}

void DesktopOpener::askAhead(const QStringList &paths, const std::function<void(int seconds)> &meanwhile)
{
    std::function<void()> step;
    QStringList types;
    // A desktop a test put in place answers at once, and counts its own questions.
    if (!desktopAnswers())
        return;
    // A window never waits on the desktop: the questions go on a worker, inside the window's wait (which says
    // its seconds itself).
    if (awayInPlace()) {
        runAway(QStringLiteral("正在问桌面用什么程序打开…"), [paths] { askAhead(paths); });
        return;
    }
    {
        QMutexLocker lock(&g_lock);
        step = g_waitStep;
    }
    const QMimeDatabase db;
    for (const QString &path : paths) {
        for (const QString &type : typesOf(db.mimeTypeForFile(QFileInfo(path)))) {
            if (!types.contains(type))
                types << type;
        }
    }
    {
        QMutexLocker lock(&g_lock);
        types.removeIf([](const QString &type) { return g_programs.contains(type); });
    }
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    g_noTool = tool.isEmpty();
    if (types.isEmpty() || tool.isEmpty() || givenUp())
        return;
    std::vector<std::unique_ptr<QProcess>> asks;
    for (const QString &type : std::as_const(types)) {
        asks.push_back(std::make_unique<QProcess>());
        asks.back()->start(tool, {QStringLiteral("query"), QStringLiteral("default"), type});
    }
    // As long as one question may take (registeredProgram's wait), for all of them together.
    const QDeadlineTimer deadline(10000);
    QElapsedTimer waited;
    waited.start();
    int said = 0;
    for (;;) {
        QProcess *running = nullptr;
        for (const auto &p : asks) {
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(0)) {
                running = p.get();
                break;
            }
        }
        if (!running || deadline.hasExpired())
            break;
        running->waitForFinished(50);
        if (step && onWindowThread())
            step();
        if (givenUp())
            break;
        const int seconds = static_cast<int>(waited.elapsed() / 1000);
        if (meanwhile && seconds > said) {
            said = seconds;
            meanwhile(seconds);
        }
    }
    for (qsizetype i = 0; i < types.size(); ++i) {
        QProcess &p = *asks[static_cast<size_t>(i)];
        if (p.state() != QProcess::NotRunning) {
            // Not answered in time, or given up: asked again, alone, when it is needed.
            abandonQuestion(p);
            continue;
        }
        if (p.error() == QProcess::FailedToStart)
            continue;
        const QString program = p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0
                                    ? QString()
                                    : QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        QMutexLocker lock(&g_lock);
        g_programs.insert(types.at(i), program);
    }
}

void DesktopOpener::setWaitStep(std::function<void()> step, std::function<bool()> givenUp)
{
    QMutexLocker lock(&g_lock);
    g_waitStep = std::move(step);
    g_givenUp = std::move(givenUp);
}

void DesktopOpener::setAwayWait(AwayWait wait)
{
    QMutexLocker lock(&g_lock);
    g_away = std::move(wait);
}

bool DesktopOpener::runAway(const QString &waiting, std::function<void()> work)
{
    AwayWait away;
    if (onWindowThread()) {
        QMutexLocker lock(&g_lock);
        away = g_away;
    }
    if (!away) {
        work();
        return true;
    }
    return away(waiting, [work = std::move(work)](const std::function<bool()> &stopped) {
        t_stopped = &stopped;
        work();
        t_stopped = nullptr;
    });
}

void DesktopOpener::forgetPrograms()
{
    QMutexLocker lock(&g_lock);
    g_programs.clear();
}

namespace {
const QString kNoTool = QStringLiteral("没有找到桌面的 xdg-mime（未装 xdg-utils），不能交给桌面打开");

QString stoppedSentence(const QString &shown)
{
    return shown + QStringLiteral("没有交给桌面：已中止");
}

// Whether the answers kept settle the hand-over: each type up to the first with a program is answered.
bool keptUpToProgram(const QStringList &mimeTypes)
{
    for (const QString &type : mimeTypes) {
        const std::optional<QString> program = keptProgram(type);
        if (!program)
            return false;
        if (!program->isEmpty())
            return true;
    }
    return true;
}

// Whether a program is registered for the type or, as the desktop's launchers fall back, for one of the types it
// is a kind of (a C++ source is a text). Answers the failure sentence, "" when there is a program. shown names
// the target in the wait and in a stop's sentence.
QString programFailure(const QStringList &mimeTypes, const QString &what, const QString &shown)
{
    DesktopOpener::ProgramQuery query;
    bool recording = false;
    {
        QMutexLocker lock(&g_lock);
        query = g_query;
        recording = bool(g_opener);
    }
    if (!query && recording)
        return QString();
    if (desktopAnswers() && awayInPlace()) {
        // On the window thread: the questions go on a worker inside the window's wait, all in one, and the
        // answers kept decide. One not answered in time hands over without it: the launcher is tried.
        if (!keptUpToProgram(mimeTypes)) {
            const QStringList types = mimeTypes;
            const bool asked = DesktopOpener::runAway(
                QStringLiteral("正在把") + shown + QStringLiteral("交给桌面：问它用什么程序打开…"), [types] {
                    for (const QString &type : types) {
                        const std::optional<QString> program = DesktopOpener::registeredProgram(type);
                        if (!program || !program->isEmpty())
                            return;
                    }
                });
            if (!asked)
                return stoppedSentence(shown);
        }
        for (const QString &type : mimeTypes) {
            const std::optional<QString> program = keptProgram(type);
            if (!program)
                return g_noTool ? kNoTool : QString();
            if (!program->isEmpty())
                return QString();
        }
        return QStringLiteral("没有能打开") + what + QStringLiteral("的程序");
    }
    for (const QString &type : mimeTypes) {
        const std::optional<QString> program = query ? query(type) : DesktopOpener::registeredProgram(type);
        if (!program)
            return kNoTool;
        if (!program->isEmpty())
            return QString();
    }
    return QStringLiteral("没有能打开") + what + QStringLiteral("的程序");
}

// The one road of every hand-over: a program for the type, then the launcher; a failure is kept and said.
bool handOver(const QUrl &url, const QStringList &mimeTypes, const QString &what, const QString &shown)
{
    t_failure.clear();
    QString failure = programFailure(mimeTypes, what, shown);
    if (failure.isEmpty()) {
        DesktopOpener::Opener opener;
        {
            QMutexLocker lock(&g_lock);
            opener = g_opener;
        }
        if (!(opener ? opener(url) : QDesktopServices::openUrl(url)))
            failure = shown + QStringLiteral("不能打开: 桌面的启动程序没有启动");
    }
    if (failure.isEmpty())
        return true;
    t_failure = failure;
    DesktopOpener::Reporter reporter;
    {
        QMutexLocker lock(&g_lock);
        reporter = g_reporter;
    }
    if (reporter)
        reporter(failure);
    return false;
}
} // namespace

bool DesktopOpener::hasProgramFor(const QString &path)
{
    // By the name only: the overload taking a file's info stats it.
    return programFailure(typesOf(QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension)), QString(),
                          QStringLiteral("文件<") + isolated(path) + QStringLiteral(">"))
        .isEmpty();
}

DesktopOpener::Look DesktopOpener::look(const QString &path)
{
    Look l;
    if (path.isEmpty())
        return l;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    l.onDisk = pathOnDisk(absolute);
    struct stat st;
    if (::stat(l.onDisk.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        l.folder = true;
        return l;
    }
    // A file of a library this program has open is never handed over: the other program could write it beside the
    // engine, or save a copy over it.
    if (dao::HeldFiles::holds(absolute))
        l.refusal = dao::HeldFiles::refusal(path);
    return l;
}

void DesktopOpener::askProgramFor(const QString &path, const Look &look)
{
    if (path.isEmpty() || !look.refusal.isEmpty() || !desktopAnswers())
        return;
    // As the hand-over asks: up to the first type with a program.
    for (const QString &type : handOverTypes(path, look.folder)) {
        const std::optional<QString> program = registeredProgram(type);
        if (!program || !program->isEmpty())
            return;
    }
}

bool DesktopOpener::openFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The look and the questions together, off the window thread: the hand-over after them waits on nothing.
    auto seen = std::make_shared<Look>();
    const QString shown = QStringLiteral("<") + isolated(path) + QStringLiteral(">");
    if (!runAway(QStringLiteral("正在把") + shown + QStringLiteral("交给桌面…"), [seen, path] {
            *seen = look(path);
            askProgramFor(path, *seen);
        })) {
        t_failure = stoppedSentence(QStringLiteral("文件") + shown);
        DesktopOpener::Reporter reporter;
        {
            QMutexLocker lock(&g_lock);
            reporter = g_reporter;
        }
        if (reporter)
            reporter(t_failure);
        return false;
    }
    return openLooked(path, *seen);
}

bool DesktopOpener::openLooked(const QString &path, const Look &look)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // By its bytes on disk, as the look found them: a name made in the ANSI code page reaches the desktop as that
    // name.
    const QByteArray onDisk = look.onDisk.isEmpty() ? QFile::encodeName(info.absoluteFilePath()) : look.onDisk;
    const QUrl url = QUrl::fromEncoded(QByteArrayLiteral("file://") + onDisk.toPercentEncoding("/"));
    if (look.folder)
        return handOver(url, handOverTypes(path, true), QStringLiteral("文件夹"),
                        QStringLiteral("文件夹<") + path + QStringLiteral(">"));
    if (!look.refusal.isEmpty()) {
        t_failure = look.refusal;
        DesktopOpener::Reporter reporter;
        {
            QMutexLocker lock(&g_lock);
            reporter = g_reporter;
        }
        if (reporter)
            reporter(t_failure);
        return false;
    }
    // The type by the name only: reading the file's first bytes would open and close it, and the overload taking
    // a file's info stats it.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    const QString suffix = info.suffix().toLower();
    return handOver(url, handOverTypes(path, false),
                    QStringLiteral("<") + (suffix.isEmpty() ? type.name() : suffix) + QStringLiteral(">文件"),
                    QStringLiteral("文件<") + path + QStringLiteral(">"));
}

bool DesktopOpener::openUrl(const QUrl &url)
{
    static const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                         QStringLiteral("mailto")};
    t_failure.clear();
    if (!url.isValid() || !kSchemes.contains(url.scheme().toLower()))
        return false;
    const QString scheme = url.scheme().toLower();
    return handOver(url, {QStringLiteral("x-scheme-handler/") + scheme},
                    QStringLiteral("<") + scheme + QStringLiteral(">网址"),
                    QStringLiteral("网址<") + url.toString() + QStringLiteral(">"));
}

QString DesktopOpener::lastFailure()
{
    return t_failure;
}

bool DesktopOpener::isProgram(const QString &path)
{
    static const QStringList kExts = {
        QStringLiteral("desktop"), QStringLiteral("sh"),       QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("csh"),     QStringLiteral("ksh"),      QStringLiteral("tcsh"), QStringLiteral("fish"),
        QStringLiteral("run"),     QStringLiteral("appimage"), QStringLiteral("jar"),  QStringLiteral("war"),
        QStringLiteral("jnlp"),    QStringLiteral("exe"),      QStringLiteral("com"),  QStringLiteral("bat"),
        QStringLiteral("cmd"),     QStringLiteral("msi"),      QStringLiteral("scr"),  QStringLiteral("pif")};
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0 && kExts.contains(name.mid(dot + 1).toLower()))
        return true;
    // Only a regular file is looked into: reading a FIFO could block.
    if (!isExistingFile(path))
        return false;
    QFile f;
    if (!openToRead(f, path))
        return false;
    const QByteArray head = f.read(64);
    return head.startsWith("\x7f"
                           "ELF") ||
           head.startsWith("#!") || head.startsWith("MZ") || head.trimmed().startsWith("[Desktop Entry]");
}

void DesktopOpener::setOpener(Opener opener)
{
    QMutexLocker lock(&g_lock);
    g_opener = std::move(opener);
}

void DesktopOpener::setProgramQuery(ProgramQuery query)
{
    QMutexLocker lock(&g_lock);
    g_query = std::move(query);
}

void DesktopOpener::setReporter(Reporter reporter)
{
    QMutexLocker lock(&g_lock);
    g_reporter = std::move(reporter);
}
} // namespace platform
