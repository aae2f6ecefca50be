#pragma once
// The password prompt: one masked entry box under a prompt line. Shown modally by ModPublic's password
// procedures; the typed text stays readable in passwd() after the window has closed.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class WrappedTextArea;

class Formps : public QDialog
{
    Q_OBJECT
public:
    explicit Formps(QWidget *parent = nullptr);

    // The prompt line shown above the entry box.
    void setTitle(const QString &title);
    // The typed password with the blanks (U+0020) at its ends removed; "" after Cancel (or an empty entry).
    QString passwd() const { return m_passwd; }
    void setPasswd(const QString &v) { m_passwd = v; }

    QLabel *Label1;
    QLabel *Label2;
    QLineEdit *Text1;
    QPushButton *Command1;
    QPushButton *Command2;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void confirm();

    WrappedTextArea *m_prompt;
    QString m_title;
    QString m_passwd;
};
