#include "common/gui/FileDialogTypedPath.h"

#include "common/gui/FileDialogColumns.h"

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaEnum>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSettings>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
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
    bool exists = false;
    bool folder = false;
    QList<QFileInfo> files;
};
// Starts a look at paths on a worker, null when no worker could be started. `then` runs on the window thread once
// it has answered, whenever that is. With `details`, all a QFileInfo keeps of each path is kept in `files`, in order,
// for the window thread to take once it has answered.
std::shared_ptr<TypedPathLook> startLook(const QStringList &paths, std::function<void()> then, bool details = false)
{
    auto state = std::make_shared<TypedPathLook>();
    try {
        // Detached: a stat stuck in a hung mount cannot be ended; the dialog may be closed meanwhile.
        std::thread([state, paths, then = std::move(then), details] {
            bool there = false, folder = false;
            QList<QFileInfo> files;
            for (qsizetype i = 0; i < paths.size(); ++i) {
                if (details) {
                    QFileInfo file(paths[i]);
                    file.stat();
                    files << file;
                    continue;
                }
                struct stat st;
                // Answered either way: a name that is not there answers too.
                const bool found = ::stat(QFile::encodeName(paths[i]).constData(), &st) == 0;
                if (i == 0) {
                    there = found;
                    folder = found && S_ISDIR(st.st_mode);
                }
            }
            {
                const std::lock_guard lock(state->mutex);
                state->done = true;
                state->exists = there;
                state->folder = folder;
                state->files = std::move(files);
            }
            state->answered.notify_all();
            if (QCoreApplication *app = QCoreApplication::instance(); app && then)
                QMetaObject::invokeMethod(app, then, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error &) {
        return nullptr;
    }
    return state;
}

std::shared_ptr<TypedPathLook> startLook(const QString &path, std::function<void()> then)
{
    return startLook(QStringList{path}, std::move(then));
}

// Whether a look answered by the deadline, with whether something is there in *exists where given. No look (no
// worker): the path goes on as without it, which is all that can be done.
bool lookAnswered(const std::shared_ptr<TypedPathLook> &state, std::chrono::steady_clock::time_point deadline,
                  bool *exists = nullptr, bool *folder = nullptr)
{
    if (!state)
        return true;
    std::unique_lock lock(state->mutex);
    const bool answered = state->answered.wait_until(lock, deadline, [&state] { return state->done; });
    if (exists)
        *exists = answered && state->exists;
    if (folder)
        *folder = answered && state->folder;
    return answered;
}

// Starts a look at path on a worker; true when it answered within ms (see lookAnswered).
bool lookAt(const QString &path, int ms, std::function<void()> then, bool *exists = nullptr)
{
    return lookAnswered(startLook(path, std::move(then)),
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), exists);
}

// QObject::sender() asked of another object: while it takes a queued call, the object that sent it.
struct SenderOf : QObject
{
    static QObject *of(const QObject &receiver) { return (receiver.*(&SenderOf::sender))(); }
};

// The role of the look-in box's items that holds their folder.
constexpr int kLookInUrlRole = Qt::UserRole + 1;
// The roles of the sidebar's items: their folder, and whether it is shown as there.
constexpr int kSidebarUrlRole = Qt::UserRole + 1;
constexpr int kSidebarEnabledRole = Qt::UserRole + 2;
// The dialogs' history the toolkit keeps holds this many folders.
constexpr int kKeptHistory = 5;

// What the toolkit keeps of its file dialogs, as its dialog reads it from its settings file.
struct KeptFileDialog
{
    bool kept = false;
    QByteArray viewMode;
    int sidebarWidth = -1;
    QList<QUrl> sidebar;
    QStringList history;
    QByteArray header;
};

KeptFileDialog readKeptFileDialog(QSettings &settings)
{
    KeptFileDialog k;
    k.kept = settings.childGroups().contains(QStringLiteral("FileDialog"));
    if (!k.kept)
        return k;
    settings.beginGroup(QStringLiteral("FileDialog"));
    k.viewMode = settings.value(QStringLiteral("viewMode")).toString().toLatin1();
    k.sidebarWidth = settings.value(QStringLiteral("sidebarWidth"), -1).toInt();
    // Each as the sidebar takes it: a local folder's path made clean.
    for (QUrl url : QUrl::fromStringList(settings.value(QStringLiteral("shortcuts")).toStringList())) {
        if (const QString clean = QDir::cleanPath(url.toLocalFile()); url.isLocalFile() && !clean.isEmpty())
            url = QUrl::fromLocalFile(clean);
        k.sidebar << url;
    }
    for (const QString &kept : settings.value(QStringLiteral("history")).toStringList())
        if (const QUrl url(kept); url.isLocalFile())
            k.history << url.toLocalFile();
    k.header = settings.value(QStringLiteral("treeViewHeader")).toByteArray();
    settings.endGroup();
    return k;
}

// A sidebar row for a folder, made from its path alone: nothing is looked up (the model's own setData would).
QStandardItem *sidebarRowOf(const QFileDialog &dialog, const QUrl &url)
{
    const QString path = url.toLocalFile();
    auto *item = new QStandardItem;
    item->setData(url, kSidebarUrlRole);
    item->setData(true, kSidebarEnabledRole);
    item->setText(QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName());
    item->setToolTip(path);
    if (const QAbstractFileIconProvider *icons = dialog.iconProvider())
        item->setIcon(icons->icon(QAbstractFileIconProvider::Folder));
    return item;
}

// Puts the sidebar's folders in place: those that answered through the sidebar's own model, which looks each up,
// the others as rows of their own in their places, named by their paths alone.
void giveSidebar(QFileDialog &dialog, const QList<QUrl> &urls, const std::vector<bool> &answered)
{
    QList<QUrl> looked;
    for (qsizetype i = 0; i < urls.size(); ++i)
        if (answered[size_t(i)])
            looked << urls[i];
    dialog.setSidebarUrls(looked);
    auto *sidebar = dialog.findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
    auto *rows = sidebar ? qobject_cast<QStandardItemModel *>(sidebar->model()) : nullptr;
    if (!rows)
        return;
    int row = 0;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (answered[size_t(i)]) {
            // The sidebar leaves out what is not a folder.
            if (row < rows->rowCount() && rows->index(row, 0).data(kSidebarUrlRole).toUrl() == urls[i])
                ++row;
            continue;
        }
        rows->insertRow(row++, sidebarRowOf(dialog, urls[i]));
    }
}

// Hands the dialog what the toolkit kept, as its own reading would (which gives up at a sidebar width it lacks).
void giveKept(QFileDialog &dialog, const KeptFileDialog &k, const std::vector<bool> &answered)
{
    if (!k.kept)
        return;
    const QMetaEnum modes =
        QFileDialog::staticMetaObject.enumerator(QFileDialog::staticMetaObject.indexOfEnumerator("ViewMode"));
    bool known = false;
    const int mode = modes.keyToValue(k.viewMode.constData(), &known);
    dialog.setViewMode(known ? QFileDialog::ViewMode(mode) : QFileDialog::List);
    auto *splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter"));
    if (k.sidebarWidth < 0 || !splitter || splitter->count() < 2)
        return;
    splitter->setSizes({k.sidebarWidth, splitter->widget(1)->sizeHint().width()});
    giveSidebar(dialog, k.sidebar, answered);
    dialog.setHistory(k.history.mid(std::max<qsizetype>(0, k.history.size() - kKeptHistory)));
    auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!tree || !tree->header()->restoreState(k.header))
        return;
    // The header's menu shows which columns are on.
    const QList<QAction *> columns = tree->header()->actions();
    for (int i = 1; i <= columns.size(); ++i)
        columns[i - 1]->setChecked(!tree->header()->isSectionHidden(i));
}
} // namespace

