#pragma once
// The duplicate finder window: a list of libraries to search, the originals (lvw1) and duplicates (lvw2) in
// row pairs, previews of both sides, the result file, the selection commands and the delete rules.
//
// While a search, gather, delete or load runs, every command but the stop command is disabled (the status
// output lets window messages run), and closing the window stops the command first.
#include "common/clsFilePath.h"
#include "manager/tools/DupPairs.h"

#include <QHash>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>

class CMediaShow;
class FilePaneDiskJob;
class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class ctreebook;
enum class DupRule;

class Form处理相同内容 : public QMainWindow
{
    // No Q_OBJECT: the meta-object compiler takes only ASCII class names, and the window declares no signals.
public:
    explicit Form处理相同内容(QWidget *parent = nullptr);
    ~Form处理相同内容() override;

    // The program has one duplicate finder, whichever window opens it: the open one is brought forward with
    // the opener's library object as `cbook` (its library list stays as it is), or a new one is made on owner.
    static Form处理相同内容 *showFor(QWidget *owner, std::shared_ptr<ctreebook> book);
    // The program's finder while one is open; null otherwise.
    static Form处理相同内容 *instance();

    // The opener's library object, kept shared so it outlives the opener's own use of it.
    void setCbook(std::shared_ptr<ctreebook> book);
    QString cbookName() const { return m_cbookName; }

    // Status panel 1 to 3; lets window messages run once.
    void showStatus(const QString &text, int panel);
    // Where a library list or the result cache goes into a file the user named: written on a worker, the window
    // waiting with its seconds and 中止, so that a mount that stops answering holds the save and not the window.
    FilePaneDiskJob &disk();
    QString panelText(int panel) const;

    // The commands (buttons and menu items run these).
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command8_Click();
    void Command9_Click();
    void Command10_Click();
    void Command11_Click();
    void Command12_Click();
    void Command13_Click();
    void Command14_Click();
    void Command15_Click();
    void Command16_Click();
    void runRule(DupRule rule, qint32 libNo);
    // The selection commands: columns compared (size, title, format); all = every pair.
    void selectPairs(bool size, bool title, bool format, bool all, const QString &name);
    void shownr(int side);
    void lvw1_Click();
    void lvw2_Click();

    bool busy() const { return m_busy; }
    bool resultsDirty() const { return m_resultsDirty; }
    qint32 groupCount() const { return m_result.groupCount(); }
    const DupPairs &pairs() const { return m_pairs; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void formLoad();
    void layoutControls();
    void applyColours();
    void setButtonIcons();

    // Busy state: commands off but the stop command; a close asked meanwhile is done afterwards.
    void setBusy(bool busy);
    class BusyScope;

    bool set_listview();
    void addRow(QTreeWidget *list, const DupItem &item, const QString &key, qint32 r, bool withIdx);
    void setRowTexts(QTreeWidgetItem *row, const DupItem &item);
    void refreshPair(int pos);
    // True when the item lies in a protected category not opened in this run, or in a library whose password
    // was refused: its row shows neither title nor category until the category is opened. A way up that cannot
    // be read counts as closed, and its reason is kept in m_readFault.
    bool itemClosed(const DupItem &item);
    void noteReadFault(const QString &reason);
    // Shows the titles of the rows whose categories were opened since they were listed.
    void refreshClosedRows();
    void removeRowPair(int pos);
    void closeLibraries();
    void freeResults();
    // Asks for the file and writes the result into it; true when it is surely on disk. A failure or a file in
    // doubt is said in the status line, or in a box when the window is `closing`.
    bool writeResultCache(bool closing = false);
    void buildLibraryDeleteMenu();
    QStringList libraryList() const;
    void setLibraryList(const QStringList &paths);
    // Opens the libraries of a loaded result, as a search opens them.
    void openResultLibraries(const QStringList &paths);
    int focusedDupRow() const;
    std::vector<int> selectedDupRows() const;
    void pairClick(QTreeWidget *from, QTreeWidget *to, int fromPanel, int toPanel, const QString &errPrefix);
    // The category line a clicked row shows: its category, "（带口令）" while closed, or why that is unknown.
    static QString categoryLine(ctreebook &book, qint32 id);
    void listKeyUp(QTreeWidget *list, QKeyEvent *event);

    std::shared_ptr<ctreebook> m_cbook;
    QString m_cbookName;
    DupLibraries m_libs;
    QStringList m_resultFiles; // the library list the result's library numbers refer to
    DupResult m_result;
    DupPairs m_pairs;
    // (library number, category) → still closed; forgotten whenever a password may have been given.
    QHash<QPair<qint16, qint32>, bool> m_closedCategories;
    QSet<qint16> m_refusedLibraries; // library numbers of a loaded result whose password was refused
    QString m_readFault;             // the first read failure met while rows were listed; "" when none
    bool m_resultsDirty = false;
    bool m_stopFlag = false;
    bool m_busy = false;
    bool m_closeAsked = false;
    bool m_loaded = false;
    QString m_lastAddedLibrary;
    QString m_panelTexts[4];
    clsFilePath m_cFilePath;
    std::unique_ptr<FilePaneDiskJob> m_disk;

public:
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QTextEdit *rt1 = nullptr, *rt2 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr, *Command5 = nullptr,
                *Command6 = nullptr, *Command8 = nullptr, *Command9 = nullptr, *Command10 = nullptr,
                *Command11 = nullptr, *Command12 = nullptr, *Command13 = nullptr, *Command14 = nullptr,
                *Command15 = nullptr, *Command16 = nullptr;
    QComboBox *Combo1 = nullptr;
    QTreeWidget *lvw1 = nullptr, *lvw2 = nullptr;
    QListWidget *List1 = nullptr;
    QLabel *panels[4] = {nullptr, nullptr, nullptr, nullptr};
    QMenu *menu_处理内容 = nullptr, *menu_删除topmenu = nullptr, *menu_文件表 = nullptr, *menu_删除指定库 = nullptr;
    QAction *menu_中止正在执行的操作 = nullptr;
    QList<QAction *> menu_删除指定库s;
    QPointer<CMediaShow> cmedia1, cmedia2;

private:
    QWidget *m_client = nullptr;
};
