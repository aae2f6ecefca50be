// Opening libraries, the recent libraries, and the last item read in a library with its place.
#include "browser/FormZelvaneBrowser.h"
#include "common/SettingKeys.h"

#include "common/clsFilePath.h"
#include "common/gui/FileDialogTypedPath.h"
#include "common/vbnum.h"
#include "platform/db/BusyWait.h"
#include "platform/pump.h"
#include "store/ctreebook.h"
#include "store/libraryViews.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/LibraryPlaces.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublic_passwords.h"
#include "ui/RecentLibraries.h"
#include "ui/ReportListSink.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QMenu>
#include <QTreeWidget>

#include <optional>

void FormZelvaneBrowser::clearLibraryTree()
{
    tvw1->hide();
    LibraryTreeSink::of(tvw1)->clear();
    tvw1->show();
    // The lists hold rows of the library left: its record ids name other records in the next one.
    for (QTreeWidget *list : {ListView1, ListView2, ListView3}) {
        list->clear();
        list->setProperty(ReportListSink::TagProperty, QVariant());
    }
    showPane(nullptr);
    noteShown(0, QString());
    m_notePlace = -1;
    m_shownPicture.clear();
}

bool FormZelvaneBrowser::passesLibraryTest(const QString &path, bool &readOnly)
{
    readOnly = false;
    if (clsFilePath().isZELVFile(path))
        return true;
    readOnly = ModPublic::isReadOnlyLibrary(path);
    return readOnly;
}

bool FormZelvaneBrowser::refusedAsReadOnly()
{
    if (!m_cbook->openOK() || !m_cbook->readOnly())
        return false;
    statusMsg(QStringLiteral("书库是只读的，不能保存"), 1);
    return true;
}

QString FormZelvaneBrowser::withStoreReason(const QString &text, const writeOutcome &done)
{
    const QString why = done.reason();
    return why.isEmpty() ? text : text + QStringLiteral("：") + why;
}

void FormZelvaneBrowser::reportFailure(const QString &command, const std::exception &e)
{
    statusMsg(command + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()), 1);
}

bool FormZelvaneBrowser::openInBook(const QString &path, bool readOnly)
{
    m_cbook->closeDB();
    m_libOpen = false;
    clearLibraryTree();
    m_cbook->setMyDBName(path);
    m_cbook->setMyTabName(m_treeTableName);
    m_cbook->setMyNRTabName(m_nrTableName);
    if (readOnly ? m_cbook->openDBReadOnly(path, m_treeTableName, m_nrTableName)
                 : m_cbook->openDB(path, m_treeTableName, m_nrTableName))
        return true;
    // Locked by another program, unreadable, taken away since the library test: nothing stays open.
    const QString why = m_cbook->lastError().isEmpty() ? QStringLiteral("文件 ") + path + QStringLiteral(" 不能打开")
                                                       : m_cbook->lastError();
    m_cbook->closeDB();
    reportLibraryRefused(why);
    return false;
}

void FormZelvaneBrowser::reportLibraryRefused(const QString &why)
{
    // At start-up the splash would stand over the box, and the load's hourglass over its button.
    if (m_splash)
        m_splash->hide();
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    statusMsg(why, 99);
    QApplication::restoreOverrideCursor();
}

void FormZelvaneBrowser::fillLibraryTree()
{
    LibraryTreeSink *sink = LibraryTreeSink::of(tvw1);
    const auto back = static_cast<qint32>(ModPublic::colourRef(settings::keys::libraryBack));
    // A tree that could not be read says so: an empty tree is no empty library.
    const readResult<qint32> top = libraryViews(*m_cbook).book2TVWzlx(*sink, 0, back);
    if (top.isFailed())
        statusMsg(ModPublic::unreadableText(QFileInfo(m_myDBName).fileName(), top.reason()), 1);
    if (tvw1->topLevelItemCount() > 0) {
        const readResult<qint32> below = libraryViews(*m_cbook).book2TVWsub(*sink, QStringLiteral("1id"), true, back);
        QTreeWidgetItem *root = sink->itemByKey(QStringLiteral("1id"));
        if (below.isFailed())
            statusMsg(ModPublic::unreadableText(root ? root->text(0) : m_myDBName, below.reason()), 1);
        if (root)
            root->setExpanded(true);
    }
    setWindowTitle(QStringLiteral("ZelvaneBrowser") + QStringLiteral(" -- ") + m_myDBName);
}

std::optional<LibraryOpenLook> FormZelvaneBrowser::lookAtLibrary(const QString &given, bool remembered)
{
    // The splash would stand over the wait's 中止, and the load's hourglass over it.
    if (m_splash)
        m_splash->hide();
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    std::optional<LibraryOpenLook> look = LibraryOpenLook::waitFor(
        this, client, [this](const QString &text) { statusMsg(text, 1); }, given, remembered);
    QApplication::restoreOverrideCursor();
    return look;
}