QFileDialog *FileDialogTypedPath::make(const std::function<QFileDialog *()> &construct)
{
    const QSettings::Format format = QSettings::defaultFormat();
    QString keptIn;
    KeptFileDialog kept;
    {
        // Read as the dialog reads it: the user's own file, then the system's.
        QSettings settings(format, QSettings::UserScope, QStringLiteral("QtProject"));
        keptIn = QFileInfo(settings.fileName()).path();
        kept = readKeptFileDialog(settings);
    }
    // The looks go on while the dialog is made; they are waited for together, kQuickMs in all.
    std::vector<std::shared_ptr<TypedPathLook>> looks;
    for (const QUrl &url : std::as_const(kept.sidebar)) {
        const QString path = url.toLocalFile();
        looks.push_back(path.isEmpty() ? nullptr : startLook(path, {}));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuickMs);
    QFileDialog *dialog = nullptr;
    {
        // The dialog reads a settings file that cannot be there; it writes the real one as it ends.
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
        const auto putBack = qScopeGuard([&] { QSettings::setPath(format, QSettings::UserScope, keptIn); });
        dialog = construct();
        // Made the desktop's, it would make its widgets, and read the file, at this.
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    }
    // Before the sidebar is given: a new icon provider has the sidebar look each of its folders up again.
    FileDialogColumns::apply(*dialog);
    std::vector<bool> answered;
    for (const auto &look : looks)
        answered.push_back(lookAnswered(look, deadline));
    giveKept(*dialog, kept, answered);
    return dialog;
}

void FileDialogTypedPath::install(QFileDialog &dialog)
{
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return;
    new FileDialogTypedPath(dialog, *edit);
}

void FileDialogTypedPath::goTo(QFileDialog &dialog, const QString &path, const QString &fileName)
{
    auto *self = dialog.findChild<FileDialogTypedPath *>(QString(), Qt::FindDirectChildrenOnly);
    if (!self)
        return;
    self->move({QDir::cleanPath(path)}, [self, path, fileName] {
        if (!self->m_dialog)
            return;
        const QFileInfo info(path);
        if (info.isDir()) {
            self->m_dialog->setDirectory(info.absoluteFilePath());
        } else if (QFileInfo(info.absolutePath()).isDir()) {
            self->m_dialog->setDirectory(info.absolutePath());
            if (fileName.isEmpty() && info.isFile())
                self->m_dialog->selectFile(info.fileName());
        }
        if (!fileName.isEmpty())
            self->m_dialog->selectFile(fileName);
    });
}

bool FileDialogTypedPath::answersQuickly(const QString &path, bool *exists)
{
    if (exists)
        *exists = false;
    return path.isEmpty() || lookAt(path, kQuickMs, {}, exists);
}

