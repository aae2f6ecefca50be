// Bookmarks: named places in the open library, listed in ListView3 with its own keys and the 标签 menu.
#include "browser/FormZelvaneBrowser.h"

#include "common/MessageBox.h"
#include "common/gui/InputBox.h"
#include "common/vbnum.h"
#include "store/libraryBookmarks.h"
#include "store/libraryLocks.h"
#include "store/writeOutcome.h"
#include "ui/ImageList.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicLists.h"
#include "ui/ReportListSink.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QTreeWidget>

#include <stdexcept>

namespace {
int32_t rowMarkedId(const QTreeWidgetItem *row)
{
    return static_cast<int32_t>(vb::Val(row->data(0, ReportListSink::TagRole).toString()));
}
} // namespace

void FormZelvaneBrowser::addBookmark()
{
    if (refusedAsReadOnly())
        return;
    QString name;
    const bool answered =
        InputBox::askText(this, QStringLiteral("请输入标签名"), QStringLiteral("输入"), m_lastBookmarkName, name);
    m_lastBookmarkName = name;
    if (!answered)
        return;
    // 确定 on an empty name (or only spaces) adds nothing: the user is told why, not left guessing.
    if (name.trimmed().isEmpty()) {
        statusMsg(QStringLiteral("书签名是空的，没有加入书签。"), 1);
        return;
    }
    try {
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node || !m_libOpen)
            throw std::runtime_error("没有选定的书目");
        const auto id = static_cast<int32_t>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
        // The place belongs to the item shown; a node only selected (right-click, go-to) has none here.
        const int32_t pos = id == m_lastShownID ? getReadPos() : 0;
        const writeOutcome added = libraryBookmarks(*m_cbook).addBookmarkOutcome(id, pos, name, false);
        statusMsg(added.told(QStringLiteral("书签<") + name + QStringLiteral(">指定到ID=") + QString::number(id) +
                                 QStringLiteral("，pos=") + QString::number(pos),
                             withStoreReason(QStringLiteral("书签<") + name + QStringLiteral(">加入失败！"), added),
                             QStringLiteral("书签<") + name + u'>'),
                  1);
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("书签<") + name + QStringLiteral(">加入失败: ") + QString::fromUtf8(e.what()), 1);
    }
}

void FormZelvaneBrowser::showBookmarkList()
{
    try {
        WaitCursor wait;
        ReportListSink sink(ListView3, ImageList16.get());
        const readResult<qint32> listed = libraryBookmarks(*m_cbook).bookmarkToLVW(sink);
        const qint32 n = listed.partialValue();
        // Titles below a protected category not opened in this run stay hidden until it is opened; so do those
        // whose way up cannot be read, and the status line says why.
        QString unconfirmed;
        for (int i = 0; i < ListView3->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = ListView3->topLevelItem(i);
            const readResult<bool> closed = libraryLocks(*m_cbook).isBelowLockedCategory(rowMarkedId(row));
            if (closed.isFailed() && unconfirmed.isEmpty())
                unconfirmed = closed.reason();
            if (closed.isFailed() || closed.value())
                row->setText(1, QString());
        }
        showFoundList(ListView3, 6, n);
        // Names and paths are read whole: each column is as wide as its longest text.
        for (int c = 0; c < ListView3->columnCount(); ++c)
            ListView3->resizeColumnToContents(c);
        // A list cut short by a read failure must not pass for all the marks there are.
        if (listed.isFailed())
            statusMsg(QStringLiteral("书签没有全部读出: ") + listed.reason(), 1);
        else if (!unconfirmed.isEmpty())
            statusMsg(QStringLiteral("不能确认口令: ") + unconfirmed + QStringLiteral("，标题未显示"), 1);
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("书签定位"), e);
    }
}

void FormZelvaneBrowser::gotoSelectedBookmark()
{
    try {
        QTreeWidgetItem *row = ListView3->currentItem();
        if (!row)
            return;
        statusMsg(row->text(1), 1);
        gotoBookID(rowMarkedId(row), false, true);
        ListView3->setFocus();
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("书签定位"), e);
    }
}

void FormZelvaneBrowser::returnToReading()
{
    tvw1_click(false);
}

