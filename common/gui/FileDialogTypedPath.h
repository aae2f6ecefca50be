#pragma once
// A path reaches a file dialog only once the disk has answered for it. The toolkit's dialog looks a path up on the
// window thread (its completer, its checks of the name, the folder it enters), so a path on a mount that does not
// answer would freeze the program until the mount answers. Every way a path comes in is held here first: each key,
// paste (Ctrl+V, the middle button) or input-method text that changes the name is first tried on a copy of the
// field; a folder chosen in the list (double click, Enter), in the look-in box or in the sidebar, the folder the
// dialog starts in and the one its back, forward or 上一级 goes to, are taken as they are; the sidebar's folders the
// toolkit kept are handed to a dialog being made (make), and the folders dropped on the sidebar are taken in the same
// way. The path is looked at on a worker; the input goes on to the
// dialog once the look has answered (at once for a disk that answers) and waits, with the input after it, while it has
// not: the dialog says what it waits for, with its seconds, stays where it was and Esc closes it as ever. The files
// of a folder the dialog's model has listed on its own worker reach it under the spelling of their paths it holds
// (it resolves a file spelled otherwise on the window thread as it takes it), those listed anew on a worker, with no
// wait shown: the folder shows them once they answer.
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QDropEvent;
class QEvent;
class QFileDialog;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QModelIndex;
class QTimer;
class QWidget;

class FileDialogTypedPath : public QObject
{
    Q_OBJECT
public:
    // Makes Qt's widget dialog (construct news it), with its columns (FileDialogColumns::apply), out of sight of what
    // the toolkit keeps of its dialogs in its own
    // settings file, which the dialog would look up on the window thread as it is made (the folder it showed last,
    // each folder of its sidebar), then hands that to it: each sidebar folder once a look on a worker has answered
    // for it within kQuickMs, one that has not as it is, unlooked at (a click on it waits as any folder chosen);
    // the history, the view and the sidebar's width as they were kept. The dialog keeps them all when it ends.
    static QFileDialog *make(const std::function<QFileDialog *()> &construct);

    // Puts the look in front of the dialog's name field (and of its completer's list, which hands keys on), its
    // lists, its look-in box and its sidebar.
    static void install(QFileDialog &dialog);

    // The dialog goes to `path` once the disk has answered for it: a folder, or a file (its folder, the file
    // selected), or a name not there (its folder); fileName, if given, is then selected. Until then it stays where
    // it is and says what it waits for.
    static void goTo(QFileDialog &dialog, const QString &path, const QString &fileName = QString());

    // True when the disk answered for path within kQuickMs, looked at on a worker as the dialog's paths are; where
    // exists is given, it tells whether the disk had something at path.
    static bool answersQuickly(const QString &path, bool *exists = nullptr);

    // Ends a dialog that has been shut: deleted at once when every folder it looked into answers, else hidden and
    // kept until they do. The toolkit's dialog waits in its destructor for the worker that looks at its folders,
    // which may be stuck on a mount that does not answer; the window must not wait with it.
    static void dispose(QFileDialog *dialog);
    // How long dispose waits on the window thread for the folders' answers before it keeps the dialog.
    static constexpr int kDisposeMs = 100;

    // How long an input waits on the window thread for the look before it is held and the wait is shown.
    static constexpr int kQuickMs = 30;

signals:
    // A listing handed on to the dialog's model (connected to its own handler of its worker's listings).
    void listingAnswered(const QString &folder, const QList<QPair<QString, QFileInfo>> &files);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void sidebarChose(const QUrl &url);
    // The folder the dialog shows now, as its own history of folders takes it.
    void shown(const QString &folder);
    // A name the completer's list puts into the field, by a key on it or a click.
    void completerChose(const QString &text);
    // 打开 or 保存: by its button, by Enter on the field or on the dialog.
    void acceptChosen();
    // Files of a folder the model's worker has listed, on their way to the model.
    void listed(const QString &folder, const QList<QPair<QString, QFileInfo>> &files);

private:
    // One input held back: an event for the name field (its path is what the field would name after it), text
    // inserted into the field (over `selected` characters from `at`) or made the field's whole text, or a move of
    // the dialog with the paths it goes to.
    struct Held
    {
        std::unique_ptr<QEvent> event;
        bool inserts = false;
        bool replaces = false;
        // The dialog's 打开 or 保存, with the names chosen in its list and typed in its field as they are then.
        bool accepts = false;
        QString text;
        int at = 0;
        int selected = 0;
        QStringList paths;
        bool moves = false;
        std::function<void()> go;
    };

