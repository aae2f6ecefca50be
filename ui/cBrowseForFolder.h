#pragma once
// The folder browsing dialog: shows the folders, lets the user pick (or type) one and answers its path.
// Over QFileDialog in folder mode; a status line under the list shows the selected folder or a message.
//
// Tests queue the next answers (setNextFolder) so that no modal dialog blocks them.
#include <QFileDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

class cBrowseForFolder : public QObject
{
    Q_OBJECT
public:
    explicit cBrowseForFolder(QObject *parent = nullptr);
    ~cBrowseForFolder() override;

    // Special folders by the shell's numbers: 0 desktop, 5 documents, 13 music, 14 videos, 39 pictures,
    // 40 the home folder; "" for any other number or a folder that does not exist.
    QString SpecialFolderLocation(int32_t eFolder) const;

    // An edit box for typing a name (the dialog always has one; kept for callers that set it).
    bool EditBox() const { return m_editBox; }
    void setEditBox(bool v) { m_editBox = v; }
    // A status line that shows the selected folder.
    bool StatusText() const { return m_statusText; }
    void setStatusText(bool v) { m_statusText = v; }
    // Only folders of the file system (the only kind this dialog shows).
    bool FileSystemOnly() const { return m_fileSystemOnly; }
    void setFileSystemOnly(bool v) { m_fileSystemOnly = v; }
    // A typed name that is not a folder is reported (ValidationFailed) instead of being taken.
    bool ValidateEditBox() const { return m_validateEditBox; }
    void setValidateEditBox(bool v) { m_validateEditBox = v; }
    // The resizable dialog.
    bool UseNewUI() const { return m_useNewUI; }
    void setUseNewUI(bool v) { m_useNewUI = v; }
    QString Title() const { return m_title; }
    void setTitle(const QString &sTitle) { m_title = sTitle; }
    QWidget *hwndOwner() const { return m_owner; }
    void setHwndOwner(QWidget *lhWnd) { m_owner = lhWnd; }
    // The folder selected when the dialog opens; one that does not exist preselects nothing.
    QString InitialDir() const { return m_initialDir; }
    void setInitialDir(const QString &sDir) { m_initialDir = sDir; }
    // Where browsing starts when there is no initial folder.
    QString RootDir() const { return m_rootDir; }
    void setRootDir(const QString &sDir) { m_rootDir = sDir; }

    // Shows the dialog modally; the chosen folder's path, "" when cancelled.
    QString BrowseForFolder();
    // The name of the folder chosen in the last dialog.
    QString DisplayName() const { return m_displayName; }
    // While the dialog is shown (from the event handlers): selects that folder / sets the status line.
    // False, doing nothing, when no dialog is shown.
    bool SetFolder(const QString &sPath);
    bool SetStatus(const QString &sText);

    // Tests: the next dialog answers this without being shown (nullopt = cancelled); answers queue up.
    static void setNextFolder(const std::optional<QString> &folder);
    // Tests: forgets the answers queued and not asked for, and answers how many there were.
    static int dropNextFolders();
    // Tests: the dialog while it is shown.
    QFileDialog *dialog() const { return m_dialog; }

signals:
    void Initialized();
    // bAllowOk comes in True; setting it False disables the OK button for that folder.
    void SelectionChanged(const QString &sPath, bool &bAllowOk);
    // bKeepOpen comes in False; setting it True keeps the dialog open.
    void ValidationFailed(const QString &sMessage, bool &bKeepOpen);

private:
    friend class BrowseDialog;
    void selectionChanged(const QString &path);
    // True when the dialog may close with this typed or chosen text (folder: its look found a folder there).
    bool validate(const QString &typed, bool folder, bool &closeWithoutResult);

    bool m_editBox = false;
    bool m_statusText = false;
    bool m_fileSystemOnly = false;
    bool m_validateEditBox = false;
    bool m_useNewUI = false;
    QString m_title = QStringLiteral("选择目录");
    QPointer<QWidget> m_owner;
    QString m_initialDir;
    QString m_rootDir;
    QString m_displayName;
    QPointer<QFileDialog> m_dialog;
    QPointer<QLabel> m_status;
};
