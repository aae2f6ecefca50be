#pragma once
// The file batch processor: renames, moves, deletes and rewrites many files or folders under a folder on
// disk at once. Its source box keeps the folders used last in the settings (section 批量处理文件目录表).
#include "manager/batch/BatchFrame.h"
#include "manager/batch/BatchStepWorker.h"
#include "manager/batch/ChmConvert.h"

#include "common/clsStrOP.h"
#include "platform/db/HeldNamesByFolder.h"
#include "platform/foldersync.h"

#include <QElapsedTimer>
#include <QSet>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FilePaneDiskJob;
class QCheckBox;

class Form批量处理文件 : public BatchFrame
{
    // No Q_OBJECT: the meta-object compiler takes no class name outside ASCII, and the window declares no
    // signal or slot of its own.
public:
    // One candidate file or folder.
    struct BatchRow
    {
        QString oldPath;
        QString newPath;   // proposed full new path; "" when none
        QString subFolder; // the sub-folder text of a move preview
    };

    explicit Form批量处理文件(QWidget *parent = nullptr);
    ~Form批量处理文件() override;

    // The start folder: becomes the source box's text and one of its entries.
    void setPath(const QString &folder);
    QString path() const { return m_path; }
    // The trimmed source text without trailing '/'; "" when it does not start with "/" (it names no folder).
    QString sourceFolder() const;
    // The path without the '/' it ends in (but "/" itself).
    static QString withoutTrailingSlash(QString path);

    // The folder last chosen in any folder dialog of the window.
    QString lastFolder;
    // The rules of the text-replacement tab (code 4).
    clsStrOP &strOP() { return m_strOP; }

    // ---- rows of each list ----
    const std::vector<BatchRow> &rows(int list) const;
    void clearRows(int list) override;
    void addRow(int list, const QString &oldPath, const QString &newPath, const QString &subFolder);

    int searchRows(int list, const QString &folder, const QString &typeFilter, bool byType, bool recurse);
    // Files (matching the filter) or folders under the folder, depth first, each folder's own files before
    // its sub-folders; dot-names and linked folders are left out. Answer how many rows they appended.
    int collectFiles(int list, const QString &folder, const QString &typeFilter, bool recurse);
    int collectFolders(int list, const QString &folder, bool recurse);
    // Both read on a worker inside the window's wait (its seconds, 中止, Esc): -1, with the reason in the status and
    // no row added, when the wait was stopped or a folder could not be read.

    // The conversion of one CHM file into a folder (code 8), run on the run's worker with its wait's parts: true
    // when it succeeded. Does nothing (false) until a converter is set.
    using ChmConverter = std::function<batch::ChmResult(const QString &chmFile, const QString &targetFolder,
                                                        BatchStepWorker::Parts &parts)>;
    static void setChmConverter(ChmConverter converter);

    // ---- the tabs 解压文件 (list 7) and chm转htm (list 14): Form批量处理文件_archive.cpp ----
    QLineEdit *Text17 = nullptr, *Text18 = nullptr, *Text19 = nullptr, *Text36 = nullptr;
    QCheckBox *Check10 = nullptr, *Check9 = nullptr, *Check16 = nullptr;
    QPushButton *Command6 = nullptr, *Command9 = nullptr, *Command28 = nullptr;
    QPushButton *Command51 = nullptr, *Command52 = nullptr, *Command53 = nullptr;
    QLabel *Label39 = nullptr;
    void Command9_Click();  // lists the archives
    void Command6_Click();  // chooses the extraction target
    void Command28_Click(); // extracts the selected archives
    void Command51_Click(); // lists the .chm files
    void Command52_Click(); // converts the selected .chm files
    void Command53_Click(); // chooses the conversion's result folder

    // A run's renames, moves and deletes are put on disk (their folders synced) and reported together once this
    // many rows are done or the first of them is this old: a row leaves the list and counts only then.
    static constexpr int defaultBatchRows = 500;
    static constexpr qint64 defaultBatchMs = 500;
    void setRunBatchLimits(int rows, qint64 ms);

