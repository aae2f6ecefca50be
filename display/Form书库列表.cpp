/*
 * A modal picker over a borrowed library: one lazily made object whose dialog is built by load()
 * on each showing and destroyed by unload() when the modal loop ends. setCtreebook() must come
 * first; it wires the library's showmsg, changeSelectID and updateParent signals into the picker.
 * Each handler acts only while m_form is set. exec() then loads the window, shows it, walks to
 * m_start with navigate() and runs the loop. tvwClick() is the centre of the flow: a tree click
 * (or a category row of the list) checks the password, fills the category's children on first use,
 * and fills the list. Each step reports in status panel 1 through showmsg().
 */
#include "display/Form书库列表.h"

#include "common/Settings.h"
#include "common/clsFilePath.h"
#include "common/gui/UserText.h"
#include "common/vbnum.h"
#include "store/ctreebook.h"
#include "store/libraryTreeEditor.h"
#include "store/libraryViews.h"
#include "store/readResult.h"
#include "ui/ImageList.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"
#include "ui/Moddrawback.h"
#include "ui/Modtree3_dialogs.h"
#include "ui/Modtree3_listviews.h"
#include "ui/ReportListSink.h"
#include "ui/SettingsSections.h"
#include "ui/cVSplitter.h"
#include "ui/mListviewDefs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The id is the number vb::Val reads from the record key, cast to 32 bits; it is used as the
// reverse of ctreebook::recordKey.
int32_t idOfKey(const QString &key)
{
    return static_cast<int32_t>(vb::Val(key));
}

// Restores the pointer on every way out.
struct BusyPointer
{
    // Pushes a wait cursor onto the application's override stack, and the destructor pops it, so a
    // throw inside tvwClick still restores the pointer.
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    // pause() pops the wait cursor so a prompt shows the normal pointer; it must be matched by
    // resume() before the object dies, or the destructor pops one cursor too many.
    static void pause() { QApplication::restoreOverrideCursor(); }
    static void resume() { QApplication::setOverrideCursor(Qt::WaitCursor); }
};

// The sorted column's mark when the library has no icon of its own for it.
QIcon arrowIcon(bool up)
{
    // Draws a grey triangle on a transparent 16×16 pixmap: "up" has its base at y=11 and its tip
    // at (8,5), "down" has its base at y=5 and its tip at (8,11).
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    p.drawPolygon(up ? QPolygonF({QPointF(4, 11), QPointF(12, 11), QPointF(8, 5)})
                     : QPolygonF({QPointF(4, 5), QPointF(12, 5), QPointF(8, 11)}));
    p.end();
    return QIcon(pm);
}

// Tree nodes tagged "lx" or "zlx" count as categories, which are filled lazily and behind a
// password.
bool isCategoryTag(const QString &tag)
{
    return tag == QStringLiteral("lx") || tag == QStringLiteral("zlx");
}

// The one object of the process (made on first use).
Form书库列表 *g_pickerInstance = nullptr;
} // namespace

// The object has no parent and lives until dropInstance(); every caller shares it, together with
// its starting and chosen ids.
Form书库列表 &Form书库列表::instance()
{
    if (!g_pickerInstance)
        g_pickerInstance = new Form书库列表;
    return *g_pickerInstance;
}

// The dialog is parented to the caller's widget or to nothing, not to this object, so it is
// deleted separately; delete on a null QPointer target does nothing.
void Form书库列表::dropInstance()
{
    if (!g_pickerInstance)
        return;
    delete g_pickerInstance->m_form.data();
    delete g_pickerInstance;
    g_pickerInstance = nullptr;
}

