/*
 * Runs a window with two library panes side by side, each a tree over a ctreebook, with a combo
 * list and a browse button above it and three status panels below. Pane 1 shows the main window's
 * library object, or a second object this window opens itself; pane 2 always has this window's own
 * object. Picking a file runs loadLibraryIntoPane (test, open, password, fill), and a node click
 * runs tvwClick (password, children, status line). Drags between the trees are caught by an event
 * filter on each tree's viewport, and the drop's work is posted to run after the drop returns.
 * While m_busy is set, commands, drops and both windows' closes are held off; m_pane1Stale defers
 * following the main library until the next command or message.
 */
#include "manager/tools/Form书库对拷.h"

#include "common/Settings.h"
#include "common/gui/UserText.h"
#include "common/vbnum.h"
#include "manager/batch/Form批量修改书库.h"
#include "manager/tools/Form处理相同内容.h"
#include "platform/db/BusyWait.h"
#include "platform/fileexists.h"
#include "store/ctreebook.h"
#include "store/libraryTreeEditor.h"
#include "store/readResult.h"
#include "ui/DropJob.h"
#include "ui/LibraryPlaces.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"
#include "ui/Moddrawback.h"
#include "ui/SettingsSections.h"
#include "ui/cVSplitter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

namespace {

int32_t treeColour()
{
    // The library background setting as the int32 colour that the tree fill and back-colour calls
    // take.
    return int32_t(ModPublic::colourRef(settings::keys::libraryBack));
}

// Why a file cannot be loaded into a pane, "" when it passes the library test (the identified one with
// `identified`). The test cannot look inside a file held by another program or one it may not write: such a
// file is refused for that reason, never called "not a library". The test and the look at the file's locks wait
// for another program's lock one time-out in all.
QString paneRefusal(clsFilePath &paths, const QString &file, bool identified)
{
    const dao::BusyWait oneWait;
    // A file picked in the dialog gets the ZELV test; a name from a combo list gets the tree-book
    // test.
    if (identified ? paths.isZELVFile(file) : paths.isTreeBookDB(file))
        return QString();
    if (const QString refusal = ModPublic::libraryAccessRefusal(file); !refusal.isEmpty())
        return QStringLiteral("不能载入<") + file + QStringLiteral(">: ") + refusal;
    return identified ? file + QStringLiteral(" 不是书库文件。")
                      : QStringLiteral("文件 ") + file + QStringLiteral("不是一个书库！，不能载入 ");
}
} // namespace

Form书库对拷::Form书库对拷(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form书库对拷"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Integer division gives a first size of 666 by 466.
    resize(10000 / 15, 7000 / 15);
    // The controls come first; layout, splitter and library loading wait for formLoad on first
    // show.
    buildControls();
    buildMenu();
}

Form书库对拷::~Form书库对拷() = default;

Form批量修改书库 *Form书库对拷::batchEditor() const
{
    // Null until something stores an editor in m_editor.
    return m_editor;
}

Form处理相同内容 *Form书库对拷::dupFinder() const
{
    // The finder is shared, not owned by this window, so any window reaches the same one.
    return Form处理相同内容::instance();
}