    // The merge tab's "..." (Form批量处理文件_merge.cpp): chooses the merged file's name.
    QPushButton *Command37 = nullptr;
    void Command37_Click();

protected:
    QString ruleFolder() const override { return lastFolder; }
    void setReplaceRules(const QString &rules) override { m_strOP.setSrcRep(rules); }
    void addMergeTargetPicker(QHBoxLayout *row) override;
    void suggestMergeTarget() override;
    void mergeInto(const QString &target, const std::vector<MergeEntry> &entries) override;
    void openMergeRow(int row) override;
    int listTitleRows(int list, const QString &typeFilter) override;
    void showTitleRows(int list) override;
    QString rowText(int list, int row) override;
    bool retitleRow(int list, int row, const QString &title) override;

protected:
    int rowCount(int list) const override;
    QStringList rowTexts(int list, int row, int layout) override;
    QString rowName(int list, int row) const override;
    bool runOperation(int list, int row, int code, bool delSrc, const QString &targetFolder) override;
    void runStarted() override;
    void runEnded() override;
    bool runBatchDue() const override;
    QString inDoubtRowsNote(int rows) const override;
    bool rowsStandAlone() const override { return true; }
    bool commitRunBatch() override;
    void dropRunBatch() override;
    bool runFlushed() override;
    QString sampleText(int list, const QTreeWidgetItem *item) override;
    void openRow(int list, const QTreeWidgetItem *item) override;
    void chooseSource() override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    // The typed folder, once the focus has left the box, is looked at and kept in the box's list when it is one.
    void checkTypedFolderSoon(const QString &text);
    // Looks at the folder on a worker inside the window's wait: 0 when it is a folder, its errno (ENOTDIR: no
    // folder) otherwise, -1 when the wait was stopped. A look that failed otherwise is said in the status.
    int lookAtFolder(const QString &folder);
    // Where a wait's 中止 shows.
    QWidget *waitArea() const;
    int collectOnWorker(int list, const QString &folder, const QString &filter, bool recurse, bool files);
    // The paths collectFiles (files) or collectFolders would list, read on a worker inside the window's wait;
    // nothing, with the reason in the status, when the wait was stopped or a folder could not be read.
    std::optional<QStringList> listOnWorker(const QString &folder, const QString &filter, bool recurse, bool files);

    // A wait for disk work of the window on a worker: its line in the status, its 中止 over the list in front, the
    // window's 中止 (abortFlag) stopping it too.
    FilePaneDiskJob diskJob();
    std::optional<QStringList> titlesOfRows(int list, const std::vector<int> &rows,
                                            const std::function<QString(const QString &text)> &titleOf) override;

    int listRenames(int list, const QString &filter, bool recurse, bool listSame,
                    const std::function<QString(const QString &title)> &newTitleOf) override;
    int listTypeChanges(int list, const QString &filter, bool recurse, const QString &newType) override;
    int listGroupRenames(int list, const QString &find, const QString &replacement, bool recurse) override;
    void searchHtm() override;
    void chooseHtmTarget() override;

private:
    // ---- the renaming walks (Form批量处理文件_rename.cpp) ----
    // The files of the folder passing the filter, then (recurse) each sub-folder's, depth first. fn adds the
    // rows of one file and answers how many; a rule error ends that folder with "出错：" in the status. Both walks
    // read on a worker (listOnWorker) and answer -1, having said why, when that was stopped or failed.
    int walkFiles(const QString &folder, const QString &filter, bool recurse,
                  const std::function<int(const QString &)> &fn);
    int walkFolders(int list, const QString &folder, const QString &find, const QString &replacement, bool recurse);
    // Appends a rename row when the new name is one plain component and the path changes (or always, when
    // listSame); answers 1 when a row was added.
    int addRenameRow(int list, const QString &oldPath, const QString &newName, bool listSame);

    // Runs operation code on one row (runOperation notes the row in the open batch when it is done).
    bool operateOnRow(int list, int row, int code, bool delSrc, const QString &targetFolder);
    // A row done whose folder changes wait in m_disk->changed for the batch's sync.
    void rowInBatch();
    // Deletes a file, its folder noted to be synced; false when it could not be deleted.
    bool deleteFile(const QString &file);
    // A file or a folder renamed in its own folder.
    bool renameInPlace(const BatchRow &row);
    void buildArchiveTabs();
    // Each row's read, rewrite and write is one step on the run's worker.
    bool htmToTxt(const BatchRow &row, bool delSrc, const QString &targetFolder);
    bool rewriteText(const QString &file, int code);
    struct RunDisk;
    // What a text written by a step came to: standing at its name (in doubt when its folder's sync is left to the
    // run's batch), or why it could not be written ("" when the row was only left: no text, nothing to change).
    struct TextWritten
    {
        QString file;
        bool stands = false;
        bool inDoubt = false;
        QString why;
    };
    // Writes a text file whole in the ANSI code page, on the step's worker.
    static TextWritten writeTextOnDisk(RunDisk &disk, const QString &file, const QString &text);
    // Whether the row is done; a failed write ends the run with its reason.
    bool textTaken(const QString &file, const std::optional<TextWritten> &written);
    // The text-replacement rules as the run now going took them.
    std::shared_ptr<const clsStrOP> m_runRules;
    // Renames or moves without replacing; a failing disk ends the run with its reason, a name already taken
    // (or a file gone) only leaves the row.
    // verb names the step in its wait: "正在改名<…>…".
    bool moveEntry(const QString &from, const QString &to, const QString &verb = QStringLiteral("移动"));
    // Makes the folder with every level above it that is missing; the folder holding each level made is
    // flushed with the run's folders, so that the new folder's name is on disk before the count.
    bool makeFolder(const QString &folder);

