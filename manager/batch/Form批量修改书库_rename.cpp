// The library batch editor's side of the renaming tabs: the walks that give the documents and categories of a
// preview, each new title as the library would store it (cut to its title width), the search of web pages to
// convert, and the tab 批量改名 (prefix, number and suffix), which only this window has.
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/RenameTabControls.h"
#include "store/libraryWriteBatch.h"
#include "ui/ModPublic_passwords.h"

#include "store/ctreebook.h"
#include "store/writeOutcome.h"
#include "ui/mListviewDefs.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QSet>
#include <QTreeWidget>

#include <cmath>

using namespace RenameRules;
namespace ui = RenameTabControls;
using ui::ticked;

// Builds the two rows of the tab 批量改名: the type filter, prefix, start number, digit count and
// suffix boxes, then the buttons for the search, the numbering in the list and the run. The other
// methods read these boxes back by their object names, so a renamed box breaks them.
void Form批量修改书库::buildBatchRenameTab()
{
    // 批量改名
    QHBoxLayout *r = ui::addRow(SSTab1, 8);
    ui::edit(r, "Text17", QStringLiteral("限定类型："), QStringLiteral("txt"));
    ui::edit(r, "Text18", QStringLiteral("前缀："), QStringLiteral("a"));
    ui::edit(r, "Text19", QStringLiteral("中间数字起始："), QStringLiteral("1"), 50);
    ui::edit(r, "Text28", QStringLiteral("中间数字位数："), QStringLiteral("4"), 40);
    ui::edit(r, "Text36", QStringLiteral("后缀："), QString());
    r = ui::addRow(SSTab1, 8);
    r->addStretch();
    connect(ui::button(r, "Command6", QStringLiteral("搜索文档"), QStringLiteral("按现定类型搜索文档")),
            &QPushButton::clicked, this, [this] { searchBatchRename(); });
    connect(ui::button(r, "Command20", QStringLiteral("表中改名"), QStringLiteral("按设定参数预改文档名称")),
            &QPushButton::clicked, this, [this] { numberBatchRows(); });
    connect(ui::button(r, "Command9", QStringLiteral("执行改名"), QStringLiteral("在书库中更改选定文档名称")),
            &QPushButton::clicked, this, [this] { applyBatchRename(); });
}

// Keeps the left btSize characters and returns the title whole when no library is held. With a
// width of 8, "abcdefghij" gives "abcdefgh". Previews compare against this form, so a title that
// would be cut back to the old one is not offered.
QString Form批量修改书库::storedTitle(const QString &title) const
{
    return m_cbook ? title.left(m_cbook->btSize()) : title;
}

// Takes the id of the entry that exactly matches the box's trimmed text. Text that matches no
// entry, a closed library, or an id that is no category all give 0 without a message. Only a
// category passes on to getSourceLxid, which may still ask passwords or report.
int32_t Form批量修改书库::quietSourceLxid()
{
    const int index = text1->findText(text1->currentText().trimmed(), Qt::MatchExactly);
    const int32_t id = index >= 0 ? text1->itemData(index).toInt() : 0;
    if (id == 0 || !m_cbook || !m_cbook->openOK())
        return 0;
    // Quiet only about a source not chosen: one that cannot be read says why, as getSourceLxid does.
    const readResult<bool> category = m_cbook->isPathResult(id);
    if (category.isFailed()) {
        showStatus(QStringLiteral("获取源书类失败: ") + category.reason());
        return 0;
    }
    if (!category.value())
        return 0;
    return getSourceLxid();
}

// Depth first: the category's own documents come before any sub-category's. The rows are added by
// fn, which answers how many it added, so the sum is the rows of the whole walk.
int Form批量修改书库::walkDocuments(int32_t category, const QString &filter, bool recurse,
                                    const std::function<int(int32_t)> &fn)
{
    const QString gs = filter == QStringLiteral("*") ? QString() : filter;
    int added = 0;
    std::vector<int32_t> ids;
    // getNRSubID fills ids from index 1, hence the loop from 1 to n. listedCount keeps in
    // m_listUnread the reason a list could not be read whole.
    const int n = listedCount(m_cbook->getNRSubID(category, ids, gs));
    // A RuleError ends only this category's documents, with the reason in the status. The walk
    // still goes on into the sub-categories below.
    try {
        for (int i = 1; i <= n; ++i) {
            added += fn(ids[static_cast<size_t>(i)]);
            pumpMessages();
        }
    } catch (const RuleError &e) {
        showStatus(QStringLiteral("出错：") + QString::fromStdString(e.what()));
    }
    if (!recurse)
        return added;
    std::vector<int32_t> cats;
    const int m = listedCount(m_cbook->getLXSubID(category, cats));
    for (int i = 1; i <= m; ++i) {
        const int32_t child = cats[static_cast<size_t>(i)];
        // A category listed as its own child is not walked again. A category mayEnter refuses is
        // left out together with everything below it.
        if (!mayEnter(child) || child == category)
            continue;
        added += walkDocuments(child, filter, recurse, fn);
        pumpMessages();
    }
    return added;
}