void Form书库对拷::buildControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    const auto label = [this](const char *name, const QString &text) {
        // Each helper parents its widget to m_client, the central widget the splitter later lays
        // out.
        auto *l = UserText::plain(new QLabel(text, m_client));
        l->setObjectName(QString::fromUtf8(name));
        l->adjustSize();
        return l;
    };
    const auto combo = [this](const char *name) {
        auto *c = new QComboBox(m_client);
        c->setObjectName(QString::fromUtf8(name));
        c->setEditable(true);
        // Editable for typing, but with NoInsert a typed name never becomes a list entry; only the
        // activated signal loads.
        c->setInsertPolicy(QComboBox::NoInsert);
        // 3000/15 gives 200 pixels wide; the browse button below is 600/15, 40 pixels.
        c->resize(3000 / 15, c->sizeHint().height());
        return c;
    };
    const auto button = [this](const char *name) {
        auto *b = new QPushButton(QStringLiteral("书库"), m_client);
        b->setObjectName(QString::fromUtf8(name));
        b->resize(600 / 15, b->sizeHint().height());
        return b;
    };
    const auto tree = [this](const char *name) {
        auto *t = new QTreeWidget(m_client);
        t->setObjectName(QString::fromUtf8(name));
        t->setHeaderHidden(true);
        t->setColumnCount(1);
        t->setIndentation(10);
        t->setRootIsDecorated(true);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setAcceptDrops(true);
        t->viewport()->setAcceptDrops(true);
        // The filter sits on the viewport, not the tree, because mouse and drag events are
        // delivered there; eventFilter finds the pane by comparing viewports.
        t->viewport()->installEventFilter(this);
        return t;
    };
    Label1 = label("Label1", QStringLiteral("书库1："));
    Combo1 = combo("Combo1");
    Command1 = button("Command1");
    tvw1 = tree("tvw1");
    Label2 = label("Label2", QStringLiteral("书库2："));
    Combo2 = combo("Combo2");
    Command2 = button("Command2");
    tvw2 = tree("tvw2");
    Frame2 = new QFrame(m_client);
    Frame2->setObjectName(QStringLiteral("Frame2"));

    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // Widths of 5, 5 and 1 parts of the bar, whatever their texts: side by side, never one over the next.
    for (int p = 1; p <= 3; ++p) {
        // panels is indexed 1 to 3 to match the panel numbers showStatus takes.
        panels[p] = UserText::plain(new QLabel(bar));
        panels[p]->setObjectName(QStringLiteral("panel%1").arg(p));
        // Ignored width keeps a long text from widening its panel; fitPanel cuts the text instead.
        panels[p]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The filter refits the panel's text on each resize.
        panels[p]->installEventFilter(this);
        bar->addWidget(panels[p], p == 3 ? 1 : 5);
    }

    // Only an entry chosen from the list loads a library; typing a name loads nothing. An entry refused leaves
    // the list on the library the pane still shows.
    for (int pane : {1, 2}) {
        QComboBox *list = pane == 1 ? Combo1 : Combo2;
        connect(list, &QComboBox::activated, this, [this, list, pane] {
            if (!acceptsCommands() || loadLibraryIntoPane(list->currentText(), pane))
                return;
            // The list goes back to the pane's open file only if one is open and listed; otherwise
            // the refused text stays.
            if (const int shown = list->findText(paneFile(pane)); shown >= 0 && !paneFile(pane).isEmpty())
                list->setCurrentIndex(shown);
        });
    }
    connect(Command1, &QPushButton::clicked, this, [this] {
        if (acceptsCommands())
            chooseLibraryForPane(1);
    });
    connect(Command2, &QPushButton::clicked, this, [this] {
        if (acceptsCommands())
            chooseLibraryForPane(2);
    });
    for (QTreeWidget *t : {tvw1, tvw2}) {
        connect(t, &QTreeWidget::itemClicked, this, [this, t] {
            if (acceptsCommands())
                tvwClick(t, paneOf(t));
        });
        connect(t, &QTreeWidget::itemDoubleClicked, this, [this, t] {
            // A double-click opens only a record with a positive id in an open library, after the
            // passwords on the way to it.
            ctreebook *book = bookOf(t);
            const int32_t id = selectedIdOf(t);
            if (acceptsCommands() && book && book->openOK() && id > 0) {
                if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*book, id); !step) {
                    showStatus(step.statusText(), paneOf(t));
                    return;
                }
                if (const QString line = ModPublic::shellOpenText(*book, id, book->showShellResult(id, false));
                    !line.isEmpty())
                    showStatus(line, paneOf(t));
            }
        });
        // A category's arrow opens it as a click on its name does: its password, then its children.
        LibraryTreeSink::openCategoriesOnArrow(t, this, [this, t] {
            if (acceptsCommands())
                tvwClick(t, paneOf(t));
        });
    }
}

// ---- opening ----

void Form书库对拷::setCtreebook(std::shared_ptr<ctreebook> book)
{
    // A null book is ignored, so pane 1 keeps what it had.
    if (!book)
        return;
    if (m_mainBook != book) {
        // Signals from the previous main book to this window are cut so only one book's
        // libraryChanged drives pane 1.
        if (m_mainBook)
            disconnect(m_mainBook.get(), nullptr, this, nullptr);
        m_mainBook = book;
        watchBook(book.get());
        connect(book.get(), &ctreebook::libraryChanged, this, [this] { mainLibraryChanged(); });
    }
    const qintptr own = static_cast<qintptr>(winId());
    // ihwnd is the window id a book addresses its showmsg to; watchBook answers only messages
    // carrying this window's id. The earlier owner is kept in m_oldHwnd so closeEvent can hand it
    // back.
    if (book->ihwnd() != own) {
        m_oldHwnd = book->ihwnd();
        if (m_loaded)
            book->setIhwnd(own);
    }
    // Handed in again while open: pane 1 goes back to the main window's library.
    if (m_loaded && m_cbook1 != book && !m_busy) {
        m_cbook1 = book;
        refillPane1FromMain();
    }
    if (!m_loaded)
        m_cbook1 = book;
}

