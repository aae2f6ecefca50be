// The library tree: selecting a node (loading a category on first use behind its password), showing an
// item, the keys and the right-button menu.
#include "common/SettingKeys.h"
#include "manager/FormZelvaneManager.h"

#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "display/CMediaShow.h"
#include "manager/StoreReport.h"
#include "store/libraryProperties.h"
#include "store/libraryRecords.h"
#include "store/libraryTreeEditor.h"
#include "store/libraryViews.h"
#include "store/readResult.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"

#include <QApplication>
#include <QDateTime>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>
#include <QTreeWidget>

namespace {
int32_t treeIdOf(const QTreeWidgetItem *node)
{
    return static_cast<int32_t>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
}

QString treeTagOf(const QTreeWidgetItem *node)
{
    return node->data(0, LibraryTreeSink::TagRole).toString();
}

// Restores the pointer on every way out.
struct TreeBusyPointer
{
    TreeBusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TreeBusyPointer() { QApplication::restoreOverrideCursor(); }
};
} // namespace

bool FormZelvaneManager::unlockCurrentNode()
{
    QTreeWidgetItem *node = tvw1->currentItem();
    if (!node || !m_libOpen)
        return false;
    const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_cbook, treeIdOf(node));
    if (step)
        return true;
    // The command does nothing now: the user is told why.
    showmsg(step.statusText(), 0);
    return false;
}

void FormZelvaneManager::tvw1_Click()
{
    showmsg(QString(), 1);
    QTreeWidgetItem *node = tvw1->currentItem();
    if (!node || !m_libOpen)
        return;
    try {
        TreeBusyPointer busy;
        Text1->setText(node->text(0));
        const int32_t id = treeIdOf(node);
        const QString tag = treeTagOf(node);
        const bool category = tag == QStringLiteral("zlx") || tag == QStringLiteral("lx");
        // The password comes before anything below the category is read, sizes and counts included.
        if (category && node->childCount() == 0 && id > 0) {
            QApplication::restoreOverrideCursor();
            const ModPublic::PasswordStep allowed = ModPublic::checkPassword(
                *m_cbook, id, QStringLiteral("请输入类型<") + node->text(0) + QStringLiteral(">口令: "));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            if (!allowed) {
                showmsg(allowed.statusText(), 0);
                return;
            }
            const QString key = node->data(0, LibraryTreeSink::KeyRole).toString();
            const readResult<qint32> filled = libraryViews(*m_cbook).book2TVWsub(
                *LibraryTreeSink::of(tvw1), key, true,
                static_cast<qint32>(ModPublic::colourRef(settings::keys::libraryBack)));
            if (filled.isFailed()) {
                // A category that could not be read must not look empty.
                showmsg(ModPublic::unreadableText(node->text(0), filled.reason()), 0);
                return;
            }
            node = LibraryTreeSink::of(tvw1)->itemByKey(key);
            if (!node)
                return;
            node->setExpanded(true);
        }
        // The first fact that could not be read: the line then says why instead of showing a wrong one.
        QString unread;
        const auto readOrNote = [&unread](const auto &result) {
            if (result.isFailed() && unread.isEmpty())
                unread = result.reason();
            return result.partialValue();
        };
        const qint32 size = readOrNote(libraryTreeEditor(*m_cbook).keptTotalResult(id));
        QString format;
        if (category) {
            showPane(nullptr);
            if (m_cmedia) {
                m_cmedia->stopVoice();
                m_cmedia->visiable(false);
            }
            showPane(frame1);
        } else {
            format = readOrNote(libraryRecords(*m_cbook).gsByIDResult(id));
        }
        clsFilePath files;
        const QString path = readOrNote(libraryRecords(*m_cbook).getPPathNameResult(id, true));
        QString text;
        if (category) {
            const qint32 count = id == 1 ? readOrNote(libraryRecords(*m_cbook).treeRecCountResult())
                                         : readOrNote(libraryRecords(*m_cbook).countPid(id, true, false));
            text = path + QStringLiteral("/") + QString::number(count) + QStringLiteral("个") + QStringLiteral("(") +
                   files.lenKstr(size, false) + QStringLiteral(")");
        } else {
            text = path + QStringLiteral("(") + format + QStringLiteral("/") + files.lenKstr(size, false) +
                   QStringLiteral(")");
        }
        showmsg(unread.isEmpty() ? text : ModPublic::readFailureText(unread), 0);
        tvw1->setFocus();
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("tvw1_Click: ") + QString::fromLocal8Bit(e.what()), 0);
    }
}

