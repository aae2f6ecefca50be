// Opening libraries, the history of libraries opened, and the place last read in each library.
#include "manager/FormZelvaneManager.h"

#include "common/ModUI.h"
#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "common/vbstring.h"
#include "display/CMediaShow.h"
#include "ui/ModPublicMain.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/fileexists.h"
#include "platform/pump.h"
#include "store/ctreebook.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublic_passwords.h"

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

#include <vector>

namespace {
const QString kHistory = QStringLiteral("历史书库表");

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The one spelling of a library's file: absolute and clean, so that "../x.mdb", "./x.mdb" and the full path
// are one library in the history and in the settings, whatever folder the program was started from.
// Blanks around a typed or stored path are dropped, unless a file of exactly that name exists.
QString libraryPathOf(const QString &given)
{
    QString path = given;
    if (!platform::isExistingFile(path))
        path = vb::Trim(path);
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Why the store refuses a file for reasons of access rather than content ("<path> 是只读文件", a lock held
// by another program); "" when it does not. The library test cannot look inside such a file, so without
// this it would be called "not a library".
QString accessRefusalOf(const QString &path)
{
    try {
        dao::Database db = dao::Database::OpenDatabase(path);
        db.Close();
    } catch (const dao::Error &e) {
        if (e.code() == dao::ErrorCode::ReadOnly || e.code() == dao::ErrorCode::Busy)
            return e.description();
    }
    return QString();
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
    showmsg(text, 0);
    ModUI::writeLog(QStringLiteral("打开书库出错：") + text);
}

void FormZelvaneManager::clearLibraryTree()
{
    tvw1->hide();
    LibraryTreeSink::of(tvw1)->clear();
    tvw1->show();
}

bool FormZelvaneManager::openLibrary(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString file = libraryPathOf(path);
    if (m_cmedia)
        m_cmedia->setCtlOff(nullptr);
    if (!clsFilePath().isZELVFile(file)) {
        const QString refusal = accessRefusalOf(file);
        if (!refusal.isEmpty())
            reportOpenFailure(refusal);
        else
            showmsg(QStringLiteral("文件 ") + path + QStringLiteral("不是一个书库！不能载入 "), 0);
        return false;
    }
    // The new library is opened beside the current one first: one that cannot be opened leaves the current
    // one open, with its tree.
    {
        ctreebook trial;
        if (!trial.openDB(file, m_treeTableName, m_nrTableName)) {
            reportOpenFailure(trial.lastError().isEmpty() ? QStringLiteral("文件 ") + file + QStringLiteral(" 不能打开")
                                                          : trial.lastError());
            return false;
        }
        trial.closeDB();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cbook->closeDB();
    m_libOpen = false;
    // Hits name records of the library just closed: in another library their ids are other records.
    ListView2->clear();
    m_cbook->setMyDBName(file);
    m_cbook->setMyTabName(m_treeTableName);
    m_cbook->setMyNRTabName(m_nrTableName);
    if (!m_cbook->openDB(file, m_treeTableName, m_nrTableName)) {
        // Taken away between the two opens (deleted, locked): nothing is open now.
        const QString why = m_cbook->lastError();
        m_cbook->closeDB();
        clearLibraryTree();
        QApplication::restoreOverrideCursor();
        reportOpenFailure(why.isEmpty() ? QStringLiteral("文件 ") + file + QStringLiteral(" 不能打开") : why);
        return false;
    }
    m_currDB = file;
    addHistory(m_currDB);
    platform::pumpMessages();

    QApplication::restoreOverrideCursor();
    askingPassword(true);
    const bool allowed = ModPublic::checkPassword(*m_cbook, 1, QString());
    askingPassword(false);
    if (!allowed) {
        showmsg(QStringLiteral("口令不正确或操作取消!"), 0);
        m_cbook->closeDB();
        clearLibraryTree();
        return false;
    }
    m_libOpen = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    platform::pumpMessages();
    LibraryTreeSink *sink = LibraryTreeSink::of(tvw1);
    const qint32 back = static_cast<qint32>(ModPublic::colourSetting(QStringLiteral("书库框背景颜色")));
    m_cbook->book2TVWzlx(*sink, 0, back);
    platform::pumpMessages();
    if (tvw1->topLevelItemCount() > 0) {
        m_cbook->book2TVWsub(*sink, QStringLiteral("1id"), true, back);
        if (QTreeWidgetItem *root = sink->itemByKey(QStringLiteral("1id")))
            root->setExpanded(true);
        platform::pumpMessages();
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
    WindowBusy busy(this);
    try {
        const QString file = clsFilePath().getAfile(this, QStringLiteral("请选择书库数据库文件"), true,
                                                    ModPublic::workPath(), QStringLiteral("书库文件(mdb)|*.mdb"));
        if (file.isEmpty())
            return;
        if (openLibrary(file))
            rebuildHistoryMenu();
    } catch (const std::exception &e) {
        showmsg(QString::fromLocal8Bit(e.what()), 2);
    }
}

void FormZelvaneManager::openHistoryEntry(int index)
{
    if (index >= 0 && index < m_historyList.size())
        openLibrary(m_historyList.at(index));
}

int16_t FormZelvaneManager::addHistory(const QString &given)
{
    // Linux names are case-sensitive: the path keeps its case. It is kept absolute and clean, so one file
    // has one entry however it was reached.
    const QString path = libraryPathOf(given);
    if (!platform::isExistingFile(path))
        return 0;
    const int at = static_cast<int>(m_historyList.indexOf(path));
    if (at >= 0) {
        Combo1->setCurrentIndex(at);
        return static_cast<int16_t>(at + 1);
    }
    m_historyList.append(path);
    Combo1->addItem(fileNameOf(path));
    Combo1->setCurrentIndex(Combo1->count() - 1);
    return static_cast<int16_t>(m_historyList.size());
}

void FormZelvaneManager::rebuildHistoryMenu()
{
    if (!menu_选择书库文件)
        return;
    while (menu_历史书库文件s.size() > 1)
        delete menu_历史书库文件s.takeLast();
    QAction *first = menu_历史书库文件s.value(0);
    if (!first)
        return;
    if (m_historyList.isEmpty()) {
        first->setText(QStringLiteral("历史书库文件"));
        first->setData(QString());
        return;
    }
    for (int i = 0; i < m_historyList.size(); ++i) {
        QAction *entry = i == 0 ? first : menu_选择书库文件->addAction(QString());
        if (i > 0) {
            entry->setObjectName(QStringLiteral("menu_历史书库文件s_%1").arg(i));
            connect(entry, &QAction::triggered, this, [this, entry] { openLibrary(entry->data().toString()); });
            menu_历史书库文件s.append(entry);
        }
        // "&" would underline the next letter of a file name.
        entry->setText(QString(fileNameOf(m_historyList.at(i))).replace(QLatin1Char('&'), QStringLiteral("&&")));
        entry->setData(m_historyList.at(i));
    }
}

int FormZelvaneManager::saveHistory()
{
    m_iniSection = kHistory;
    int n = 0;
    for (const QString &entry : std::as_const(m_historyList)) {
        if (!platform::isExistingFile(entry))
            continue;
        ++n;
        iniPut(QStringLiteral("DBFIleName%1").arg(n), entry);
    }
    iniPut(QStringLiteral("DBNum"), QString::number(n));
    return n;
}

void FormZelvaneManager::loadHistory()
{
    m_iniSection = kHistory;
    const QString num = iniGet(QStringLiteral("DBNum")).trimmed();
    int count = 0;
    if (vb::Val(num) != 0) {
        const std::optional<int32_t> n = vb::CLng(num);
        if (!n)
            return;
        count = *n;
    }
    for (int i = 1; i <= count; ++i) {
        const QString value = iniGet(QStringLiteral("DBFIleName%1").arg(i)).trimmed();
        if (!value.isEmpty())
            addHistory(value);
    }
}

void FormZelvaneManager::saveLibraryPosition()
{
    QTreeWidgetItem *node = tvw1->currentItem();
    if (!node || m_cbook->myDBName().isEmpty())
        return;
    m_iniSection = clsFilePath().getFileTitleName(m_cbook->myDBName(), false);
    iniPut(QStringLiteral("currBookID"), node->data(0, LibraryTreeSink::KeyRole).toString());
    iniPut(QStringLiteral("bookPos"), QString::number(getContentPosition()));
}

void FormZelvaneManager::restoreLibraryPosition()
{
    m_iniSection = clsFilePath().getFileTitleName(m_currDB, false);
    const double id = vb::Val(iniGet(QStringLiteral("currBookID")));
    if (id < 1)
        return;
    // A record that is gone, or lies behind a refused password, leaves the tree where it is, silently.
    if (!gotoBookID(static_cast<int32_t>(id), false))
        return;
    QString failure;
    if (!tvw1_DblClick(&failure)) {
        showmsg(QStringLiteral("定位出错: ") + failure, 0);
        return;
    }
    QTreeWidgetItem *node = tvw1->currentItem();
    if (node && node->data(0, LibraryTreeSink::TagRole).toString() == QStringLiteral("nr")) {
        m_iniSection = clsFilePath().getFileTitleName(m_currDB, false);
        const QString pos = iniGet(QStringLiteral("bookPos")).trimmed();
        if (!pos.isEmpty())
            setContentPosition(static_cast<int32_t>(vb::Val(pos)));
    }
}

int32_t FormZelvaneManager::getContentPosition()
{
    // The start of the selection: a restored place selects the 4 characters after it, and the caret sits
    // at their end.
    if (m_cmedia && m_cmedia->currentControl() == rt1 && rt1->isVisible())
        return rt1->textCursor().selectionStart();
    return 0;
}

bool FormZelvaneManager::setContentPosition(int32_t pos)
{
    if (m_cmedia && m_cmedia->currentControl() == rt1) {
        QTextCursor cursor = rt1->textCursor();
        const int end = rt1->document()->characterCount() - 1;
        const int from = qBound(0, pos, qMax(0, end));
        cursor.setPosition(from);
        cursor.setPosition(qMin(from + 4, qMax(0, end)), QTextCursor::KeepAnchor);
        rt1->setTextCursor(cursor);
        rt1->ensureCursorVisible();
    }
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
    // Every protected category on the way is asked for, as a click on it would ask.
    if (!ModPublic::unlockPathTo(*m_cbook, id))
        return false;
    std::vector<qint32> ids;
    const qint32 n = m_cbook->getParentIDs(id, ids);
    if (n <= 0)
        return false;
    LibraryTreeSink *sink = LibraryTreeSink::of(tvw1);
    const qint32 back = static_cast<qint32>(ModPublic::colourSetting(QStringLiteral("书库框背景颜色")));
    for (qint32 i = n; i >= 1; --i) {
        const QString key = ctreebook::recordKey(ids[static_cast<size_t>(i)]);
        QTreeWidgetItem *node = sink->itemByKey(key);
        if (node && node->childCount() == 0 && i > 1)
            m_cbook->book2TVWsub(*sink, key, true, back);
        if ((node = sink->itemByKey(key)) && i > 1)
            node->setExpanded(true);
    }
    QTreeWidgetItem *target = sink->itemByKey(ctreebook::recordKey(id));
    if (!target)
        return false;
    tvw1->setCurrentItem(target);
    tvw1->scrollToItem(target);
    if (show)
        tvw1_DblClick();
    return true;
}