void Form书库对拷::setSelectedID(int32_t id)
{
    // Ids below 1 are ignored.
    if (id < 1)
        return;
    m_selectedID = id;
    // Recording the id as seen keeps formActivate from going to the same record again.
    m_seenMainID = id;
    m_selectedFile = m_mainBook && m_mainBook->openOK() ? m_mainBook->myDBName() : QString();
    if (!m_loaded)
        formLoad();
    if (m_cbook1 && m_cbook1->openOK())
        m_cFilePath.comboAddItem(Combo1, m_cbook1->myDBName(), 20, 0);
    // Goes to the record only when pane 1 shows the main book, holds a tree, and its file is the
    // one the id came from; an id from another library would point at the wrong record.
    if (tvw1->topLevelItemCount() > 0 && m_cbook1 == m_mainBook && !m_selectedFile.isEmpty() &&
        ctreebook::isSameFile(m_file1, m_selectedFile)) {
        if (const readResult<qint32> way = m_cbook1->gotoSelectedIDResult(*LibraryTreeSink::of(tvw1), id);
            way.isFailed())
            showStatus(ModPublic::unreadableText(ModPublic::shownTitle(*m_cbook1, id), way.reason()), 1);
    }
}

void Form书库对拷::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_loaded)
        formLoad();
    layoutControls();
}

void Form书库对拷::formLoad()
{
    // Set first so a showEvent or setSelectedID reached during loading does not load twice, and so
    // layoutControls runs.
    m_loaded = true;
    try {
        setWindowTitle(QStringLiteral("Zelvane书库") + QStringLiteral("--书库对拷"));
        Settings &ini = Settings::program();
        m_cFilePath.comboLoadFromIni(Combo1, ini, settings::keys::copyLibraries1.sectionName());
        m_cFilePath.comboLoadFromIni(Combo2, ini, settings::keys::copyLibraries2.sectionName());
        // Ties a writer of both combo lists to this window through the copyLibraries1 key, so the
        // lists are saved with the settings.
        ini.bindWriter(this, &settings::keys::copyLibraries1, [this] {
            m_cFilePath.comboSaveToIni(Combo1, Settings::program(), settings::keys::copyLibraries1.sectionName());
            m_cFilePath.comboSaveToIni(Combo2, Settings::program(), settings::keys::copyLibraries2.sectionName());
        });
        ModPublic::loadWindowPlace(settings::keys::copyWindow, this);

        // Pane 2's object belongs to this window from here until closeEvent closes it.
        m_cbook2 = std::make_shared<ctreebook>();
        watchBook(m_cbook2.get());
        if (m_cbook1) {
            // The icon size falls back to 16 when pane 1's object reports none.
            const int32_t small = m_cbook1->imgSmallSize() > 0 ? m_cbook1->imgSmallSize() : 16;
            for (int32_t size : {16, 32})
                if (ImageList *list = m_cbook1->getImgList(size))
                    m_cbook2->addImgList(size, list, m_cbook1->imgPath(size),
                                         size == 16 ? m_cbook1->iconType16() : m_cbook1->iconType32());
            m_cbook2->setUseImgSize(16);
            LibraryTreeSink::of(tvw1)->setImageList(m_cbook1->getImgList(small));
            LibraryTreeSink::of(tvw2)->setImageList(m_cbook1->getImgList(small));
        }

        m_cVSplitter = new cVSplitter(cVSplitter::ResizeEvents::AfterEveryMove, this);
        m_cVSplitter->SetControls(m_client, tvw1, tvw2, Frame2);
        // The trees start 2 pixels under the combo row.
        m_cVSplitter->setTop(Combo1->y() + Combo1->height() + 2);
        m_cVSplitter->setHeightOffset(0);
        m_cVSplitter->setTrackSplit(true);
        // Centres the splitter bar: a client 600 wide with a bar 6 wide gives a left of 297.
        m_cVSplitter->setLeft(int32_t((m_client->width() - m_cVSplitter->Width()) * 0.5));
        connect(m_cVSplitter, &cVSplitter::formResize, this, [this](QWidget *w) {
            if (w == m_client) {
                layoutControls();
                // Each resize of the client also redoes the labels and the wallpaper.
                ModPublic::setFormWallpaper(this, 0);
            }
        });

        const qintptr own = static_cast<qintptr>(winId());
        if (m_mainBook) {
            if (m_mainBook->ihwnd() != own)
                m_oldHwnd = m_mainBook->ihwnd();
            m_mainBook->setIhwnd(own);
        }
        m_cbook2->setIhwnd(own);

        if (m_cbook1 && m_cbook1->openOK()) {
            m_file1 = m_cbook1->myDBName();
            fillTree(tvw1, *m_cbook1);
            showStatus(ModPublic::expandProtectedNode(*m_cbook1, tvw1, QStringLiteral("1id"), true), 1);
        }
        // The library pane 2 had last time, unless it is gone; one that is refused says why.
        if (platform::isExistingFile(Combo2->currentText()))
            loadLibraryIntoPane(Combo2->currentText(), 2);

        for (QTreeWidget *t : {tvw1, tvw2})
            ModPublic::setTreeBackColor(t, treeColour());
        const ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(8);
        // Slot 8's wallpaper is used if that slot is in use, otherwise the menu background colour.
        if (slot && slot->useWallpaper != 0)
            Moddrawback::setMenuBackground(this, slot->wallpaperId, 0);
        else
            Moddrawback::setMenuBackground(this, int32_t(ModPublic::colourRef(settings::keys::menuBack)), 1);
        // A close of the main window waits for a running command, as this window's own close does.
        if (parentWidget())
            parentWidget()->installEventFilter(this);
    } catch (const std::exception &e) {
        // m_loaded stays true, so a failed load is not tried again on the next show.
        showStatus(QStringLiteral("load出错: ") + QString::fromUtf8(e.what()), 1);
    }
}

