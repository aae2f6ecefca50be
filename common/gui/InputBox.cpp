#include "common/gui/InputBox.h"

#include "common/NameList.h"
#include "common/gui/WindowFit.h"
#include "common/gui/WrappedLabel.h"
#include "common/gui/WrappedTextArea.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QQueue>
#include <QScreen>
#include <QShowEvent>

namespace {
QQueue<QString> g_answers;
QString g_lastPrompt;
QString g_lastDefault;
int g_count = 0;

// What an input box takes beside its prompt's lines: its margins.
constexpr int kInputBoxBesidePrompt = 60;

// The input box with its whole prompt: the prompt is shown by a WrappedTextArea in the place of the dialog's own
// label, which would keep a long prompt on one line, wider than the screen. The box is as wide as the prompt's
// even lines (at most as the screen allows) and as tall as they are, past which the prompt scrolls.
class WholePromptInputDialog : public QInputDialog
{
public:
    using QInputDialog::QInputDialog;

protected:
    void showEvent(QShowEvent *event) override
    {
        QInputDialog::showEvent(event);
        if (event->spontaneous() || m_text)
            return;
        auto *box = qobject_cast<QBoxLayout *>(layout());
        QLabel *label = nullptr;
        for (QLabel *l : findChildren<QLabel *>())
            if (l->text() == labelText())
                label = l;
        const int at = box && label ? box->indexOf(label) : -1;
        if (at < 0)
            return;
        m_text = new WrappedTextArea(this);
        m_text->setObjectName(QStringLiteral("InputBoxPrompt"));
        m_text->label()->setFont(label->font());
        // Every name the prompt quotes is kept apart from the sentence: none reorders the program's words.
        m_text->label()->setText(NameList::isolateNames(labelText()));
        const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
        const int room = shown ? qMin(shown->availableGeometry().width() * 3 / 4, 1000) - kInputBoxBesidePrompt : 0;
        m_text->setLimits(qMax(room, 100), QWIDGETSIZE_MAX);
        box->removeWidget(label);
        label->hide();
        box->insertWidget(at, m_text);
        // Made while the box is being shown: shown by hand, as a child added to a shown window.
        m_text->show();
        layout()->activate();
        WindowFit::holdText(this, m_text, layout()->totalSizeHint().width(), false);
    }

private:
    WrappedTextArea *m_text = nullptr;
};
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
    WholePromptInputDialog box(parent);
    box.setObjectName(QStringLiteral("InputBox"));
    box.setWindowTitle(NameList::isolateNames(caption));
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
