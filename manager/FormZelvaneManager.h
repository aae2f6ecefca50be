#pragma once
// The main window of ZelvaneManager: the library tree on the left, the content area on the right (the local
// file pane, the search list or a viewer of the content display object), the bar along the top and the
// status bar. It opens libraries, remembers them and the place last read in each, and keeps its settings in
// ZelvaneManager.INI in the program folder.
//
// The members are grouped by area; each group is implemented in its own source file, named in its heading.
#include "common/SettingKeys.h"
#include "display/CMediaShow.h"
#include "display/TextView.h"
#include "manager/FileListView.h"
#include "manager/tools/Form处理相同内容.h"
#include "ui/ISubclass.h"
#include "ui/ModPublicLists.h"
#include "ui/cVSplitter.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class ImageList;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class RecentLibraries;
class ctreebook;

class FileCommands;
class FilePane;
class ItemCommands;
class DocumentSaveBack;

// The window receives its own mouse-wheel messages through the window-message component (MSubclass), from the
// end of its load to the start of its unload.
class FormZelvaneManager : public QMainWindow, public ISubclass
{
    Q_OBJECT

public:
    // The creation defaults: tree colours, table names, icon source and size, fitted pictures.
    explicit FormZelvaneManager(QWidget *parent = nullptr);
    ~FormZelvaneManager() override;

    // ---- frame (FormZelvaneManager.cpp) ----
    // Builds the window's objects, reads the settings and the history and opens the library of the command
    // line (or the one open at the last close). The splash window, when given, stays up until the load ends,
    // is kept below any password prompt meanwhile, and is closed at the end.
    void formLoad(const QString &commandLine, QWidget *splash = nullptr);
    // Steps through the library tree's level with the wheel while a picture is shown: delta < 0 (turned toward
    // the user) to the next sibling, else to the previous one. keys is not used.
    Q_INVOKABLE void mousewhell(int delta, int keys);
    // The window's own handling of a wheel message runs after the handler.
    int32_t MsgResponse() const override { return 1; }
    void setMsgResponse(int32_t) override {}
    // The wheel message (522) becomes mousewhell(signed high word of wParam, low word of wParam); answers 0.
    int32_t WindowProc(QWidget *hwnd, int32_t iMsg, int32_t wParam, int32_t lParam) override;
    ctreebook *cbooks() const { return m_cbook.get(); }
    CMediaShow *cmedia() const { return m_cmedia; }
    // 处理相同内容: the duplicate finder on this window's library, modeless, one instance.
    void menu_处理相同内容_Click();
    Form处理相同内容 *dupFinder() const { return Form处理相同内容::instance(); }
    Q_INVOKABLE void TimerProc2();
    // The pending status text TimerProc2 shows (set by slow work that reports its outcome later).
    static void setPendingStatus(const QString &text);
    Q_INVOKABLE bool gotoBookID(int32_t id, bool show);
    Q_INVOKABLE void showmsg(const QString &text, int mode);
    // A running command's progress: the status line, then, inside a long command, the messages waiting.
    void commandProgress(const QString &text, int mode);
    Q_INVOKABLE int16_t showID(int32_t id);
    // The text last painted into status panel 1 to 3 (what a person reads there).
    QString panelText(int panel) const;

    // ---- settings file (FormZelvaneManager_settings.cpp) ----
    void openSettingsFile();
    QString iniPath() const;
    QString filePaneFolder() const;
    void loadSettings();
    void saveSettings();
    void loadTreeColors();
    void saveTreeColors();

    // ---- libraries and the history (FormZelvaneManager_library.cpp) ----
    // remembered: the path is the one kept from the last run, looked for in the program folder too.
    bool openLibrary(const QString &path, bool remembered = false);
    void openLibraryDialog();
    void openHistoryEntry(int index);
    int16_t addHistory(const QString &path);
    void rebuildHistoryMenu();
    void loadHistory();
    int saveHistory();
    void saveLibraryPosition();
    void restoreLibraryPosition();
    int32_t getContentPosition();
    bool setContentPosition(int32_t pos);
    static bool nodeExists(QTreeWidget *treeView, const QString &key);
    QString currDB() const { return m_currDB; }
    // The replacement list of the text-replacement commands (one rule a line), read from txtrep.txt at load.
    QString replaceListText() const { return m_replaceListText; }
    void setReplaceListText(const QString &text) { m_replaceListText = text; }
    QStringList historyList() const;

    // ---- layout, fonts and colours (FormZelvaneManager_layout.cpp) ----
    Q_INVOKABLE void innerResize();
    void showPane(QWidget *pane);
    void hideListPanes();
    Q_INVOKABLE void setAllFont();
    Q_INVOKABLE void setAllBackColor();
    // A font or colour this window shows changed in the settings: the panes take it.
    void lookChanged(const settings::Entry &entry);
    bool setIconLists(int size);

