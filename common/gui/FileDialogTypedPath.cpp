#include "common/gui/FileDialogTypedPath.h"

#include <QApplication>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>

namespace {
// What the window and a look's worker share; the dialog may be gone long before a stuck worker ends.
struct TypedPathLook
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
};
} // namespace

void FileDialogTypedPath::install(QFileDialog &dialog)
{
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return;
    new FileDialogTypedPath(dialog, *edit);
}

FileDialogTypedPath::FileDialogTypedPath(QFileDialog &dialog, QLineEdit &edit)
    : QObject(&dialog), m_dialog(&dialog), m_edit(&edit), m_scratch(std::make_unique<QLineEdit>())
{
    edit.installEventFilter(this);
    connect(&dialog, &QFileDialog::directoryEntered, this, [this](const QString &folder) { m_visited.insert(folder); });
    // The completer's list takes the keys while it is up and hands them to the field past its filters.
    if (QCompleter *completer = edit.completer())
        completer->popup()->installEventFilter(this);
}

FileDialogTypedPath::~FileDialogTypedPath() = default;

bool FileDialogTypedPath::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    if (event->type() != QEvent::KeyPress || m_releasing)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape) {
        // Closes the dialog as ever; what was typed meanwhile goes with it.
        m_held.clear();
        return false;
    }
    if (m_held.empty()) {
        const QString path = pathAfter(*key);
        if (path.isEmpty() || m_answered.contains(path) || look(path))
            return false;
        m_waitingFor = path;
        showWait();
    }
    // In order behind the key that waits, Enter included: the dialog takes the name only as typed.
    m_held.push_back(std::make_unique<QKeyEvent>(key->type(), key->key(), key->modifiers(), key->text(),
                                                 key->isAutoRepeat(), key->count()));
    return true;
}

QString FileDialogTypedPath::pathAfter(const QKeyEvent &key)
{
    // The key is tried on a copy of the field, which no completer or dialog looks at.
    m_scratch->setText(m_edit->text());
    if (m_edit->hasSelectedText())
        m_scratch->setSelection(m_edit->selectionStart(), m_edit->selectionLength());
    else
        m_scratch->setCursorPosition(m_edit->cursorPosition());
    QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(), key.count());
    QApplication::sendEvent(m_scratch.get(), &copy);
    const QString after = m_scratch->text();
    return after == m_edit->text() ? QString() : pathOf(after);
}

QString FileDialogTypedPath::pathOf(const QString &text) const
{
    if (text.trimmed().isEmpty() || !m_dialog)
        return QString();
    QString path = text;
    if (path.startsWith(QLatin1Char('~')))
        path = QDir::homePath() + path.mid(1);
    else if (QDir::isRelativePath(path))
        path = m_dialog->directory().absoluteFilePath(path);
    return QDir::cleanPath(path);
}