FileDialogTypedPath::FileDialogTypedPath(QFileDialog &dialog, QLineEdit &edit)
    : QObject(&dialog), m_dialog(&dialog), m_edit(&edit), m_scratch(std::make_unique<QLineEdit>())
{
    edit.installEventFilter(this);
    connect(&dialog, &QFileDialog::directoryEntered, this, [this](const QString &folder) { m_visited.insert(folder); });
    // The completer's list takes the keys while it is up and hands them to the field past its filters.
    if (QCompleter *completer = edit.completer())
        completer->popup()->installEventFilter(this);
    takeCompleter();
    watchMoves();
    watchListings(dialog.findChild<QFileSystemModel *>());
}

FileDialogTypedPath::~FileDialogTypedPath() = default;

void FileDialogTypedPath::watchMoves()
{
    auto *files = m_dialog->findChild<QFileSystemModel *>();
    // The dialog's own handlers of its lists, look-in box and sidebar look the path up on the window thread; they
    // are taken off those signals (whatever they are named) and the move goes through the look instead.
    for (const char *name : {"listView", "treeView"}) {
        auto *view = m_dialog->findChild<QAbstractItemView *>(QString::fromLatin1(name));
        if (!view || !QObject::disconnect(view, SIGNAL(activated(QModelIndex)), m_dialog, nullptr))
            continue;
        connect(view, &QAbstractItemView::activated, this, [this, files](const QModelIndex &index) {
            const QString path = rowPath(index);
            const auto *proxy = qobject_cast<const QAbstractProxyModel *>(index.model());
            const QPersistentModelIndex source(proxy ? proxy->mapToSource(index) : index);
            move({path}, [this, files, path, source] {
                // Asked once the disk has answered: the dialog enters a folder and takes a file.
                const bool isDir = files && source.isValid() ? files->isDir(source) : QFileInfo(path).isDir();
                enter(path, isDir);
            });
        });
    }
    // The dialog's check of the names chosen looks each of them up.
    if (auto *buttons = m_dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        buttons && QObject::disconnect(buttons, SIGNAL(accepted()), m_dialog, nullptr))
        connect(buttons, &QDialogButtonBox::accepted, this, &FileDialogTypedPath::acceptChosen);
    if (QObject::disconnect(m_edit, SIGNAL(returnPressed()), m_dialog, nullptr))
        connect(m_edit, &QLineEdit::returnPressed, this, &FileDialogTypedPath::acceptChosen);
    if (auto *lookIn = m_dialog->findChild<QComboBox *>(QStringLiteral("lookInCombo"))) {
        if (QObject::disconnect(lookIn, SIGNAL(textActivated(QString)), m_dialog, nullptr)) {
            connect(lookIn, &QComboBox::activated, this, [this, lookIn](int row) {
                const QString path = lookIn->itemData(row, kLookInUrlRole).toUrl().toLocalFile();
                move({path}, [this, path] {
                    // "" is the list of the computer's disks.
                    if (path.isEmpty() || QFileInfo(path).isDir())
                        enter(path, true);
                });
            });
        }
        // Opening its list looks up every folder of the dialog's history.
        lookIn->installEventFilter(this);
    }
    if (auto *sidebar = m_dialog->findChild<QAbstractItemView *>(QStringLiteral("sidebar"))) {
        if (QObject::disconnect(sidebar, SIGNAL(goToUrl(QUrl)), m_dialog, nullptr))
            connect(sidebar, SIGNAL(goToUrl(QUrl)), this, SLOT(sidebarChose(QUrl)));
        // A drag onto it has each folder looked up as it enters and as it is dropped: taken here instead.
        if (qobject_cast<QStandardItemModel *>(sidebar->model())) {
            m_sidebar = sidebar;
            m_sidebarViewport = sidebar->viewport();
            m_sidebarViewport->installEventFilter(this);
        }
    }
    // Back, forward and 上一级 (its button, Ctrl+Up, and the lists' keys for them) go to a folder the dialog looks up
    // on the window thread: that folder is looked at first, and the dialog's own step taken once it has answered.
    // Its history is followed here, from the folder it shows now, as it keeps it.
    const QMetaObject *dialogMeta = m_dialog->metaObject();
    if (files) {
        m_history = {QDir::toNativeSeparators(files->rootPath())};
        m_historyAt = 0;
        connect(files, &QFileSystemModel::rootPathChanged, this, &FileDialogTypedPath::shown);
    }
    const auto takeButton = [this, dialogMeta](const char *name, const char *slot, std::function<void()> instead) {
        auto *button = m_dialog->findChild<QAbstractButton *>(QString::fromLatin1(name));
        if (button && dialogMeta->indexOfMethod(slot) >= 0 &&
            QObject::disconnect(button, SIGNAL(clicked()), m_dialog, nullptr))
            connect(button, &QAbstractButton::clicked, this, std::move(instead));
    };
    if (files) {
        takeButton("backButton", "_q_navigateBackward()", [this] { step(-1); });
        takeButton("forwardButton", "_q_navigateForward()", [this] { step(1); });
        takeButton("toParentButton", "_q_navigateToParent()", [this] { up(); });
        if (auto *parent = m_dialog->findChild<QAction *>(QStringLiteral("qt_goto_parent_action"));
            parent && QObject::disconnect(parent, SIGNAL(triggered()), m_dialog, nullptr))
            connect(parent, &QAction::triggered, this, &FileDialogTypedPath::up);
        m_list = m_dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        m_tree = m_dialog->findChild<QAbstractItemView *>(QStringLiteral("treeView"));
        for (QAbstractItemView *view : {m_list, m_tree})
            if (view)
                view->installEventFilter(this);
    }
    // A row made current or selected is looked up by the dialog's checks of the name (a folder's name goes into the
    // field in a folder dialog).
    auto *list = m_dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
    QItemSelectionModel *selection = list ? list->selectionModel() : nullptr;
    if (!selection)
        return;
    const auto rowPaths = [this, selection] {
        QStringList paths;
        for (const QModelIndex &row : selection->selectedRows())
            paths << rowPath(row);
        return paths;
    };
    // Handed on to the dialog's own handlers by their names: taken off only where the dialog has them.
    const bool selectionTaken =
        dialogMeta->indexOfMethod("_q_selectionChanged()") >= 0 &&
        QObject::disconnect(selection, SIGNAL(selectionChanged(QItemSelection, QItemSelection)), m_dialog, nullptr);
    if (selectionTaken) {
        connect(selection, &QItemSelectionModel::selectionChanged, this, [this, rowPaths] {
            Held held;
            held.paths = rowPaths();
            held.go = [this, rowPaths] {
                // A later change, held behind this one, hands on its own selection.
                const QStringList now = rowPaths();
                if (std::all_of(now.begin(), now.end(), [this](const QString &p) { return m_answered.contains(p); }))
                    selectionWrites();
            };
            if (!hold(std::move(held)))
                selectionWrites();
        });
    }
    // The dialog takes a name that changes while its field lacks the focus as one its list's selection wrote, and
    // then leaves selected every row it selected for the name so far: typed input handed on after its wait, with
    // the focus gone elsewhere meanwhile, would leave each folder of the name's beginnings selected ("/", "/home",
    // …), and 打开 go to the first of them instead of the name. A name not written from the selection is followed
    // here as the dialog follows one typed with the focus: the rows are those it names, and no others. (Only where
    // the selection's writes pass here: else the dialog's own would seem not written from the selection.)
    if (selectionTaken && dialogMeta->indexOfMethod("_q_autoCompleteFileName(QString)") >= 0 &&
        QObject::disconnect(m_edit, SIGNAL(textChanged(QString)), m_dialog, SLOT(_q_autoCompleteFileName(QString)))) {
        // Kept in the order the dialog connects them: the 打开 button follows the rows selected for the name.
        const bool okFollows =
            dialogMeta->indexOfMethod("_q_updateOkButton()") >= 0 &&
            QObject::disconnect(m_edit, SIGNAL(textChanged(QString)), m_dialog, SLOT(_q_updateOkButton()));
        connect(m_edit, &QLineEdit::textChanged, this, [this, selection, okFollows](const QString &text) {
            if (!m_fromSelection && !m_edit->hasFocus())
                selection->clearSelection();
            QMetaObject::invokeMethod(m_dialog, "_q_autoCompleteFileName", Q_ARG(QString, text));
            if (okFollows)
                QMetaObject::invokeMethod(m_dialog, "_q_updateOkButton");
        });
    }
    if (dialogMeta->indexOfMethod("_q_currentChanged(QModelIndex)") >= 0 &&
        QObject::disconnect(selection, SIGNAL(currentChanged(QModelIndex, QModelIndex)), m_dialog, nullptr)) {
        connect(selection, &QItemSelectionModel::currentChanged, this, [this, selection](const QModelIndex &current) {
            Held held;
            held.paths = {rowPath(current)};
            const QPersistentModelIndex kept(current);
            held.go = [this, selection, kept] {
                if (kept == selection->currentIndex())
                    QMetaObject::invokeMethod(m_dialog, "_q_currentChanged", Q_ARG(QModelIndex, QModelIndex(kept)));
            };
            if (!hold(std::move(held)))
                QMetaObject::invokeMethod(m_dialog, "_q_currentChanged", Q_ARG(QModelIndex, current));
        });
    }
}

