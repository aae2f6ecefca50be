#include "common/gui/UserText.h"

#include <QLabel>
#include <QTextDocument>

namespace UserText {
QLabel *plain(QLabel *label)
{
    if (label)
        label->setTextFormat(Qt::PlainText);
    return label;
}

QString toolTip(const QString &text)
{
    // Tooltips have no text format of their own: Qt shows them as rich text whenever they look like markup.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
} // namespace UserText