// Earlier connections are dropped first, so a replaced library no longer drives the picker and
// calling this twice with the same book does not connect twice.
void Form书库列表::setCtreebook(ctreebook *book)
{
    for (const QMetaObject::Connection &c : std::as_const(m_bookLinks))
        disconnect(c);
    m_bookLinks.clear();
    m_cbooks = book;
    // The library's ihwnd is taken here, before load() points it at the picker, so that unload()
    // can hand it back to the caller.
    m_callerHwnd = book ? book->ihwnd() : 0;
    if (!book)
        return;
    // Only a message addressed to the picker's own window is shown; setting handled tells the
    // emitter it was taken, and any other hwnd is left for the caller.
    m_bookLinks << connect(book, &ctreebook::showmsg, this, [this](qintptr &hwnd, const QString &text, bool &handled) {
        if (m_form && hwnd == handle()) {
            showmsg(text, 1);
            handled = true;
        }
    });
    // Selects the node as a click would and runs tvwClick, but m_userChose is not set, so a choice
    // driven by the library does not count as the user's.
    m_bookLinks << connect(book, &ctreebook::changeSelectID, this, [this](QObject *tvw, QString &key, bool &handled) {
        if (!m_form || tvw != m_tvw1)
            return;
        QTreeWidgetItem *node = LibraryTreeSink::of(m_tvw1)->itemByKey(key);
        if (!node)
            return;
        m_tvw1->setCurrentItem(node);
        tvwClick();
        handled = true;
    });
    // Rebuilds one category's children after the library changed them: the title is kept for the
    // failure message, the old children are removed, and the node is looked up again by key once
    // the fill is done.
    m_bookLinks << connect(book, &ctreebook::updateParent, this, [this](qint32 &pid) {
        if (!m_form)
            return;
        LibraryTreeSink *sink = LibraryTreeSink::of(m_tvw1);
        const QString key = ctreebook::recordKey(pid);
        QTreeWidgetItem *node = sink->itemByKey(key);
        if (!node)
            return;
        const QString title = node->text(0);
        ModPublic::removeChildNodes(m_tvw1, node);
        const readResult<qint32> filled = libraryViews(*m_cbooks).book2TVWsub(
            *sink, key, false, static_cast<qint32>(ModPublic::colourRef(settings::keys::libraryBack)));
        if (filled.isFailed()) {
            // A category that could not be read again must not look empty.
            showmsg(ModPublic::unreadableText(title, filled.reason()), 1);
            return;
        }
        if ((node = sink->itemByKey(key))) {
            m_tvw1->setCurrentItem(node);
            tvwClick();
        }
    });
}

// When no library is set yet, the ids are stored and navigation waits for the next exec; navigate
// only runs once the tree has at least one top-level node.
void Form书库列表::setSelectedID(int32_t id)
{
    if (id < 1)
        return;
    m_start = id;
    m_chosen = id;
    if (!m_cbooks)
        return;
    // The window is loaded without a parent here; exec later reparents it to the caller's widget.
    if (!m_form)
        load(nullptr);
    if (m_tvw1 && m_tvw1->topLevelItemCount() > 0)
        navigate(false);
}

QString Form书库列表::BTselected() const
{
    if (!m_cbooks)
        return QString();
    return ModPublic::shownTitle(*m_cbooks, m_chosen);
}

// Returns 0 while no window is loaded; winId() makes the dialog a native window if it is not one
// yet.
qintptr Form书库列表::handle() const
{
    return m_form ? static_cast<qintptr>(m_form->winId()) : 0;
}

// Without a library nothing is shown and the stored ids stay as they were.
void Form书库列表::exec(QWidget *parent)
{
    if (!m_cbooks)
        return;
    if (!m_form)
        load(parent);
    else if (parent && m_form->parentWidget() != parent)
        m_form->setParent(parent, m_form->windowFlags());
    // Reset for every showing, so userChose() speaks only of the last one.
    m_userChose = false;
    m_form->setModal(true);
    // The window is shown before navigate(true) so that the selection and the scrolling land in
    // visible views; exec() then blocks until the user closes it.
    m_form->show();
    // The window goes to the starting place when it appears.
    if (m_start != 0)
        navigate(true);
    m_form->exec();
    unload();
}