void FileDialogTypedPath::watchListings(QFileSystemModel *files)
{
    if (!files)
        return;
    m_model = files;
    // The model takes its worker's listing of a folder by comparing each file with the one it holds, and resolves
    // both on the window thread (realpath) when the two spell its path differently, as they do for every file the
    // model looked up itself ("//folder/name" against its worker's "/folder/name"): a mount that stopped answering
    // since the listing froze the program there. Such files reach the model listed anew under its own spelling.
    // Asked as the model takes each listing: it says a folder was listed, and inserts the rows of the files new to it.
    auto found = std::make_shared<std::vector<QMetaObject::Connection>>();
    const auto take = [this, files, found] {
        QObject *worker = SenderOf::of(*files);
        if (!worker || qstrcmp(worker->metaObject()->className(), "QFileInfoGatherer") != 0)
            return;
        for (const QMetaObject::Connection &connection : *found)
            QObject::disconnect(connection);
        // Taken off only where the model has its handler by this name: else the listings go on as before.
        const QMetaObject::Connection handOn =
            connect(this, SIGNAL(listingAnswered(QString, QList<QPair<QString, QFileInfo>>)), files,
                    SLOT(_q_fileSystemChanged(QString, QList<QPair<QString, QFileInfo>>)));
        if (!handOn)
            return;
        if (!QObject::disconnect(worker, SIGNAL(updates(QString, QList<QPair<QString, QFileInfo>>)), files,
                                 SLOT(_q_fileSystemChanged(QString, QList<QPair<QString, QFileInfo>>)))) {
            QObject::disconnect(handOn);
            return;
        }
        connect(worker, SIGNAL(updates(QString, QList<QPair<QString, QFileInfo>>)), this,
                SLOT(listed(QString, QList<QPair<QString, QFileInfo>>)));
    };
    found->push_back(connect(files, &QFileSystemModel::directoryLoaded, this, take));
    found->push_back(connect(files, &QAbstractItemModel::rowsAboutToBeInserted, this, take));
}

