#pragma once
// The main window of ZelvaneBrowser: the library tree on the left, and right of it one of the lists or the
// item being read; the toolbar row along the top and the status bar with the recent libraries at the bottom.
// It reads one library at a time, remembers the last item read in each library and its place in it, and keeps
// its settings in ZelvaneBrowser.ini in the program folder.
//
// The members are grouped by area; each group is implemented in its own source file, named in its heading.
#include "display/CMediaShow.h"
#include "display/TextView.h"
#include "ui/LibraryOpenLook.h"
#include "ui/ModPublicLists.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

class writeOutcome;

class FormBook;
class FormThunmb;
class ImageList;
class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QTimer;
class CommandTimer;
class QTreeWidget;
class QTreeWidgetItem;
class RecentLibraries;
class ctreebook;
namespace settings {
struct Entry;
}

class FormZelvaneBrowser : public QMainWindow
{
    Q_OBJECT

public:
    // The creation defaults: table names, tree colours, icon source and size, fitted pictures.
    explicit FormZelvaneBrowser(QWidget *parent = nullptr);
    ~FormZelvaneBrowser() override;

    // ---- life cycle and layout (FormZelvaneBrowser.cpp) ----
    // Reads the settings and the recent libraries and opens the library of the command line (or the one open at
    // the last close). The splash window, when given, stays up until the load ends and is closed then.
    void formLoad(const QString &commandLine, QWidget *splash = nullptr);
    void arrangeControls();
    void setupLetterBar(bool create);
    // Lays the letter buttons out in `width` pixels: one row while they stay readable, else two.
    void layLetterBar(int width);
    // mode 99: a message box "提示信息"; 0 and 1: panel 1; 2, 3: that panel.
    Q_INVOKABLE void statusMsg(const QString &text, int mode);
    // A running command's progress: the status line, then, inside a long command, the messages waiting.
    void commandProgress(const QString &text, int mode);
    // The text last painted into status panel 1 to 3 (what a person reads there).
    QString panelText(int panel) const;
    // The pane switcher: shows pane (one of the four exclusive panes) and hides the others; null hides all.
    void showPane(QWidget *pane);
    // The wallpaper of a list pane's slot (4 content list, 5 search list, 6 bookmark list), when it is on.
    void drawListWallpaper(QTreeWidget *list, int slot);
    // A filled search or bookmark list shown in place of the reading panes, with its count in panel 1.
    void showFoundList(QTreeWidget *list, int slot, qint32 found, const QString &note = QString());
    Q_INVOKABLE void setAllFont();
    Q_INVOKABLE void setAllBackColor();
    // A font or colour this window shows changed in the settings: the panes take it.
    void lookChanged(const settings::Entry &entry);

    // ---- libraries (FormZelvaneBrowser_library.cpp) ----
    bool execDB(const QString &path);
    void openLibraryDialog();
    bool addHistory(const QString &path);
    int saveHistory();
    void loadHistory();
    void rebuildRecentMenu();
    void restoreLibraryPosition();
    void fillSearchModes();
    QStringList recentLibraries() const;
    QString myDBName() const { return m_myDBName; }
    ctreebook *cbook() const { return m_cbook.get(); }
    CMediaShow *cmedia() const { return m_cmedia; }
    bool libraryOpen() const { return m_libOpen; }

    // ---- tree and item display (FormZelvaneBrowser_tree.cpp) ----
    void tvw1_click(bool record);
    Q_INVOKABLE bool gotoBookID(int32_t id, bool show, bool record = true);
    // False when the category was not opened (its password refused, or it could not be read).
    bool showBookLXID(int32_t id);
    // The record now shown is the reader's place: its id and tag, no place read in it yet.
    void noteShown(int32_t id, const QString &tag);
    // The place read in the last item shown: where its text is now, or where it was when it left the screen.
    int32_t lastShownReadPos();
    void showBookNRID(int32_t id);
    static QString nodeKeyOfId(int32_t id);
    static bool nodeExists(QTreeWidget *tree, const QString &key);
    bool setIconSize(int size);
    // The reading place of the item shown: in the text pane, the caret while it is on screen, else the first
    // character at the top of the pane; 0 for any other viewer.
    int32_t getReadPos();
    // Puts the place at the top of the text pane with four characters selected there (past the end of the text:
    // its end). Other viewers: nothing. True unless an error stopped it.
    bool setReadPos(int32_t pos);
    bool showControlByName(const QString &name);
    void showManual();
    int32_t lastShownID() const { return m_lastShownID; }

