// The file, colour and font dialogs.
#include "common/clsFilePath.h"

#include "common/MessageBox.h"
#include "common/gui/CommonDialog.h"
#include "common/gui/FileDialogTypedPath.h"
#include "common/vbstring.h"
#include "platform/db/HeldFiles.h"
#include "platform/iofault.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QWidget>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/stat.h>

namespace {
const char *const kFileNameProperty = "zelvaneDialogFileName";
const char *const kFilterProperty = "zelvaneDialogFilter";

// The last file name and filter of a window's dialog live on the window, as its own dialog control kept
// them; dialogs without a window share one slot.
struct DialogMemory
{
    QWidget *owner;
    static inline QString s_fileName;
    static inline QString s_filter;

    QString fileName() const { return owner ? owner->property(kFileNameProperty).toString() : s_fileName; }
    QString filter() const { return owner ? owner->property(kFilterProperty).toString() : s_filter; }
    void setFileName(const QString &v) const
    {
        if (owner)
            owner->setProperty(kFileNameProperty, v);
        else
            s_fileName = v;
    }
    void setFilter(const QString &v) const
    {
        if (owner)
            owner->setProperty(kFilterProperty, v);
        else
            s_filter = v;
    }
};

// "书库文件(mdb)|*.mdb|所有文件|*.*" → "书库文件(mdb) (*.mdb)", "所有文件 (*)". "*.*" means every file.
QStringList nameFiltersOf(const QString &filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString patterns = i + 1 < parts.size() ? parts[i + 1] : QStringLiteral("*");
        QStringList list = patterns.split(';', Qt::SkipEmptyParts);
        for (QString &p : list) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        out << parts[i] + QStringLiteral(" (") + list.join(' ') + ')';
    }
    return out;
}

// Up to three characters after the filter's first "."; "mdb" when it has none; no extension when they are not
// all letters or digits ("*.*" must not make every name end in ".*|*").
QString defaultExtOf(const QString &filter)
{
    if (filter.isEmpty())
        return QString();
    const qsizetype dot = filter.indexOf('.');
    if (dot < 0)
        return QStringLiteral("mdb");
    const QString ext = filter.mid(dot + 1, 3);
    for (QChar c : ext)
        if (!c.isLetterOrNumber())
            return QString();
    return ext;
}

// COLORREF: red in the low byte, then green, then blue.
QColor fromColorRef(int32_t c)
{
    const auto v = static_cast<uint32_t>(c);
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

int32_t toColorRef(const QColor &c)
{
    return static_cast<int32_t>(static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
                                (static_cast<uint32_t>(c.blue()) << 16));
}

std::mutex g_choiceWaitMutex;
clsFilePath::ChoiceWait g_choiceWait;

// What a save dialog's checks need to know of the chosen name, looked at on a worker.
struct ChosenLook
{
    QString held; // why a file the engine holds here is no name to save under
    bool exists = false;
    int error = 0; // the look failed: it says nothing of the name
};

ChosenLook lookAtChosen(const QString &chosen, bool askExisting)
{
    ChosenLook l;
    l.held = dao::HeldFiles::writeRefusal(chosen);
    if (!l.held.isEmpty() || !askExisting)
        return l;
    struct stat st;
    if (::stat(QFile::encodeName(chosen).constData(), &st) == 0)
        l.exists = true;
    else if (errno != ENOENT)
        l.error = errno;
    return l;
}

// The look done on a worker: a disk that answers is answered at once, with no message run; one that takes longer is
// waited for in the installed wait. Nothing when the wait was stopped.
std::optional<ChosenLook> lookOnWorker(QWidget *dialog, const QString &chosen, bool askExisting)
{
    auto task = std::make_shared<std::packaged_task<ChosenLook()>>(
        [chosen, askExisting] { return lookAtChosen(chosen, askExisting); });
    std::shared_future<ChosenLook> answer = task->get_future().share();
    try {
        // Detached: a look stuck in a mount that does not answer cannot be ended.
        std::thread([task] { (*task)(); }).detach();
    } catch (const std::system_error &e) {
        ChosenLook failed;
        failed.error = e.code().value();
        return failed;
    }
    if (answer.wait_for(std::chrono::milliseconds(30)) == std::future_status::ready)
        return answer.get();
    clsFilePath::ChoiceWait wait;
    {
        const std::lock_guard lock(g_choiceWaitMutex);
        wait = g_choiceWait;
    }
    if (!wait) {
        answer.wait();
        return answer.get();
    }
    const QString waiting =
        QStringLiteral("正在查看文件<") + QChar(0x2068) + chosen + QChar(0x2069) + QStringLiteral(">…");
    if (!wait(dialog, waiting, [answer] { answer.wait(); }))
        return std::nullopt;
    return answer.get();
}
} // namespace