    // ---- the moving, deleting and text tabs (Form批量处理文件_move.cpp, Form批量处理文件_text.cpp) ----
public:
    // The files of the type directly in the folder, when they are at most limit, as move rows into the
    // target folder (those already lying there left out); then (descend) each sub-folder's the same way. A
    // new path taken on disk or by an earlier row of the list is numbered. Answers the rows added.
    // The three read and write on a worker inside the window's wait: a search stopped there, or one whose folder
    // could not be read, adds no row and answers -1, having said why.
    int collectMoveUpFiles(const QString &folder, const QString &target, const QString &type, int limit,
                           bool descend = true);
    // In the folder and every folder below it, the file of that name (one path component) as a row of the
    // same-name list. Answers the rows added.
    int findSameNameFiles(const QString &folder, const QString &name);
    // Removes the folders that held the files of these rows of the move list when they are left empty and
    // lie in the folder the list was searched from. Nothing after a run the user stopped.
    void deleteEmptyFolders(const std::vector<int> &movedRows);

protected:
    bool takeSource(bool quiet = false) override;
    int searchSource(int list, const QString &typeFilter, bool byType, bool recurse) override;
    int listItems(int list, const QString &typeFilter, bool recurse) override;
    void chooseMoveTarget() override;
    bool takeMoveTarget() override;
    int listMoveUp(const QString &type, int limit, bool descend) override;
    void removeEmptiedGroups(const std::vector<int> &movedRows) override;
    int listSameName(int list, const QString &name) override;
    int listSubGroupMoves(int list, const QString &filter) override;

private:
    QString m_moveSource;
    // The folder takeSource took last, and the move tab's target as its search took it.
    QString m_source;
    QString m_moveTarget;

    QString m_path;
    clsStrOP m_strOP;
    std::array<std::vector<BatchRow>, listCount + 1> m_rows;
    // The text files code 3 wrote in the current run: a later row never replaces one of them.
    QSet<QString> m_writtenThisRun;
    // What a run's disk steps share: the write door's answers for the folders of this run, asked once per folder,
    // and the folders whose names it changed, flushed before its count. A run's steps use them on its worker only
    // (and the window thread between them); a step left stuck keeps the one it had, and the run goes on with none.
    struct RunDisk
    {
        dao::HeldNamesByFolder heldNames;
        platform::FolderSync changed;
    };
    std::shared_ptr<RunDisk> m_disk = std::make_shared<RunDisk>();
    // The worker of the run now going (runStarted to runEnded); none outside a run, where steps run here.
    std::unique_ptr<BatchStepWorker> m_stepWorker;
    // A step of this run was left stuck: the run has failed, and its open batch's folders are not known synced.
    bool m_stepAbandoned = false;
    // Runs a disk step of the run on its worker and answers what it answered; nothing when its wait was stopped
    // (the run then fails with waiting in its reason). Outside a run the step runs here.
    template <class T> std::optional<T> onDisk(const QString &waiting, std::function<T(RunDisk &)> step);
    // The same for a step of many parts: it sees a stop and ends at its next part, answering what it did; counted
    // says its count in the wait's line.
    template <class T>
    std::optional<T> onDiskParts(const QString &waiting, const QString &counted,
                                 std::function<T(RunDisk &, BatchStepWorker::Parts &)> step);
    // A step whose wait was stopped was left to end in the system: the run fails, its batch's sync unknown.
    void stepLeft(const QString &waiting);
    int m_batchRows = defaultBatchRows;
    qint64 m_batchMs = defaultBatchMs;
    int m_rowsInBatch = 0;    // rows done since the last sync
    QElapsedTimer m_batchAge; // since the first of them; invalid while there is none
};