    // ---- reading aids: history, bookmarks, key map, read marks (FormZelvaneBrowser_history.cpp,
    //      FormZelvaneBrowser_bookmarks.cpp, FormZelvaneBrowser_keys.cpp) ----
    static constexpr int NavSize = 20;
    void navRecord(int32_t id, int32_t pos);
    void navUpdatePos(int32_t id, int32_t pos);
    void navBack(bool show);
    int32_t findNodeByText(const QString &text) const;
    void letterClick(int index);
    void addBookmark();
    void showBookmarkList();
    void gotoSelectedBookmark();
    void returnToReading();
    void renameBookmark();
    void deleteSelectedBookmarks();
    void deleteAllBookmarks();
    void searchByMode();
    void locateSearchHit();
    // The key map of the tree, the window and the viewers; true when the key ran a command.
    bool tvw1_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The display object's key event: a Windows virtual-key code and shift state (1 Shift, 2 Ctrl, 4 Alt).
    bool viewerKeyDown(int virtualKey, int shift);
    bool markRead(bool readed);
    void colorNodes(QTreeWidgetItem *node, bool readed);
    QAction *menuAction(const QString &caption) const;

    // ---- settings file (FormZelvaneBrowser_settings.cpp) ----
    QString iniPath() const;
    // Keys of the wrong type are named in status panel 2 once the window is laid out (showIniMessage).
    void getIni(bool onlyLibrary);
    // Writes all settings as one replacement of the file; false when the file could not be replaced (the old
    // file then stays whole).
    bool saveSettings();
    void loadDisplaySettings();
    void saveDisplaySettings();
    float ddScale() const { return m_ddScale; }
    int32_t wSleep() const { return m_wSleep; }
    int32_t thumbWidth() const { return m_thumbWidth; }