// Builds the whole dialog: the tree on the left, the list inside frame1, frame2, and the status
// bar with two panels. The splitter arranges the panes.
void Form书库列表::load(QWidget *parent)
{
    // Every showing is a new window: the first click on a column sorts it the same way each time.
    m_sortDescending = false;
    m_form = new QDialog(parent);
    QDialog *f = m_form;
    f->setObjectName(QStringLiteral("Form书库列表"));
    f->setWindowTitle(QStringLiteral("Zelvane书库") + QStringLiteral("--书库列表"));
    f->resize(640, 440);
    ModPublic::loadWindowPlace(settings::keys::libraryListWindow, f);

    m_tvw1 = new QTreeWidget(f);
    m_tvw1->setObjectName(QStringLiteral("tvw1"));
    m_tvw1->setHeaderHidden(true);
    m_frame1 = new QGroupBox(QStringLiteral("文件操作区"), f);
    m_frame1->setObjectName(QStringLiteral("frame1"));
    m_listView1 = new QTreeWidget(m_frame1);
    m_listView1->setObjectName(QStringLiteral("ListView1"));
    auto *frameLayout = new QVBoxLayout(m_frame1);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(m_listView1);
    m_frame2 = new QWidget(f);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_statusBar1 = new QStatusBar(f);
    m_statusBar1->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar1->setSizeGripEnabled(false);
    for (int p = 1; p <= 2; ++p) {
        auto *panel = UserText::plain(new QLabel(m_statusBar1));
        panel->setObjectName(QStringLiteral("panel%1").arg(p));
        // Stretch 100 against 1 gives panel 1 nearly all the width; panel 2 gets a minimum width
        // from layoutControls.
        m_statusBar1->addWidget(panel, p == 1 ? 100 : 1);
    }
    QFont statusFont = m_statusBar1->font();
    ModPublic::applyFontRecord(statusFont, Settings::program().font(settings::keys::statusFont));
    m_statusBar1->setFont(statusFont);
    m_statusBar1->setFixedHeight(m_statusBar1->sizeHint().height() + 4);

    // The list: several rows selectable, no editing, the columns and their sort kinds.
    m_listView1->setRootIsDecorated(false);
    m_listView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const struct
    {
        const char *caption;
        const char *tag;
        int width;
    } columns[] = {
        {"标题", "str", 180}, {"大小(K)", "num", 60}, {"类型", "str", 50}, {"日期", "date", 110}, {"压缩", "", 40}};
    m_listView1->setColumnCount(5);
    for (int c = 0; c < 5; ++c) {
        m_listView1->headerItem()->setText(c, QString::fromUtf8(columns[c].caption));
        m_listView1->headerItem()->setData(c, mListviewDefs::TagRole, QString::fromUtf8(columns[c].tag));
        m_listView1->setColumnWidth(c, columns[c].width);
    }
    m_listView1->header()->setSectionsClickable(true);
    m_listView1->header()->setSortIndicatorShown(false);
    m_listView1->header()->setSortIndicator(0, Qt::AscendingOrder);
    QIcon up, down;
    // The library's own "up"/"down" icons are used when both exist; a missing one, or a missing
    // library, falls back to the drawn arrows.
    if (ImageList *small = m_cbooks ? m_cbooks->getImgList(m_cbooks->imgSmallSize()) : nullptr) {
        up = small->icon(QStringLiteral("up"));
        down = small->icon(QStringLiteral("down"));
    }
    Modtree3::setColumnHeaderIcons(m_listView1, up.isNull() ? arrowIcon(true) : up,
                                   down.isNull() ? arrowIcon(false) : down);

    // The tree: no editing, lines from the root, a small indentation.
    m_tvw1->setRootIsDecorated(true);
    m_tvw1->setIndentation(10);
    m_tvw1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LibraryTreeSink *sink = LibraryTreeSink::of(m_tvw1);
    if (m_cbooks)
        sink->setImageList(m_cbooks->getImgList(m_cbooks->imgSmallSize()));

    // The splitter reports every move; only reports for this dialog lead to a relayout.
    m_cVSplitter = new cVSplitter(cVSplitter::ResizeEvents::AfterEveryMove, f);
    connect(m_cVSplitter, &cVSplitter::formResize, this, [this](QWidget *hwnd) {
        if (hwnd == m_form)
            layoutControls();
    });
    m_cVSplitter->SetControls(f, m_tvw1, m_frame1, m_frame2);
    m_cVSplitter->setTop(2);
    m_cVSplitter->setHeightOffset(m_statusBar1->height());
    // The left pane gets a fifth of the width left over beside the bar: a 640-wide dialog with a
    // 4-wide bar gives (640−4)×0.2 = 127.2, cast down to 127.
    m_cVSplitter->setLeft(static_cast<int32_t>((f->width() - m_cVSplitter->Width()) * 0.2));
    m_cVSplitter->setTrackSplit(true);
    layoutControls();

    const auto treeColour = static_cast<int32_t>(ModPublic::colourRef(settings::keys::libraryBack));
    ModPublic::setTreeBackColor(m_tvw1, treeColour);
    if (m_cbooks) {
        // A tree that could not be read says so: an empty tree is no empty library.
        const readResult<qint32> top = libraryViews(*m_cbooks).book2TVWzlx(*sink, 0, treeColour);
        if (top.isFailed())
            showmsg(ModPublic::unreadableText(QFileInfo(m_cbooks->myDBName()).fileName(), top.reason()), 1);
        // From now on the library's ihwnd names the picker, so its showmsg signals match handle()
        // and reach the status bar.
        m_cbooks->setIhwnd(handle());
    }
    ModPublic::setTreeBackColor(m_listView1, static_cast<int32_t>(ModPublic::colourRef(settings::keys::fileBack)));

    // A tree click counts as the user's choice only when tvwClick completed; a refused password or
    // an unreadable category leaves m_userChose as it was.
    connect(m_tvw1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) {
        if (node && tvwClick())
            m_userChose = true;
    });
    connect(m_listView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *row) { listClick(row); });
    connect(m_listView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *row) { listDoubleClick(row); });
    connect(m_listView1->header(), &QHeaderView::sectionClicked, this, [this](int c) { columnClick(c); });
    f->installEventFilter(this);
}