    // ---- library tree (FormZelvaneManager_tree.cpp) ----
    void tvw1_Click();
    // Shows the current item; false when its content could not be read, with the reason in failure.
    bool tvw1_DblClick(QString *failure = nullptr);
    // Guards a command on the current node: every protected category on the way to it, and the node itself
    // when it is one, must have been opened in this run or be opened now. False when the user refused.
    bool unlockCurrentNode();

    // ---- picture browser (FormZelvaneManager_pictures.cpp) ----
    // Opens the picture browser on the library tree's selection: an item's own category showing that item, a
    // category from its start. While the browser is open it is only brought into view.
    void openPictureBrowser();
    // The picture browser while it is open; null otherwise.
    QWidget *pictureBrowser() const { return m_pictureBrowser.data(); }

    // ---- local file pane and item commands (FormZelvaneManager_files.cpp) ----
    // Hands Drive1, tvw2 and ListView1 to the file pane and connects the folder, file and item commands.
    void connectFilePane();
    FilePane *filePane() const { return m_filePane; }
    FileCommands *fileCommands() const { return m_fileCommands.get(); }
    ItemCommands *itemCommands() const { return m_itemCommands.get(); }
    // Puts back, on a worker, the users' files that splits a kill or a power cut ended left under hidden names, and
    // says in the status bar and the log what it put back and what stays hidden. Once, at the end of the load.
    void recoverEndedSplits();

    // ---- search pane (FormZelvaneManager_search.cpp) ----
    // Puts the search kinds of the open library into Combo4 ("查找拼音码" only for a dictionary library).
    void fillSearchKinds();
    // Searches the open library for Text1's key by the kind Combo4 shows; the hits fill ListView2.
    void searchByKind();
    // Selects the record of ListView2's selected hit in the tree without showing it.
    void gotoSearchHit();

    // ---- library types, conversions and launchers (FormZelvaneManager_launchers.cpp) ----
    // Asks for a file, creates a library there, opens it and gives it the type (16384 词库, 8192 题库).
    void createTypedLibrary(const QString &text, int32_t type);
    // Gives the open library the type and says so in panel 1.
    void setOpenLibraryType(const QString &text, int32_t type);
    // Asks for a library file and brings it up to the current layout in place; the file is not opened.
    void convertLibraryToNewVersion();
    // Shows ZelvaneManager使用手册.doc of the program folder.
    void showManual();
    // The selected node's item alone in the full-window view (a picture in the picture browser).
    void showFullWindowOfSelection();
    void showFullWindow(int32_t id);
    DocumentSaveBack *documentSaveBack() const { return m_documentSaveBack; }

    // ---- pre-store library (FormZelvaneManager_prestore.cpp) ----
    // The open library and the category of the selected node (an item's own category) receive later stores.
    void menu_将当前库设为预存库_Click();
    // Copies record id of the open library with everything below it into the pre-store destination; true
    // when at least one record was copied. The destination is checked at every store.
    bool storeToPrestore(int32_t id);
    QString preStorePath() const { return m_preStorePath; }
    int32_t preStoreTargetId() const { return m_preStoreTargetId; }

    // ---- password commands (FormZelvaneManager_passwords.cpp) ----
    void menu_更改书库口令_Click();
    void menu_更改选定类型口令_Click();
    void menu_清除所有子类口令_Click();

    // ---- old-library conversions (FormZelvaneManager_conversions.cpp) ----
    // Asks for an old single-table file and a new file, and makes a tree library there filled by importStep, on a
    // worker inside the window's wait. The old file is only read; the new library is not opened here. importStep
    // asks its last argument between rows and ends once the run is stopped.
    using OldImport = std::function<bool(const QString &, ctreebook &, const std::function<bool()> &)>;
    void convertOldLibrary(const QString &kind, const OldImport &importStep);

    // ---- tool-window launchers and content panes (FormZelvaneManager_panes.cpp) ----
    void menu_书库列表_Click();
    void menu_设置参数_Click();
    // Brings one viewer of the content display object to the front ("rt1", "picture1", ...).
    void showPaneControl(const QString &name);
    // Writes the text pane into the item it shows (S with Shift, Ctrl or Alt).
    void saveTextPane();
    // The thumbnails of the selected node's category, modal; a chosen picture is shown afterwards.
    void openThumbnails();
    void menu_关于本程序_Click();

