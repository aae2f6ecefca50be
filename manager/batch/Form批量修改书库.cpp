/*
 * Lets the user choose source categories of a library and fill numbered lists with their documents
 * or subcategories, then run one operation code over the listed rows. text1 keeps the chosen
 * sources: each entry's data is the category id, and kTitleRole holds its bare title. The searches
 * walk the category tree depth first, leave out categories under a lock, and keep the first unread
 * reason; leftOutNote reports both. A run is bracketed by runStarted and runEnded. Its writes go
 * through a libraryWriteBatch that is committed when due. Each library change bumps
 * m_libraryGeneration, and runMustStop compares it with the generation taken when the run started.
 */
#include "manager/batch/Form批量修改书库.h"

#include "common/clsFilePath.h"
#include "store/ctreebook.h"
#include "store/libraryRecords.h"
#include "store/libraryTextBatch.h"
#include "store/libraryWriteBatch.h"
#include "store/readResult.h"
#include "ui/ModPublic_passwords.h"
#include "ui/Modtree3_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QTreeWidget>

namespace {
// Item data role holding an entry's bare title, used to find namesakes; the default role holds the
// id.
constexpr int kTitleRole = Qt::UserRole + 1;
// At most this many entries stay in text1; a further source overwrites one of them.
constexpr int kMaxSources = 20;
} // namespace

Form批量修改书库::Form批量修改书库(QWidget *parent)
    : BatchFrame(true, parent), m_batchRows(runBatchRows), m_batchMs(libraryWriteBatch::defaultMs)
{
    setObjectName(QStringLiteral("Form批量修改书库"));
    setWindowTitle(QStringLiteral("批量修改书库"));
    buildRenameTabs();
    buildBatchRenameTab();
    buildMergeTab();
    buildTitleTab();
    buildMoveTabs();
    buildTextTabs();
    buildLeadingBlankTab();
}

Form批量修改书库::~Form批量修改书库()
{
    QObject::disconnect(m_watch);
}

void Form批量修改书库::setCbook(ctreebook *book)
{
    if (book == m_cbook)
        return;
    QObject::disconnect(m_watch);
    // Leaving an open library clears the sources and lists, and bumps the generation so that a run
    // still going stops.
    if (m_cbook)
        libraryChanged();
    m_cbook = book;
    if (book)
        m_watch = connect(book, &ctreebook::libraryChanged, this, &Form批量修改书库::libraryChanged);
}

void Form批量修改书库::libraryChanged()
{
    ++m_libraryGeneration;
    text1->clear();
    text1->setEditText(QString());
    clearAllLists();
    showStatus(QStringLiteral("书库已关闭或更换，源书类和各列表已清空，请重新选择源书类。"));
}

void Form批量修改书库::setBooklxid(int32_t id)
{
    if (!m_cbook || !m_cbook->openOK())
        return;
    const int32_t category = pickedCategory(id);
    // The || stops at a category below 1, so openSource is only tried for a real category; either
    // failure clears the edit text.
    if (category < 1 || !openSource(category))
        text1->setEditText(QString());
}

int32_t Form批量修改书库::pickedCategory(int32_t id)
{
    // Below 1 nothing was picked. A picked document gives its parent instead: a document under
    // category 12 yields 12.
    if (id < 1)
        return 0;
    // One read of the node decides: a kind that cannot be read is no item, so the pick never becomes its parent.
    const readResult<bool> category = m_cbook->isPathResult(id);
    if (category.isFailed()) {
        showStatus(QStringLiteral("获取书类失败: ") + category.reason());
        return 0;
    }
    if (!category.ok()) {
        showStatus(QStringLiteral("书类不存在。"));
        return 0;
    }
    if (category.value())
        return id;
    const readResult<qint32> parent = m_cbook->pidByIDResult(id);
    if (parent.isFailed()) {
        showStatus(QStringLiteral("获取书类失败: ") + parent.reason());
        return 0;
    }
    // A document whose parent reads as below 1 has no category to use.
    if (!parent.ok() || parent.value() < 1) {
        showStatus(QStringLiteral("书类不存在。"));
        return 0;
    }
    return parent.value();
}

bool Form批量修改书库::addSource(int32_t id)
{
    if (!m_cbook || id < 1)
        return false;
    const readResult<bool> category = m_cbook->isPathResult(id);
    if (category.isFailed()) {
        showStatus(QStringLiteral("获取源书类失败: ") + category.reason());
        return false;
    }
    // A document is refused without a message; only an unreadable kind is reported.
    if (!category.ok() || !category.value())
        return false;
    return openSource(id);
}

