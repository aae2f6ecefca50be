#include "ui/CPopMenu.h"

#include <QAction>
#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {
// The ids of a built menu: entry i carries i.
constexpr const char *idProperty = "popMenuId";

void appendEntry(QMenu *menu, int id, const QString &text, bool separator)
{
    QAction *a = separator ? menu->addSeparator() : menu->addAction(text);
    a->setProperty(idProperty, id);
}

// Blocks the signals of every action of a menu and its sub-menus while it is shown, so that choosing an
// entry of a window's menu does not run the window's command.
void blockActions(QMenu *menu, bool block, QList<QAction *> &done)
{
    for (QAction *a : menu->actions()) {
        if (done.contains(a))
            continue;
        done.append(a);
        a->blockSignals(block);
        if (a->menu())
            blockActions(a->menu(), block, done);
    }
}
} // namespace

CPopMenu::CPopMenu() = default;

CPopMenu::~CPopMenu()
{
    dropBuilt();
}

void CPopMenu::dropBuilt()
{
    if (m_menu && !m_fromForm)
        delete m_menu.data();
    m_menu = nullptr;
    m_fromForm = false;
}

int CPopMenu::createFromForm(QWidget *hwnd, int subIndex)
{
    dropBuilt();
    QMenuBar *bar = nullptr;
    if (auto *mw = qobject_cast<QMainWindow *>(hwnd))
        bar = mw->menuBar();
    else if (hwnd)
        bar = hwnd->findChild<QMenuBar *>();
    if (bar) {
        const QList<QAction *> tops = bar->actions();
        if (subIndex >= 1 && subIndex <= tops.size() && tops[subIndex - 1]->menu()) {
            m_menu = tops[subIndex - 1]->menu();
            m_fromForm = true;
        }
    }
    return 0;
}

QMenu *CPopMenu::Create(const vb::Array1<QString> &items, int n)
{
    dropBuilt();
    m_menu = new QMenu;
    for (int i = 1; i <= n; ++i) {
        if (i > vb::ubound(items))
            return nullptr;
        const QString trimmed = items[i].trimmed();
        appendEntry(m_menu, i, items[i], trimmed.isEmpty() || trimmed == QLatin1String("-"));
    }
    return m_menu;
}

QMenu *CPopMenu::create2(const QList<QVariant> &items)
{
    dropBuilt();
    m_menu = new QMenu;
    for (int i = 1; i <= items.size(); ++i) {
        const QVariant &v = items[i - 1];
        if (!v.isNull() && !v.canConvert<QString>())
            return nullptr;
        const QString text = v.toString();
        appendEntry(m_menu, i, text, text.trimmed() == QLatin1String("-"));
    }
    return m_menu;
}

int CPopMenu::Popup()
{
    if (!m_menu)
        return 0;
    QList<QAction *> blocked;
    blockActions(m_menu, true, blocked);
    QAction *chosen = m_menu->exec(QCursor::pos());
    for (QAction *a : blocked)
        a->blockSignals(false);
    if (!chosen)
        return 0;
    int id = 0;
    if (!m_fromForm) {
        id = chosen->property(idProperty).toInt();
    } else {
        // A window's entries have no ids of their own: answer the entry's position in the menu held
        // (0 for an entry of a sub-menu), and its own text.
        id = m_menu->actions().indexOf(chosen) + 1;
    }
    m_selMenuString = chosen->text();
    if (!m_fromForm)
        dropBuilt();
    return id;
}
