#pragma once
// The library batch editor: changes many documents or categories of one library at once. The source is a
// category of the library handed in (cbook); each tab searches or previews into its own list and applies its
// change to the rows the user selected there.
//
// The library object belongs to the opener, which may open another library in it while this window stays
// open: the window then forgets its source and its rows, and a run in progress stops after its current row,
// so that ids taken from one library are never applied to another.
#include "manager/batch/BatchFrame.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"

#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class ctreebook;
class libraryWriteBatch;

class Form批量修改书库 : public BatchFrame
{
    // No Q_OBJECT: the meta-object compiler takes no class name outside ASCII, and the window declares no
    // signal or slot of its own.
public:
    // One candidate document or category.
    struct BatchRow
    {
        QString title;
        int32_t id = 0;
        int32_t size = 0;
        QString newTitle;
        QString target; // sub-category title (code 5) or destination id in decimal (code 6)
        QString gs;
        int32_t pid = 0;
    };

    explicit Form批量修改书库(QWidget *parent = nullptr);
    ~Form批量修改书库() override;

    // The library every operation works on; only stored. Set it first.
    void setCbook(ctreebook *book);
    ctreebook *cbook() const { return m_cbook; }
    // Makes the category of the record (its parent for a document) the source.
    void setBooklxid(int32_t id);
    // Run after a command of the window has changed the library, so the opener can show what changed.
    void setLibraryEditedHandler(std::function<void()> handler) { m_libraryEdited = std::move(handler); }
    // A run commits its rows every `rows` rows or `ms` milliseconds (by default runBatchRows rows or half a
    // second).
    void setRunBatchLimits(int rows, qint64 ms);
    // Small rows (a new title, a new type) take a few microseconds each: at a few hundred rows a batch, the
    // commits (each writing again the pages its rows share with the last batch, and syncing) cost a run more
    // than a third of the library's own work on a busy machine. Slow rows still commit at half a second.
    static constexpr int runBatchRows = 2000;

    // The id of the source box's current entry; 0 (with a status message) when the box names no entry, or
    // when the category is protected and its password is not given.
    int32_t getSourceLxid();
    // Makes the category the source: asks the passwords on the way to it first. False when refused or when
    // the id is no category of the library.
    bool addSource(int32_t id);

    // ---- rows of each list ----
    const std::vector<BatchRow> &rows(int list) const;
    void clearRows(int list) override;
    // False, with the reason kept for the status line, when the record's title, size, parent or format
    // (unless given) cannot be read: the row is left out.
    bool addRow(int list, int32_t id, const QString &newTitle, const QString &target, const QString &format);
    // The title of a record a list proposes a change for; False (the failure kept for the status line) when it
    // cannot be read or the record is gone: a rule never makes a new title of a failed read.
    bool listedTitle(int32_t id, QString &title);

    // The standard search of a tab into lvws(list): documents (byType) or categories; answers the rows found.
    int searchRows(int list, int32_t source, const QString &typeFilter, bool byType, bool recurse);
    // Append rows to the list's rows; answer how many, sub-levels included. Sub-categories that are protected
    // and were not opened in this run are left out.
    int collectDocuments(int list, int32_t id, const QString &typeFilter, bool recurse);
    int collectCategories(int list, int32_t id, bool recurse);

    // The merge tab's "删除原主题" (Form批量修改书库_merge.cpp).
    QCheckBox *Check9 = nullptr;
    // The title tab's "包括子书类" (Form批量修改书库_titles.cpp).
    QCheckBox *Check10 = nullptr;

protected:
    void setReplaceRules(const QString &rules) override;
    void addMergeOptions(QHBoxLayout *row) override;
    bool takeMergeSource() override;
    void mergeInto(const QString &title, const std::vector<MergeEntry> &entries) override;
    void openMergeRow(int row) override;
    void addTitleSearchOptions(QHBoxLayout *row) override;
    int listTitleRows(int list, const QString &typeFilter) override;
    void showTitleRows(int list) override;
    QString rowText(int list, int row) override;
    bool retitleRow(int list, int row, const QString &title) override;

private:
    // One executor operation on a row: what it stored, or why not; runOperation notes whether it changed the
    // library.
    writeOutcome applyOperation(int list, int row, int code);
    void libraryEdited();
    std::function<void()> m_libraryEdited;
    bool m_runWrote = false;

protected:
    int rowCount(int list) const override;
    QStringList rowTexts(int list, int row, int layout) override;
    QString rowName(int list, int row) const override;
    // The operations only write the library.
    bool rowStatusMayWait() const override { return true; }
    bool runOperation(int list, int row, int code, bool delSrc, const QString &targetFolder) override;
    bool runMustStop() const override;
    void runStarted() override;
    void runEnded() override;
    bool runBatchDue() const override;
    bool commitRunBatch() override;
    void dropRunBatch() override;
    QString sampleText(int list, const QTreeWidgetItem *item) override;
    void openRow(int list, const QTreeWidgetItem *item) override;
    void chooseSource() override;

