/*
 * The area and the label sit in a shared record that each function from say keeps alive, so such a
 * function may be called after this object is gone. Empty text or a lost area deletes the label;
 * other text makes the label once and lays it out.
 */
#include "ui/WaitLineBesideStop.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

WaitLineBesideStop::WaitLineBesideStop(QWidget *area) : m_shown(std::make_shared<Shown>())
{
    m_shown->area = area;
}

WaitLineBesideStop::~WaitLineBesideStop()
{
    delete m_shown->line.data();
}

std::function<void(const QString &)> WaitLineBesideStop::say() const
{
    return [shown = m_shown](const QString &text) {
        QWidget *area = shown->area.data();
        if (text.isEmpty() || !area) {
            delete shown->line.data();
            return;
        }
        if (!shown->line) {
            shown->line = new QLabel(area);
            shown->line->setObjectName(QStringLiteral("WaitLineBesideStop"));
            shown->line->setTextFormat(Qt::PlainText);
            shown->line->setWordWrap(true);
            shown->line->setAutoFillBackground(true);
        }
        QLabel *line = shown->line.data();
        line->setText(text);
        // Up to the 中止 (shown before the first line), its margins kept.
        const auto *stop = area->findChild<QPushButton *>(QStringLiteral("FilePaneStop"), Qt::FindDirectChildrenOnly);
        // Beside a visible stop button, the label ends 6 px left of it and its bottom is level
        // with the button's bottom. Otherwise it sits 6 px in from the area's right and bottom
        // edges. For example, a stop button at x 100 gives right 94 and width 88.
        const int right = stop && stop->isVisible() ? stop->x() - 6 : area->width() - 6;
        const int width = std::max(60, right - 6);
        const int height = line->heightForWidth(width);
        const int bottom = stop && stop->isVisible() ? stop->geometry().bottom() + 1 : area->height() - 6;
        line->setGeometry(6, std::max(0, bottom - height), width, height);
        line->show();
        line->raise();
    };
}
