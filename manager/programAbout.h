#pragma once
// The About box: the program's title, version and author lines, and a button that starts the system's
// information program when the settings name one.
//
// Where that program is found stands in the manager's settings file, read only: section
// "SOFTWARE\Microsoft\Shared Tools\MSINFO" key "PATH" (the program itself), else section
// "SOFTWARE\Microsoft\Shared Tools Location" key "MSINFO" (a folder holding MSINFO32.EXE). Nothing writes them.
#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;

class programAbout : public QDialog
{
    Q_OBJECT
public:
    // settingsFile: the manager's settings file, where the system-information program is looked up.
    explicit programAbout(const QString &settingsFile, QWidget *parent = nullptr);

    // Reads one string value of the settings file; false (and value "") when it is not there.
    bool GetKeyValue(const QString &keyName, const QString &valueName, QString &value) const;
    // Starts the system-information program, or says that there is none.
    void StartSysInfo();

    // Tests: replaces the start of a program (no arguments, no shell); an empty function restores it.
    using Starter = std::function<bool(const QString &program)>;
    static void setStarter(Starter starter);

    QLabel *picIcon = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *LabelDesigner = nullptr;
    QLabel *lblDescription = nullptr;
    QFrame *Line1_0 = nullptr;
    QFrame *Line1_1 = nullptr;
    QLabel *lblDisclaimer = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdSysInfo = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_settingsFile;
    // A background picked by the showing serves the activation that follows it.
    bool m_freshWallpaper = false;
};