bool Form批量修改书库::openSource(int32_t id)
{
    // The path to the category must be unlocked; otherwise its status text is shown and no entry
    // is added.
    if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_cbook, id); !step) {
        showStatus(step.statusText());
        return false;
    }
    addSourceEntry(id);
    return true;
}

QString Form批量修改书库::entryText(int32_t id, const QString &title, bool withPath)
{
    if (!withPath)
        return title;
    const readResult<QString> path = m_cbook->getPPathNameResult(id, true);
    // The entry keeps the title; the failure is said where the window reports.
    if (path.isFailed())
        showStatus(ModPublic::readFailureText(path.reason()));
    // Even a failed read gives whatever path was read; only an empty path falls back to the title.
    return path.partialValue().isEmpty() ? title : path.partialValue();
}

void Form批量修改书库::addSourceEntry(int32_t id)
{
    // An id already listed is only selected again; no second entry is made.
    for (int i = 0; i < text1->count(); ++i) {
        if (text1->itemData(i).toInt() == id) {
            text1->setCurrentIndex(i);
            text1->setEditText(text1->itemText(i));
            return;
        }
    }
    // The entry's text only shows the source, which its id names: a title that cannot be read shows as its id.
    const readResult<QString> read = m_cbook->BTByIDResult(id);
    const QString title = read.ok() ? read.value() : QStringLiteral("#") + QString::number(id);
    bool namesake = false;
    // Every earlier entry with the same title is switched to its path text, and the new entry uses
    // its path too. Two sources titled alike then show their paths instead of the same title
    // twice.
    for (int i = 0; i < text1->count(); ++i) {
        if (text1->itemData(i, kTitleRole).toString() == title) {
            namesake = true;
            text1->setItemText(i, entryText(text1->itemData(i).toInt(), title, true));
        }
    }
    QString text = entryText(id, title, namesake);
    // Two namesakes of one parent have one path: the id tells them apart.
    if (text1->findText(text, Qt::MatchExactly) >= 0)
        text += QStringLiteral(" #") + QString::number(id);
    int index;
    // When full, the entry after the current one is overwritten, wrapping round: with 20 entries
    // and index 19 current, entry (19+1)%20 = 0 is replaced.
    if (text1->count() >= kMaxSources) {
        index = (text1->currentIndex() + 1) % text1->count();
        text1->setItemText(index, text);
        text1->setItemData(index, id);
    } else {
        text1->addItem(text, id);
        index = text1->count() - 1;
    }
    text1->setItemData(index, title, kTitleRole);
    text1->setCurrentIndex(index);
    text1->setEditText(text);
}

int32_t Form批量修改书库::getSourceLxid()
{
    // Only a text that matches an entry exactly names a source; typed text matching none gives id
    // 0.
    const int index = text1->findText(text1->currentText(), Qt::MatchExactly);
    const int32_t id = index >= 0 ? text1->itemData(index).toInt() : 0;
    // A source that cannot be read is no wrong choice: the user is told the disk's reason.
    const readResult<bool> category =
        id == 0 || !m_cbook || !m_cbook->openOK() ? readResult<bool>::none(false) : m_cbook->isPathResult(id);
    if (category.isFailed()) {
        showStatus(QStringLiteral("获取源书类失败: ") + category.reason());
        return 0;
    }
    if (!category.value()) {
        showStatus(QStringLiteral("获取源书类不正确，请选择正确的要处理书类！"));
        return 0;
    }
    const readResult<bool> closed = m_cbook->isBelowLockedCategory(id);
    if (closed.isFailed()) {
        showStatus(QStringLiteral("不能确认口令: ") + closed.reason());
        return 0;
    }
    // Only a category found below a locked one needs unlocking at each call; an open path passes
    // at once.
    if (const ModPublic::PasswordStep step =
            closed.value() ? ModPublic::unlockPathTo(*m_cbook, id) : ModPublic::PasswordStep::open();
        !step) {
        showStatus(step.statusText());
        return 0;
    }
    return id;
}

void Form批量修改书库::chooseSource()
{
    if (!m_cbook || !m_cbook->openOK())
        return;
    const int32_t current = getSourceLxid();
    // The picker shows this window's library, which need not be the one open in the main window.
    const int32_t id = pickedCategory(Modtree3::pickCategory(current, m_cbook.data()));
    if (id < 1)
        return;
    openSource(id);
}

const std::vector<Form批量修改书库::BatchRow> &Form批量修改书库::rows(int list) const
{
    // Lists are numbered 0 to listCount; at() throws on any other number, while clearRows and
    // rowCount check the range first.
    return m_rows.at(static_cast<size_t>(list));
}

