#pragma once
// Small pieces the merge and title tabs of both batch windows share: moving a control the frame placed into
// the tab's own control rows, and a button that acts on the release of the left mouse button only.
#include "manager/batch/RenameRules.h"
#include "manager/batch/TitleExtractor.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>

namespace TitleTabControls {

// Takes the widget out of whichever layout of its tab page holds it, so that another row can take it.
inline void takeOutOfLayouts(QWidget *w)
{
    QWidget *page = w->parentWidget();
    if (!page || !page->layout())
        return;
    std::function<void(QLayout *)> walk = [&](QLayout *l) {
        l->removeWidget(w);
        for (int i = 0; i < l->count(); ++i)
            if (QLayout *child = l->itemAt(i)->layout())
                walk(child);
    };
    walk(page->layout());
}

// Calls fn when the left mouse button is released over the enabled button; a key press does nothing.
class LeftRelease : public QObject
{
public:
    LeftRelease(QPushButton *button, std::function<void()> fn) : QObject(button), m_fn(std::move(fn))
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto *b = static_cast<QPushButton *>(watched);
            const auto *me = static_cast<QMouseEvent *>(e);
            if (me->button() == Qt::LeftButton && b->isEnabled() && b->rect().contains(me->position().toPoint()))
                m_fn();
        }
        return false;
    }

private:
    std::function<void()> m_fn;
};

// The title table keeps the mark of its order numbers as its own "Tag".
inline void resetOrderMark(QTreeWidget *list)
{
    list->setProperty("Tag", QString());
}

// Every new title (column 1), selected or not, with each occurrence of find replaced.
inline void replaceInTitles(QTreeWidget *list, const QString &find, const QString &replacement)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        item->setText(0, RenameRules::replaceAll(item->text(0), find, replacement));
    }
}

// Adds (op 0 in front, 1 at the end) or removes (2) the order numbers of the new titles; answers the status
// text to show, "" when none.
inline QString numberTitles(QTreeWidget *list, int op)
{
    QStringList titles;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        titles << list->topLevelItem(i)->text(0);
    QString mark = list->property("Tag").toString();
    const TitleExtractor::OrderAnswer answer =
        TitleExtractor::orderNumbers(titles, mark, static_cast<TitleExtractor::OrderOp>(op));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setText(0, titles[i]);
    list->setProperty("Tag", mark);
    if (answer == TitleExtractor::OrderAnswer::AlreadyNumbered)
        return QStringLiteral("顺序串已经存在。");
    if (answer == TitleExtractor::OrderAnswer::NotNumbered)
        return QStringLiteral("目前无添加顺序。");
    return QString();
}

} // namespace TitleTabControls
