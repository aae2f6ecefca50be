#pragma once
// What the two batch windows share: the source box at the top, sixteen tabs each with its result list and
// "全选" button, the abort button, the status bar, the list layouts and the executor's loop over the selected
// rows. Each window says what its rows are and how each operation code acts on one row.
//
// Every list has rows of its own: an item's row reference (mListviewDefs::TagRole) indexes the rows of the
// list that shows it, so a search or preview on one tab never changes what another tab's list acts on.
//
// While an execute or a list fill runs, the window is busy: the search, preview and execute buttons of the
// tabs (every push button on a tab page but "全选") are disabled, and a search, fill or execute asked for
// meanwhile does nothing. "中止" stays enabled.
#include "ui/LongCommand.h"
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class BatchFrame : public QWidget
{
    Q_OBJECT

public:
    // The result lists lvws(0) to lvws(14); the rows of the merge tab's list List1(0) are list mergeList.
    static constexpr int listCount = 15;
    static constexpr int mergeList = 15;
    static constexpr int tabCount = 16;

    ~BatchFrame() override;

    // Trims; "" becomes "*"; of a text with a ".", the part after the first "." is kept; lower-cased.
    static QString normalizeTypeFilter(const QString &text);

    // Puts the text into the status bar and lets pending window messages run.
    void showStatus(const QString &text);
    QString statusText() const;

    // Index -1 prepares every list (as at load); otherwise the list gets the columns of layout 1, 2 or 3.
    void setupListColumns(int index, int layout);
    // Shows every row of the list's own rows in the layout; the list is hidden while it fills. Stops early
    // when abortFlag is set. Nothing while the window is busy.
    void fillRowList(int index, int layout);
    // Fills Combo1(0) (merge order) or Combo1(1) (title extraction method).
    void fillMethodCombos(int index);

    // ---- the merge tab (BatchFrame_merge.cpp) ----
    QLineEdit *Text29 = nullptr, *Text30 = nullptr;
    QCheckBox *Check15 = nullptr;
    QPushButton *Command34 = nullptr, *Command35 = nullptr;
    void Command34_Click(); // lists the items of the source to merge
    void Command35_Click(); // merges the selected entries, in list order, into one text item

    // ---- the merge list List1(0) (BatchFrame_merge.cpp) ----
    // One entry per row of the merge list's own rows, its text the row's name and its item data
    // (mergeRowRole) the row; hidden while it fills, stops early when abortFlag is set.
    void fillRowListBox();
    // Re-sorts the entries by the order's name ("数字顺序", "字符串顺序", "汉字顺序", and in the file
    // processor "创建时间顺序", "修改时间顺序"); each entry keeps its row. A time order leaves the list as it is
    // unless every file's time can be read.
    void sortMergeList(const QString &order);
    // Combo1(0) chosen: the same by its order, the box disabled meanwhile.
    void sortMergeListByChoice();
    // The merge list's row of an entry; -1 when it has none.
    int mergeRowOf(const QListWidgetItem *item) const;
    static constexpr int mergeRowRole = Qt::UserRole;

    // ---- the title tab 提取标题 (list titleList, BatchFrame_titles.cpp) ----
    static constexpr int titleList = 13;
    QLineEdit *Text31 = nullptr, *Text33 = nullptr, *Text34 = nullptr;
    QPushButton *Command38 = nullptr, *Command39 = nullptr, *Command40 = nullptr;
    std::array<QPushButton *, 3> Command41{};
    void Command38_Click();            // lists the items to retitle
    void proposeTitles();              // Combo1(1): a new title for every row from its item's text
    void Command40_Click();            // replaces a string in every new title
    void Command41_MouseUp(int index); // order numbers: 0 in front, 1 at the end, 2 removed
    void Command39_Click();            // renames the selected items
    // ---- the title tab's list (BatchFrame_titles.cpp) ----
    // Combo1(1): a new title for every row of the list from the row's text (titlesOfRows), by the chosen method
    // within the length in limitBox; asks for the marker a method needs. Nothing while the window is busy, nor
    // when the texts could not all be read.
    void proposeTitlesFrom(int listIndex, const QLineEdit *limitBox);
    // Replaces Text32's string by the box's in every new title.
    void replaceInTitles(int listIndex, const QLineEdit *replacementBox);
    // Order numbers of the new titles: op 0 in front, 1 at the end, 2 removed.
    void numberTitles(int listIndex, int op);

    // Applies operation code to the selected rows of the list, last item first, removing each row done (but
    // in lvws(11)); answers the rows done. delSrc and targetFolder are used by the file processor's codes 3
    // and 8. Answers 0 at once while the window is busy. A row whose write fails (runFailed, or an
    // exception) ends the run there: the rows after it are left as they were, in the list.
    int doBatchOp(QTreeWidget *list, int code, bool delSrc = false, const QString &targetFolder = QString());
    // Why the last run ended on a failed write; "" when it did not.
    QString runFailure() const { return m_runFailure; }
    // The last run was stopped with "中止" before its last selected row.
    bool runStopped() const { return m_runStopped; }
    // Rows of this run whose batch may or may not stand: neither done nor left undone.
    int runInDoubt() const { return m_runInDoubt; }
    // The closing text of a run: countText, behind the failure and its reason (and the rows of the open batch
    // that were rolled back) when the run failed, or behind "已中止。" when it was stopped; then the rows the door
    // refused, counted and each named with its reason.
    QString runResult(const QString &countText) const;

    // The index of a result list in lvws; -1 for any other widget.
    int listIndexOf(const QTreeWidget *list) const;
    // The row a list item stands for (its index in the list's rows); -1 when it has none.
    static int rowOf(const QTreeWidgetItem *item);
    bool busy() const { return m_busy > 0; }

    bool abortFlag = false;

signals:
    // Every text the status bar shows, as it is shown.
    void statusShown(const QString &text);

public:
    // Controls, named as the windows name them.
    QLabel *Label1 = nullptr;
    QComboBox *text1 = nullptr;
    QPushButton *Command7 = nullptr;
    QPushButton *Command49 = nullptr;
    QTabWidget *SSTab1 = nullptr;
    std::array<QTreeWidget *, listCount> lvws{};
    std::array<QPushButton *, tabCount> Command36{};
    std::vector<QLineEdit *> Text35;
    QLineEdit *Text32 = nullptr;
    QListWidget *List1_0 = nullptr;
    std::array<QComboBox *, 2> Combo1{};
    QStatusBar *StatusBar1 = nullptr;

protected:
    // library: the library batch editor's captions and lists; else the file batch processor's.
    BatchFrame(bool library, QWidget *parent);

    // ---- what each window says about its rows ----
    virtual int rowCount(int list) const = 0;
    virtual void clearRows(int list) = 0;
    // The texts of one row in the columns of the layout, for a list of width `width` pixels.
    virtual QStringList rowTexts(int list, int row, int layout) = 0;
    // The name the status shows while the row is worked on.
    virtual QString rowName(int list, int row) const = 0;
    // True when no operation of the window pumps or asks anything while its row is in hand: a run then makes a
    // row's status line only for the pump after it (and for a listener of statusShown), not for every row.
    virtual bool rowStatusMayWait() const { return false; }
    // Runs operation code on one row; true when the row is done.
    virtual bool runOperation(int list, int row, int code, bool delSrc, const QString &targetFolder) = 0;
    // True when the run must end before the next row (the library was changed under it).
    virtual bool runMustStop() const { return false; }
    // An operation whose write failed says why here; the run ends after that row.
    void runFailed(const QString &reason);
    // An operation the write door refused for this row's file alone (a library a program has open) says why here:
    // the row stays in the list, not done, and the run goes on with the next, as for a row whose name is taken.
    // The closing text counts the refused rows and names each with its reason.
    void rowRefused(const QString &reason) { m_runRefused << reason; }
    // The rows of the last run the door refused, each with its reason.
    QStringList runRefused() const { return m_runRefused; }
    // A run of a window's own loop starts with no failure, stop or rollback noted.
    void clearRunFailure()
    {
        m_runFailure.clear();
        m_runRefused.clear();
        m_runStopped = false;
        m_runRolledBack = 0;
        m_runInDoubt = 0;
        m_commitInDoubt = false;
    }
    // A window's own loop that ended on "中止" says so.
    void noteRunStopped() { m_runStopped = true; }
    // Called before the first row and after the last of every run.
    virtual void runStarted() {}
    virtual void runEnded() {}
    // A window whose operations write a library commits a run's rows in batches, not each row on its own:
    // runBatchDue says the open batch is due; commitRunBatch commits it (false, after runFailed with the reason,
    // when that failed: its rows were rolled back); dropRunBatch rolls the open batch back and closes it (every
    // run ends with it). By default every row stands once its operation is done.
    virtual bool runBatchDue() const { return true; }
    // What the closing text says of the rows of a batch whose commit failed.
    virtual QString rolledBackNote(int rows) const;
    // What the closing text says of the rows of a batch whose commit failed at its sync, in the shared words.
    virtual QString inDoubtRowsNote(int rows) const;
    // True when each row done stands on its own (a file renamed or written whole, not a part of a transaction):
    // a run that failed then still commits its open batch, and counts its rows once that succeeded.
    virtual bool rowsStandAlone() const { return false; }
    virtual bool commitRunBatch() { return true; }
    // Called by commitRunBatch when its commit failed at the disk's sync: the batch's rows may be in the file
    // after all, and the closing text says that neither way can be told.
    void noteCommitInDoubt() { m_commitInDoubt = true; }
    virtual void dropRunBatch() {}
    // The rows of one run, counted as their batches commit. A run that failed drops its open batch (unless its
    // rows stand alone); a run that ended or was stopped commits it.
    class RunCount
    {
    public:
        // A list row at the index it was worked on.
        using ListRow = std::pair<int, QTreeWidgetItem *>;
        explicit RunCount(BatchFrame &w) : m_w(w) {}
        RunCount(const RunCount &) = delete;
        RunCount &operator=(const RunCount &) = delete;
        // A row done in the open batch.
        void rowDone() { ++m_pending; }
        // The same for a list row that leaves the list once its batch has committed: it joins leaving() then.
        void rowDone(int k, QTreeWidgetItem *item)
        {
            ++m_pending;
            m_pendingRows.emplace_back(k, item);
        }
        // Commits the open batch when it is due (now: at once); false when that commit failed.
        bool settle(bool now = false);
        // Ends the run as above; answers the rows committed.
        int finish();
        int committed() const { return m_committed; }
        // The list rows of the batches committed, for takeOutRows.
        std::vector<ListRow> &leaving() { return m_leaving; }

    private:
        BatchFrame &m_w;
        int m_pending = 0;
        std::vector<ListRow> m_pendingRows;
        std::vector<ListRow> m_leaving;
        int m_committed = 0;
        bool m_finished = false;
    };
    // Takes out of the list the rows at (the index each was worked on at, its item), and empties rows.
    static void takeOutRows(QTreeWidget *list, std::vector<std::pair<int, QTreeWidgetItem *>> &rows);
    // Holds the list's selection as one range per run of selected neighbours.
    static void compactSelection(QTreeWidget *list);
    // Puts on disk what the run changed that its operations did not put there themselves, before the count is
    // shown; false, after runFailed with the reason, when that failed: nothing of the run is then counted.
    virtual bool runFlushed() { return true; }
    // A click on a list: the text for its sample box; a double click: open the row.
    virtual QString sampleText(int list, const QTreeWidgetItem *item) = 0;
    virtual void openRow(int list, const QTreeWidgetItem *item) = 0;
    virtual void chooseSource() = 0;

    // ---- the source of the rows: a category of the library, or a folder on disk ----
    // The commands both windows share reach their source only through these.
    // Reads the source box and keeps what it names for the calls below; false, having said why in the status
    // where there is something to say, when it names nothing that may be walked (a protected category's
    // password is asked for first).
    // quiet: a box that names no source is no message.
    virtual bool takeSource(bool quiet = false) = 0;
    // False while there is nothing to act on at all (no library).
    virtual bool sourceOpen() const { return true; }
    // The standard search of a tab into its list: the rows collect appends, shown in layout 1, and their count.
    // Answers the count; 0 at once while the window is busy.
    int searchInto(int list, const std::function<int()> &collect);
    // The standard search of a tab (searchRows) over the taken source.
    virtual int searchSource(int list, const QString &typeFilter, bool byType, bool recurse) = 0;
    // The items of the type in the taken source (recurse: in every group below it too) as rows of the list.
    virtual int listItems(int list, const QString &typeFilter, bool recurse) = 0;
    // What the last walk left out, said behind its count ("" when nothing).
    virtual QString leftOutNote() const { return QString(); }

    // ---- the move tabs (BatchFrame_move.cpp) ----
    void buildMoveTabs();
    // The move tab's "...".
    virtual void chooseMoveTarget() = 0;
    // Takes the source and the move tab's target; false, with the reason in the status, when either is wrong.
    virtual bool takeMoveTarget() = 0;
    // The items of the type directly in each group from the taken source down (descend), when they are at most
    // limit, as rows of the move list into the target. Answers the rows added.
    virtual int listMoveUp(const QString &type, int limit, bool descend) = 0;
    // After a move with "删除空目录": removes what these moved rows left empty of the groups they came from.
    virtual void removeEmptiedGroups(const std::vector<int> &movedRows) = 0;
    // In the taken source and every group below it, the item of that name as a row. Answers the rows added.
    virtual int listSameName(int list, const QString &name) = 0;
    // The items of the type directly in the taken source, each with the sub-group its title names, as rows;
    // answers the items found.
    virtual int listSubGroupMoves(int list, const QString &filter) = 0;

    // ---- the renaming tabs (BatchFrame_rename.cpp) ----
    void buildRenameTabs();
    // The items of the type in the taken source (recurse: and below it) whose title newTitleOf renames, as
    // rows of the list with the new name as the source would store it. A new title "" gives no row, nor does
    // one the source would refuse; one equal to the old title gives a row only when listSame.
    virtual int listRenames(int list, const QString &filter, bool recurse, bool listSame,
                            const std::function<QString(const QString &title)> &newTitleOf) = 0;
    // The same, each item given the type newType.
    virtual int listTypeChanges(int list, const QString &filter, bool recurse, const QString &newType) = 0;
    // The groups below the taken source (recurse: at every level) whose name the replace changes, as rows.
    virtual int listGroupRenames(int list, const QString &find, const QString &replacement, bool recurse) = 0;
    // The tab "HTM到TXT": its search, and the "..." of its target folder (the file window's only).
    virtual void searchHtm() = 0;
    virtual void chooseHtmTarget() {}
    // Runs the executor over the tab's list with the busy pointer and shows the count.
    void executeRename(int list, int code, const QString &verb, const QString &unit);

    // ---- the merge tab (BatchFrame_merge.cpp) ----
    void buildMergeTab();
    // Controls of the window's own beside the merged item's name box, and beside "标题作标签".
    virtual void addMergeTargetPicker(QHBoxLayout * /*row*/) {}
    virtual void addMergeOptions(QHBoxLayout * /*row*/) {}
    // Before a merge search: a name for the merged item where the box has none.
    virtual void suggestMergeTarget() {}
    // Before a merge: takes the source where the merge goes into it; false ends the merge.
    virtual bool takeMergeSource() { return true; }
    // A selected entry of the merge list: its place in the whole list (from 1), its row and its text.
    struct MergeEntry
    {
        int position = 0;
        int row = -1;
        QString text;
    };
    // Merges the entries, in this order, into the item named target; says the outcome in the status.
    virtual void mergeInto(const QString &target, const std::vector<MergeEntry> &entries) = 0;
    // A double click on an entry of the merge list.
    virtual void openMergeRow(int row) = 0;

    // ---- the title tab (BatchFrame_titles.cpp) ----
    void buildTitleTab();
    // Options of the title search beside its type box (the library window's "包括子书类").
    virtual void addTitleSearchOptions(QHBoxLayout * /*row*/) {}
    // The items of the type in the taken source as rows of the title list; answers how many.
    virtual int listTitleRows(int list, const QString &typeFilter) = 0;
    // Shows the rows in the title list: the new title (at first the old one) in column 0, the old in column 1.
    virtual void showTitleRows(int list) = 0;
    // The text of a row's item, for proposing its title.
    virtual QString rowText(int list, int row) = 0;
    // titleOf of the text of each row (-1: no row, the text ""), in their order; nothing when the texts could not
    // all be read, having said why. titleOf may run on another thread. By default each text is rowText's.
    virtual std::optional<QStringList> titlesOfRows(int list, const std::vector<int> &rows,
                                                    const std::function<QString(const QString &text)> &titleOf);
    // Gives the row's item the title; true when it was renamed. A failed write says why with runFailed.
    virtual bool retitleRow(int list, int row, const QString &title) = 0;

    // ---- the text-replacement tab (BatchFrame_text.cpp) ----
    void buildTextTabs();
    // The folder a rule file is first looked for in when none was loaded yet ("": the program folder).
    virtual QString ruleFolder() const { return QString(); }
    // The replace rule list (CR LF lines) that operation code 4 applies.
    virtual void setReplaceRules(const QString &rules) = 0;

    // The words of the window's captions and messages: "文档" or "文件", "类型" or "后缀", "子书类" or "子目录",
    // and the tip of its type searches.
    QString itemNoun() const;
    QString typeNoun() const;
    QString subGroupNoun() const;
    QString searchTip() const;
    // "书类" or "目录"; " 个文档." or " 个文件.", and that behind a count.
    QString groupNoun() const;
    // "标题" or "文件": what the title tab counts.
    QString titleNoun() const;
    QString itemUnit() const;
    QString countOf(int n) const;

    // Lets window messages run; while the window is busy they run (and it is painted) after at least
    // pumpIntervalMs of the clock and as much of the processor's time given to the run, or after
    // pumpLongestMs of the clock, so that a run of thousands of rows spends its time on the rows and not on the
    // message loop and drawing each one, on a busy machine as on a quiet one.
    void pumpMessages();
    // The next pumpMessages runs messages.
    bool pumpDue() const;
    static constexpr qint64 pumpIntervalMs = 50;
    static constexpr qint64 pumpLongestMs = 250;

    // Empties every list and every list's rows.
    void clearAllLists();

    bool isLibrary() const { return m_library; }
    // The sample box of a list, null when it has none.
    QLineEdit *sampleBoxOf(int list) const;

    // Marks the window busy for its lifetime: the tabs' action buttons are disabled meanwhile.
    class BusyScope
    {
    public:
        explicit BusyScope(BatchFrame &w);
        ~BusyScope();
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        BatchFrame &m_w;
        // The run is a long command: 中止 and a close or signal stop it at its next safe point.
        LongCommand m_command;
    };

    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void previewTypeChange();
    void previewNumberChange();
    void previewCut(bool front);
    void previewNameReplace();
    void previewGroupReplace();
    void previewNumerals();

    QString ruleFileFilter() const;
    void searchTexts();
    void saveRules();
    void loadRules();
    void executeTextOp(int code);

    void searchMoveUp();
    void executeMoveUp();
    void searchSameType();
    void searchSameName();
    // Fills a delete tab's list with the rows listRows appends over the taken source.
    void searchDeleteList(int list, const std::function<int()> &listRows);
    void executeDelete(int list);
    void planSubGroupMoves();
    void executeSubGroupMoves();

    void buildControls();
    void setBusy(bool on);
    // The status line of a row in hand.
    QString workingText(int list, int row) const;
    // The processor time this thread has had, in milliseconds.
    static qint64 threadCpuMs();

    void listClicked(int list);
    void listDoubleClicked(int list);

    bool m_library;
    // The rule files saved and loaded last.
    QString m_ruleSaveFile;
    QString m_ruleLoadFile;
    QString m_runFailure;
    QStringList m_runRefused;
    bool m_runStopped = false;
    int m_runRolledBack = 0; // rows of the open batch a failure rolled back
    int m_runInDoubt = 0;    // rows of a batch whose commit failed at its sync: stored or not, nobody can say
    bool m_commitInDoubt = false;
    int m_busy = 0;
    int32_t m_wallpaperId = 0; // the tile of this activation; 0 before the first
    QElapsedTimer m_pumped;    // since the last pump of the run; invalid before its first
    qint64 m_pumpedCpuMs = 0;  // the thread's processor time at the last pump of the run
    // The clock (of m_pumped) when pumpDue next reads the processor time: a read is a system call, made at
    // most once per pumpCpuReadMs and not for every row.
    mutable qint64 m_cpuReadAtMs = 0;
    mutable bool m_cpuDue = false; // the last read found the run's processor time enough for a pump
    static constexpr qint64 pumpCpuReadMs = 5;
    std::vector<QPushButton *> m_disabledByRun;
};