    // ---- other main-window commands (FormZelvaneBrowser_commands.cpp) ----
    void gotoParentCategory();
    void gotoNextCategory();
    // Refills a category's children from the library (asking its password first when it was never opened);
    // an item node is left alone.
    void reloadNode(QTreeWidgetItem *node);
    void removeNodeChildren(QTreeWidgetItem *node);
    void listSelectedCategory();
    void changeCategoryPassword();
    void changeLibraryPassword();
    void contentListDoubleClick();
    // The splitter button: grabbed at grabX pixels from its left edge, dropped on a control at x in that
    // control (the tree, the content list, the content area or the window's free area). True when the layout
    // changed.
    void beginSplitterDrag(float grabX);
    bool dropSplitter(QWidget *target, int x);
    bool dropSplitterOn(QWidget *under, const QPoint &global);
    float splitterGrab() const { return m_splitterGrab; }
    // The second press of a double click on the content list: its release is no click of its own (the first
    // click may have filled the list anew, and another row stands under the pointer).
    void setListSecondPress(bool second) { m_listSecondPress = second; }
    int treeWidth() const { return m_treeWidth; }
    // ---- previous and next item (FormZelvaneBrowser_steps.cpp) ----
    // direction 1: the next item, else the previous; past the end of a category, the first entry of the
    // neighbouring one. The item stepped to is shown. False when nothing moved.
    bool nextPrevItem(int direction);
    // Steps as nextPrevItem and answers the text of the item now selected ("" when it is not of the text
    // class); moved, when given, tells whether the selection moved at all.
    QString showNextNR(int direction, bool *moved = nullptr);
    // Steps as showNextNR without reading the text: true when the item now selected is one whose text
    // showNextNR answers and the text pane shows it (a long text read there behind its first screen).
    bool showNextInPane(int direction, bool *moved = nullptr);
    // The title line of the record selected in the tree (its path from the top category), as the reader shows it.
    QString selectedPathLine() const;
    // ---- full-screen and outside viewing (FormZelvaneBrowser_fullscreen.cpp) ----
    // 全屏/全窗浏览 and 全屏阅读: by the selected item's format, the reader, the picture browser or the
    // full-window viewer; "本类型文档不能全屏浏览。" for the rest.
    void fullScreenDispatch();
    // The full-screen reader on the text pane's text, title and caret; nothing when the pane is hidden.
    void showFullScreenText();
    // Selects 8 characters at pos in the text pane with that place at its top; answers pos.
    int32_t syncBookCaret(int32_t pos);
    // The full-window viewer on a file, modal; "本类型文档不能全屏浏览。" when no viewer shows the format here.
    void showFullScreenMedia(const QString &file, const QString &format);
    // Writes the item's content into its own temporary folder; the file, or "" (no content, an error).
    QString saveItemTempFile(int32_t id);
    // 用操作系统打开: the selected item through a temporary file to the desktop's program.
    void openWithSystem();
    FormBook *book() const;
    bool readerVisible() const;
    void setWSleep(int32_t sleep) { m_wSleep = sleep; }
    void setBackPicShowTime(int32_t seconds) { m_backPicShowTime = seconds; }
    float readerScale() const { return m_readerScale; }
    // ---- question bank: practice and test papers (FormZelvaneBrowser_quiz.cpp) ----
    void buildQuizMenu(QMenu *quiz);
    // 题库答题 and 试卷生成: after the library-type check, modal over this window on the selected node.
    void menu_题库答题_Click();
    void menu_试卷生成_Click();

private:
    void initFullScreen();
    QPointer<FormBook> m_book;
    // Steps as nextPrevItem; the id of the item now selected when showNextNR answers its text, else 0.
    int32_t stepToText(int direction, bool *moved);

public:
private:
    void connectCommands();
    void connectItemSteps();
    float m_splitterGrab = 0.0f;
    bool m_listSecondPress = false;
    // The content list's sort order, flipped by every click on a column header.
    Qt::SortOrder m_listSortOrder = Qt::DescendingOrder;
    // Gone before the controls it watches are.
    QPointer<QObject> m_commandsFilter;

public:
    // ---- look: fonts, colours, wallpapers, the reading background, settings (FormZelvaneBrowser_look.cpp) ----
    // Draws the wallpapers of the visible panes whose slot is on.
    Q_INVOKABLE void setAllBackWallPaper();
    // Gives the whole text of the text pane the colour, keeping the caret; an empty pane stays empty.
    Q_INVOKABLE void setfc(int32_t colour);
    void fontButton();
    void colourButton();
    // 设置参数: the settings dialog, modal.
    void showSettingsDialog();
    // The background picture behind the text pane (nothing when the interval is 0 or less or the source is
    // gone). A library password is asked only when mayAsk.
    void setBackPic(bool mayAsk);
    // One tick of the rotation at the given time in seconds (Timer1 passes the clock).
    void backPicTick(qint64 nowSeconds);
    // At activation a "rand" or "any" source switches the rotation on.
    void backPicActivated();
    QString backPicFile() const { return m_backPicFile; }
    int32_t backPicShowTime() const { return m_backPicShowTime; }
    bool backPicStretch() const { return m_backPicStretch; }

    // ---- picture pane: stretch, picture browser, thumbnails, wheel (FormZelvaneBrowser_picture.cpp) ----
    // 图像扩展: fitted pictures or their own size, the current item shown anew.
    void togglePictureFit();
    bool pictureFit() const { return m_pictureFit; }
    // The picture browser on the selected node's category (全屏浏览, the picture pane's double click); without
    // a selected node it opens without a start. Modeless; while open it is only brought into view.
    void openPictureBrowser();
    QWidget *pictureBrowser() const { return m_pictureBrowser.data(); }
    // 浏览缩略图: the thumbnails of the selected node's category, modal; a picture double-clicked there is shown
    // at once, and the one chosen last again after the window closed.
    void openThumbnails();
    // Shows the item's content in the panes, leaving the tree as it is; false when it has none.
    bool showItemByID(int32_t id);
    // One wheel step in the picture pane: delta < 0 (towards the user) the next item of the level, else the
    // previous one; keys is not used.
    Q_INVOKABLE void mousewhell(int delta, int keys);
    // The thumbnail window while it is open.
    QPointer<FormThunmb> fmThumb;

private:
    // The picture pane's mouse, drops and wheel, and the 图片 menu's entries, once the viewers exist.
    void attachPicturePane();
    QPointer<QWidget> m_pictureBrowser;

public:
    friend class FormBroserParam;

