#pragma once
// The two-library copy window: two library panes side by side, each with its tree, history list and browse
// button; the popup menu 操作 copies, moves, deletes and merges between them; nodes are dragged within a tree
// (a move) or to the other tree (a copy), and files and folders dropped from outside are imported.
//
// Pane 1 borrows the main window's library object only for the file it was handed; any other file opens on a
// library object of the window's own, so nothing here re-opens or closes the main window's object. When the
// main window's object changes its library, pane 1 follows while it shows that object.
//
// While a copy, merge, delete or import runs (the status output lets window messages run) the window takes no
// other command or drop and does not close.
#include "common/clsFilePath.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class LibraryImportSteps;
class cVSplitter;
class ctreebook;
class Form批量修改书库;
class Form处理相同内容;

class Form书库对拷 : public QMainWindow
{
    // No Q_OBJECT: the meta-object compiler takes only ASCII class names, and the window declares no signals.
public:
    explicit Form书库对拷(QWidget *parent = nullptr);
    ~Form书库对拷() override;

    // The main window's library object; pane 1 shows it for the file it is open on now.
    void setCtreebook(std::shared_ptr<ctreebook> book);
    // The record to show in pane 1; values below 1 are ignored. Loads the window the first time.
    void setSelectedID(int32_t id);
    int32_t selectedID() const { return m_selectedID; }
    // The main window's selected record now (0 for none). Asked at each activation: pane 1 returns to the main
    // window's record only when that selection changed while this window was inactive, so the window's own
    // prompts and dialogs, which also activate it again, leave the user's selection alone.
    void setSelectionSource(std::function<int32_t()> source) { m_selectionSource = std::move(source); }

    // Status panel 1 to 3 (0 counts as 1); lets window messages run once.
    void showStatus(const QString &text, int panel);
    QString panelText(int panel) const;

    // ---- panes ----
    bool loadLibraryIntoPane(const QString &file, int pane);
    void chooseLibraryForPane(int pane);
    bool tvwClick(QTreeWidget *tree, int pane);
    int paneOf(const QTreeWidget *tree) const;
    QTreeWidget *otherTree(const QTreeWidget *tree) const;
    // The library object of a pane's tree; null when none.
    ctreebook *bookOf(const QTreeWidget *tree) const;
    QComboBox *comboOf(const QTreeWidget *tree) const;
    std::shared_ptr<ctreebook> pane1Book() const { return m_cbook1; }
    std::shared_ptr<ctreebook> pane2Book() const { return m_cbook2; }
    // The library file a pane shows; "" when none.
    QString paneFile(int pane) const;
    // Makes the tree current and selects its node, as a mouse press on that node does.
    void pressNode(QTreeWidget *tree, QTreeWidgetItem *node);
    QTreeWidget *currTvw() const { return m_currTvw; }
    QTreeWidgetItem *nodeOfId(QTreeWidget *tree, int32_t id) const;

    // ---- commands of the menu 操作 ----
    void menu_去上级目录_Click();
    void menu_去下级目录_Click();
    void menu_打开书库_Click();
    void menu_建立新书库_Click();
    void menu_创建书类_Click();
    void menu_书类改名_Click();
    void menu复制选定对象_Click();
    void menu_移动选定对象_Click();
    void menu_删除选定对象_Click();
    void menu_合并到对方书库_Click();
    void menu_两库合并到新书库_Click();
    void menu_批量修改书库内容_Click();
    void menu_处理多余内容_Click();
    void menu_退出_Click();
    QString createLibraryForPane(QTreeWidget *tree);
    // Copies the other pane's selected record; what it stored, none when no copy was tried. A copy that did
    // not store everything says so with its reason, unless it is a move (`moved` given: the move says it); a
    // move's closing status is given back in `moved`, to be shown once the source is deleted, and the id the
    // copied record got in `topId`.
    std::optional<writeOutcome> copyFromOtherPane(QString *moved = nullptr, int32_t *topId = nullptr);
    // Deletes the selected record of tree after asking; true when it went. why gets the reason of a delete
    // that failed ("" when the user declined or a password was refused); inDoubt whether that delete's commit
    // failed at its sync, so that the record may be gone all the same.
    bool deleteSelectedInTree(QTreeWidget *tree, QString *why = nullptr, bool *inDoubt = nullptr);
    void refreshSubtree(QTreeWidget *tree, int32_t id);
    QString lastLxName() const { return m_lastLxName; }