// The filter is removed and the caller's ihwnd restored before the dialog dies, so the library's
// messages go back to the caller's window.
void Form书库列表::unload()
{
    if (!m_form)
        return;
    QDialog *f = m_form;
    f->removeEventFilter(this);
    if (m_cVSplitter)
        delete m_cVSplitter.data();
    if (m_cbooks && m_callerHwnd != 0)
        m_cbooks->setIhwnd(m_callerHwnd);
    // The window place is saved while the dialog still exists, so its geometry can be read.
    ModPublic::saveWindowPlace(settings::keys::libraryListWindow, f);
    m_tvw1 = nullptr;
    m_frame1 = nullptr;
    m_listView1 = nullptr;
    m_frame2 = nullptr;
    m_statusBar1 = nullptr;
    // The pointers are cleared before the delete, so the library's handlers, which test m_form,
    // ignore anything sent during destruction; the raw child pointers would dangle once f is gone.
    m_form = nullptr;
    delete f;
}

bool Form书库列表::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form && event->type() == QEvent::Resize)
        layoutControls();
    // Resizes are only watched, never consumed.
    return QObject::eventFilter(watched, event);
}

// The status bar is placed by hand along the bottom edge and raised above the panes; a minimized
// window is left as it is.
void Form书库列表::layoutControls()
{
    if (!m_form || m_form->isMinimized())
        return;
    const int h = m_statusBar1->height();
    m_statusBar1->setGeometry(0, m_form->height() - h, m_form->width(), h);
    m_statusBar1->raise();
    if (auto *panel2 = Moddrawback::statusPanel(m_statusBar1, 2))
        panel2->setMinimumWidth(m_form->width() / 100);
    const ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(4);
    if (m_listView1->isVisible() && slot && slot->useWallpaper != 0)
        ModPublic::setListViewWallpaper(m_listView1, 1, slot->wallpaperId);
}

// Panel 0 means panel 1; only panel 1's text is kept, for statusText(). A font colour of -999 is
// drawn as 0.
void Form书库列表::showmsg(const QString &text, int panel)
{
    if (panel == 0)
        panel = 1;
    if (!m_statusBar1)
        return;
    if (panel == 1)
        m_statusText = text;
    const uint32_t back = ModPublic::colourRef(settings::keys::statusBack);
    const ModPublic::FontRecord font = Settings::program().font(settings::keys::statusFont);
    const uint32_t fore = font.Color == -999 ? 0u : static_cast<uint32_t>(font.Color);
    const ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(9);
    if (slot && slot->useWallpaper != 0)
        Moddrawback::drawPanelTextOnWallpaper(m_statusBar1, panel, text, back, fore, 3, slot->wallpaperId);
    else
        Moddrawback::drawPanelText(m_statusBar1, panel, text, back, fore, 3);
    // Painted at once, so the line is read during long work; no other event runs in between (the window's
    // own navigation is under way, and a click handled now would run inside it).
    if (QLabel *label = Moddrawback::statusPanel(m_statusBar1, panel); label && label->isVisible())
        label->repaint();
}

