// Opening libraries, the history of libraries opened, and the place last read in each library.
#include "common/SettingKeys.h"
#include "manager/FormZelvaneManager.h"

#include "common/ModUI.h"
#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "common/vbstring.h"
#include "display/CMediaShow.h"
#include "platform/db/BusyWait.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/fileexists.h"
#include "platform/pump.h"
#include "store/ctreebook.h"
#include "store/libraryViews.h"
#include "ui/LibraryOpenLook.h"
#include "ui/LibraryPlaces.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublic_passwords.h"
#include "ui/RecentLibraries.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>

#include <optional>
#include <vector>

namespace {

QString accessRefusalOf(const QString &path)
{
    return ModPublic::libraryAccessRefusal(path);
}

// The hourglass over the window while it works, put back on every way out. The dialogs it opens meanwhile
// keep their own pointer.
class WindowBusy
{
public:
    explicit WindowBusy(QWidget *window) : m_window(window), m_before(window->cursor())
    {
        m_window->setCursor(Qt::WaitCursor);
    }
    ~WindowBusy() { m_window->setCursor(m_before); }
    WindowBusy(const WindowBusy &) = delete;
    WindowBusy &operator=(const WindowBusy &) = delete;

private:
    QWidget *m_window;
    QCursor m_before;
};
} // namespace

void FormZelvaneManager::reportOpenFailure(const QString &text)
{
    // The manager writes into every library it opens, so a file it may not write is refused; the reason goes
    // into a message box, since the window shows nothing of the library asked for. At the start the splash
    // would stand over the box.
    ModUI::writeLog(QStringLiteral("打开书库出错：") + text);
    askingPassword(true);
    showmsg(text, 99);
    askingPassword(false);
}

void FormZelvaneManager::clearLibraryTree()
{
    tvw1->hide();
    LibraryTreeSink::of(tvw1)->clear();
    tvw1->show();
}

