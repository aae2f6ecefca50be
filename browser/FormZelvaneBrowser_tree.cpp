// The library tree: selecting a node, showing a category or an item, going to a record, and the reading place
// in the text pane.
#include "browser/FormZelvaneBrowser.h"
#include "common/SettingKeys.h"

#include "common/ModUI.h"
#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "platform/apppath.h"
#include "store/libraryIcons.h"
#include "store/libraryRecords.h"
#include "store/libraryTreeEditor.h"
#include "store/libraryViews.h"
#include "store/readResult.h"
#include "ui/ImageList.h"
#include "ui/LibraryPlaces.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"
#include "ui/ReportListSink.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>

#include <utility>

namespace {
int32_t idOf(const QTreeWidgetItem *node)
{
    return static_cast<int32_t>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
}

QString tagOf(const QTreeWidgetItem *node)
{
    return node->data(0, LibraryTreeSink::TagRole).toString();
}

// The hourglass on every way out.
struct BusyPointer
{
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
};
} // namespace

QString FormZelvaneBrowser::nodeKeyOfId(int32_t id)
{
    return QString::number(id) + QStringLiteral("id");
}

bool FormZelvaneBrowser::nodeExists(QTreeWidget *tree, const QString &key)
{
    LibraryTreeSink *sink = LibraryTreeSink::of(tree);
    return sink && sink->itemByKey(key) != nullptr;
}

QTreeWidgetItem *FormZelvaneBrowser::nodeOf(int32_t id) const
{
    return LibraryTreeSink::of(tvw1)->itemByKey(nodeKeyOfId(id));
}

void FormZelvaneBrowser::tvw1_click(bool record)
{
    try {
        BusyPointer busy;
        statusMsg(QString(), 1);
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node || !m_libOpen)
            return;
        const int32_t id = idOf(node);
        if (record)
            navOnClick(id);
        const QString tag = tagOf(node);
        // A category that did not open (a wrong password, 取消, a failed read) is no place read: the reader's
        // place stays the last item shown, and its password is asked again only when the reader opens it.
        if (tag == QStringLiteral("lx") || tag == QStringLiteral("zlx")) {
            if (!showBookLXID(id))
                return;
        } else if (tag == QStringLiteral("nr")) {
            showBookNRID(id);
        }
        noteShown(id, tag);
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("tvw1_click: ") + QString::fromLocal8Bit(e.what()), 1);
    }
}

bool FormZelvaneBrowser::gotoBookID(int32_t id, bool show, bool record)
{
    try {
        if (id <= 0 || !m_libOpen)
            return false;
        // Every protected category on the way asks, as a click on it would: a refusal shows nothing below it,
        // and says so whichever command went there (a note's link, a bookmark, the history).
        if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_cbook, id); !step) {
            statusMsg(step.statusText(), 1);
            return false;
        }
        const auto back = static_cast<qint32>(ModPublic::colourRef(settings::keys::libraryBack));
        QString unreadable;
        QTreeWidgetItem *target = ModPublic::expandTreeTo(*m_cbook, tvw1, id, back, unreadable);
        if (!unreadable.isEmpty())
            statusMsg(unreadable, 1);
        if (!target)
            return false;
        tvw1->setCurrentItem(target);
        tvw1->scrollToItem(target);
        if (show)
            tvw1_click(record);
        return true;
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("gotoBookID"), e);
        return false;
    }
}