void Form书库对拷::watchBook(ctreebook *book)
{
    connect(book, &ctreebook::showmsg, this, [this, book](qintptr &hwnd, const QString &text, bool &handled) {
        // A message meant for another window is left for it.
        if (hwnd != static_cast<qintptr>(winId()))
            return;
        handled = true;
        // The store's progress during a command of this window: where the command lets messages run.
        LongCommand::progress([&] { showStatus(text, book == m_cbook2.get() ? 2 : 1); });
    });
    connect(book, &ctreebook::changeSelectID, this, [this, book](QObject *tvw, QString &key, bool &handled) {
        auto *tree = qobject_cast<QTreeWidget *>(tvw);
        // Only a tree of this window that shows the signalling book follows the key; others are
        // left alone.
        if (!tree || paneOf(tree) == 0 || bookOf(tree) != book)
            return;
        QTreeWidgetItem *node = LibraryTreeSink::of(tree)->itemByKey(key);
        if (!node)
            return;
        tree->setCurrentItem(node);
        tree->scrollToItem(node);
        // The click shows the record's status line and asks any password the node needs.
        tvwClick(tree, paneOf(tree));
        handled = true;
    });
    connect(book, &ctreebook::updateParent, this, [this, book](qint32 &pid) {
        for (QTreeWidget *tree : {tvw1, tvw2}) {
            if (bookOf(tree) != book)
                continue;
            // A pane whose tree has not loaded that category has no node for it and is skipped.
            QTreeWidgetItem *node = LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(pid));
            if (!node)
                continue;
            const QString title = node->text(0);
            // The old children go before book2TVWsub refills them under the same node.
            ModPublic::removeChildNodes(tree, node);
            const readResult<qint32> filled =
                book->book2TVWsub(*LibraryTreeSink::of(tree), ctreebook::recordKey(pid), true, treeColour());
            tree->setCurrentItem(node);
            // A category that could not be read again must not look empty: the line says so after the click's.
            tvwClick(tree, paneOf(tree));
            if (filled.isFailed())
                showStatus(ModPublic::unreadableText(title, filled.reason()), paneOf(tree));
        }
    });
}

void Form书库对拷::fillTree(QTreeWidget *tree, ctreebook &book)
{
    ModPublic::setTreeBackColor(tree, treeColour());
    // A tree that could not be read says so: an empty tree is no empty library.
    const readResult<qint32> top = book.book2TVWzlx(*LibraryTreeSink::of(tree), 0, treeColour());
    if (top.isFailed())
        showStatus(ModPublic::unreadableText(QFileInfo(book.myDBName()).fileName(), top.reason()), paneOf(tree));
}

void Form书库对拷::emptyTree(QTreeWidget *tree)
{
    // Hidden while cleared and shown again afterwards.
    tree->setVisible(false);
    tree->clear();
    tree->setVisible(true);
}

void Form书库对拷::mainLibraryChanged()
{
    // Only a pane 1 that follows the main book, in a loaded window, reacts.
    if (m_cbook1 != m_mainBook || !m_loaded)
        return;
    // The main window's open runs on after the signal (its password check included): follow it afterwards.
    m_pane1Stale = true;
    // If a command is running then, m_pane1Stale stays set and acceptsCommands refills pane 1
    // before the next command.
    LongCommand::atNextMessage(this, [this] {
        if (m_pane1Stale && !m_busy)
            refillPane1FromMain();
    });
}