    // Controls, named as the window names them.
    QWidget *client = nullptr;
    QWidget *Picture2 = nullptr;
    QComboBox *Combo1 = nullptr;
    QPushButton *Command1 = nullptr;
    QCheckBox *Check1 = nullptr;
    QPushButton *Command2 = nullptr;
    QLineEdit *Text1 = nullptr;
    QComboBox *Combo4 = nullptr;
    QTreeWidget *tvw1 = nullptr;
    QWidget *Frame2 = nullptr;
    // The right side of the splitter: the content area, which frame1 fills while it is shown.
    QWidget *contentArea = nullptr;
    QGroupBox *frame1 = nullptr;
    QComboBox *Drive1 = nullptr;
    QTreeWidget *tvw2 = nullptr;
    FileListView *ListView1 = nullptr;
    QTreeWidget *ListView2 = nullptr;
    TextView *rt1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QTimer *Timer1 = nullptr;
    QMenu *pmenu = nullptr;
    QMenu *pmenu2 = nullptr;
    QMenu *pmenu3 = nullptr;
    QMenu *tmenu = nullptr;
    QMenu *menu_其它操作 = nullptr;
    QMenu *menu_auther = nullptr;
    QMenu *menu_选择书库文件 = nullptr;
    QAction *menu_导出 = nullptr;
    QAction *menu_quitAll = nullptr;
    QList<QAction *> menu_历史书库文件s;
    std::unique_ptr<ImageList> ImageList16;
    std::unique_ptr<ImageList> ImageList32;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // The notes editor on the selected node, once its categories' passwords were given.
    void openNotesEditor();
    // The picture browser on the selected node, as its own command opens it.
    void openPictureBrowserOnSelection();

private:
    // Enables and connects the search pane and the launcher entries of the menus.
    void connectSearchPane();
    void connectLaunchers();
    void buildControls();
    void buildMenus();
    // The action of a menu entry whose command this program does not have yet: shown, never enabled.
    QAction *laterEntry(QMenu *menu, const QString &caption, const QString &name = QString());
    void formUnload();
    void onSplitterResize(QWidget *hwnd);
    void tvw1KeyUp(int key, Qt::KeyboardModifiers mods);
    void tvw1RightButton(const QPoint &pos);
    void stepToParent(bool next);
    void showStatusText(int panel, const QString &text);
    // Makes the status panels tall enough for a line of the status bar's font, and the bar for the panels.
    void fitStatusBarToFont();
    void askingPassword(bool asking);
    void clearLibraryTree();
    // A library that could not be opened: the reason in panel 1 and in the log.
    void reportOpenFailure(const QString &text);
    QString nodePathText(int32_t id, QTreeWidgetItem *node, int32_t size, const QString &format, bool category);

    // Shared with the tools windows that borrow it, so it outlives their use of it.
    std::shared_ptr<ctreebook> m_cbook;
    QPointer<CMediaShow> m_cmedia;
    QPointer<cVSplitter> m_cVSplitter;
    QPointer<QWidget> m_splash;
    QWidget *Picture1 = nullptr;
    QWidget *Picture3 = nullptr;

    QString m_currDB;
    QString m_treeTableName = QStringLiteral("tree");
    QString m_nrTableName = QStringLiteral("nr");
    float m_treeHeightFactor = 1.0f;
    RecentLibraries *m_recent = nullptr;
    QString m_replaceListText;
    bool m_pictureFit = true;
    // A picture the user put in the picture pane (chosen among the thumbnails, or dropped): while the pane
    // still shows it, an activation shows it again (bytes) or leaves it (a drop, no bytes) instead of the
    // tree's selection.
    struct PaneChoice
    {
        bool active = false;
        qint64 pictureKey = 0;
        QByteArray bytes;
    };
    PaneChoice m_paneChoice;
    void notePaneChoice(const QByteArray &bytes);
    int32_t m_currIconType = 3;
    int32_t m_currIconSize = 16;
    QList<QWidget *> m_panes;
    QString m_panelTexts[4];
    bool m_loaded = false;
    bool m_afterDoubleClick = false;
    bool m_libOpen = false; // a library is open and its password was given
    bool m_unloaded = false;
    FilePane *m_filePane = nullptr;
    QPointer<QWidget> m_pictureBrowser;
    std::shared_ptr<FileCommands> m_fileCommands;
    std::shared_ptr<ItemCommands> m_itemCommands;
    DocumentSaveBack *m_documentSaveBack = nullptr;

    // Pre-store library, pane commands and launchers.
    void connectPanes();
    // Connects the keys of the text and picture panes and the picture pane's mouse, once the viewers exist.
    void attachPanes();
    QString m_preStorePath;
    int32_t m_preStoreTargetId = 0;
    std::unique_ptr<ctreebook> m_preStoreBook;
    bool m_preStoreOpen = false;
    QPointer<QWidget> m_about;
};