bool FileDialogTypedPath::look(const QString &path)
{
    // The dialog's completer lists the folder of the name typed.
    m_visited.insert(QFileInfo(path).path());
    auto state = std::make_shared<TypedPathLook>();
    try {
        // Detached: a stat stuck in a hung mount cannot be ended; the dialog may be closed meanwhile.
        std::thread([state, path, self = QPointer<FileDialogTypedPath>(this)] {
            struct stat st;
            // Answered either way: a name that is not there answers too.
            ::stat(QFile::encodeName(path).constData(), &st);
            {
                const std::lock_guard lock(state->mutex);
                state->done = true;
            }
            state->answered.notify_all();
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app,
                    [self, path] {
                        if (self)
                            self->answered(path);
                    },
                    Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error &) {
        // No worker: the key goes to the dialog as without this look, which is all that can be done.
        return true;
    }
    std::unique_lock lock(state->mutex);
    if (!state->answered.wait_for(lock, std::chrono::milliseconds(kQuickMs), [&state] { return state->done; }))
        return false;
    m_answered.insert(path);
    return true;
}

void FileDialogTypedPath::answered(const QString &path)
{
    m_answered.insert(path);
    if (path == m_waitingFor)
        release();
}

void FileDialogTypedPath::release()
{
    while (!m_held.empty()) {
        const QString path = pathAfter(*m_held.front());
        if (!path.isEmpty() && !m_answered.contains(path)) {
            if (path == m_waitingFor)
                return;
            m_waitingFor = path;
            if (!look(path)) {
                showWait();
                return;
            }
        }
        const std::unique_ptr<QKeyEvent> key = std::move(m_held.front());
        m_held.erase(m_held.begin());
        const QPointer<FileDialogTypedPath> self(this);
        m_releasing = true;
        QApplication::sendEvent(m_edit, key.get());
        if (!self)
            return;
        m_releasing = false;
        // Enter took the name and closed the dialog: nothing after it is typed into it.
        if (!m_dialog || !m_dialog->isVisible())
            m_held.clear();
    }
    m_waitingFor.clear();
    if (m_tick)
        m_tick->stop();
    if (m_wait)
        m_wait->hide();
}

void FileDialogTypedPath::showWait()
{
    if (!m_dialog)
        return;
    if (!m_wait) {
        m_wait = new QLabel(m_dialog);
        m_wait->setObjectName(QStringLiteral("FileDialogWait"));
        m_wait->setWordWrap(true);
        if (auto *grid = qobject_cast<QGridLayout *>(m_dialog->layout()))
            grid->addWidget(m_wait, grid->rowCount(), 0, 1, grid->columnCount());
        m_tick = new QTimer(this);
        m_tick->setInterval(1000);
        connect(m_tick, &QTimer::timeout, this, &FileDialogTypedPath::sayWait);
    }
    m_waitStarted = QDateTime::currentMSecsSinceEpoch() - kQuickMs;
    m_tick->start();
    sayWait();
    m_wait->show();
}

void FileDialogTypedPath::sayWait()
{
    const qint64 seconds = (QDateTime::currentMSecsSinceEpoch() - m_waitStarted + 999) / 1000;
    m_wait->setText(
        QStringLiteral(
            "正在查看<\u2068%1\u2069>…（%2 秒）：磁盘还没有响应，输入的名称等它响应后才采用；按 Esc 关闭对话框。")
            .arg(m_waitingFor)
            .arg(seconds));
}

void FileDialogTypedPath::dispose(QFileDialog *dialog)
{
    if (!dialog)
        return;
    QStringList folders;
    if (auto *self = dialog->findChild<FileDialogTypedPath *>(QString(), Qt::FindDirectChildrenOnly))
        folders = self->m_visited.values();
    folders << dialog->directory().absolutePath();
    auto state = std::make_shared<TypedPathLook>();
    const QPointer<QFileDialog> kept(dialog);
    try {
        // Looks at what the dialog's own worker looks at: each folder and every name in it.
        std::thread([state, folders, kept] {
            for (const QString &folder : folders) {
                const QByteArray at = QFile::encodeName(folder);
                DIR *d = ::opendir(at.constData());
                if (!d)
                    continue;
                while (const dirent *e = ::readdir(d)) {
                    struct stat st;
                    ::fstatat(::dirfd(d), e->d_name, &st, 0);
                }
                ::closedir(d);
            }
            {
                const std::lock_guard lock(state->mutex);
                state->done = true;
            }
            state->answered.notify_all();
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [kept] { delete kept.data(); }, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error &) {
        // No worker to tell: deleted now, as the dialog always was.
        delete dialog;
        return;
    }
    std::unique_lock lock(state->mutex);
    if (state->answered.wait_for(lock, std::chrono::milliseconds(kDisposeMs), [&state] { return state->done; })) {
        lock.unlock();
        delete dialog;
        return;
    }
    // Kept, out of sight and of its parent's hands, until its folders answer; the worker deletes it then.
    dialog->hide();
    dialog->setParent(nullptr);
}
