#include "ui/cBrowseForFolder.h"

#include "common/NameList.h"
#include "common/gui/FileDialogTypedPath.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/ModPublicMain.h"
#include "ui/WaitLineBesideStop.h"

#include <QApplication>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QQueue>
#include <QStandardPaths>

namespace {
QQueue<std::optional<QString>> &queuedAnswers()
{
    static QQueue<std::optional<QString>> q;
    return q;
}

// The first of the paths that is a folder ("" when none is), looked at on a worker inside a wait the window shows
// (its seconds, 中止): the paths are the user's, and a mount that does not answer holds that wait and not the
// window. Nothing when the wait was stopped; in place when there is no window to wait in.
std::optional<QString> firstFolder(QWidget *host, QLabel *status, const QStringList &paths)
{
    const auto look = [paths] {
        for (const QString &p : paths)
            if (!p.isEmpty() && QFileInfo(p).isDir())
                return p;
        return QString();
    };
    if (!host)
        return look();
    FilePaneDiskJob job(host, host, [status = QPointer<QLabel>(status)](const QString &text) {
        if (status)
            status->setText(text);
    });
    return job.run<QString>(QStringLiteral("正在查看文件夹…"), look);
}

// What the user chose: the name in the edit box (typed, or the folder picked in the list) taken relative
// to the folder shown, else the dialog's selection; the first of these that is a folder. When none is, the
// typed name, so that it can be reported (folder false). Nothing when the look was stopped.
struct Chosen
{
    QString path;
    bool folder = false;
};
std::optional<Chosen> chosenPath(QFileDialog *d, QLabel *status)
{
    auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    const QString text = edit ? edit->text().trimmed() : QString();
    QStringList candidates;
    if (!text.isEmpty())
        candidates << QDir::cleanPath(d->directory().absoluteFilePath(text));
    candidates << d->selectedFiles();
    const std::optional<QString> folder = firstFolder(d, status, candidates);
    if (!folder)
        return std::nullopt;
    if (folder->isEmpty())
        return Chosen{candidates.value(0), false};
    return Chosen{*folder, true};
}

QPushButton *acceptButton(QFileDialog *d)
{
    if (auto *box = d->findChild<QDialogButtonBox *>())
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                return qobject_cast<QPushButton *>(b);
    return nullptr;
}
} // namespace

// The dialog checks a typed name before it closes, so that the owner can report or refuse it.
class BrowseDialog : public QFileDialog
{
public:
    BrowseDialog(cBrowseForFolder *owner, QWidget *parent, const QString &title)
        // Made in the home folder, never in the toolkit's own last folder, which it would look up as it is made.
        : QFileDialog(parent, title, QDir::homePath()), m_owner(owner)
    {}

    void accept() override
    {
        // Stopped: the dialog stays open, the status line saying so.
        const std::optional<Chosen> chosen = chosenPath(this, m_owner->m_status);
        if (!chosen)
            return;
        bool closeWithoutResult = false;
        if (m_owner->validate(chosen->path, chosen->folder, closeWithoutResult)) {
            m_chosen = *chosen;
            QFileDialog::accept();
            return;
        }
        if (closeWithoutResult)
            QFileDialog::reject();
    }
    // The folder the dialog was accepted with, as its look found it.
    Chosen chosen() const { return m_chosen; }

private:
    cBrowseForFolder *m_owner;
    Chosen m_chosen;
};

cBrowseForFolder::cBrowseForFolder(QObject *parent) : QObject(parent)
{}

cBrowseForFolder::~cBrowseForFolder() = default;

void cBrowseForFolder::setNextFolder(const std::optional<QString> &folder)
{
    queuedAnswers().enqueue(folder);
}

int cBrowseForFolder::dropNextFolders()
{
    const int left = int(queuedAnswers().size());
    queuedAnswers().clear();
    return left;
}

QString cBrowseForFolder::SpecialFolderLocation(int32_t eFolder) const
{
    QStandardPaths::StandardLocation where;
    switch (eFolder) {
    case 0:
        where = QStandardPaths::DesktopLocation;
        break;
    case 5:
        where = QStandardPaths::DocumentsLocation;
        break;
    case 13:
        where = QStandardPaths::MusicLocation;
        break;
    case 14:
        where = QStandardPaths::MoviesLocation;
        break;
    case 39:
        where = QStandardPaths::PicturesLocation;
        break;
    case 40:
        where = QStandardPaths::HomeLocation;
        break;
    default:
        return QString();
    }
    const QString path = QStandardPaths::writableLocation(where);
    // The desktop's list of the user's folders may put one on any disk: it is looked at on a worker, a long look
    // in the owner's wait (or the main window's); in place only when there is no window to wait in.
    const auto look = [path] { return QFileInfo(path).isDir() ? path : QString(); };
    QWidget *host = m_owner ? m_owner.data() : ModPublic::mainForm();
    if (!host)
        return look();
    // The owner has no status line: the wait says what it waits for, with its seconds, beside its 中止.
    const WaitLineBesideStop line(host);
    FilePaneDiskJob job(host, host, line.say());
    return job
        .runAtOnceOrWait<QString>(QStringLiteral("正在查看文件夹<") + NameList::isolated(path) + QStringLiteral(">…"),
                                  look)
        .value_or(QString());
}