void FileDialogTypedPath::listed(const QString &folder, const QList<QPair<QString, QFileInfo>> &files)
{
    // The files the model holds under another spelling of their paths than the listing's, by name (only those it
    // shows can be asked for: asking for another by its path would look it up).
    QHash<QString, QString> spelled;
    if (m_model) {
        const QModelIndex parent = m_model->index(folder);
        for (int row = 0, rows = m_model->rowCount(parent); row < rows; ++row) {
            const QFileInfo held = m_model->fileInfo(m_model->index(row, 0, parent));
            if (!held.filePath().isEmpty())
                spelled.insert(held.fileName(), held.filePath());
        }
    }
    QList<QPair<QString, QFileInfo>> now = files;
    QStringList paths, names;
    for (const auto &file : files) {
        const QString held = spelled.value(file.first);
        if (!held.isEmpty() && held != file.second.filePath()) {
            paths << held;
            names << file.first;
        }
    }
    if (paths.isEmpty()) {
        emit listingAnswered(folder, now);
        return;
    }
    // Those files are listed anew under the model's spelling on a worker: the model then compares the same path
    // and resolves nothing. They go with the others when they answer at once, else on their own once they do (the
    // others are not held for them, nor is any other folder's listing).
    struct Late
    {
        std::shared_ptr<TypedPathLook> look;
        bool waits = false;
    };
    auto late = std::make_shared<Late>();
    const auto anew = [names, late] {
        QList<QPair<QString, QFileInfo>> files;
        const std::lock_guard lock(late->look->mutex);
        for (qsizetype i = 0; i < names.size() && i < late->look->files.size(); ++i)
            files.append({names[i], late->look->files[i]});
        return files;
    };
    // Taken as a listing of their own once they answer: the model may spell them otherwise by then.
    late->look = startLook(
        paths,
        [self = QPointer<FileDialogTypedPath>(this), folder, late, anew] {
            if (self && late->waits)
                self->listed(folder, anew());
        },
        true);
    // No worker: the listing goes on as it came, which is all that can be done.
    if (!late->look) {
        emit listingAnswered(folder, now);
        return;
    }
    if (lookAnswered(late->look, std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuickMs))) {
        for (const auto &file : anew())
            for (auto &listed : now)
                if (listed.first == file.first)
                    listed.second = file.second;
    } else {
        late->waits = true;
        now.removeIf([&names](const QPair<QString, QFileInfo> &file) { return names.contains(file.first); });
    }
    if (!now.isEmpty())
        emit listingAnswered(folder, now);
}

void FileDialogTypedPath::selectionWrites()
{
    m_fromSelection = true;
    QMetaObject::invokeMethod(m_dialog, "_q_selectionChanged");
    m_fromSelection = false;
}

void FileDialogTypedPath::takeCompleter()
{
    QCompleter *completer = m_edit->completer();
    if (!completer)
        return;
    QObject::disconnect(completer, SIGNAL(activated(QString)), m_edit, nullptr);
    QObject::disconnect(completer, SIGNAL(highlighted(QString)), m_edit, nullptr);
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this, &FileDialogTypedPath::completerChose,
            Qt::UniqueConnection);
    connect(completer, qOverload<const QString &>(&QCompleter::highlighted), this, &FileDialogTypedPath::completerChose,
            Qt::UniqueConnection);
}

void FileDialogTypedPath::acceptChosen()
{
    Held held;
    held.accepts = true;
    if (!hold(std::move(held)) && m_dialog)
        static_cast<QDialog *>(m_dialog.data())->accept();
}

void FileDialogTypedPath::completerChose(const QString &text)
{
    Held held;
    held.replaces = true;
    held.text = text;
    if (!hold(std::move(held)))
        m_edit->setText(text);
}

bool FileDialogTypedPath::insert(const QString &text, int at, int selected)
{
    Held held;
    held.inserts = true;
    held.text = text;
    held.at = at;
    held.selected = selected;
    return hold(std::move(held));
}

QString FileDialogTypedPath::rowPath(const QModelIndex &index) const
{
    // The row's name in the folder shown, its path made here: the model's own path of a row looks the file up
    // again on the window thread when what it knows of it is not complete.
    if (!index.isValid() || !m_dialog)
        return QString();
    const QString name = index.sibling(index.row(), 0).data(Qt::DisplayRole).toString();
    const QString folder = m_dialog->directory().path();
    return folder.isEmpty() || folder == QLatin1String(".") ? name : QDir::cleanPath(folder + QLatin1Char('/') + name);
}

void FileDialogTypedPath::sidebarChose(const QUrl &url)
{
    const QString path = url.toLocalFile();
    move({path}, [this, path] { enter(path, true); });
}

