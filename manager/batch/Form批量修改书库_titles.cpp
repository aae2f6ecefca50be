// The library batch editor's side of the title tab: documents of the source category (and, ticked, of its
// sub-categories) with their titles, each document's text for a proposal, and the new title stored in the
// library.
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/RenameTabControls.h"
#include "store/libraryTextBatch.h"
#include "store/libraryWriteBatch.h"
#include "ui/ModPublic_passwords.h"

#include "store/ctreebook.h"
#include "store/writeOutcome.h"

#include <QTreeWidget>

void Form批量修改书库::addTitleSearchOptions(QHBoxLayout *row)
{
    Check10 = RenameTabControls::check(row, "Check10", QStringLiteral("包括子书类"), false);
}

int Form批量修改书库::listTitleRows(int list, const QString &typeFilter)
{
    const int n = collectDocuments(list, m_source, typeFilter, Check10->isChecked());
    for (BatchRow &row : m_rows[static_cast<size_t>(list)])
        row.newTitle = row.title;
    return n;
}

void Form批量修改书库::showTitleRows(int list)
{
    setupListColumns(list, 2);
    fillRowList(list, 2);
    QTreeWidget *view = lvws[static_cast<size_t>(list)];
    view->headerItem()->setText(0, QStringLiteral("新标题"));
    view->headerItem()->setText(1, QStringLiteral("原标题"));
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        view->topLevelItem(i)->setText(2, QString());
        view->topLevelItem(i)->setText(3, QString());
    }
}

QString Form批量修改书库::rowText(int list, int row)
{
    const int32_t id = m_rows[static_cast<size_t>(list)][static_cast<size_t>(row)].id;
    const readResult<QString> text = libraryTextBatch(*m_cbook).getTextNRResult(id);
    // A text that could not be read proposes no title, and says why rather than passing for an empty one.
    if (text.isFailed())
        showStatus(ModPublic::unreadableText(ModPublic::shownTitle(*m_cbook, id), text.reason()));
    return text.partialValue();
}

bool Form批量修改书库::retitleRow(int list, int row, const QString &title)
{
    const int32_t id = m_rows[static_cast<size_t>(list)][static_cast<size_t>(row)].id;
    // A document deleted since the search is not renamed, whatever the store answers for it; one whose place
    // cannot be read ends the run.
    const readResult<qint32> parent = m_cbook->pidByIDResult(id);
    if (parent.isFailed()) {
        runFailed(parent.reason());
        return false;
    }
    if (!parent.ok() || parent.value() <= 0)
        return false;
    const writeOutcome done = m_cbook->changeBTOutcome(id, title);
    if (done.complete()) {
        m_runWrote = true;
        if (m_writeBatch)
            m_writeBatch->rowStored();
        return true;
    }
    runFailed(done.reason());
    return false;
}