QString cBrowseForFolder::BrowseForFolder()
{
    QString result;
    if (!queuedAnswers().isEmpty()) {
        const std::optional<QString> answer = queuedAnswers().dequeue();
        if (answer && QFileInfo(*answer).isDir())
            result = *answer;
        m_displayName = result.isEmpty() ? QString() : QFileInfo(result).fileName();
        return result;
    }

    // On the heap: a dialog that looked into a mount that does not answer is kept until it does (dispose).
    auto *dlgp = static_cast<BrowseDialog *>(
        FileDialogTypedPath::make([this] { return new BrowseDialog(this, m_owner, m_title); }));
    BrowseDialog &dlg = *dlgp;
    dlg.setObjectName(QStringLiteral("cBrowseForFolder"));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    if (!m_useNewUI)
        dlg.setSizeGripEnabled(false);
    // The initial folder is the one shown: OK without another choice answers it. It is looked at on a worker
    // first; one whose disk does not answer at once is gone to once it does.
    if (!FileDialogTypedPath::answersQuickly(m_initialDir)) {
        FileDialogTypedPath::goTo(dlg, m_initialDir);
    } else if (const QFileInfo initial(m_initialDir); !m_initialDir.isEmpty() && initial.isDir()) {
        dlg.setDirectory(initial.absoluteFilePath());
    } else if (!FileDialogTypedPath::answersQuickly(m_rootDir)) {
        FileDialogTypedPath::goTo(dlg, m_rootDir);
    } else if (!m_rootDir.isEmpty() && QFileInfo(m_rootDir).isDir()) {
        dlg.setDirectory(m_rootDir);
    }
    if (m_statusText || m_validateEditBox) {
        auto *status = new QLabel(&dlg);
        status->setObjectName(QStringLiteral("StatusText"));
        status->setTextFormat(Qt::PlainText);
        if (auto *grid = qobject_cast<QGridLayout *>(dlg.layout()))
            grid->addWidget(status, grid->rowCount(), 0, 1, grid->columnCount());
        m_status = status;
    }
    connect(&dlg, &QFileDialog::currentChanged, this, &cBrowseForFolder::selectionChanged);

    m_dialog = &dlg;
    emit Initialized();
    const bool chosen = dlg.exec() == QDialog::Accepted;
    m_dialog = nullptr;
    m_status = nullptr;
    const Chosen chosenFolder = chosen ? dlg.chosen() : Chosen{};
    // Nothing of a kept dialog reaches this object again.
    dlg.disconnect(this);
    FileDialogTypedPath::dispose(dlgp);
    // As its accept looked at it: nothing is looked at again here.
    if (chosen && chosenFolder.folder)
        result = QFileInfo(chosenFolder.path).absoluteFilePath();
    m_displayName = result.isEmpty() ? QString() : QFileInfo(result).fileName();
    return result;
}

void cBrowseForFolder::selectionChanged(const QString &path)
{
    if (m_status && m_statusText)
        m_status->setText(path);
    bool allowOk = true;
    emit SelectionChanged(path, allowOk);
    if (!allowOk && m_dialog) {
        // The dialog updates its button after this signal; disable it once it has.
        QPointer<QFileDialog> d = m_dialog;
        QMetaObject::invokeMethod(
            this,
            [d] {
                if (d)
                    if (QPushButton *b = acceptButton(d))
                        b->setEnabled(false);
            },
            Qt::QueuedConnection);
    }
}

bool cBrowseForFolder::validate(const QString &typed, bool folder, bool &closeWithoutResult)
{
    closeWithoutResult = false;
    if (folder)
        return true;
    if (!m_validateEditBox)
        return false; // the dialog stays open, as for any name that is not a folder
    auto *edit = m_dialog ? m_dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
    const QString message = QStringLiteral("Path invalid: ") + (edit ? edit->text() : typed);
    if (m_status)
        m_status->setText(message);
    if (m_dialog)
        if (QPushButton *b = acceptButton(m_dialog))
            b->setEnabled(false);
    bool keepOpen = false;
    emit ValidationFailed(message, keepOpen);
    closeWithoutResult = !keepOpen;
    return false;
}

bool cBrowseForFolder::SetFolder(const QString &sPath)
{
    if (!m_dialog)
        return false;
    m_dialog->setDirectory(QFileInfo(sPath).absoluteFilePath());
    m_dialog->activateWindow();
    return true;
}

bool cBrowseForFolder::SetStatus(const QString &sText)
{
    if (!m_dialog)
        return false;
    if (m_status)
        m_status->setText(sText);
    return true;
}