bool FormZelvaneManager::tvw1_DblClick(QString *failure)
{
    showmsg(QString(), 1);
    showPane(nullptr);
    QTreeWidgetItem *node = tvw1->currentItem();
    if (!node || treeTagOf(node) != QStringLiteral("nr") || !m_libOpen)
        return true;
    const int32_t id = treeIdOf(node);
    // An item reached without its categories being opened (a remembered place, a search hit) asks first; a
    // refusal, or a lock that cannot be read (its box said why), leaves no empty line behind.
    if (!unlockCurrentNode())
        return true;
    try {
        TreeBusyPointer busy;
        StoreReport report(*m_cbook);
        Text1->setText(node->text(0));
        QByteArray bytes;
        QString format;
        bool readed = false;
        QDateTime date;
        qint32 pid = 0;
        qint32 crc = 0;
        // A long text shows its first screen before the rest is read.
        qint32 n = m_cmedia ? m_cmedia->showLongText(*m_cbook, id, Text1->text(), format) : -1;
        const bool streamed = n >= 0;
        QString unreadable;
        if (!streamed) {
            const readResult<qint32> read =
                libraryRecords(*m_cbook).getNRfullResult(id, bytes, format, readed, date, pid, crc);
            n = read.partialValue();
            unreadable = read.reason();
        }
        bool shown = true;
        if (n != -1 && m_cmedia) {
            if (!streamed)
                shown = m_cmedia->showData(bytes, n, format, Text1->text(), id);
            const ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(1);
            if (rt1->isVisible() && slot && slot->useWallpaper != 0 && Picture3)
                ModPublic::drawResourcePicture(rt1, Picture3, slot->wallpaperId);
        }
        const readResult<QString> path = libraryRecords(*m_cbook).getPPathNameResult(id, true);
        QString text = path.partialValue();
        if (n == -1) {
            // Nothing was shown: the cause stays readable in panel 1 instead of the path. What the store said (a
            // damaged content) comes first; a read that failed below it names its reason.
            QString why = !report.description().isEmpty() || unreadable.isEmpty()
                              ? report.description()
                              : ModPublic::unreadableText(node->text(0), unreadable);
            if (why.isEmpty())
                why = QStringLiteral("不能读取<") + node->text(0) + QStringLiteral(">的内容");
            showmsg(why, 0);
            if (failure)
                *failure = why;
            return false;
        }
        text +=
            QStringLiteral("(") + format + QStringLiteral("/") + clsFilePath().lenKstr(n, false) + QStringLiteral(")");
        if (path.isFailed())
            text = ModPublic::readFailureText(path.reason());
        // A content that could not be shown has said why in the same panel: the path must not cover that.
        if (shown)
            showmsg(text, 0);
        tvw1->setFocus();
    } catch (const std::exception &e) {
        if (failure)
            *failure = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

void FormZelvaneManager::tvw1KeyUp(int key, Qt::KeyboardModifiers mods)
{
    if (key == Qt::Key_Down || key == Qt::Key_Up)
        tvw1_Click();
    if (key == Qt::Key_Z && (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        if (QTreeWidgetItem *node = tvw1->currentItem())
            storeToPrestore(static_cast<int32_t>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString())));
    }
    // Delete belongs to a command this window does not have yet.
}

void FormZelvaneManager::tvw1RightButton(const QPoint &pos)
{
    if (QTreeWidgetItem *node = tvw1->itemAt(pos))
        tvw1->setCurrentItem(node);
    pmenu->popup(tvw1->viewport()->mapToGlobal(pos));
}

void FormZelvaneManager::stepToParent(bool next)
{
    if (!tvw1->currentItem())
        return;
    const bool moved = next ? ModPublic::gotoNextParentNode(tvw1) : ModPublic::gotoParentNode(tvw1);
    if (moved)
        tvw1_Click();
}