void Form书库对拷::refillPane1FromMain()
{
    // Cleared first so a refill is done at most once per change.
    m_pane1Stale = false;
    if (!m_mainBook)
        return;
    m_cbook1 = m_mainBook;
    // A main library that is now closed leaves pane 1 empty with no file, so the same-file tests
    // fail.
    if (!m_mainBook->openOK()) {
        m_file1.clear();
        emptyTree(tvw1);
        return;
    }
    m_file1 = m_mainBook->myDBName();
    fillTree(tvw1, *m_mainBook);
    showStatus(ModPublic::expandProtectedNode(*m_mainBook, tvw1, QStringLiteral("1id"), true), 1);
}

void Form书库对拷::formActivate()
{
    // No look at the main selection while a command runs or while pane 1 is still to be refilled.
    if (!m_selectionSource || m_busy || m_pane1Stale)
        return;
    const int32_t mainID = m_selectionSource();
    // The same id as last time is not gone to again, so activating the window does not move the
    // tree.
    if (mainID < 1 || mainID == m_seenMainID)
        return;
    m_seenMainID = mainID;
    m_selectedID = mainID;
    m_selectedFile = m_mainBook && m_mainBook->openOK() ? m_mainBook->myDBName() : QString();
    // Pane 1 goes to the id only when it shows the main book's own open file.
    if (m_cbook1 != m_mainBook || !m_cbook1 || !m_cbook1->openOK() || !ctreebook::isSameFile(m_file1, m_selectedFile))
        return;
    if (const readResult<qint32> way = m_cbook1->gotoSelectedIDResult(*LibraryTreeSink::of(tvw1), m_selectedID);
        way.isFailed())
        showStatus(ModPublic::unreadableText(ModPublic::shownTitle(*m_cbook1, m_selectedID), way.reason()), 1);
    if (QTreeWidgetItem *node = nodeOfId(tvw1, m_selectedID)) {
        tvw1->scrollToItem(node);
        tvw1->setCurrentItem(node);
    }
}

void Form书库对拷::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Each activation looks for a new selection in the main window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_loaded)
        formActivate();
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        layoutControls();
}

void Form书库对拷::layoutControls()
{
    // Nothing is placed before load or while minimized, when sizes are not meaningful.
    if (isMinimized() || !m_loaded)
        return;
    Label1->move(2, 4);
    Combo1->move(Label1->x() + Label1->width() + 1, 2);
    Command1->move(Combo1->x() + Combo1->width(), 2);
    // Pane 2's label lines up with tvw2's left edge in client coordinates; with tvw2 hidden it
    // starts at mid-client, 300 for a client 600 wide.
    const int left2 = tvw2->isVisible() ? tvw2->mapTo(m_client, QPoint(0, 0)).x() : m_client->width() / 2;
    Label2->move(left2, 4);
    Combo2->move(Label2->x() + Label2->width() + 1, 2);
    Command2->move(Combo2->x() + Combo2->width(), 2);
}

// A panel shows as much of its text as its width holds, cut inside the paths and names it holds, never its
// words; the whole text is its tip then.
void Form书库对拷::fitPanel(int panel)
{
    QLabel *label = panels[panel];
    const QString &whole = m_panelTexts[panel];
    const QFontMetrics metrics(label->font());
    // Margins on both sides and 4 pixels are kept free: contents 200 wide with margin 2 give a
    // room of 192.
    const int room = label->contentsRect().width() - 2 * label->margin() - 4;
    // With no room yet (not laid out) the whole text is set uncut; the Resize filter refits it
    // later.
    const bool cut = room > 0 && metrics.horizontalAdvance(whole) > room;
    label->setText(cut ? Moddrawback::fitMessage(whole, metrics, room) : whole);
    label->setToolTip(cut ? UserText::toolTip(whole) : QString());
}

// ---- status ----

void Form书库对拷::showStatus(const QString &text, int panel)
{
    // Panel 0 stands for panel 1; numbers outside 1 to 3 drop the text.
    if (panel == 0)
        panel = 1;
    if (panel < 1 || panel > 3)
        return;
    // The whole text is kept so a later resize can cut it afresh and panelText answers it uncut.
    m_panelTexts[panel] = text;
    fitPanel(panel);
    // A status line paints, and runs no message.
    panels[panel]->repaint();
}

QString Form书库对拷::panelText(int panel) const
{
    // Gives the whole text, not the cut one on screen.
    return panel >= 1 && panel <= 3 ? m_panelTexts[panel] : QString();
}

// ---- pane look-ups ----

int Form书库对拷::paneOf(const QTreeWidget *tree) const
{
    // 0 for a null or foreign tree; callers use it to ignore signals and clicks that are not for a
    // pane.
    if (tree && tree == tvw1)
        return 1;
    if (tree && tree == tvw2)
        return 2;
    return 0;
}

QTreeWidget *Form书库对拷::otherTree(const QTreeWidget *tree) const
{
    if (tree && tree == tvw1)
        return tvw2;
    if (tree && tree == tvw2)
        return tvw1;
    return nullptr;
}

