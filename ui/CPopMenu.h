#pragma once
// A context menu built at run time from a list of texts, or borrowed from a window's menu bar, shown at
// the mouse position; it reports the entry chosen and its text. Choosing an entry runs no command: the
// caller acts on the answer.
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

#include "common/vbarray.h"

class QMenu;
class QWidget;

class CPopMenu
{
public:
    CPopMenu();
    ~CPopMenu();
    CPopMenu(const CPopMenu &) = delete;
    CPopMenu &operator=(const CPopMenu &) = delete;

    // Text of the entry chosen in the last Popup; kept when a Popup chooses nothing.
    QString SelMenuString() const { return m_selMenuString; }

    // Holds sub-menu `subIndex` (counted from 1) of the window's menu bar; the window keeps owning it.
    // Answers 0.
    int createFromForm(QWidget *hwnd, int subIndex);
    // A new menu of entries 1..n of `items` (element 0 unused): an entry that is empty or "-" once
    // trimmed is a separator, any other is a text entry as given; entry i gets the id i. The menu, or
    // nullptr when an element does not exist (the entries made so far stay in the menu held).
    QMenu *Create(const vb::Array1<QString> &items, int n);
    // The same from a list indexed from 0; element i - 1 gets the id i. Only "-" (trimmed) makes a
    // separator here; an element that is not text gives nullptr.
    QMenu *create2(const QList<QVariant> &items);

    // Shows the menu held at the mouse position; answers the chosen entry's id, 0 when none. After a
    // choice a menu this object built is dropped; a window's menu stays.
    int Popup();

    // The menu held (tests look into it).
    QMenu *menu() const { return m_menu; }

private:
    void dropBuilt();

    QString m_selMenuString;
    QPointer<QMenu> m_menu;
    bool m_fromForm = false;
};
