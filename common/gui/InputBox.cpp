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
    g_lastPrompt = prompt;
    g_lastDefault = defaultText;
    ++g_count;
    if (!g_answers.isEmpty())
        return g_answers.dequeue();
    QInputDialog box(parent);
    box.setObjectName(QStringLiteral("InputBox"));
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    // The prompt often names a title or a path: it is shown as typed, never as markup.
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    return box.exec() == QDialog::Accepted ? box.textValue() : QString();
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