ctreebook *Form书库对拷::bookOf(const QTreeWidget *tree) const
{
    switch (paneOf(tree)) {
    case 1:
        return m_cbook1.get();
    case 2:
        return m_cbook2.get();
    default:
        return nullptr;
    }
}

QComboBox *Form书库对拷::comboOf(const QTreeWidget *tree) const
{
    switch (paneOf(tree)) {
    case 1:
        return Combo1;
    case 2:
        return Combo2;
    default:
        return nullptr;
    }
}

QString Form书库对拷::paneFile(int pane) const
{
    ctreebook *book = pane == 1 ? m_cbook1.get() : pane == 2 ? m_cbook2.get() : nullptr;
    // Empty when the pane's object is missing or closed.
    return book && book->openOK() ? book->myDBName() : QString();
}

bool Form书库对拷::paneUsable(const QTreeWidget *tree) const
{
    ctreebook *book = bookOf(tree);
    return book && book->openOK();
}

bool Form书库对拷::acceptsCommands() const
{
    if (m_busy)
        return false;
    // A pane 1 still waiting to follow the main library is refilled before any command, so the
    // command sees the current one.
    if (m_pane1Stale)
        const_cast<Form书库对拷 *>(this)->refillPane1FromMain();
    return true;
}

int32_t Form书库对拷::selectedIdOf(const QTreeWidget *tree) const
{
    QTreeWidgetItem *node = tree ? tree->currentItem() : nullptr;
    // The current node's key read as a number; 0 when nothing is current.
    return node ? static_cast<int32_t>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString())) : 0;
}

QTreeWidgetItem *Form书库对拷::nodeOfId(QTreeWidget *tree, int32_t id) const
{
    return tree ? LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(id)) : nullptr;
}

void Form书库对拷::pressNode(QTreeWidget *tree, QTreeWidgetItem *node)
{
    // A tree of no pane is ignored; the node, if given, becomes current and selected.
    if (paneOf(tree) == 0)
        return;
    m_currTvw = tree;
    if (node) {
        tree->setCurrentItem(node);
        node->setSelected(true);
    }
}

// ---- opening a library into a pane ----

bool Form书库对拷::loadLibraryIntoPane(const QString &file, int pane)
{
    // Pane numbers other than 1 and 2 load nothing.
    QTreeWidget *tree = pane == 1 ? tvw1 : pane == 2 ? tvw2 : nullptr;
    if (!tree)
        return false;
    if (const QString refusal = paneRefusal(m_cFilePath, file, false); !refusal.isEmpty()) {
        showStatus(refusal, pane);
        return false;
    }
    // The wait cursor is restored on every path through the open, before the password prompt can
    // show.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::shared_ptr<ctreebook> book;
    if (pane == 2) {
        book = m_cbook2;
    } else if (m_mainBook && m_mainBook->openOK() && ctreebook::isSameFile(m_mainBook->myDBName(), file)) {
        // The main window's own file: its object, as it is; it is never re-opened or closed from here.
        book = m_mainBook;
    } else {
        // The second pane-1 object is made once and reused; it borrows pane 2's icons and sends
        // its messages to this window.
        if (!m_own1) {
            m_own1 = std::make_shared<ctreebook>();
            if (m_cbook2) {
                for (int32_t size : {16, 32})
                    if (ImageList *list = m_cbook2->getImgList(size))
                        m_own1->addImgList(size, list, m_cbook2->imgPath(size),
                                           size == 16 ? m_cbook2->iconType16() : m_cbook2->iconType32());
                m_own1->setUseImgSize(16);
            }
            m_own1->setIhwnd(static_cast<qintptr>(winId()));
            watchBook(m_own1.get());
        }
        book = m_own1;
    }
    if (book != m_mainBook) {
        // Only this window's own objects are closed and re-pointed; the main book is used as it
        // is.
        book->closeDB();
        book->setMyDBName(file);
        if (!book->openDB(file)) {
            // The error is read before the object is closed again.
            const QString why = book->lastError();
            book->closeDB();
            QApplication::restoreOverrideCursor();
            showStatus(why, pane);
            return false;
        }
    }
    QApplication::restoreOverrideCursor();
    // Password for record 1; a refusal closes this window's own object.
    if (const ModPublic::PasswordStep step = ModPublic::checkPassword(*book, 1, QString()); !step) {
        showStatus(step.statusText(), pane);
        if (book != m_mainBook)
            book->closeDB();
        if (pane == 1) {
            m_cbook1 = book;
            // With the file cleared, setSelectedID and formActivate find no same file and leave
            // the pane alone.
            m_file1.clear();
        }
        emptyTree(tree);
        return false;
    }
    if (pane == 1) {
        m_cbook1 = book;
        m_file1 = book->myDBName();
        m_pane1Stale = false;
    }
    fillTree(tree, *book);
    // The first top-level node is clicked so its status line shows.
    if (tree->topLevelItemCount() > 0) {
        tree->setCurrentItem(tree->topLevelItem(0));
        tvwClick(tree, pane);
    }
    return true;
}