bool FormZelvaneBrowser::execDB(const QString &given)
{
    // Stopped: the library open stays as it was, and panel 1 says why nothing was opened.
    const std::optional<LibraryOpenLook> look = lookAtLibrary(given, false);
    if (!look)
        return false;
    if (!look->refusal.isEmpty()) {
        reportLibraryRefused(look->refusal);
        return false;
    }
    const QString path = look->file;
    bool readOnly = false;
    // The test and the look at the file's locks wait for another program's lock one time-out in all.
    std::optional<dao::BusyWait> oneWait(std::in_place);
    if (!passesLibraryTest(path, readOnly)) {
        // A file locked by another program or not readable is no reason to call it "not a library".
        const QString refusal = ModPublic::libraryLockRefusal(path);
        oneWait.reset();
        if (!refusal.isEmpty())
            reportLibraryRefused(refusal);
        else
            reportLibraryRefused(QStringLiteral("文件 ") + given + QStringLiteral("不是一个书库！不能载入 "));
        return false;
    }
    oneWait.reset();
    // Only now is the page left: a refused file leaves the item shown as it was. Left, it is emptied: the open
    // closes every category again, and the page may be of one the new open will not open.
    if (m_cmedia)
        m_cmedia->forgetShown();
    Text1->clear();
    try {
        addHistory(path);
        // Still the library being left: its path and its own place.
        saveSettings();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_myDBName = path;
        if (!openInBook(path, readOnly)) {
            QApplication::restoreOverrideCursor();
            return false;
        }
        fillSearchModes();
        setupLetterBar(false);
        QApplication::restoreOverrideCursor();
        if (const ModPublic::PasswordStep step = ModPublic::checkPassword(*m_cbook, 1, QString()); !step) {
            statusMsg(step.statusText(), 1);
            m_cbook->closeDB();
            clearLibraryTree();
            return false;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_libOpen = true;
        getIni(true);
        fillLibraryTree();
        QApplication::restoreOverrideCursor();
        // Laid out before the last item comes back: the layout empties the status line, which then says what
        // the return came to (a refused password on the way included).
        formResize();
        restoreLibraryPosition();
        showIniMessage();
        return true;
    } catch (const std::exception &e) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        reportLibraryRefused(QStringLiteral("打开书库出错：") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void FormZelvaneBrowser::openLibraryDialog()
{
    QString failure;
    try {
        // The file last chosen; before any, where the user keeps files: the open or last library's folder, the
        // documents folder, home (never the folder the program was started from). One whose disk does not answer
        // at once is the dialog's to wait for, not the window's; the others are looked at on a worker, a long look
        // in panel 1's wait, whose stop ends the command there.
        bool lastThere = false;
        QString start = m_currWorkPath;
        if (FileDialogTypedPath::answersQuickly(m_currWorkPath, &lastThere) && !lastThere) {
            const std::optional<QString> folder =
                ModPublic::userFilesFolder({m_currWorkPath, m_myDBName, m_recent->entries().value(0)}, this, client,
                                           [this](const QString &text) { statusMsg(text, 1); });
            if (!folder)
                return;
            start = *folder;
        }
        const QString file = clsFilePath().getAfile(this, QStringLiteral("请选择书库数据库文件"), true, start,
                                                    QStringLiteral("书库文件|*.mdb"));
        if (!file.isEmpty()) {
            m_currWorkPath = file;
            if (execDB(file))
                rebuildRecentMenu();
        }
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    statusMsg(failure, 2);
}

bool FormZelvaneBrowser::addHistory(const QString &path)
{
    bool added = false;
    m_recent->add(path, &added);
    return added;
}

int FormZelvaneBrowser::saveHistory()
{
    return m_recent->save();
}

void FormZelvaneBrowser::loadHistory()
{
    m_recent->load();
}

void FormZelvaneBrowser::rebuildRecentMenu()
{
    m_recent->rebuildMenu(menu_选择书库文件, menu_历史书库文件s, [this](const QString &path) { execDB(path); });
}

QStringList FormZelvaneBrowser::recentLibraries() const
{
    return m_recent->entries();
}

void FormZelvaneBrowser::restoreLibraryPosition()
{
    try {
        const int32_t id = ModPublic::readingPlaceId(m_myDBName);
        if (id < 1)
            return;
        if (!gotoBookID(id, true, true))
            return;
        QTreeWidgetItem *node = tvw1->currentItem();
        if (node && node->data(0, LibraryTreeSink::TagRole).toString() == QStringLiteral("nr")) {
            const QString pos = ModPublic::readingPlacePos(m_myDBName);
            if (!pos.isEmpty())
                setReadPos(static_cast<int32_t>(vb::Val(pos)));
        }
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("定位出错: ") + QString::fromLocal8Bit(e.what()), 1);
    }
}

void FormZelvaneBrowser::fillSearchModes()
{
    Combo4->clear();
    Combo4->addItem(QStringLiteral("查找标题"));
    Combo4->addItem(QStringLiteral("查找书类"));
    const readResult<bool> dictionary = m_cbook->isDictionaryLibraryResult();
    if (dictionary.isFailed())
        statusMsg(ModPublic::readFailureText(dictionary.reason()), 1);
    if (dictionary.partialValue())
        Combo4->addItem(QStringLiteral("查找拼音首码"));
    Combo4->addItem(QStringLiteral("查找文本内容"));
    Combo4->addItem(QStringLiteral("查找所有内容"));
    Combo4->setCurrentIndex(0);
}