void FileDialogTypedPath::sidebarDrag(QDropEvent *drop)
{
    // Decided on the data alone, as the source is answered at once: local paths may be folders for the sidebar.
    QList<QUrl> urls;
    if (const QMimeData *data = drop->mimeData(); data && data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile() && !QDir::cleanPath(url.toLocalFile()).isEmpty())
                urls << QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
    if (urls.isEmpty()) {
        drop->ignore();
        return;
    }
    if (drop->type() == QEvent::DragEnter) {
        drop->acceptProposedAction();
        return;
    }
    // Where the sidebar's drop line is: above the row under the pointer's upper half, below its lower half, after
    // the last row below them all.
    const QPoint at = drop->position().toPoint();
    const QModelIndex under = m_sidebar->indexAt(at);
    const int row = !under.isValid()                                     ? m_sidebar->model()->rowCount()
                    : at.y() < m_sidebar->visualRect(under).center().y() ? under.row()
                                                                         : under.row() + 1;
    // A link to the folders, never a move: a source told "moved" may delete what it dragged.
    const Qt::DropAction action = (drop->possibleActions() & Qt::CopyAction) ? Qt::CopyAction : Qt::LinkAction;
    if (!(drop->possibleActions() & action)) {
        drop->ignore();
        return;
    }
    drop->setDropAction(action);
    drop->accept();
    QMetaObject::invokeMethod(
        this, [this, urls, row] { addToSidebar(urls, row); }, Qt::QueuedConnection);
}

void FileDialogTypedPath::addToSidebar(const QList<QUrl> &urls, int row)
{
    auto *rows = m_sidebar && m_dialog ? qobject_cast<QStandardItemModel *>(m_sidebar->model()) : nullptr;
    if (!rows)
        return;
    // Looked at as the kept sidebar's folders are: on workers, waited for together kQuickMs; a folder that answers
    // goes in, anything else there is left out, and one that has not answered goes in as it is, unlooked at (a
    // click on it waits as any folder chosen).
    std::vector<std::shared_ptr<TypedPathLook>> looks;
    for (const QUrl &url : urls) {
        // The answer reaches the window thread queued, after `look` below is set.
        // Held, not watched: the look may be let go here before its answer arrives, and no look reads as answered.
        auto look = std::make_shared<std::shared_ptr<TypedPathLook>>();
        looks.push_back(startLook(url.toLocalFile(), [self = QPointer<FileDialogTypedPath>(this), url, look] {
            bool folder = false;
            if (self && *look && lookAnswered(*look, std::chrono::steady_clock::now(), nullptr, &folder))
                self->sidebarAnswered(url, folder);
        }));
        *look = looks.back();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuickMs);
    for (qsizetype i = 0; i < urls.size(); ++i) {
        bool folder = false;
        const bool quick = lookAnswered(looks[size_t(i)], deadline, nullptr, &folder);
        if (quick && !folder)
            continue;
        if (quick)
            m_unlookedSidebar.remove(urls[i]);
        else
            m_unlookedSidebar.insert(urls[i]);
        // A folder the sidebar has already moves to where it was dropped.
        for (int j = 0; j < rows->rowCount(); ++j) {
            if (rows->index(j, 0).data(kSidebarUrlRole).toUrl() != urls[i])
                continue;
            rows->removeRow(j);
            if (j < row)
                --row;
            break;
        }
        row = std::clamp(row, 0, rows->rowCount());
        rows->insertRow(row++, sidebarRowOf(*m_dialog, urls[i]));
    }
}

void FileDialogTypedPath::sidebarAnswered(const QUrl &url, bool folder)
{
    if (!m_unlookedSidebar.remove(url) || folder)
        return;
    auto *rows = m_sidebar && m_dialog ? qobject_cast<QStandardItemModel *>(m_sidebar->model()) : nullptr;
    if (!rows)
        return;
    for (int j = 0; j < rows->rowCount(); ++j)
        if (rows->index(j, 0).data(kSidebarUrlRole).toUrl() == url) {
            rows->removeRow(j);
            return;
        }
}

void FileDialogTypedPath::shown(const QString &folder)
{
    // As the dialog takes it: a new folder drops what lay ahead; a step back or forward lands where it is already.
    const QString native = QDir::toNativeSeparators(folder);
    if (m_historyAt >= 0 && m_history.value(m_historyAt) == native)
        return;
    while (m_historyAt >= 0 && m_historyAt + 1 < m_history.size())
        m_history.removeLast();
    m_history << native;
    ++m_historyAt;
}

void FileDialogTypedPath::step(int by)
{
    const int from = m_historyAt;
    const int to = from + by;
    if (to < 0 || to >= m_history.size())
        return;
    const QString target = m_history.at(to);
    move({QDir::fromNativeSeparators(target)}, [this, by, from, to, target] {
        // Taken only from where it was asked: the dialog may have gone elsewhere meanwhile.
        if (!m_dialog || m_historyAt != from || m_history.value(to) != target)
            return;
        m_historyAt = to;
        QMetaObject::invokeMethod(m_dialog, by < 0 ? "_q_navigateBackward" : "_q_navigateForward");
    });
}

void FileDialogTypedPath::up()
{
    if (!m_dialog)
        return;
    const QString folder = m_dialog->directory().absolutePath();
    // Above the root is the list of disks, which is no path.
    const QString above = QDir(folder).isRoot() ? QString() : QDir::cleanPath(folder + QStringLiteral("/.."));
    move({above}, [this, folder] {
        if (m_dialog && m_dialog->directory().absolutePath() == folder)
            QMetaObject::invokeMethod(m_dialog, "_q_navigateToParent");
    });
}

void FileDialogTypedPath::enter(const QString &path, bool isDir)
{
    if (!m_dialog)
        return;
    if (!path.isEmpty() && !isDir) {
        // The dialog's own check of the name chosen (QFileDialog keeps accept() to itself).
        static_cast<QDialog *>(m_dialog.data())->accept();
        return;
    }
    if (m_dialog->directory().path() == path)
        return;
    m_dialog->setDirectory(path);
    emit m_dialog->directoryEntered(path);
    if (m_dialog->fileMode() == QFileDialog::Directory)
        m_edit->clear();
}