void Form书库对拷::chooseLibraryForPane(int pane)
{
    QComboBox *combo = pane == 1 ? Combo1 : pane == 2 ? Combo2 : nullptr;
    if (!combo)
        return;
    // The dialog starts in the work path and lists mdb files; a cancel gives an empty name and
    // does nothing.
    const QString file = m_cFilePath.getAfile(this, QStringLiteral("请选择书库数据库文件"), true, ModPublic::workPath(),
                                              QStringLiteral("书库文件(mdb)|*.mdb"));
    if (file.isEmpty())
        return;
    if (const QString refusal = paneRefusal(m_cFilePath, file, true); !refusal.isEmpty()) {
        showStatus(refusal, pane);
        return;
    }
    // Only a file that passes the test is added to the list, then loaded.
    m_cFilePath.comboAddItem(combo, file, 20, 0);
    loadLibraryIntoPane(file, pane);
}

// ---- node click ----

bool Form书库对拷::tvwClick(QTreeWidget *tree, int pane)
{
    if (pane != 1 && pane != 2)
        return false;
    // The panel is cleared first, so a node with no line of its own leaves it empty.
    showStatus(QString(), pane);
    QTreeWidgetItem *node = tree ? tree->currentItem() : nullptr;
    ctreebook *book = bookOf(tree);
    if (!node || !book || !book->openOK())
        return false;
    try {
        const QString key = node->data(0, LibraryTreeSink::KeyRole).toString();
        const QString tag = node->data(0, LibraryTreeSink::TagRole).toString();
        const auto id = static_cast<int32_t>(vb::Val(key));
        // Categories carry tag lx or zlx, records nr; other tags get no line.
        const bool category = tag == QStringLiteral("lx") || tag == QStringLiteral("zlx");
        // A category with no children and a positive id has not been filled yet, so its password
        // comes before anything is read.
        const bool unloaded = category && node->childCount() == 0 && id > 0;
        // A protected category gives away nothing, not even its size, before its password.
        if (unloaded) {
            const ModPublic::PasswordStep step = ModPublic::checkPassword(
                *book, id, QStringLiteral("请输入类型<") + node->text(0) + QStringLiteral(">口令: "));
            if (!step) {
                showStatus(step.statusText(), pane);
                return false;
            }
        }
        // A size that could not be read is said so, never shown as 0K.
        const readResult<qint32> total = libraryTreeEditor(*book).keptTotalResult(id);
        const int32_t size = total.partialValue();
        QString unread = total.isFailed() ? total.reason() : QString();
        const readResult<QString> path = book->getPPathNameResult(id, true);
        // When both reads fail, the size's reason is the one shown.
        if (unread.isEmpty() && path.isFailed())
            unread = path.reason();
        if (unloaded) {
            const readResult<qint32> filled = book->book2TVWsub(*LibraryTreeSink::of(tree), key, true, treeColour());
            if (filled.isFailed()) {
                // A category that could not be read must not look empty.
                showStatus(ModPublic::unreadableText(node->text(0), filled.reason()), pane);
                return false;
            }
            node->setExpanded(true);
            if (!unread.isEmpty())
                showStatus(ModPublic::readFailureText(unread), pane);
            else
                showStatus(path.value() + QStringLiteral("/") + QString::number(node->childCount()) +
                               QStringLiteral("个") + QStringLiteral("(") + m_cFilePath.lenKstr(size, false) +
                               QStringLiteral(")"),
                           pane);
        } else if (tag == QStringLiteral("nr") && !unread.isEmpty()) {
            showStatus(ModPublic::readFailureText(unread), pane);
        } else if (tag == QStringLiteral("nr")) {
            // A record's line: path, then gsByIDResult's value and the size in brackets.
            showStatus(path.value() + QStringLiteral("(") + book->gsByIDResult(id).partialValue() +
                           QStringLiteral("/") + m_cFilePath.lenKstr(size, false) + QStringLiteral(")"),
                       pane);
        }
        return true;
    } catch (const std::exception &e) {
        // A failure in any pane is reported in panel 1.
        showStatus(QStringLiteral("tvwClick: ") + QString::fromUtf8(e.what()), 1);
        return false;
    }
}

// ---- mouse, drags and closing ----