bool FormZelvaneBrowser::showBookLXID(int32_t id)
{
    m_notePlace = -1;
    try {
        QTreeWidgetItem *node = nodeOf(id);
        if (!node)
            return false;
        Text1->setText(node->text(0));
        // The password comes before anything below the category is read, its size included. What was shown
        // before goes at once: it would stand under the closed category while the password is checked.
        if (node->childCount() == 0) {
            ListView1->clear();
            showPane(nullptr);
            const QString key = nodeKeyOfId(id);
            QString unreadable;
            const QString answer = ModPublic::expandProtectedNode(*m_cbook, tvw1, key, true, &unreadable);
            if (answer == QStringLiteral("口令不正确或操作取消!") || !unreadable.isEmpty()) {
                statusMsg(unreadable.isEmpty() ? answer : unreadable, 1);
                return false;
            }
        }
        // A total that could not be read is said so, never shown as 0K.
        const readResult<qint32> total = libraryTreeEditor(*m_cbook).keptTotalResult(id);
        const qint32 size = total.partialValue();
        const QString sizeUnread = total.isFailed() ? total.reason() : QString();
        ReportListSink sink(ListView1, ImageList16.get());
        const readResult<qint32> listed = libraryViews(*m_cbook).btToListView(id, sink, false);
        if (listed.isFailed()) {
            // A category that could not be read must not look empty.
            statusMsg(ModPublic::unreadableText(node->text(0), listed.reason()), 1);
            ListView1->clear();
            showPane(nullptr);
            return false;
        }
        ListView1->setProperty(ReportListSink::TagProperty, QString::number(id));
        showPane(ListView1);
        drawListWallpaper(ListView1, 4);
        const readResult<QString> path = libraryRecords(*m_cbook).getPPathNameResult(id, true);
        if (path.isFailed() || !sizeUnread.isEmpty()) {
            statusMsg(ModPublic::readFailureText(path.isFailed() ? path.reason() : sizeUnread), 1);
            return true;
        }
        statusMsg(path.value() + QStringLiteral("/") + QString::number(ListView1->topLevelItemCount()) +
                      QStringLiteral("个") + QStringLiteral("(") + clsFilePath().lenKstr(size, false) +
                      QStringLiteral(")"),
                  1);
        return true;
    } catch (const std::exception &e) {
        const QString line = QStringLiteral("showBookLXID错误: ") + QString::fromLocal8Bit(e.what());
        statusMsg(line, 2);
        ModUI::writeLog(line);
        return false;
    }
}

void FormZelvaneBrowser::showBookNRID(int32_t id)
{
    m_notePlace = -1;
    try {
        showPane(nullptr);
        Text1->setText(ModPublic::shownTitle(*m_cbook, id));
        // Read afresh at every display: another program may have changed or removed the item meanwhile.
        QByteArray bytes;
        QString format;
        bool readed = false;
        QDateTime date;
        qint32 pid = 0;
        qint32 crc = 0;
        m_shownPicture.clear();
        m_mediaMsg.clear();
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
        // Panel 2 belongs to the clock, which paints over it within two seconds: why the item is not shown stays
        // beside its path in panel 1, and goes to the log.
        QString failure;
        if (n == -1) {
            failure = unreadable.isEmpty() ? QStringLiteral("获取数据错误。") : ModPublic::readFailureText(unreadable);
            ModUI::writeLog(QStringLiteral("showBookNRID: <") + Text1->text() + QStringLiteral("> ") + failure);
            if (m_cmedia)
                m_cmedia->setCtlOff(nullptr);
        } else if (m_cmedia) {
            if (!streamed)
                shown = m_cmedia->showData(bytes, n, format, Text1->text(), id);
            if (!shown)
                failure = m_mediaMsg.isEmpty() ? QStringLiteral("显示数据错误。") : m_mediaMsg;
            if (Picture1 && Picture1->isVisible())
                m_shownPicture = bytes;
            const ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(1);
            if (rt1->isVisible() && slot && slot->useWallpaper != 0 && Picture3)
                ModPublic::drawResourcePicture(rt1, Picture3, slot->wallpaperId);
        }
        const readResult<QString> path = libraryRecords(*m_cbook).getPPathNameResult(id, true);
        QString text = path.isFailed() ? ModPublic::readFailureText(path.reason()) : path.value();
        if (n != -1 && !path.isFailed())
            text += QStringLiteral("(") + format + QStringLiteral("/") + clsFilePath().lenKstr(n, false) +
                    QStringLiteral(")");
        if (!failure.isEmpty() && failure != text)
            text += QStringLiteral("  ") + failure;
        statusMsg(text, 1);
    } catch (const std::exception &e) {
        const QString line = QStringLiteral("showBookNRID错误: ") + QString::fromLocal8Bit(e.what());
        statusMsg(line, 1);
        ModUI::writeLog(line);
    }
}