bool FormZelvaneManager::openLibrary(const QString &path, bool remembered)
{
    if (path.isEmpty())
        return false;
    // The file is looked at on a worker first, as the pane's commands look at theirs (the browser's open too).
    // The splash stays on top of everything: the wait's 中止 would be behind it.
    if (m_splash)
        m_splash->hide();
    // Its 中止 in the window's client area, which shows whatever panes are hidden; its line in panel 1.
    const std::optional<LibraryOpenLook> look = LibraryOpenLook::waitFor(
        this, client ? client : this, [this](const QString &text) { showmsg(text, 1); }, path, remembered);
    if (!look)
        return false;
    if (remembered) {
        m_currDB = look->remembered;
        if (m_currDB.isEmpty())
            return false;
    }
    if (!look->refusal.isEmpty()) {
        reportOpenFailure(look->refusal);
        return false;
    }
    const QString file = look->file;
    if (m_cmedia)
        m_cmedia->setCtlOff(nullptr);
    // The test, the look at the file's locks and the trial open wait for another program's lock one time-out in
    // all; the refusal is said after.
    std::optional<dao::BusyWait> oneWait(std::in_place);
    if (!clsFilePath().isZELVFile(file)) {
        const QString refusal = accessRefusalOf(file);
        oneWait.reset();
        // Said in a box and the log, at a start as at any open: an empty window alone would say nothing.
        if (!refusal.isEmpty())
            reportOpenFailure(refusal);
        else if (!platform::isExistingFile(file))
            reportOpenFailure(QStringLiteral("书库文件<") + file + QStringLiteral(">不存在！不能载入"));
        else
            reportOpenFailure(QStringLiteral("文件<") + file + QStringLiteral(">不是一个书库！不能载入"));
        return false;
    }
    // The new library is opened beside the current one first: one that cannot be opened leaves the current
    // one open, with its tree.
    {
        ctreebook trial;
        if (!trial.openDB(file, m_treeTableName, m_nrTableName)) {
            oneWait.reset();
            reportOpenFailure(trial.lastError().isEmpty() ? QStringLiteral("文件 ") + file + QStringLiteral(" 不能打开")
                                                          : trial.lastError());
            return false;
        }
        trial.closeDB();
    }
    oneWait.reset();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cbook->closeDB();
    m_libOpen = false;
    // Hits name records of the library just closed: in another library their ids are other records.
    ListView2->clear();
    // The page shown is emptied, not only hidden: the open closes every category again, and the page may be of
    // one the new open will not open (显示文本文档窗口 would bring it back).
    if (m_cmedia)
        m_cmedia->forgetShown();
    Text1->clear();
    m_cbook->setMyDBName(file);
    m_cbook->setMyTabName(m_treeTableName);
    m_cbook->setMyNRTabName(m_nrTableName);
    if (!m_cbook->openDB(file, m_treeTableName, m_nrTableName)) {
        // Taken away between the two opens (deleted, locked): nothing is open now.
        const QString why = m_cbook->lastError();
        m_cbook->closeDB();
        clearLibraryTree();
        setWindowTitle(QStringLiteral("Zelvane书库管理器"));
        QApplication::restoreOverrideCursor();
        reportOpenFailure(why.isEmpty() ? QStringLiteral("文件 ") + file + QStringLiteral(" 不能打开") : why);
        return false;
    }
    m_currDB = file;
    addHistory(m_currDB);
    platform::paintPending();

    QApplication::restoreOverrideCursor();
    askingPassword(true);
    const ModPublic::PasswordStep allowed = ModPublic::checkPassword(*m_cbook, 1, QString());
    askingPassword(false);
    if (!allowed) {
        showmsg(allowed.statusText(), 0);
        m_cbook->closeDB();
        clearLibraryTree();
        // Nothing is open now: the title names no library.
        setWindowTitle(QStringLiteral("Zelvane书库管理器"));
        return false;
    }
    m_libOpen = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    platform::paintPending();
    LibraryTreeSink *sink = LibraryTreeSink::of(tvw1);
    const qint32 back = static_cast<qint32>(ModPublic::colourRef(settings::keys::libraryBack));
    // A tree that could not be read says so: an empty tree is no empty library.
    const readResult<qint32> top = libraryViews(*m_cbook).book2TVWzlx(*sink, 0, back);
    if (top.isFailed())
        showmsg(ModPublic::unreadableText(QFileInfo(m_currDB).fileName(), top.reason()), 0);
    platform::paintPending();
    if (tvw1->topLevelItemCount() > 0) {
        const readResult<qint32> below = libraryViews(*m_cbook).book2TVWsub(*sink, QStringLiteral("1id"), true, back);
        QTreeWidgetItem *root = sink->itemByKey(QStringLiteral("1id"));
        if (below.isFailed())
            showmsg(ModPublic::unreadableText(root ? root->text(0) : m_currDB, below.reason()), 0);
        if (root)
            root->setExpanded(true);
        platform::paintPending();
    }
    if (menu_导出) {
        menu_导出->setVisible(true);
    }
    setWindowTitle(QStringLiteral("Zelvane书库") + QStringLiteral("管理器 -- ") + m_currDB);
    QApplication::restoreOverrideCursor();
    if (tvw1->topLevelItemCount() > 0) {
        tvw1->setCurrentItem(tvw1->topLevelItem(0));
        tvw1_Click();
    }
    fillSearchKinds();
    restoreLibraryPosition();
    return true;
}

void FormZelvaneManager::openLibraryDialog()
{
    try {
        const QString file = clsFilePath().getAfile(this, QStringLiteral("请选择书库数据库文件"), true,
                                                    ModPublic::workPath(), QStringLiteral("书库文件(mdb)|*.mdb"));
        if (file.isEmpty())
            return;
        // Busy for the open, not while the user chooses: the window shows the pointer it has while the dialog is up.
        WindowBusy busy(this);
        if (openLibrary(file))
            rebuildHistoryMenu();
    } catch (const std::exception &e) {
        showmsg(QString::fromLocal8Bit(e.what()), 2);
    }
}

void FormZelvaneManager::openHistoryEntry(int index)
{
    if (index >= 0 && index < m_recent->count())
        openLibrary(m_recent->entry(index + 1));
}

int16_t FormZelvaneManager::addHistory(const QString &given)
{
    return static_cast<int16_t>(m_recent->add(given));
}