bool Form书库对拷::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        // A panel that changes size refits its text to the new width.
        for (int p = 1; p <= 3; ++p)
            if (watched == panels[p])
                fitPanel(p);
    }
    if (parentWidget() && watched == parentWidget()) {
        // The main window cannot close during a command here: its close is refused and consumed.
        if (event->type() == QEvent::Close && m_busy) {
            event->ignore();
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    QTreeWidget *tree = nullptr;
    for (QTreeWidget *t : {tvw1, tvw2})
        if (t && watched == t->viewport())
            tree = t;
    if (!tree)
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        m_currTvw = tree;
        // Each press clears the drop key, so a drop reads only a key set by this drag.
        tree->setProperty("dropKey", QString());
        QTreeWidgetItem *node = tree->itemAt(me->position().toPoint());
        if (node)
            tree->setCurrentItem(node);
        // A drag can start only from a press on a node; a press on empty space starts none.
        m_pressTree = node ? tree : nullptr;
        m_pressAt = me->position().toPoint();
        if (me->button() == Qt::RightButton) {
            // A right press never starts a drag; the menu opens only when no command runs, and the
            // press is consumed either way.
            m_pressTree = nullptr;
            if (!m_busy)
                pmenu->popup(me->globalPosition().toPoint());
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        // A drag starts once the pointer has moved the start distance: with 10, a press at (5,5)
        // and a move to (12,8) give 7+3=10 and start it.
        if (m_pressTree == tree && (me->buttons() & Qt::LeftButton) &&
            (me->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressTree = nullptr;
            startDrag(tree);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressTree = nullptr;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *de = static_cast<QDropEvent *>(event);
        if (QTreeWidgetItem *node = tree->itemAt(de->position().toPoint())) {
            // The node under the pointer is remembered by key; over empty space the last node's
            // key stays.
            tree->setProperty("dropKey", node->data(0, LibraryTreeSink::KeyRole));
            tree->setCurrentItem(node);
        }
        // Drops are refused while a command runs, but the target is still shown.
        if (m_busy) {
            de->ignore();
            return true;
        }
        de->setDropAction(Qt::CopyAction);
        de->accept();
        return true;
    }
    case QEvent::DragLeave:
        tree->setProperty("dropKey", QString());
        return true;
    case QEvent::Drop: {
        auto *de = static_cast<QDropEvent *>(event);
        const QString key = tree->property("dropKey").toString();
        QTreeWidgetItem *target = LibraryTreeSink::of(tree)->itemByKey(key);
        const Qt::DropAction action = dropActionOn(tree, de->mimeData(), target, m_dragTvw);
        // The event never carries IgnoreAction as its action; a refused drop is ignored instead.
        de->setDropAction(action == Qt::IgnoreAction ? Qt::CopyAction : action);
        if (action == Qt::IgnoreAction)
            de->ignore();
        else
            de->accept();
        // The copy, move or import (and any question or box of it) runs once the drop has answered its source.
        const QPointer<QTreeWidget> into = tree;
        // QPointers let a job that runs later see whether either tree has gone.
        const QPointer<QTreeWidget> from = m_dragTvw;
        DropJob::post(this, de->mimeData(), [this, into, from, key](const QMimeData &dropped) {
            if (into)
                dropOnTree(into, &dropped, LibraryTreeSink::of(into)->itemByKey(key), from);
        });
        return true;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form书库对拷::closeEvent(QCloseEvent *event)
{
    // A close during a command is refused and only recorded in m_closeAsked.
    if (m_busy) {
        m_closeAsked = true;
        event->ignore();
        return;
    }
    Settings &ini = Settings::program();
    // The combo lists are saved before their widgets go.
    m_cFilePath.comboSaveToIni(Combo1, ini, settings::keys::copyLibraries1.sectionName());
    m_cFilePath.comboSaveToIni(Combo2, ini, settings::keys::copyLibraries2.sectionName());
    // The objects of the window are closed; a batch editor or finder opened on one keeps it, closed.
    for (std::shared_ptr<ctreebook> *own : {&m_cbook2, &m_own1}) {
        if (*own) {
            // Signals are cut first so closing an object sends nothing to this window.
            disconnect(own->get(), nullptr, this, nullptr);
            (*own)->closeDB();
            own->reset();
        }
    }
    delete m_cVSplitter;
    m_cVSplitter = nullptr;
    // The main book is never closed here: it only loses this window's connections and, if one was
    // recorded, gets its earlier message target back.
    if (m_mainBook) {
        disconnect(m_mainBook.get(), nullptr, this, nullptr);
        if (m_oldHwnd != 0)
            m_mainBook->setIhwnd(m_oldHwnd);
    }
    // The close filter on the main window is removed so it outlives this window safely.
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    ModPublic::saveWindowPlace(settings::keys::copyWindow, this);
    event->accept();
}