void Form批量修改书库::clearRows(int list)
{
    if (list >= 0 && list <= listCount)
        m_rows[static_cast<size_t>(list)].clear();
}

int Form批量修改书库::rowCount(int list) const
{
    return list >= 0 && list <= listCount ? static_cast<int>(m_rows[static_cast<size_t>(list)].size()) : 0;
}

bool Form批量修改书库::addRow(int list, int32_t id, const QString &newTitle, const QString &target,
                              const QString &format)
{
    if (list < 0 || list > listCount || !m_cbook)
        return false;
    BatchRow row;
    row.id = id;
    libraryRecords records(*m_cbook);
    const readResult<QString> title = records.BTByIDResult(id);
    const readResult<qint32> size = records.sizeByIDResult(id);
    const readResult<qint32> pid = records.pidByIDResult(id);
    // A format read is what 改类型 writes back for a row listed without a new one.
    const readResult<QString> gs = format.isEmpty() ? records.gsByIDResult(id) : readResult<QString>::of(format);
    // A row whose facts cannot be read is left out, and the search says it did not finish.
    for (const QString &why : {title.reason(), size.reason(), pid.reason(), gs.reason()}) {
        if (!why.isEmpty()) {
            // Only the first reason of a walk is kept for leftOutNote.
            if (m_listUnread.isEmpty())
                m_listUnread = why;
            return false;
        }
    }
    row.title = title.partialValue();
    row.size = size.partialValue();
    row.pid = pid.partialValue();
    row.newTitle = newTitle;
    row.target = target;
    row.gs = gs.partialValue();
    m_rows[static_cast<size_t>(list)].push_back(std::move(row));
    return true;
}

bool Form批量修改书库::listedTitle(int32_t id, QString &title)
{
    const readResult<QString> read = m_cbook->BTByIDResult(id);
    if (read.isFailed() && m_listUnread.isEmpty())
        m_listUnread = read.reason();
    title = read.partialValue();
    // The title is handed out even when the read was partial; true means it was fully read.
    return read.ok();
}

bool Form批量修改书库::mayEnter(int32_t category)
{
    const readResult<QList<qint32>> locked = m_cbook->lockedCategoriesAboveResult(category);
    // A lock that cannot be read keeps the category closed, and the search says it did not finish.
    if (locked.isFailed()) {
        if (m_listUnread.isEmpty())
            m_listUnread = locked.reason();
        return false;
    }
    if (locked.value().isEmpty())
        return true;
    // Each category left out under a lock is counted for leftOutNote.
    ++m_closedLeftOut;
    return false;
}

int Form批量修改书库::listedCount(const readResult<qint32> &listed)
{
    if (listed.isFailed() && m_listUnread.isEmpty())
        m_listUnread = listed.reason();
    // A failed count still yields what was read, so the list goes as far as the read did.
    return listed.partialValue();
}

int Form批量修改书库::collectDocuments(int list, int32_t id, const QString &typeFilter, bool recurse)
{
    if (id == 0 || !m_cbook || list < 0 || list > listCount)
        return 0;
    m_closedLeftOut = 0;
    m_listUnread.clear();
    const QString filter = normalizeTypeFilter(typeFilter);
    // The filter "*" passes no type, which lists documents of every type.
    const QString gs = filter == QStringLiteral("*") ? QString() : filter;
    int added = 0;
    // Depth first, each category's own documents before its children; parent links come from the file, so
    // a category is entered once.
    std::vector<int32_t> stack{id};
    QSet<int32_t> visited;
    bool first = true;
    while (!stack.empty()) {
        const int32_t cat = stack.back();
        stack.pop_back();
        if (visited.contains(cat))
            continue;
        visited.insert(cat);
        // Messages are pumped between categories, never before the first one.
        if (!first)
            pumpMessages();
        first = false;
        std::vector<int32_t> ids;
        const int n = listedCount(m_cbook->getNRSubID(cat, ids, gs));
        // The lists filled by getNRSubID and getLXSubID are read from index 1 up to the count.
        for (int i = 1; i <= n; ++i)
            added += addRow(list, ids[static_cast<size_t>(i)], QString(), QString(), QString()) ? 1 : 0;
        // Without recurse only the source's own documents are listed.
        if (!recurse)
            break;
        std::vector<int32_t> cats;
        const int m = listedCount(m_cbook->getLXSubID(cat, cats));
        // Children are pushed last to first so the first is popped first: children 5, 6, 7 go on
        // as 7, 6, 5 and 5 is walked next. The source itself is never checked by mayEnter, only
        // what lies below it.
        for (int i = m; i >= 1; --i) {
            const int32_t child = cats[static_cast<size_t>(i)];
            if (mayEnter(child))
                stack.push_back(child);
        }
    }
    return added;
}

