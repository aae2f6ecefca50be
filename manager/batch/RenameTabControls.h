#pragma once
// Building the control rows of the renaming tabs: each row goes above the tab's list, each control named as
// the windows name it so that handlers and tests find it by name.
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace RenameTabControls {

// Whether the check box of that name on w is ticked (False when there is none).
inline bool ticked(const QWidget *w, const char *name)
{
    const auto *box = w->findChild<QCheckBox *>(QString::fromLatin1(name));
    return box && box->isChecked();
}

// The line edit of that name on w; null when there is none.
inline QLineEdit *lineEdit(const QWidget *w, const char *name)
{
    return w->findChild<QLineEdit *>(QString::fromLatin1(name));
}

// The text of the line edit of that name on w ("" when there is none).
inline QString boxText(const QWidget *w, const char *name)
{
    const QLineEdit *box = lineEdit(w, name);
    return box ? box->text() : QString();
}

// A new row of controls at the top of the tab page; rows added later go below the earlier ones.
inline QHBoxLayout *addRow(QTabWidget *tabs, int tab)
{
    QWidget *page = tabs->widget(tab);
    auto *v = qobject_cast<QVBoxLayout *>(page->layout());
    auto *row = new QHBoxLayout;
    int at = 0;
    while (at < v->count() && v->itemAt(at)->layout() && v->itemAt(at)->layout()->property("controlRow").toBool())
        ++at;
    row->setProperty("controlRow", true);
    v->insertLayout(at, row);
    return row;
}

inline QLineEdit *edit(QHBoxLayout *row, const char *name, const QString &label, const QString &text, int width = 70)
{
    QWidget *page = row->parentWidget();
    if (!label.isEmpty())
        row->addWidget(new QLabel(label, page));
    auto *box = new QLineEdit(text, page);
    box->setObjectName(QString::fromLatin1(name));
    box->setMaximumWidth(width);
    row->addWidget(box);
    return box;
}

inline QCheckBox *check(QHBoxLayout *row, const char *name, const QString &caption, bool checked)
{
    auto *box = new QCheckBox(caption, row->parentWidget());
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    row->addWidget(box);
    return box;
}

inline QPushButton *button(QHBoxLayout *row, const char *name, const QString &caption, const QString &tip = QString())
{
    auto *b = new QPushButton(caption, row->parentWidget());
    b->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty())
        b->setToolTip(tip);
    row->addWidget(b);
    return b;
}

// A caption put right in front of a control that already lies in one of the tab page's rows.
inline void captionBefore(QTabWidget *tabs, int tab, QWidget *control, const QString &caption)
{
    auto *v = qobject_cast<QVBoxLayout *>(tabs->widget(tab)->layout());
    for (int i = 0; v && i < v->count(); ++i) {
        auto *row = qobject_cast<QBoxLayout *>(v->itemAt(i)->layout());
        const int at = row ? row->indexOf(control) : -1;
        if (at >= 0) {
            row->insertWidget(at, new QLabel(caption, tabs->widget(tab)));
            return;
        }
    }
}

} // namespace RenameTabControls