void FormZelvaneBrowser::renameBookmark()
{
    try {
        QTreeWidgetItem *row = ListView3->currentItem();
        if (!row)
            return;
        if (refusedAsReadOnly())
            return;
        const QString old = row->text(0);
        const QString name = InputBox::ask(this, QStringLiteral("请输入新标签名"), QStringLiteral("输入"), old);
        if (name.isEmpty())
            return;
        const writeOutcome renamed = libraryBookmarks(*m_cbook).renameBookmarkOutcome(old, name);
        if (renamed.complete())
            row->setText(0, name);
        QString failed;
        if (renamed.outcome() == writeOutcome::failed) {
            // A name another mark holds needs no engine's words; any other refusal says why.
            const readResult<qint32> holder = libraryBookmarks(*m_cbook).IDByBookmarkResult(name);
            const bool taken = holder.ok() && holder.value() != 0;
            failed =
                taken ? QStringLiteral("标签改名失败。") : withStoreReason(QStringLiteral("标签改名失败。"), renamed);
        }
        statusMsg(renamed.told(QStringLiteral("标签改名成功。"), failed,
                               QStringLiteral("标签<") + old + QStringLiteral(">的新名"), QStringLiteral("改成")),
                  1);
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("标签改名失败: ") + QString::fromUtf8(e.what()), 1);
    }
}

namespace {
// Deletes the rows (all, or the selected ones) from the last to the first; a row whose delete failed stays,
// so the list never shows a mark gone that still exists. Answers the last failure ("" when none failed).
QString deleteRows(FormZelvaneBrowser &w, QTreeWidget *list, ctreebook &book, bool all, int &count, int &total)
{
    QString lastFailure;
    total = list->topLevelItemCount();
    for (int i = total - 1; i >= 0; --i) {
        QTreeWidgetItem *row = list->topLevelItem(i);
        if (!all && !row->isSelected())
            continue;
        const QString name = row->text(0);
        const writeOutcome deleted = libraryBookmarks(book).delBookmarkOutcome(name);
        const QString why = deleted.reason();
        // One that may be gone from the file keeps its row, and the line says it is not known.
        const QString said =
            deleted.told(QStringLiteral("删除<") + name + QStringLiteral(">成功."),
                         QStringLiteral("删除<") + name +
                             (why.isEmpty() ? QStringLiteral(">失败.") : QStringLiteral(">失败：") + why),
                         QStringLiteral("书签<") + name + u'>', QStringLiteral("删除"));
        w.statusMsg(said, 1);
        if (deleted.complete()) {
            delete row;
            ++count;
        } else {
            lastFailure = said;
        }
    }
    return lastFailure;
}

QString deletedText(int count, int total, const QString &failure)
{
    return QStringLiteral("共删除 ") + QString::number(count) + QStringLiteral(" 个书签, 总共有 ") +
           QString::number(total) + QStringLiteral(" 个书签。") + failure;
}
} // namespace

void FormZelvaneBrowser::deleteSelectedBookmarks()
{
    try {
        if (refusedAsReadOnly())
            return;
        if (MessageBox::show(this, QStringLiteral("确实要删除所选书签吗？"), MessageBox::vbYesNo,
                             QStringLiteral("请确认")) != MessageBox::vbYes)
            return;
        int count = 0;
        int total = 0;
        const QString failure = deleteRows(*this, ListView3, *m_cbook, false, count, total);
        statusMsg(deletedText(count, total, failure), 1);
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("删除书签错误: ") + QString::fromUtf8(e.what()), 1);
    }
}

void FormZelvaneBrowser::deleteAllBookmarks()
{
    try {
        if (refusedAsReadOnly())
            return;
        int count = 0;
        int total = 0;
        QString failure;
        if (MessageBox::show(this, QStringLiteral("确实要删除所有书签吗？"), MessageBox::vbYesNo,
                             QStringLiteral("请确认")) == MessageBox::vbYes)
            failure = deleteRows(*this, ListView3, *m_cbook, true, count, total);
        statusMsg(deletedText(count, total, failure), 1);
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("删除书签错误: ") + QString::fromUtf8(e.what()), 1);
    }
}