void clsFilePath::setChoiceWait(ChoiceWait wait)
{
    const std::lock_guard lock(g_choiceWaitMutex);
    g_choiceWait = std::move(wait);
}

QString clsFilePath::getAfile(QWidget *dialog, const QString &title, bool open, const QString &initialPath,
                              const QString &filter, bool callerConfirmsOverwrite, const QString &defaultExt)
{
    const DialogMemory memory{dialog};
    CommonDialog::FileRequest request;
    request.title = title;
    request.open = open;
    request.defaultSuffix = defaultExt.isEmpty() ? defaultExtOf(filter) : defaultExt;
    if (!filter.isEmpty())
        memory.setFilter(filter);
    const QString activeFilter = memory.filter();
    if (!activeFilter.isEmpty())
        request.nameFilters = nameFiltersOf(activeFilter);
    // A save dialog proposes no name it was not given: the name remembered from its last use would propose
    // overwriting the file chosen then (often the open library itself).
    if (open)
        request.fileName = memory.fileName();
    if (!initialPath.isEmpty() && !FileDialogTypedPath::answersQuickly(initialPath)) {
        // Its disk does not answer at once: nothing about it is asked here, on the window thread; the dialog goes
        // there (its folder for a file) once the disk answers.
        request.folder = initialPath;
        if (open)
            request.fileName = QString();
    } else if (!initialPath.isEmpty()) {
        const QFileInfo initial(initialPath);
        // A folder without its trailing separators; the root stays "/".
        const auto folderOf = [this](const QString &path) {
            const QString folder = justPath(path);
            return folder.isEmpty() && path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : folder;
        };
        if (initial.isFile()) {
            request.folder = folderOf(initial.absolutePath());
            request.fileName = getFileTitleName(initialPath, false);
        } else if (initial.isDir()) {
            request.folder = initialPath;
        } else {
            // A proposed file that does not exist yet: the dialog starts in its folder.
            request.folder = folderOf(getFilePathName(initialPath));
        }
    }
    for (;;) {
        const QString chosen = vb::Trim(CommonDialog::askFile(dialog, request));
        if (chosen.isEmpty())
            return QString();
        memory.setFileName(chosen);
        if (open)
            return chosen;
        // The name is looked at on a worker: a disk that does not answer holds the wait, not the window. A stopped
        // wait chooses nothing.
        const std::optional<ChosenLook> look = lookOnWorker(dialog, chosen, !callerConfirmsOverwrite);
        if (!look)
            return QString();
        // A look that failed says nothing of the name: refused with its cause, and asked again.
        if (look->error != 0) {
            MessageBox::show(dialog,
                             QStringLiteral("无法查看文件<") + QChar(0x2068) + chosen + QChar(0x2069) +
                                 QStringLiteral(">: ") + platform::IoFault::reason(look->error),
                             MessageBox::vbOKOnly | MessageBox::vbExclamation, title);
            request.folder = justPath(QFileInfo(chosen).absolutePath());
            request.fileName = QString();
            continue;
        }
        // A file the engine holds here is never a name to save under: said before any question, and asked again.
        if (!look->held.isEmpty()) {
            MessageBox::show(dialog, look->held, MessageBox::vbOKOnly | MessageBox::vbExclamation, title);
            request.folder = justPath(QFileInfo(chosen).absolutePath());
            request.fileName = QString();
            continue;
        }
        if (callerConfirmsOverwrite || !look->exists)
            return chosen;
        const int answer =
            MessageBox::show(dialog, QStringLiteral("文件<%1>已经存在。\n要替换它吗？").arg(chosen),
                             MessageBox::vbYesNo | MessageBox::vbExclamation | MessageBox::vbDefaultButton2, title);
        if (answer == MessageBox::vbYes)
            return chosen;
        request.folder = justPath(QFileInfo(chosen).absolutePath());
        request.fileName = chosen;
    }
}

bool clsFilePath::setColor(QWidget *dialog, const QString &title, int32_t &colour)
{
    const auto chosen = CommonDialog::askColor(dialog, title, fromColorRef(colour));
    if (!chosen || !chosen->isValid())
        return false;
    colour = toColorRef(*chosen);
    return true;
}

bool clsFilePath::setfont(QWidget *dialog, const QString &title, QFont &font, int32_t &colour)
{
    Q_UNUSED(colour);
    const auto chosen = CommonDialog::askFont(dialog, title, font);
    if (!chosen)
        return false;
    font = *chosen;
    return true;
}
