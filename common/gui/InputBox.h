#pragma once
// The modal input box that asks for one line of text. Every caller goes through here, so tests can queue what
// the user types next and no modal box blocks a test.
#include <QString>

class QWidget;

class InputBox
{
public:
    // The text the user typed; "" when the box was cancelled (callers treat both alike).
    static QString ask(QWidget *parent, const QString &prompt, const QString &caption, const QString &defaultText);
    // The same, for a caller that tells an empty entry from a cancel: false when the box was cancelled (a queued
    // "" too), else true with what was typed in text, "" included.
    static bool askText(QWidget *parent, const QString &prompt, const QString &caption, const QString &defaultText,
                        QString &text);

    // Tests: the next box answers this without being shown ("" = cancelled); answers queue up.
    static void setNextAnswer(const QString &answer);
    // Tests: forgets the answers queued and not asked for, and answers how many there were.
    static int dropNextAnswers();
    // Tests: the prompt and default text of the last box asked for, and how many boxes were asked for.
    static QString lastPrompt();
    static QString lastDefault();
    static int shownCount();
};