    // ---- drag and drop ----
    // The tree a drag of this window started in; null when none is under way.
    QTreeWidget *dragTvw() const { return m_dragTvw; }
    void setDragTvw(QTreeWidget *tree) { m_dragTvw = tree; }
    // The drop of data on target (the node under the pointer) of tree; the action it had.
    Qt::DropAction dropOnTree(QTreeWidget *tree, const QMimeData *data, QTreeWidgetItem *target);
    // The same for a drop whose drag started in dragTree (null: from outside the window).
    Qt::DropAction dropOnTree(QTreeWidget *tree, const QMimeData *data, QTreeWidgetItem *target, QTreeWidget *dragTree);
    // The action such a drop answers its source with, decided on the data alone before dropOnTree runs.
    Qt::DropAction dropActionOn(QTreeWidget *tree, const QMimeData *data, QTreeWidgetItem *target,
                                QTreeWidget *dragTree) const;
    bool importDroppedFolder(QTreeWidget *tree, const QString &key, const QString &folder);
    bool importDroppedFiles(QTreeWidget *tree, const QString &key, const QStringList &files, int count);

    bool busy() const { return m_busy; }
    Form批量修改书库 *batchEditor() const;
    Form处理相同内容 *dupFinder() const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class BusyScope;
    void buildControls();
    void buildMenu();
    void formLoad();
    void formActivate();
    void layoutControls();
    void fitPanel(int panel);
    void watchBook(ctreebook *book);
    void fillTree(QTreeWidget *tree, ctreebook &book);
    void emptyTree(QTreeWidget *tree);
    void mainLibraryChanged();
    void refillPane1FromMain();
    bool paneUsable(const QTreeWidget *tree) const;
    bool acceptsCommands() const;
    int32_t selectedIdOf(const QTreeWidget *tree) const;
    // The category a record stands for as a target: the record itself, or an item's own category.
    static readResult<qint32> targetCategory(ctreebook &book, int32_t id);
    void startDrag(QTreeWidget *tree);
    Qt::DropAction moveInside(QTreeWidget *tree, int32_t dragged, int32_t target);
    Qt::DropAction copyBetween(QTreeWidget *tree, int32_t dragged, int32_t target);
    Qt::DropAction dropFromOutside(QTreeWidget *tree, const QMimeData *data, const QString &key);
    // The import steps on the tree's library, reporting in the tree's panel.
    LibraryImportSteps importSteps(QTreeWidget *tree);

    std::shared_ptr<ctreebook> m_mainBook; // the main window's object
    std::shared_ptr<ctreebook> m_cbook1;   // pane 1: the main window's object or m_own1
    std::shared_ptr<ctreebook> m_own1;     // pane 1's own object for any other file
    std::shared_ptr<ctreebook> m_cbook2;
    QString m_file1;        // the file pane 1 shows; "" when none
    QString m_selectedFile; // the file selectedID was given for
    int32_t m_selectedID = 0;
    int32_t m_seenMainID = 0; // the main window's selection when last looked at
    std::function<int32_t()> m_selectionSource;
    qintptr m_oldHwnd = 0;
    bool m_loaded = false;
    bool m_busy = false;
    bool m_closeAsked = false;
    bool m_pane1Stale = false;
    QPointer<QTreeWidget> m_currTvw;
    QPointer<QTreeWidget> m_dragTvw;
    QTreeWidget *m_pressTree = nullptr;
    QPoint m_pressAt;
    QString m_lastLxName;
    QString m_panelTexts[4];
    clsFilePath m_cFilePath;
    cVSplitter *m_cVSplitter = nullptr;
    QPointer<Form批量修改书库> m_editor;

public:
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QComboBox *Combo1 = nullptr, *Combo2 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr;
    QTreeWidget *tvw1 = nullptr, *tvw2 = nullptr;
    QFrame *Frame2 = nullptr;
    QLabel *panels[4] = {nullptr, nullptr, nullptr, nullptr};
    QMenu *pmenu = nullptr;
    QAction *menu_批量修改书库内容 = nullptr, *menu_处理多余内容 = nullptr;

private:
    QWidget *m_client = nullptr;
};