bool FileDialogTypedPath::eventFilter(QObject *watched, QEvent *event)
{
    if (m_releasing)
        return false;
    const QEvent::Type type = event->type();
    // Compared only: the viewport sends its events while the sidebar is being destroyed too.
    if (watched == m_sidebarViewport && m_sidebarViewport) {
        if (type != QEvent::DragEnter && type != QEvent::Drop)
            return false;
        sidebarDrag(static_cast<QDropEvent *>(event));
        return true;
    }
    if (qobject_cast<QComboBox *>(watched)) {
        // The look-in box's list: by the mouse or by its keys.
        auto *key = type == QEvent::KeyPress ? static_cast<QKeyEvent *>(event) : nullptr;
        const bool opens =
            (type == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) ||
            (key &&
             (key->key() == Qt::Key_F4 || key->key() == Qt::Key_Space ||
              ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && (key->modifiers() & Qt::AltModifier))));
        if (!opens || !m_dialog)
            return false;
        const QStringList history = m_dialog->history();
        if (m_held.empty() && std::all_of(history.begin(), history.end(), [this](const QString &p) {
                return p.isEmpty() || m_answered.contains(p) || look(p);
            }))
            return false;
        auto *lookIn = static_cast<QComboBox *>(watched);
        move(history, [lookIn] { lookIn->showPopup(); });
        return true;
    }
    if (watched == m_list || watched == m_tree) {
        // The lists' own keys for back and 上一级.
        if (type != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Back || (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier))
            step(-1);
        else if (key->key() == Qt::Key_Backspace)
            up();
        else
            return false;
        return true;
    }
    if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            // Closes the dialog as ever; what was typed meanwhile goes with it.
            m_held.clear();
            return false;
        }
    } else if (type == QEvent::FocusIn && watched == m_edit) {
        // The field connects its completer to itself as it gets the focus: taken back once it has.
        QMetaObject::invokeMethod(this, &FileDialogTypedPath::takeCompleter, Qt::QueuedConnection);
        return false;
    } else if (type == QEvent::MouseButtonRelease && watched == m_edit) {
        // The middle button pastes the text selected anywhere on the screen.
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QClipboard *clipboard = QGuiApplication::clipboard();
        if (mouse->button() != Qt::MiddleButton || !clipboard->supportsSelection() || m_edit->isReadOnly())
            return false;
        return insert(clipboard->text(QClipboard::Selection), m_edit->cursorPosition(), 0);
    } else if (type == QEvent::Drop && watched == m_edit) {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString text = drop->mimeData() ? drop->mimeData()->text() : QString();
        if (text.isNull() || m_edit->isReadOnly() || drop->source() == m_edit)
            return false;
        if (!insert(text, m_edit->cursorPositionAt(drop->position().toPoint()), 0))
            return false;
        // Taken: it goes into the field once its disk answers.
        drop->acceptProposedAction();
        return true;
    } else if (type == QEvent::ContextMenu && watched == m_edit) {
        // The field's own menu, its 粘贴 through the look.
        QMenu *menu = m_edit->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (QAction *action : menu->actions()) {
            if (action->objectName() != QLatin1String("edit-paste"))
                continue;
            action->disconnect(m_edit);
            connect(action, &QAction::triggered, this, [this] {
                const QString text = QGuiApplication::clipboard()->text();
                const int at = m_edit->hasSelectedText() ? m_edit->selectionStart() : m_edit->cursorPosition();
                const int selected = m_edit->hasSelectedText() ? m_edit->selectionLength() : 0;
                if (!insert(text, at, selected)) {
                    m_releasing = true;
                    m_edit->paste();
                    m_releasing = false;
                }
            });
        }
        menu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    } else if (type != QEvent::InputMethod) {
        return false;
    }
    // In order behind what waits, Enter included: the dialog takes the name only as typed.
    Held held;
    held.event.reset(event->clone());
    return hold(std::move(held));
}

QStringList FileDialogTypedPath::pathsOf(const Held &held)
{
    if (held.event)
        return {pathAfter(*held.event)};
    if (held.inserts)
        return {pathAfterInsert(held.text, held.at, held.selected)};
    if (held.replaces)
        return {pathOf(held.text)};
    if (held.accepts) {
        QStringList paths{pathOf(m_edit->text())};
        if (auto *list = m_dialog ? m_dialog->findChild<QAbstractItemView *>(QStringLiteral("listView")) : nullptr)
            for (const QModelIndex &row : list->selectionModel()->selectedRows())
                paths << rowPath(row);
        return paths;
    }
    return held.paths;
}

QString FileDialogTypedPath::pathAfter(const QEvent &event)
{
    // The input is tried on a copy of the field, which no completer or dialog looks at.
    m_scratch->setText(m_edit->text());
    if (m_edit->hasSelectedText())
        m_scratch->setSelection(m_edit->selectionStart(), m_edit->selectionLength());
    else
        m_scratch->setCursorPosition(m_edit->cursorPosition());
    const std::unique_ptr<QEvent> copy(event.clone());
    QApplication::sendEvent(m_scratch.get(), copy.get());
    const QString after = m_scratch->text();
    return after == m_edit->text() ? QString() : pathOf(after);
}