int Form批量修改书库::collectCategories(int list, int32_t id, bool recurse)
{
    if (id == 0 || !m_cbook || list < 0 || list > listCount)
        return 0;
    m_closedLeftOut = 0;
    m_listUnread.clear();
    int added = 0;
    std::vector<int32_t> stack;
    // The source starts as visited, so only its descendants are listed, never the source itself.
    // Without recurse they are its direct children that mayEnter lets in.
    QSet<int32_t> visited{id};
    const auto pushChildren = [&](int32_t cat) {
        std::vector<int32_t> cats;
        const int m = listedCount(m_cbook->getLXSubID(cat, cats));
        for (int i = m; i >= 1; --i) {
            const int32_t child = cats[static_cast<size_t>(i)];
            if (mayEnter(child))
                stack.push_back(child);
        }
    };
    pushChildren(id);
    while (!stack.empty()) {
        const int32_t cat = stack.back();
        stack.pop_back();
        if (visited.contains(cat))
            continue;
        visited.insert(cat);
        added += addRow(list, cat, QString(), QString(), QString()) ? 1 : 0;
        if (recurse)
            pushChildren(cat);
    }
    return added;
}

int Form批量修改书库::searchRows(int list, int32_t source, const QString &typeFilter, bool byType, bool recurse)
{
    return searchInto(list, [&] {
        return byType ? collectDocuments(list, source, typeFilter, recurse) : collectCategories(list, source, recurse);
    });
}

bool Form批量修改书库::takeSource(bool quiet)
{
    // A new walk starts with nothing left out.
    m_closedLeftOut = 0;
    m_listUnread.clear();
    // m_source is what searchSource and listItems walk; 0 means no usable source, and the call
    // returns false.
    m_source = quiet ? quietSourceLxid() : getSourceLxid();
    return m_source != 0;
}

int Form批量修改书库::searchSource(int list, const QString &typeFilter, bool byType, bool recurse)
{
    return searchRows(list, m_source, typeFilter, byType, recurse);
}

int Form批量修改书库::listItems(int list, const QString &typeFilter, bool recurse)
{
    return collectDocuments(list, m_source, typeFilter, recurse);
}

QString Form批量修改书库::leftOutNote() const
{
    return ModPublic::leftOutNote(m_closedLeftOut) +
           (m_listUnread.isEmpty() ? QString() : QStringLiteral("查找没有完成: ") + m_listUnread);
}

QStringList Form批量修改书库::rowTexts(int list, int row, int layout)
{
    const BatchRow &r = rows(list).at(static_cast<size_t>(row));
    const QString size = clsFilePath().lenKstr(r.size, false);
    // Layout 2 adds the new title before the title, size and format. Layout 3 drops the size and
    // shows the target where there is no format.
    switch (layout) {
    case 2:
        return {r.newTitle, r.title, size, r.gs};
    case 3:
        return {r.newTitle, r.title, r.gs.isEmpty() ? r.target : r.gs};
    default:
        return {r.title, size, r.gs};
    }
}

QString Form批量修改书库::rowName(int list, int row) const
{
    return rows(list).at(static_cast<size_t>(row)).title;
}

void Form批量修改书库::setRunBatchLimits(int rows, qint64 ms)
{
    m_batchRows = rows;
    m_batchMs = ms;
}

void Form批量修改书库::runStarted()
{
    // The generation taken here is what runMustStop compares against.
    m_runGeneration = m_libraryGeneration;
    m_runWrote = false;
    m_writeBatch.reset();
    // With a closed library there is no batch: every row is then due and each commit succeeds at
    // once.
    if (m_cbook && m_cbook->openOK())
        m_writeBatch = std::make_unique<libraryWriteBatch>(*m_cbook, m_batchRows, m_batchMs);
}

void Form批量修改书库::runEnded()
{
    // A run's loop has committed or dropped its rows by now; what is left open holds nothing.
    m_writeBatch.reset();
    if (m_runWrote)
        libraryEdited();
}

bool Form批量修改书库::runBatchDue() const
{
    return !m_writeBatch || m_writeBatch->due();
}

bool Form批量修改书库::commitRunBatch()
{
    if (!m_writeBatch)
        return true;
    if (runMustStop()) {
        // The library was closed or changed under the run: its open batch went with it.
        m_writeBatch.reset();
        runFailed(QStringLiteral("书库已关闭或更换"));
        return false;
    }
    if (m_writeBatch->commit())
        return true;
    // Rows whose commit is in doubt are noted before the run is failed.
    if (m_writeBatch->inDoubt() > 0)
        noteCommitInDoubt();
    runFailed(m_writeBatch->error());
    return false;
}

