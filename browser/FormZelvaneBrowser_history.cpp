// The navigation history: a ring of the last twenty nodes shown, each with its reading place, that 回滚 steps
// back through; and the letter bar of dictionary libraries.
#include "browser/FormZelvaneBrowser.h"

#include "common/vbnum.h"
#include "ui/LibraryTreeSink.h"

#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

void FormZelvaneBrowser::navRecord(int32_t id, int32_t pos)
{
    m_navHead = m_navHead + 1 > NavSize ? 1 : m_navHead + 1;
    m_nav[m_navHead] = NavEntry{id, pos, m_myDBName};
    m_navCurrent = m_navHead;
}

void FormZelvaneBrowser::navUpdatePos(int32_t id, int32_t pos)
{
    for (int i = 1; i <= NavSize; ++i)
        if (m_nav[i].id == id && m_nav[i].library == m_myDBName)
            m_nav[i].pos = pos;
}

void FormZelvaneBrowser::navOnClick(int32_t id)
{
    // The node being left is the newest entry: all its entries take the place the reader reached.
    if (m_navHead > 0 && m_lastShownID != 0 && m_nav[m_navHead].id == m_lastShownID &&
        m_nav[m_navHead].library == m_myDBName)
        navUpdatePos(m_lastShownID, getReadPos());
    navRecord(id, 0);
}

void FormZelvaneBrowser::navBack(bool show)
{
    try {
        int n = 0;
        while (n < NavSize && m_nav[n + 1].id != 0)
            ++n;
        if (n < 2)
            return;
        if (--m_navCurrent < 1)
            m_navCurrent = n;
        const NavEntry entry = m_nav[m_navCurrent];
        // An entry of another library names an unrelated record here: it is passed over like a deleted one.
        if (entry.library != m_myDBName)
            return;
        if (gotoBookID(entry.id, show, false) && rt1->isVisible()) {
            rt1->select(qMax(0, entry.pos), 6);
        }
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("回滚"), e);
    }
}

int32_t FormZelvaneBrowser::findNodeByText(const QString &text) const
{
    try {
        for (QTreeWidgetItemIterator it(tvw1); *it; ++it)
            if ((*it)->text(0) == text)
                return static_cast<int32_t>(vb::Val((*it)->data(0, LibraryTreeSink::KeyRole).toString()));
    } catch (const std::exception &) {
        // A look-up in the loaded tree only: "not found" is the letter bar's answer, and it moves nowhere.
    }
    return 0;
}

void FormZelvaneBrowser::letterClick(int index)
{
    if (index < 0 || index > 26)
        return;
    const QString text = index == 26 ? QStringLiteral("*") : QString(QChar(65 + index));
    const int32_t id = findNodeByText(text);
    if (id < 1)
        return;
    gotoBookID(id, true, true);
}
