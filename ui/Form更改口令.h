#pragma once
// The change-password dialog: the old password, then the new one twice. The old password is checked by
// a function the caller gives (the library verifies it), never compared with a stored text here.
//
// The answer stays readable after the window has closed: cancelled() when the user left without a
// change, otherwise newpass() ("" removes the protection). A new password loses the blanks at its ends, as
// the prompt trims what is typed, and "ok" is refused: it means "no password" to the library.
#include "store/readResult.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class WrappedTextArea;
class QLineEdit;
class QPushButton;

// No Q_OBJECT: the meta-object compiler takes only ASCII class names, and the dialog declares no signals.
class Form更改口令 : public QDialog
{
public:
    // True: right; false: wrong; a failure: the stored password could not be read (said with its reason, never
    // called wrong).
    using OldPassCheck = std::function<readResult<bool>(const QString &typed)>;

    explicit Form更改口令(QWidget *parent = nullptr);

    // How the old password is checked; by default only an empty entry passes (no password yet).
    void setOldPassCheck(OldPassCheck check) { m_oldPassCheck = std::move(check); }
    void setTitle(const QString &title);
    QString newpass() const { return m_newpass; }
    bool cancelled() const { return m_cancelled; }

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QLineEdit *Text1;
    QLineEdit *Text2;
    QLineEdit *Text3;
    QPushButton *Command1;
    QPushButton *Command2;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    WrappedTextArea *m_titleArea;
    // The old password as typed, or with the blanks at its ends removed. False, with Label4 saying why, when it
    // is wrong or could not be checked.
    bool oldPassOK(bool trimBlanks);
    void oldPassEntered();
    void confirm();
    void clearBoxes();
    // Sizes the window for its title's and its reason line's lines.
    void fitText();
    // Says `text` on the line below the buttons.
    void tell(const QString &text);

    OldPassCheck m_oldPassCheck;
    QString m_title;
    QString m_newpass;
    bool m_cancelled = true;
};
