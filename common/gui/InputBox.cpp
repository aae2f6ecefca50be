#include "common/gui/InputBox.h"

#include <QInputDialog>
#include <QLabel>
#include <QQueue>

namespace {
QQueue<QString> g_answers;
QString g_lastPrompt;
QString g_lastDefault;
int g_count = 0;
} // namespace

QString InputBox::ask(QWidget *parent, const QString &prompt, const QString &caption, const QString &defaultText)
{
    QString text;
    return askText(parent, prompt, caption, defaultText, text) ? text : QString();
}

bool InputBox::askText(QWidget *parent, const QString &prompt, const QString &caption, const QString &defaultText,
                       QString &text)
{
    g_lastPrompt = prompt;
    g_lastDefault = defaultText;
    ++g_count;
    text.clear();
    if (!g_answers.isEmpty()) {
        text = g_answers.dequeue();
        return !text.isEmpty();
    }
    QInputDialog box(parent);
    box.setObjectName(QStringLiteral("InputBox"));
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    // The prompt often names a title or a path: it is shown as typed, never as markup.
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    if (box.exec() != QDialog::Accepted)
        return false;
    text = box.textValue();
    return true;
}

void InputBox::setNextAnswer(const QString &answer)
{
    g_answers.enqueue(answer);
}

int InputBox::dropNextAnswers()
{
    const int left = int(g_answers.size());
    g_answers.clear();
    return left;
}

QString InputBox::lastPrompt()
{
    return g_lastPrompt;
}

QString InputBox::lastDefault()
{
    return g_lastDefault;
}

int InputBox::shownCount()
{
    return g_count;
}