// m_navigating makes a call that arrives while a walk is under way return at once.
void Form书库列表::navigate(bool activation)
{
    if (!m_cbooks || !m_tvw1 || m_navigating)
        return;
    m_navigating = true;
    // The library walks the tree to m_start, opening the nodes on the way; a failed walk only
    // leaves a message, and the activation step below still runs.
    const readResult<qint32> way = libraryViews(*m_cbooks).gotoSelectedIDResult(*LibraryTreeSink::of(m_tvw1), m_start);
    if (way.isFailed())
        showmsg(ModPublic::unreadableText(ModPublic::shownTitle(*m_cbooks, m_start), way.reason()), 1);
    m_navigating = false;
    // The tree pointer is tested again, since it is cleared when the window unloads.
    if (!activation || !m_tvw1)
        return;
    // Where the selection lands only shows: a node whose kind cannot be read is looked for in the list.
    if (const readResult<bool> category = m_cbooks->isPathResult(m_start); category.ok() && category.value()) {
        if (QTreeWidgetItem *node = LibraryTreeSink::of(m_tvw1)->itemByKey(ctreebook::recordKey(m_start))) {
            m_tvw1->setCurrentItem(node);
            m_tvw1->scrollToItem(node);
        }
        return;
    }
    // For an item, the list is cleared of selections and the first row whose key matches m_start
    // is selected and scrolled into view; no match leaves nothing selected.
    ModPublic::selectAllListItems(m_listView1, false);
    const QString key = ctreebook::recordKey(m_start);
    for (int i = 0; i < m_listView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_listView1->topLevelItem(i);
        if (row->data(0, mListviewDefs::KeyRole).toString() == key) {
            row->setSelected(true);
            m_listView1->setCurrentItem(row);
            m_listView1->scrollToItem(row);
            break;
        }
    }
}

// Panel 1 is cleared first, so a refusal or a failure leaves only its own message.
bool Form书库列表::tvwClick()
{
    showmsg(QString(), 1);
    QTreeWidgetItem *node = m_tvw1 ? m_tvw1->currentItem() : nullptr;
    if (!node || !m_cbooks)
        return false;
    try {
        BusyPointer busy;
        const QString key = node->data(0, LibraryTreeSink::KeyRole).toString();
        const int32_t id = idOfKey(key);
        const bool category = isCategoryTag(node->data(0, LibraryTreeSink::TagRole).toString());
        const auto treeColour = static_cast<qint32>(ModPublic::colourRef(settings::keys::libraryBack));
        bool loadedNow = false;
        // The password comes before the category becomes the answer and before anything below it is read.
        if (category && node->childCount() == 0 && id >= 1) {
            BusyPointer::pause();
            const ModPublic::PasswordStep allowed = ModPublic::checkPassword(
                *m_cbooks, id, QStringLiteral("请输入类型<") + node->text(0) + QStringLiteral(">口令: "));
            BusyPointer::resume();
            if (!allowed) {
                showmsg(allowed.statusText(), 1);
                return false;
            }
            // The tree is checked again after the prompt, before anything is read into it.
            if (!m_tvw1)
                return false;
            const QString title = node->text(0);
            const readResult<qint32> filled =
                libraryViews(*m_cbooks).book2TVWsub(*LibraryTreeSink::of(m_tvw1), key, false, treeColour);
            if (filled.isFailed()) {
                // A category that could not be read is neither shown empty nor taken as the answer.
                showmsg(ModPublic::unreadableText(title, filled.reason()), 1);
                return false;
            }
            loadedNow = filled.ok();
            // The node is looked up again by key after the fill rather than reused.
            node = LibraryTreeSink::of(m_tvw1)->itemByKey(key);
            if (!node)
                return false;
            node->setExpanded(true);
        }
        // The answer changes only once the password and the fill have passed.
        m_chosen = id;
        // A total that could not be read is said so, never shown as 0K.
        const readResult<qint32> total = libraryTreeEditor(*m_cbooks).keptTotalResult(id);
        // partialValue is taken even on failure, but sizeUnread then replaces the whole line when
        // the category was just loaded.
        const qint32 size = total.partialValue();
        const QString sizeUnread = total.isFailed() ? total.reason() : QString();
        if (category) {
            // Refills the list with the category's children; on failure the list is emptied rather
            // than left showing the previous category.
            ReportListSink list(m_listView1, m_cbooks->getImgList(m_cbooks->imgSmallSize()));
            const readResult<qint32> listed = libraryViews(*m_cbooks).btToListView(id, list, false);
            if (listed.isFailed()) {
                // A category that could not be read must not look empty.
                m_listView1->clear();
                showmsg(ModPublic::unreadableText(node->text(0), listed.reason()), 1);
                return false;
            }
            const ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(4);
            if (slot && slot->useWallpaper != 0)
                ModPublic::setListViewWallpaper(m_listView1, 1, slot->wallpaperId);
        }
        const readResult<QString> path = m_cbooks->getPPathNameResult(id, true);
        QString text = path.isFailed() ? ModPublic::readFailureText(path.reason()) : path.value();
        // Only on the first filling does the line gain a count and size, e.g. "path/3个(12K)"; on
        // later clicks it shows the path alone.
        if (loadedNow && !path.isFailed() && !sizeUnread.isEmpty())
            text = ModPublic::readFailureText(sizeUnread);
        else if (loadedNow && !path.isFailed())
            text += QStringLiteral("/") + QString::number(m_listView1->topLevelItemCount()) + QStringLiteral("个") +
                    QStringLiteral("(") + clsFilePath().lenKstr(size, false) + QStringLiteral(")");
        showmsg(text, 1);
        return true;
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("tvwClick: ") + QString::fromLocal8Bit(e.what()), 1);
        return false;
    }
}

