#pragma once
// The browser's own folder chooser: a drive list, the folders of the current folder, its files (only to help
// recognise a folder; a file cannot be chosen) and a path box. Shown modally by Modtree2::browseFolder.
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class FormGetPath : public QDialog
{
    Q_OBJECT

public:
    explicit FormGetPath(QWidget *parent = nullptr);

    // Prepares the window for one call: filter "*.*", no result, the caller's title and start folder (the
    // process's current folder when empty).
    void prepare();
    // The folder the folder list shows.
    QString currentFolder() const { return m_folder; }
    // Moves the folder list and the file list to folder; false (nothing moved) when it is no folder.
    bool gotoFolder(const QString &folder);

    QString srcPath;
    QString titleStr;
    QString renstr;
    QString pattn = QStringLiteral("*.*");

    QComboBox *Drive1 = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *Combo1 = nullptr;
    QListWidget *Dir1 = nullptr;
    QListWidget *File1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void fillFiles();
    // Enter in the path box and "确定": an existing folder is taken, otherwise the path box shows the error.
    bool checkPathBox();

    QString m_folder;
};

namespace Modtree2 {
// Shows the folder chooser modally with the title, starting at startFolder: the folder chosen, or "" when
// the user cancels or closes it. The owner is not used.
QString browseFolder(QWidget *owner, const QString &title, const QString &startFolder);
} // namespace Modtree2