// The lambda answers 0 or 1 per document. When listSame is false, a document whose stored new
// title equals its title, such as "abc" to "abc", is not listed.
int Form批量修改书库::listRenames(int list, const QString &filter, bool recurse, bool listSame,
                                  const std::function<QString(const QString &title)> &newTitleOf)
{
    return walkDocuments(m_source, filter, recurse, [&](int32_t id) {
        // A rule makes the new title of the one read: one that cannot be read is offered no new title.
        QString title;
        if (!listedTitle(id, title))
            return 0;
        const QString proposed = newTitleOf(title);
        if (proposed.isEmpty())
            return 0;
        // An empty stored title would blank the document: it is not offered.
        const QString newTitle = storedTitle(proposed);
        if (newTitle.isEmpty() || (!listSame && newTitle == title))
            return 0;
        return addRow(list, id, newTitle, QString(), QString()) ? 1 : 0;
    });
}

// For a document titled "note" and newType "htm", the row shows "note.htm". newType is passed as
// the row's format, so addRow does not read the stored format.
int Form批量修改书库::listTypeChanges(int list, const QString &filter, bool recurse, const QString &newType)
{
    return walkDocuments(m_source, filter, recurse, [&](int32_t id) {
        QString title;
        return listedTitle(id, title) && addRow(list, id, title + QLatin1Char('.') + newType, QString(), newType) ? 1
                                                                                                                  : 0;
    });
}

int Form批量修改书库::listGroupRenames(int list, const QString &find, const QString &replacement, bool recurse)
{
    return walkCategories(list, m_source, find, replacement, recurse);
}

// All children of one level are listed before any of them is descended into. A child is kept for
// the descent before its title is read, so a title that fails to read still has its sub-categories
// walked.
int Form批量修改书库::walkCategories(int list, int32_t category, const QString &find, const QString &replacement,
                                     bool recurse)
{
    std::vector<int32_t> cats;
    const int m = listedCount(m_cbook->getLXSubID(category, cats));
    std::vector<int32_t> children;
    int added = 0;
    for (int i = 1; i <= m; ++i) {
        const int32_t child = cats[static_cast<size_t>(i)];
        if (child == category || !mayEnter(child))
            continue;
        children.push_back(child);
        QString title;
        if (!listedTitle(child, title))
            continue;
        const QString newTitle = storedTitle(replaceAll(title, find, replacement));
        // An empty new title would blank the category: it is not offered.
        if (newTitle != title && !newTitle.isEmpty() && addRow(list, child, newTitle, QString(), QString()))
            ++added;
    }
    if (recurse) {
        for (const int32_t child : children) {
            added += walkCategories(list, child, find, replacement, recurse);
            pumpMessages();
        }
    }
    return added;
}

// Fills list 10 from the source that takeSource took, using Text27's normalized type filter.
// Check13 decides whether sub-categories are included.
void Form批量修改书库::searchHtm()
{
    if (!takeSource() || busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(10);
        n = walkDocuments(m_source, normalizeTypeFilter(ui::boxText(this, "Text27").trimmed()), ticked(this, "Check13"),
                          [&](int32_t id) {
                              // Shown for information: the conversion keeps the title.
                              QString title;
                              return listedTitle(id, title) &&
                                             addRow(10, id, title + QStringLiteral(".txt"), QString(), QString())
                                         ? 1
                                         : 0;
                          });
    }
    fillRowList(10, 2);
    QApplication::restoreOverrideCursor();
    showStatus(QStringLiteral("共搜索到文档 ") + QString::number(n) + QStringLiteral(" 个.") + leftOutNote());
}