    FileDialogTypedPath(QFileDialog &dialog, QLineEdit &edit);
    ~FileDialogTypedPath() override;
    void watchMoves();
    // Puts the look between the model's worker and the model, once the worker is known (the model names it
    // nowhere: it is the sender of the first listing the model takes).
    void watchListings(QFileSystemModel *files);
    // The dialog's own handler of a change of its list's selection, which writes the names selected into the field.
    void selectionWrites();
    // The completer's choices come here instead of straight into the field (the field takes them anew each time it
    // gets the focus).
    void takeCompleter();
    // Text put into the field at its cursor, over its selection, as a paste does.
    bool insert(const QString &text, int at, int selected);
    // The paths an input needs answered before it reaches the dialog.
    QStringList pathsOf(const Held &held);
    QString pathAfter(const QEvent &event);
    QString pathAfterInsert(const QString &text, int at, int selected);
    QString pathOf(const QString &text) const;
    // The path of a row of the dialog's lists.
    QString rowPath(const QModelIndex &index) const;
    // Holds the input unless nothing is held and each of its paths answers within kQuickMs: false lets it go on.
    bool hold(Held held);
    // Goes on with a move at once when its paths answer, else holds it; a move replaces a move still held.
    void move(const QStringList &paths, std::function<void()> go);
    void enter(const QString &path, bool isDir);
    // A drag entering the sidebar, or dropped on it: taken at once on its data alone; the folders dropped are put
    // in (addToSidebar) from the event loop after the drop.
    void sidebarDrag(QDropEvent *drop);
    // The folders dropped, at row, each once a look on a worker has answered for it within kQuickMs, one that has
    // not as it is, unlooked at; what answers as no folder is left out, or taken out again when it answers late.
    void addToSidebar(const QList<QUrl> &urls, int row);
    // A folder put in the sidebar unlooked at has answered: what is no folder goes out again.
    void sidebarAnswered(const QUrl &url, bool folder);
    // The dialog's back (-1) or forward (+1): its own step, taken once the folder it goes to has answered.
    void step(int by);
    // The dialog's own 上一级, once the folder above has answered.
    void up();
    // Starts the look at path; true when it answered within kQuickMs.
    bool look(const QString &path);
    void answered(const QString &path, quint64 serial);
    // Hands the held input on, up to one whose path has not answered.
    void release();
    void showWait();
    void sayWait();

    QPointer<QFileDialog> m_dialog;
    QLineEdit *m_edit;
    std::unique_ptr<QLineEdit> m_scratch;
    QSet<QString> m_answered;
    // The looks in flight, by path.
    QHash<QString, quint64> m_looking;
    quint64 m_lookSerial = 0;
    // The folders the dialog has shown or looked into for a typed name.
    QSet<QString> m_visited;
    // Sidebar rows put in before their look answered.
    QSet<QUrl> m_unlookedSidebar;
    // The dialog's history of folders for its back and forward, as it keeps it, and where it is in it.
    QStringList m_history;
    int m_historyAt = -1;
    QAbstractItemView *m_list = nullptr;
    QAbstractItemView *m_sidebar = nullptr;
    QWidget *m_sidebarViewport = nullptr;
    QAbstractItemView *m_tree = nullptr;
    std::vector<Held> m_held;
    QPointer<QFileSystemModel> m_model;
    QString m_waitingFor;
    QString m_waitShownFor;
    QLabel *m_wait = nullptr;
    QTimer *m_tick = nullptr;
    qint64 m_waitStarted = 0;
    bool m_releasing = false;
    // The field's name is being written from the list's selection.
    bool m_fromSelection = false;
};