void FormZelvaneManager::rebuildHistoryMenu()
{
    if (!menu_选择书库文件)
        return;
    if (m_recent->count() == 0) {
        while (menu_历史书库文件s.size() > 1)
            delete menu_历史书库文件s.takeLast();
        if (QAction *first = menu_历史书库文件s.value(0)) {
            first->setText(QStringLiteral("历史书库文件"));
            first->setData(QString());
        }
        return;
    }
    m_recent->rebuildMenu(menu_选择书库文件, menu_历史书库文件s, [this](const QString &path) { openLibrary(path); });
}

int FormZelvaneManager::saveHistory()
{
    return m_recent->save();
}

void FormZelvaneManager::loadHistory()
{
    m_recent->load();
}

void FormZelvaneManager::saveLibraryPosition()
{
    QTreeWidgetItem *node = tvw1->currentItem();
    if (!node || m_cbook->myDBName().isEmpty())
        return;
    ModPublic::saveReadingPlace(m_cbook->myDBName(), node->data(0, LibraryTreeSink::KeyRole).toString(),
                                getContentPosition());
}

void FormZelvaneManager::restoreLibraryPosition()
{
    const int32_t id = ModPublic::readingPlaceId(m_currDB);
    if (id < 1)
        return;
    // A record that is gone leaves the tree where it is, silently; one behind a refused password too, and the
    // refusal is said.
    if (!gotoBookID(id, false))
        return;
    // A remembered category is shown as a click on it shows it, with the file pane and its totals: the way a
    // double click shows a node would hide both panes and leave the content area empty.
    if (QTreeWidgetItem *place = tvw1->currentItem();
        place && place->data(0, LibraryTreeSink::TagRole).toString() != QStringLiteral("nr")) {
        tvw1_Click();
        return;
    }
    QString failure;
    if (!tvw1_DblClick(&failure)) {
        showmsg(QStringLiteral("定位出错: ") + failure, 0);
        return;
    }
    QTreeWidgetItem *node = tvw1->currentItem();
    if (node && node->data(0, LibraryTreeSink::TagRole).toString() == QStringLiteral("nr")) {
        const QString pos = ModPublic::readingPlacePos(m_currDB);
        if (!pos.isEmpty())
            setContentPosition(static_cast<int32_t>(vb::Val(pos)));
    }
}

int32_t FormZelvaneManager::getContentPosition()
{
    // The start of the selection: a restored place selects the 4 characters after it, and the caret sits
    // at their end.
    if (m_cmedia && m_cmedia->currentControl() == rt1 && rt1->isVisible())
        return static_cast<int32_t>(rt1->selectionStart());
    return 0;
}

bool FormZelvaneManager::setContentPosition(int32_t pos)
{
    // A place beyond what the pane has read yet is shown when the reading reaches it.
    if (m_cmedia && m_cmedia->currentControl() == rt1)
        rt1->select(qMax(0, pos), 4);
    return true;
}

bool FormZelvaneManager::nodeExists(QTreeWidget *treeView, const QString &key)
{
    LibraryTreeSink *sink = LibraryTreeSink::of(treeView);
    return sink && sink->itemByKey(key) != nullptr;
}

bool FormZelvaneManager::gotoBookID(int32_t id, bool show)
{
    if (id <= 0 || !m_libOpen)
        return false;
    // Every protected category on the way is asked for, as a click on it would ask; a refusal is said, whichever
    // road came here (the return to the last item at an open, a search hit).
    if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_cbook, id); !step) {
        showmsg(step.statusText(), 0);
        return false;
    }
    const qint32 back = static_cast<qint32>(ModPublic::colourRef(settings::keys::libraryBack));
    QString unreadable;
    QTreeWidgetItem *target = ModPublic::expandTreeTo(*m_cbook, tvw1, id, back, unreadable);
    if (!unreadable.isEmpty())
        showmsg(unreadable, 0);
    if (!target)
        return false;
    tvw1->setCurrentItem(target);
    tvw1->scrollToItem(target);
    if (show)
        tvw1_DblClick();
    return true;
}