    // ---- rest reminder, explanations and notes (FormZelvaneBrowser_rest.cpp, FormZelvaneBrowser_notes.cpp) ----
    // One tick of Timer1: the rest check, the reading times in status panel 2, the background picture.
    void timer1Tick();
    // One tick of clockTimer: the reading times in status panel 2 while the window is usable (no modal window
    // over it). Paints only, so it runs during a command or a wait. False when the window is not usable.
    bool clockTick();
    // The explanation frame with text near x, y (client pixels of the window), over the reading area; "" hides it.
    Q_INVOKABLE void showExplain1(const QString &text, int x, int y);
    // The notes editor of the selected node, not blocking this window.
    void editNotes();
    // Selects the item link n (1 to 3) of the selected node's note leads to, without showing it.
    void gotoNoteLink(int n);
    void showTextNote();
    void showFileNote();
    // Opens the protected categories down to node (itself included) for its note, or says why not: false then.
    bool unlockNoteOf(QTreeWidgetItem *node);
    // The item picker over the open library, starting at the selected node; selects what was picked.
    void pickFromLibrary();
    QLabel *Label1 = nullptr; // closes the explanation frame
    QFrame *Frame3 = nullptr; // outline of the explanation frame while it is dragged

private:
    // Explanations and notes: the frame's controls, menu entries and mouse handling (called once by the
    // constructor); the dictionary and the tooltip window at the end of the load, and their end at unload.
    void setupNotes();
    void openExplanations();
    void closeExplanations();
    void keepReadingPlace();
    QPointer<QObject> m_notesFilter;
    // While a note stands in the text pane for the item shown: the item's reading place when the note came
    // (-1: no note shown).
    int32_t m_notePlace = -1;

public:
    // Controls, named as the window names them.
    QWidget *client = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command5 = nullptr;
    QPushButton *Command6 = nullptr;
    QLineEdit *Text1 = nullptr;
    QComboBox *Combo4 = nullptr;
    QWidget *Pictvw1 = nullptr;
    QTreeWidget *tvw1 = nullptr;
    QPushButton *CommResize = nullptr;
    QWidget *PicPYcodeBar = nullptr;
    QList<QPushButton *> ComLetter;
    QTreeWidget *ListView1 = nullptr;
    QTreeWidget *ListView2 = nullptr;
    QTreeWidget *ListView3 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QTextEdit *Text2 = nullptr;
    TextView *rt1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QPushButton *Command4 = nullptr;
    QComboBox *Combo1 = nullptr;
    CommandTimer *Timer1 = nullptr;
    // The clock of status panel 2, beside Timer1 at its pace: it only paints, so it keeps moving while a command
    // or a wait holds Timer1's other work.
    QTimer *clockTimer = nullptr;
    QMenu *pmenu = nullptr;
    QMenu *tmenu = nullptr;
    QMenu *menu_bmMenu = nullptr;
    QMenu *menu_选择书库文件 = nullptr;
    QList<QAction *> menu_历史书库文件s;
    QWidget *Picture1 = nullptr;
    QWidget *Picture3 = nullptr;
    std::unique_ptr<ImageList> ImageList16;
    std::unique_ptr<ImageList> ImageList32;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Every key a save writes, in the order written (inside the gathering of saveSettings).
    void writeAllSettings();
    void buildControls();
    void buildMenus();
    QAction *laterEntry(QMenu *menu, const QString &caption, const QString &shortcut = QString());
    void formUnload();
    void formResize();
    // The message of the last getIni, shown now in panel 2: a layout paints the panel empty, so it comes after.
    void showIniMessage();
    void clearLibraryTree();
    // The look at a library's file before it is opened (the remembered one of the last run, or given), on a
    // worker inside a wait with its seconds and 中止 in the window; nothing when it was stopped (panel 1 says so).
    std::optional<LibraryOpenLook> lookAtLibrary(const QString &given, bool remembered);
    // Opens path in the library object (only to be read when readOnly); on failure the store's error in a
    // message box, nothing open.
    bool openInBook(const QString &path, bool readOnly);
    // Why a library was not opened, in a message box: a status panel is cut to its width and soon painted over.
    void reportLibraryRefused(const QString &why);
    // The library test of a file to be read: a library, or one on read-only media (readOnly then set), which a
    // reader still opens.
    static bool passesLibraryTest(const QString &path, bool &readOnly);
    // True, after "书库是只读的，不能保存" in panel 1, when the open library may not be written.
    bool refusedAsReadOnly();
    // The text with the reason a writer gave for not storing ("：磁盘空间不足"), when it gave one.
    static QString withStoreReason(const QString &text, const writeOutcome &done);
    // "command: reason" in panel 1 for a command that stopped on an unexpected error.
    void reportFailure(const QString &command, const std::exception &e);
    // After the library password: the tree's top levels and the caption.
    void fillLibraryTree();
    void contentListClick();
    void statusPaint(int panel, const QString &text);
    QTreeWidgetItem *nodeOf(int32_t id) const;
    int32_t colourKey(const settings::Entry &entry, bool zeroIsMissing);
    void initLook();
    void unloadLook();
    qint64 m_backPicChangedAt = -1;
    // A redraw of the background asked by a resize during a command waits for its end.
    bool m_backPicHeld = false;