void Form书库列表::listClick(QTreeWidgetItem *row)
{
    if (!row || !m_cbooks || !m_listView1)
        return;
    const QString key = row->data(0, mListviewDefs::KeyRole).toString();
    const int32_t id = idOfKey(key);
    // A row that is not an "lx" category is the answer at once; its path goes to the status bar.
    if (row->data(0, mListviewDefs::TagRole).toString() != QStringLiteral("lx")) {
        m_chosen = id;
        m_userChose = true;
        showmsg(ModPublic::pathLine(*m_cbooks, id), 1);
        return;
    }
    // A category row enters the category, behind its password: a refusal leaves the answer as it was.
    showmsg(ModPublic::pathLine(*m_cbooks, id), 1);
    // A category row is entered through the tree; tvwClick sets the answer itself when it
    // completes, so a refused password leaves the previous one.
    QTreeWidgetItem *node = LibraryTreeSink::of(m_tvw1)->itemByKey(key);
    if (!node)
        return;
    m_tvw1->setCurrentItem(node);
    m_tvw1->scrollToItem(node);
    if (tvwClick())
        m_userChose = true;
}

void Form书库列表::listDoubleClick(QTreeWidgetItem *row)
{
    if (!row || !m_cbooks)
        return;
    const int32_t id = idOfKey(row->data(0, mListviewDefs::KeyRole).toString());
    // The library's result for the shell open is turned into a line, and only a non-empty line is
    // shown.
    if (const QString line = ModPublic::shellOpenText(*m_cbooks, id, m_cbooks->showShellResult(id, true));
        !line.isEmpty())
        showmsg(line, 1);
}

void Form书库列表::columnClick(int column)
{
    if (!m_listView1 || column < 0 || column >= m_listView1->columnCount())
        return;
    // The order is kept here: the header's own indicator does not survive the list being refilled and sorted.
    m_sortDescending = !m_sortDescending;
    // Every header icon is cleared before Modtree3 sorts the list.
    for (int c = 0; c < m_listView1->columnCount(); ++c)
        m_listView1->headerItem()->setIcon(c, QIcon());
    m_listView1->header()->setSortIndicator(column, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    Modtree3::sortListByColumn(m_listView1);
}

void Form书库列表::installPickCategoryHook(std::function<ctreebook *()> mainLibrary)
{
    Modtree3::setPickCategoryHook([mainLibrary](int32_t id, ctreebook *library) -> int32_t {
        // The library handed in wins; otherwise mainLibrary is asked, if set. Without either the
        // hook answers 0 and shows nothing.
        ctreebook *book = library ? library : mainLibrary ? mainLibrary() : nullptr;
        if (!book)
            return 0;
        Form书库列表 &picker = instance();
        picker.setCtreebook(book);
        picker.setSelectedID(id);
        picker.exec(ModPublic::mainForm());
        picker.BTselected();
        // With no user choice this is the starting id; an id below 1 is ignored by setSelectedID,
        // so the previous showing's answer comes back.
        return picker.IDselected();
    });
}
