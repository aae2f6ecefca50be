// Stepping to the previous or next item of the library tree, for the main window's arrow buttons and for the
// full-screen reader, which reads the item stepped to from the text pane that shows it.
#include "browser/FormZelvaneBrowser.h"

#include "common/ModPublic.h"
#include "common/vbnum.h"
#include "display/CMediaShow.h"
#include "display/TextView.h"
#include "store/libraryRecords.h"
#include "store/libraryTextBatch.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublic_passwords.h"

#include <QPushButton>
#include <QTreeWidget>

namespace {
QTreeWidgetItem *sibling(QTreeWidget *tree, QTreeWidgetItem *node, int direction)
{
    QTreeWidgetItem *parent = node->parent();
    const int at = parent ? parent->indexOfChild(node) : tree->indexOfTopLevelItem(node);
    const int to = direction == 1 ? at + 1 : at - 1;
    if (to < 0)
        return nullptr;
    return parent ? parent->child(to) : tree->topLevelItem(to);
}
} // namespace

bool FormZelvaneBrowser::nextPrevItem(int direction)
{
    try {
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node || !m_libOpen)
            return false;
        QTreeWidgetItem *target = sibling(tvw1, node, direction);
        if (!target) {
            // Past the end of this category: into the neighbouring category, at its first entry.
            QTreeWidgetItem *parent = node->parent();
            QTreeWidgetItem *next = parent ? sibling(tvw1, parent, direction) : nullptr;
            if (!next)
                return false;
            tvw1->setCurrentItem(next);
            tvw1_click(true);
            next->setExpanded(true);
            // The click may have refilled the category (a password asked first): look the node up again.
            target = next->childCount() > 0 ? next->child(0) : nullptr;
            if (!target)
                return false;
        }
        tvw1->scrollToItem(target);
        tvw1->setCurrentItem(target);
        tvw1_click(true);
        return true;
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("nextPrevItem"), e);
        return false;
    }
}

int32_t FormZelvaneBrowser::stepToText(int direction, bool *moved)
{
    const bool stepped = nextPrevItem(direction);
    if (moved)
        *moved = stepped;
    QTreeWidgetItem *node = tvw1->currentItem();
    if (!node)
        return 0;
    const qint32 id = static_cast<qint32>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
    // A format that cannot be read gives no text, and says why.
    const readResult<QString> read = libraryRecords(*m_cbook).gsByIDResult(id);
    if (read.isFailed()) {
        statusMsg(ModPublic::unreadableText(node->text(0), read.reason()), 1);
        return 0;
    }
    const QString stored = read.partialValue();
    const QString format = stored.toLower();
    const QString texts = QStringLiteral(";") + ModPublic::fileTypeExts(ModPublic::ftText) + QStringLiteral(";");
    if (format.isEmpty() || !texts.contains(QStringLiteral(";") + format + QStringLiteral(";")))
        return 0;
    // Only a plain text item gives its text; another text-class format gives none.
    return stored == QStringLiteral("txt") ? id : 0;
}

QString FormZelvaneBrowser::showNextNR(int direction, bool *moved)
{
    if (moved)
        *moved = false;
    try {
        const int32_t id = stepToText(direction, moved);
        if (id <= 0)
            return QString();
        const readResult<QString> text = libraryTextBatch(*m_cbook).getTextNRResult(id);
        if (text.isFailed())
            statusMsg(ModPublic::unreadableText(ModPublic::shownTitle(*m_cbook, id), text.reason()), 1);
        return text.partialValue();
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("showNextNR"), e);
        return QString();
    }
}

bool FormZelvaneBrowser::showNextInPane(int direction, bool *moved)
{
    if (moved)
        *moved = false;
    try {
        const int32_t id = stepToText(direction, moved);
        // The step showed the item as a click does: the pane holds its text unless it could not be read.
        return id > 0 && m_cmedia && m_cmedia->shownID() == id && m_cmedia->currentControl() == rt1;
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("showNextNR"), e);
        return false;
    }
}

void FormZelvaneBrowser::connectItemSteps()
{
    Command5->setEnabled(true);
    Command6->setEnabled(true);
    connect(Command5, &QPushButton::clicked, this, [this] { nextPrevItem(0); });
    connect(Command6, &QPushButton::clicked, this, [this] { nextPrevItem(1); });
}