    // Reading aids: wires their menu entries and keys (called once by the constructor).
    void setupReadingAids();
    // The history's part of the tree's selection routine, before it displays id.
    void navOnClick(int32_t id);
    bool eventFilter(QObject *watched, QEvent *event) override;
    struct NavEntry
    {
        int32_t id = 0;
        int32_t pos = 0;
        QString library; // the library the id belongs to
    };
    NavEntry m_nav[NavSize + 1];
    int m_navHead = 0;
    int m_navCurrent = 0;
    QString m_lastBookmarkName;
    bool m_inTreeArrow = false;

    std::unique_ptr<ctreebook> m_cbook;
    QPointer<CMediaShow> m_cmedia;
    QPointer<QWidget> m_splash;
    RecentLibraries *m_recent = nullptr;

    QString m_myDBName;
    QString m_treeTableName = QStringLiteral("tree");
    QString m_nrTableName = QStringLiteral("nr");
    QString m_currWorkPath;
    float m_ddScale = 1.0f;
    float m_readerScale = 1.0f; // ddScale as read, for the full-screen reader
    int32_t m_wSleep = 6;
    int32_t m_explainMode = 0;
    QString m_explainPath;
    int32_t m_currIconType = 3;
    int32_t m_currIconSize = 16;
    QString m_backPicFile;
    bool m_backPicStretch = false;
    int32_t m_backPicShowTime = 0;
    float m_comResizeMinWidth = 200.0f;
    int32_t m_thumbWidth = 60;
    int m_treeWidth = 200;
    bool m_pictureFit = true;

    QList<QWidget *> m_panes;
    QString m_panelTexts[4];
    QString m_iniMessage;
    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_libOpen = false;
    // The node the selection routine displayed last in the open library (0: none yet) and, for a picture, its
    // bytes, so a new size redraws what is shown.
    int32_t m_lastShownID = 0;
    // The place read in the last item shown, kept when its text left the screen (another pane, a refused
    // category): the reading place saved is still that item's.
    int32_t m_leftReadPos = 0;
    QString m_lastShownTag;
    QByteArray m_shownPicture;
    // The last message of the content display, said with the item's path when the item could not be shown.
    QString m_mediaMsg;
};