QString FileDialogTypedPath::pathAfterInsert(const QString &text, int at, int selected)
{
    m_scratch->setText(m_edit->text());
    if (selected > 0)
        m_scratch->setSelection(at, selected);
    else
        m_scratch->setCursorPosition(at);
    m_scratch->insert(text);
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

bool FileDialogTypedPath::hold(Held held)
{
    // A folder or row chosen is looked at anew: a disk that answered a moment ago may have stopped since (the
    // server of a folder listed earlier gone). A key's path is looked at once.
    if (!held.event)
        for (const QString &path : pathsOf(held))
            m_answered.remove(path);
    if (m_held.empty()) {
        for (const QString &path : pathsOf(held)) {
            if (path.isEmpty() || m_answered.contains(path) || look(path))
                continue;
            m_waitingFor = path;
            m_held.push_back(std::move(held));
            showWait();
            return true;
        }
        return false;
    }
    m_held.push_back(std::move(held));
    return true;
}

void FileDialogTypedPath::move(const QStringList &paths, std::function<void()> go)
{
    Held held;
    held.paths = paths;
    held.moves = true;
    held.go = go;
    // The user chose again while a move waited: the last choice is the one that counts.
    if (!m_held.empty() && m_held.back().moves) {
        m_held.back() = std::move(held);
        if (m_held.size() == 1) {
            m_waitingFor.clear();
            release();
        }
        return;
    }
    if (!hold(std::move(held)))
        go();
}

bool FileDialogTypedPath::look(const QString &path)
{
    // One look at a time at a path: another would wait as long.
    if (m_looking.contains(path))
        return false;
    // The dialog's completer lists the folder of the name typed.
    m_visited.insert(QFileInfo(path).path());
    const quint64 serial = ++m_lookSerial;
    m_looking.insert(path, serial);
    const bool quick = lookAt(path, kQuickMs, [self = QPointer<FileDialogTypedPath>(this), path, serial] {
        if (self)
            self->answered(path, serial);
    });
    if (quick) {
        m_looking.remove(path);
        m_answered.insert(path);
    }
    return quick;
}

void FileDialogTypedPath::answered(const QString &path, quint64 serial)
{
    // Only the look in flight answers: a quick one's answer was taken as it came, and a disk that answered then
    // may not now.
    if (m_looking.value(path) != serial)
        return;
    m_looking.remove(path);
    m_answered.insert(path);
    if (path == m_waitingFor)
        release();
}

void FileDialogTypedPath::release()
{
    while (!m_held.empty()) {
        for (const QString &path : pathsOf(m_held.front())) {
            if (path.isEmpty() || m_answered.contains(path))
                continue;
            m_waitingFor = path;
            if (!look(path)) {
                showWait();
                return;
            }
        }
        const Held held = std::move(m_held.front());
        m_held.erase(m_held.begin());
        const QPointer<FileDialogTypedPath> self(this);
        m_releasing = true;
        if (held.event) {
            QApplication::sendEvent(m_edit, held.event.get());
        } else if (held.inserts) {
            if (held.selected > 0) {
                m_edit->setSelection(held.at, held.selected);
            } else {
                m_edit->deselect();
                m_edit->setCursorPosition(held.at);
            }
            m_edit->insert(held.text);
        } else if (held.replaces) {
            m_edit->setText(held.text);
        } else if (held.accepts) {
            if (m_dialog)
                static_cast<QDialog *>(m_dialog.data())->accept();
        } else if (held.go) {
            held.go();
        }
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
        m_wait->setTextFormat(Qt::PlainText);
        if (auto *grid = qobject_cast<QGridLayout *>(m_dialog->layout()))
            grid->addWidget(m_wait, grid->rowCount(), 0, 1, grid->columnCount());
        m_tick = new QTimer(this);
        m_tick->setInterval(1000);
        connect(m_tick, &QTimer::timeout, this, &FileDialogTypedPath::sayWait);
    }
    // The seconds count on while the same path is waited for.
    if (!m_tick->isActive() || m_waitShownFor != m_waitingFor)
        m_waitStarted = QDateTime::currentMSecsSinceEpoch() - kQuickMs;
    m_waitShownFor = m_waitingFor;
    if (!m_tick->isActive())
        m_tick->start();
    sayWait();
    m_wait->show();
}

void FileDialogTypedPath::sayWait()
{
    if (m_held.empty())
        return;
    const qint64 seconds = (QDateTime::currentMSecsSinceEpoch() - m_waitStarted + 999) / 1000;
    const Held &front = m_held.front();
    const QString what = front.event || front.inserts || front.replaces || front.accepts
                             ? QStringLiteral("输入的名称等它响应后才采用；按 Esc 关闭对话框。")
                             : QStringLiteral("对话框等它响应后才打开这个文件夹，在此之前留在原处；可以另选文件夹，"
                                              "或按 Esc 关闭对话框。");
    m_wait->setText(QStringLiteral("正在查看<\u2068%1\u2069>…（%2 秒）：磁盘还没有响应，%3")
                        .arg(m_waitingFor)
                        .arg(seconds)
                        .arg(what));
}

void FileDialogTypedPath::dispose(QFileDialog *dialog)
{
    if (!dialog)
        return;
    QStringList folders;
    if (auto *self = dialog->findChild<FileDialogTypedPath *>(QString(), Qt::FindDirectChildrenOnly)) {
        // What still waits goes with the dialog.
        self->m_held.clear();
        folders = self->m_visited.values();
    }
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