void Form批量修改书库::dropRunBatch()
{
    m_writeBatch.reset();
}

void Form批量修改书库::libraryEdited()
{
    // The flag is cleared before the callback, so one run reports its edits once.
    m_runWrote = false;
    if (m_libraryEdited)
        m_libraryEdited();
}

bool Form批量修改书库::runMustStop() const
{
    return !m_cbook || m_runGeneration != m_libraryGeneration;
}

bool Form批量修改书库::runOperation(int list, int row, int code, bool, const QString &)
{
    const writeOutcome done = applyOperation(list, row, code);
    // A row refused (a category with children, no new title, a value too long for its field) only stays in the
    // list; a write the library or the disk failed ends the run.
    if (!done.complete() && done.interrupted())
        runFailed(done.reason());
    // Each completed row is told to the batch, which decides when it is due.
    if (done.complete() && m_writeBatch)
        m_writeBatch->rowStored();
    // Once any row completes, runEnded calls libraryEdited.
    m_runWrote = m_runWrote || done.complete();
    return done.complete();
}

writeOutcome Form批量修改书库::applyOperation(int list, int row, int code)
{
    const QString notApplied = QStringLiteral("不能处理");
    if (!m_cbook || !m_cbook->openOK())
        return writeOutcome::refused(QStringLiteral("书库未打开"));
    const BatchRow &r = rows(list).at(static_cast<size_t>(row));
    ctreebook &book = *m_cbook;
    switch (code) {
    case 1:
        return book.deleteNRRecWithBTOutcome(r.id);
    case 2:
    case 9:
        // A row never previewed has no new title: nothing to apply.
        if (r.newTitle.isEmpty())
            return writeOutcome::refused(notApplied);
        return book.changeBTOutcome(r.id, r.newTitle);
    case 3:
        return book.HtmToTxtOutcome(r.id);
    case 4:
        return book.s_replaceStrNROutcome(r.id, QString());
    case 5: {
        if (r.target.isEmpty())
            return writeOutcome::refused(notApplied);
        // The new category goes beside the item: a parent that cannot be read is no root.
        const readResult<qint32> up = book.pidByIDResult(r.id);
        if (up.isFailed())
            return writeOutcome::of(0, true, up.reason());
        if (up.isNotThere())
            return writeOutcome::refused(QStringLiteral("书项不存在"));
        // An item at top level (parent 0) gets its new category under 1. For item 40 with parent
        // 0, the category is made under 1 and then item 40 is moved into it.
        const int32_t parent = up.value() == 0 ? 1 : up.value();
        int32_t sub = 0;
        const writeOutcome made = book.insertPathBTOutcome(r.target, parent, 16, sub);
        if (!made.complete() || sub <= 0)
            return made.complete() ? writeOutcome::refused(notApplied) : made;
        return book.changePidOutcome(r.id, sub);
    }
    case 6: {
        bool ok = false;
        const int32_t target = r.target.toInt(&ok);
        // The target must be a positive number: "37" moves the item under 37, while "abc" or "0"
        // is refused.
        if (!ok || target <= 0)
            return writeOutcome::refused(notApplied);
        return book.changePidOutcome(r.id, target);
    }
    case 7: {
        const writeOutcome joined = libraryTextBatch(book).joinRowsNR(r.id);
        // A text with no blank rows to remove counts as done, as before.
        if (joined.complete())
            return writeOutcome::of(1, false);
        return joined;
    }
    case 10:
        return book.changeGSOutcome(r.id, r.gs);
    default:
        return writeOutcome::refused(notApplied);
    }
}

QString Form批量修改书库::sampleText(int list, const QTreeWidgetItem *item)
{
    // List 13 takes the first column of the tree item itself rather than a stored row.
    if (list == 13)
        return item->text(0);
    const int row = rowOf(item);
    // A row out of range gives an empty sample.
    return row >= 0 && row < rowCount(list) ? rows(list)[static_cast<size_t>(row)].title : QString();
}

void Form批量修改书库::openRow(int list, const QTreeWidgetItem *item)
{
    const int row = rowOf(item);
    if (!m_cbook || row < 0 || row >= rowCount(list))
        return;
    const int32_t id = rows(list)[static_cast<size_t>(row)].id;
    // Rows with no positive id are not opened.
    if (id <= 0)
        return;
    if (const QString line =
            ModPublic::shellOpenText(*m_cbook, id, m_cbook->showShellResult(id, list == 7 || list == 13));
        !line.isEmpty())
        showStatus(line);
}
