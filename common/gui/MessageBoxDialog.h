#pragma once
// The message box the user sees: a QMessageBox with the caption, text, icon, buttons and default button of a
// MessageBox style.
#include <QString>

class QWidget;

class MessageBoxDialog
{
public:
    // Makes MessageBox::show present its boxes through exec(). The programs and the test programs call it once
    // at start-up.
    static void install();
    // Shows the box modally and answers the button pressed, or MessageBox::closedAnswer when it was closed.
    static int exec(QWidget *parent, const QString &text, int style, const QString &caption);
};