    int listRenames(int list, const QString &filter, bool recurse, bool listSame,
                    const std::function<QString(const QString &title)> &newTitleOf) override;
    int listTypeChanges(int list, const QString &filter, bool recurse, const QString &newType) override;
    int listGroupRenames(int list, const QString &find, const QString &replacement, bool recurse) override;
    void searchHtm() override;

private:
    // ---- the tab 批量改名 (Form批量修改书库_rename.cpp) ----
    void buildBatchRenameTab();
    void searchBatchRename();
    void numberBatchRows();
    void applyBatchRename();
    // The documents directly under the category passing the filter, then (recurse) each sub-category's,
    // depth first. fn adds the rows of one document and answers how many; a rule error ends that category
    // with "出错：" in the status.
    int walkDocuments(int32_t category, const QString &filter, bool recurse, const std::function<int(int32_t)> &fn);
    int walkCategories(int list, int32_t category, const QString &find, const QString &replacement, bool recurse);
    // The title as the library would store it: cut to its title width.
    QString storedTitle(const QString &title) const;
    // The source of the source box's entry with that text, without a message; 0 when none.
    int32_t quietSourceLxid();

    // ---- the moving, deleting and text tabs (Form批量修改书库_move.cpp, Form批量修改书库_text.cpp) ----
public:
    // The items of the type directly in the category, when they are at most limit, as move rows to the
    // target; then (descend) each sub-category's the same way. Answers the rows added.
    int collectMoveUpItems(int32_t category, const QString &targetText, int32_t targetId, const QString &type,
                           int limit, bool descend);
    // In the category and every sub-category, the first item of the name's title and format (any format
    // for a name without a dot) as a row of the same-name list. Answers the rows added.
    int findSameNameItems(int32_t category, const QString &name);

protected:
    bool takeSource(bool quiet = false) override;
    bool sourceOpen() const override { return m_cbook; }
    int searchSource(int list, const QString &typeFilter, bool byType, bool recurse) override;
    int listItems(int list, const QString &typeFilter, bool recurse) override;
    QString leftOutNote() const override;
    void chooseMoveTarget() override;
    bool takeMoveTarget() override;
    int listMoveUp(const QString &type, int limit, bool descend) override;
    void removeEmptiedGroups(const std::vector<int> &movedRows) override;
    int listSameName(int list, const QString &name) override;
    int listSubGroupMoves(int list, const QString &filter) override;

private:
    void buildLeadingBlankTab();
    void removeLeadingBlankLines();
    // Categories below the category that may be entered without asking, in getLXSubID order.
    std::vector<int32_t> enterableSubCategories(int32_t category);
    // The category last chosen with the move tab's "..." and the source the move list was searched from,
    // with the library change count of that search.
    int32_t m_moveTargetMemory = 0;
    // The move tab's target as its search took it.
    QString m_moveTargetText;
    int32_t m_moveTargetId = 0;
    int32_t m_moveSource = 0;
    uint64_t m_moveSourceGeneration = 0;

    void libraryChanged();
    // False for a protected category not opened in this run: the lists leave it out with everything below
    // it, and count it in m_closedLeftOut for the status line.
    bool mayEnter(int32_t category);
    int m_closedLeftOut = 0;
    // The first reason a list of this walk could not be read whole ("" when every list was): the status line
    // says the search did not finish, after the rows it found.
    QString m_listUnread;
    // The count of a children list, its failure kept in m_listUnread.
    int listedCount(const readResult<qint32> &listed);
    // Adds the category as an entry of the source box (at most 20) and makes it current; entries of one
    // title show their paths so that each can be told apart.
    void addSourceEntry(int32_t id);
    QString entryText(int32_t id, const QString &title, bool withPath);
    // The category a picker's node stands for: the node, or an item's category. 0 with the reason in the status
    // line when the node is gone or cannot be read.
    int32_t pickedCategory(int32_t id);
    // addSource past its check that id is a category.
    bool openSource(int32_t id);

    // The category takeSource took last.
    int32_t m_source = 0;
    QPointer<ctreebook> m_cbook;
    QMetaObject::Connection m_watch;
    std::array<std::vector<BatchRow>, listCount + 1> m_rows;
    // Counts the library changes; a run remembers the count it started with.
    uint64_t m_libraryGeneration = 0;
    uint64_t m_runGeneration = 0;
    // The open batch of the run under way; none between runs.
    std::unique_ptr<libraryWriteBatch> m_writeBatch;
    int m_batchRows;
    qint64 m_batchMs;
};
