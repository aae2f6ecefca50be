#pragma once
// What a user types into a file dialog's name field reaches the disk only once the disk has answered for it. The
// toolkit's dialog looks the typed path up on the window thread (its completer and its checks of the name), so a
// name on a mount that does not answer would freeze the program until the mount answers. Each key that changes
// the name is first tried on a copy of the field; the path it makes is looked at on a worker; the key goes on to
// the dialog once the look has answered (at once for a disk that answers) and waits, with the keys after it,
// while it has not: the dialog says what it waits for, with its seconds, and Esc closes the dialog as ever.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class QFileDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTimer;

class FileDialogTypedPath : public QObject
{
    Q_OBJECT
public:
    // Puts the look in front of the dialog's name field (and of its completer's list, which hands keys on).
    static void install(QFileDialog &dialog);

    // Ends a dialog that has been shut: deleted at once when every folder it looked into answers, else hidden and
    // kept until they do. The toolkit's dialog waits in its destructor for the worker that looks at its folders,
    // which may be stuck on a mount that does not answer; the window must not wait with it.
    static void dispose(QFileDialog *dialog);
    // How long dispose waits on the window thread for the folders' answers before it keeps the dialog.
    static constexpr int kDisposeMs = 100;

    // How long a key waits on the window thread for the look before it is held and the wait is shown.
    static constexpr int kQuickMs = 30;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FileDialogTypedPath(QFileDialog &dialog, QLineEdit &edit);
    ~FileDialogTypedPath() override;
    // The path the name field would name after the key ("" when the key leaves the name as it is).
    QString pathAfter(const QKeyEvent &key);
    QString pathOf(const QString &text) const;
    // Starts the look at path; true when it answered within kQuickMs.
    bool look(const QString &path);
    void answered(const QString &path);
    // Hands the held keys on, up to one whose path has not answered.
    void release();
    void showWait();
    void sayWait();

    QPointer<QFileDialog> m_dialog;
    QLineEdit *m_edit;
    std::unique_ptr<QLineEdit> m_scratch;
    QSet<QString> m_answered;
    // The folders the dialog has shown or looked into for a typed name.
    QSet<QString> m_visited;
    std::vector<std::unique_ptr<QKeyEvent>> m_held;
    QString m_waitingFor;
    QLabel *m_wait = nullptr;
    QTimer *m_tick = nullptr;
    qint64 m_waitStarted = 0;
    bool m_releasing = false;
};