void FormZelvaneBrowser::contentListClick()
{
    // A double click opens the category its first click opened, nothing further.
    if (std::exchange(m_listSecondPress, false))
        return;
    QTreeWidgetItem *row = ListView1->currentItem();
    if (!row)
        return;
    statusMsg(row->text(0), 1);
    if (row->data(0, ReportListSink::TagRole).toString() != QStringLiteral("lx"))
        return;
    QTreeWidgetItem *node = LibraryTreeSink::of(tvw1)->itemByKey(row->data(0, ReportListSink::KeyRole).toString());
    if (!node)
        return;
    tvw1->setCurrentItem(node);
    tvw1->scrollToItem(node);
    tvw1_click(true);
}

bool FormZelvaneBrowser::setIconSize(int size)
{
    m_currIconSize = size;
    if (libraryIcons(*m_cbook).addImgList(size, ImageList16.get(), platform::appPath() + QStringLiteral("icon16"),
                                          m_currIconType) == 0)
        return false;
    libraryIcons(*m_cbook).addImgList(size + 16, ImageList32.get(), platform::appPath() + QStringLiteral("icon32"),
                                      m_currIconType);
    libraryIcons(*m_cbook).setUseImgSize(size);
    LibraryTreeSink::of(tvw1)->setImageList(ImageList16.get());
    tvw1->setIconSize(QSize(size, size));
    return true;
}

void FormZelvaneBrowser::noteShown(int32_t id, const QString &tag)
{
    m_lastShownID = id;
    m_lastShownTag = tag;
    m_leftReadPos = 0;
}

int32_t FormZelvaneBrowser::lastShownReadPos()
{
    if (m_lastShownTag != QStringLiteral("nr"))
        return 0;
    if (m_notePlace >= 0 || (m_cmedia && m_cmedia->currentControl() == rt1 && rt1->isVisible()))
        return getReadPos();
    return m_leftReadPos;
}

int32_t FormZelvaneBrowser::getReadPos()
{
    if (m_notePlace >= 0)
        return m_notePlace;
    if (!m_cmedia || m_cmedia->currentControl() != rt1 || !rt1->isVisible())
        return 0;
    // The caret while the reader can see it; one who only scrolled is at the first character on screen.
    return static_cast<int32_t>(rt1->readingPos());
}

bool FormZelvaneBrowser::setReadPos(int32_t pos)
{
    try {
        if (!m_cmedia || m_cmedia->currentControl() != rt1)
            return true;
        // The place at the top of the pane, as the reader left it.
        rt1->select(qMax(0, pos), 4, true);
        return true;
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("setReadPos"), e);
        return false;
    }
}

bool FormZelvaneBrowser::showControlByName(const QString &name)
{
    try {
        if (!m_cmedia)
            return false;
        m_cmedia->setCtlOff(nullptr);
        showPane(nullptr);
        if (Picture3)
            Picture3->show();
        QWidget *viewer = m_cmedia->getControl(name);
        if (!viewer) {
            statusMsg((name == QStringLiteral("dso1") ? QStringLiteral("Office Control") : name) +
                          QStringLiteral(" Is Not Available."),
                      1);
            return false;
        }
        if (name == QStringLiteral("dso1")) {
            viewer->show();
            viewer->raise();
            viewer->activateWindow();
        } else {
            m_cmedia->setCtlOff(viewer);
            viewer->raise();
            viewer->setFocus();
        }
        return true;
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("Show Control: ") + QString::fromLocal8Bit(e.what()), 1);
        return false;
    }
}

void FormZelvaneBrowser::showManual()
{
    const QString manual = platform::appPath() + QStringLiteral("ZelvaneBrowser使用手册.doc");
    // The PDF beside it stands in when the desktop has no program for Word documents.
    if (!m_cmedia || !m_cmedia->showManual(manual))
        statusMsg(QStringLiteral("手册没找到！"), 1);
}