// Takes the source through quietSourceLxid instead of takeSource, so m_source is left as it was.
// Only the documents directly in the category are listed.
void Form批量修改书库::searchBatchRename()
{
    const int32_t source = quietSourceLxid();
    if (!source || busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(7);
        n = collectDocuments(7, source, ui::boxText(this, "Text17"), false);
        // The list shows each title in both columns; the first is where the new title is written or typed.
        for (BatchRow &row : m_rows[7])
            row.newTitle = row.title;
        setupListColumns(7, 2);
    }
    fillRowList(7, 2);
    // applyBatchRename reads column 0 as the new title and column 1 as the listed one. The header
    // is renamed to match, and columns 2 and 3 are blanked on the header and on every item.
    QTreeWidget *list = lvws[7];
    list->headerItem()->setText(0, QStringLiteral("新标题"));
    list->headerItem()->setText(1, QStringLiteral("原标题"));
    list->headerItem()->setText(2, QString());
    list->headerItem()->setText(3, QString());
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        list->topLevelItem(i)->setText(2, QString());
        list->topLevelItem(i)->setText(3, QString());
    }
    QApplication::restoreOverrideCursor();
    showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个标题。") + leftOutNote());
}

// Both numbers are leading numbers of their boxes, rounded half to even. Every item is numbered in
// display order, selected or not, and gets start plus its position; with a start of 5, the third
// item gets 7.
void Form批量修改书库::numberBatchRows()
{
    const double w = roundHalfEven(leadingNumber(ui::boxText(this, "Text28")));
    const double start = roundHalfEven(leadingNumber(ui::boxText(this, "Text19")));
    // A negative or unreasonable width leaves the list as it is.
    if (w < 0 || w > 1000 || std::fabs(start) > 2147483647.0)
        return;
    const QString prefix = ui::boxText(this, "Text18");
    const QString suffix = ui::boxText(this, "Text36");
    QTreeWidget *list = lvws[7];
    // The counter is 64-bit so that it can pass the 32-bit range. A start of 2147483647 with three
    // items reaches 2147483649 without wrapping.
    qint64 number = static_cast<qint64>(start);
    for (int i = 0; i < list->topLevelItemCount(); ++i, ++number)
        list->topLevelItem(i)->setText(0, storedTitle(prefix + padNumber(number, static_cast<int>(w)) + suffix));
}

// Renames each selected item whose new title, as the library would store it, differs from its
// listed one. runMustStop is checked before the abort flag, so a replaced library ends the run
// without it being noted as stopped by the user.
void Form批量修改书库::applyBatchRename()
{
    if (busy() || !m_cbook)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTreeWidget *list = lvws[7];
    int renamed = 0;
    {
        BusyScope scope(*this);
        abortFlag = false;
        clearRunFailure();
        runStarted();
        RunCount count(*this);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (runMustStop())
                break;
            if (abortFlag) {
                noteRunStopped();
                break;
            }
            QTreeWidgetItem *item = list->topLevelItem(i);
            // An item whose row index lies outside the rows now held is skipped, so no id is read
            // past m_rows[7].
            const int row = rowOf(item);
            if (!item->isSelected() || row < 0 || row >= rowCount(7))
                continue;
            const QString newTitle = item->text(0);
            const QString listed = item->text(1);
            // An emptied first column is no title; a title the library would cut back to the listed one is
            // no change.
            if (newTitle.isEmpty() || storedTitle(newTitle) == listed)
                continue;
            // A missing record is no failure (nothing to rename); any other failure ends the run.
            const writeOutcome done = m_cbook->changeBTOutcome(m_rows[7][static_cast<size_t>(row)].id, newTitle);
            // rowStored counts the row into the open write batch. A false settle from RunCount
            // ends the run after this row.
            if (done.complete()) {
                if (m_writeBatch)
                    m_writeBatch->rowStored();
                count.rowDone();
                if (!count.settle())
                    break;
            } else {
                // The first failed rename ends the run, and its reason is kept for runResult.
                runFailed(done.reason());
                break;
            }
            pumpMessages();
        }
        renamed = count.finish();
        // Recorded before runEnded is called: the run counts as having written only when at least
        // one title was renamed.
        m_runWrote = renamed > 0;
        runEnded();
    }
    QApplication::restoreOverrideCursor();
    // The not-renamed count is the list's items less the renamed and the in-doubt ones, never
    // below 0. With 10 items, 6 renamed and 1 in doubt, it is 3. Unselected items are counted here
    // too.
    showStatus(runResult(QStringLiteral("共改名 ") + QString::number(renamed) + QStringLiteral(" 个标题，") +
                         QString::number(std::max(0, list->topLevelItemCount() - renamed - runInDoubt())) +
                         QStringLiteral(" 个未改名。")));
}
