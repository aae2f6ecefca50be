// Showing the selected item outside its pane: full screen by its format (the reader, the picture browser or
// the full-window viewer), and in the desktop's program for its type.
#include "browser/FormBook.h"
#include "browser/FormZelvaneBrowser.h"

#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "display/CMediaShow.h"
#include "display/FormMedia.h"
#include "store/libraryRecords.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublic_passwords.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTreeWidget>

namespace {
// Status text shared by fullScreenDispatch, for a format it has no viewer for, and by
// showFullScreenMedia, for a format the display object refuses.
const QString kCannotFullScreen = QStringLiteral("本类型文档不能全屏浏览。");

} // namespace

// Both menu entries and the Command4 button end in the same handlers, so full-screen viewing
// behaves the same whichever one the user picks.
void FormZelvaneBrowser::initFullScreen()
{
    // Actions are found by object name, so the menu setup must have named them before this runs.
    // An action that is not found is skipped without error and stays unconnected.
    auto bind = [this](const char *name, auto slot) {
        if (auto *a = findChild<QAction *>(QString::fromUtf8(name))) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, slot);
        }
    };
    bind("menu_全屏幕浏览", [this] { fullScreenDispatch(); });
    bind("menu_用notepad打开", [this] { openWithSystem(); });
    Command4->setEnabled(true);
    connect(Command4, &QPushButton::clicked, this, [this] { fullScreenDispatch(); });
}

FormBook *FormZelvaneBrowser::book() const
{
    return m_book;
}

bool FormZelvaneBrowser::readerVisible() const
{
    return m_book && m_book->isVisible();
}

// Picks the viewer from the selected record's stored format. Picture-like formats go to the
// picture browser and text-like formats to the reader. The listed media and document kinds are
// first written to a temporary file and then shown in FormMedia. Anything else is refused in the
// status panel. Nothing happens when there is no selection or no library is open.
void FormZelvaneBrowser::fullScreenDispatch()
{
    try {
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node || !m_libOpen)
            return;
        const int32_t id = LibraryTreeSink::idOf(node);
        clsFilePath fp;
        // A format that cannot be read is no type that cannot be shown: the user is told the disk's reason.
        const readResult<QString> stored = libraryRecords(*m_cbook).gsByIDResult(id);
        if (stored.isFailed()) {
            statusMsg(ModPublic::unreadableText(node->text(0), stored.reason()), 1);
            return;
        }
        // Lower-cased so the literal comparisons match stored forms such as "PDF" or "Swf".
        const QString format = stored.partialValue().toLower();
        if (fp.isJpgLiked(format)) {
            openPictureBrowser();
        } else if (fp.isTxtLiked(format)) {
            showFullScreenText();
        } else if (format == u"swf" || fp.isHtmLiked(format) || fp.isWMPLiked(format) || format == u"pdf" ||
                   fp.isDocLiked(format) || fp.isRMLiked(format) || fp.isLinked(format)) {
            const QString file = saveItemTempFile(id);
            // An empty name means saveItemTempFile has already reported the problem, or the item
            // had no content, so nothing is shown.
            if (!file.isEmpty())
                showFullScreenMedia(file, format);
        } else {
            statusMsg(kCannotFullScreen, 1);
        }
    } catch (const std::exception &e) {
        // Any std::exception from the read or the dispatch becomes a status message rather than
        // escaping the slot.
        reportFailure(QStringLiteral("全屏/全窗浏览"), e);
    }
}

void FormZelvaneBrowser::showFullScreenText()
{
    // The reader copies rt1's text, so with the text pane hidden there is nothing current to show.
    if (!rt1->isVisible())
        return;
    const int32_t id = LibraryTreeSink::idOf(tvw1->currentItem());
    // The reader is created on first use, owned by the window and reused afterwards; readerVisible
    // treats a null m_book as not visible.
    if (!m_book) {
        m_book = new FormBook(this);
    }
    m_book->setTitleStr(ModPublic::pathLine(*m_cbook, id));
    m_book->setTextOf(rt1);
    // The place being read, as bookmarks and the saved place take it: the caret when it is on screen, else the
    // first character shown.
    m_book->setSelstart(static_cast<int32_t>(rt1->readingPos()));
    // Opened last, after the title, text and start position are set, so it shows this item from
    // the first frame.
    m_book->open();
}

QString FormZelvaneBrowser::selectedPathLine() const
{
    // Returns an empty string rather than dereferencing when no library object exists.
    return m_cbook ? ModPublic::pathLine(*m_cbook, LibraryTreeSink::idOf(tvw1->currentItem())) : QString();
}

int32_t FormZelvaneBrowser::syncBookCaret(int32_t pos)
{
    // The place at the top of the pane, as the reader left it.
    rt1->select(qMax(0, pos), 8, true);
    // Only the selection is clamped: the caller gets its own value back. For example, -5 selects
    // from 0 but returns -5.
    return pos;
}

void FormZelvaneBrowser::showFullScreenMedia(const QString &file, const QString &format)
{
    // An empty format is refused before showOK is asked, and so is a missing display object.
    if (format.isEmpty() || !m_cmedia || !m_cmedia->showOK(format)) {
        statusMsg(kCannotFullScreen, 1);
        return;
    }
    // Modal and on the stack: exec blocks until the viewer closes, and the dialog is destroyed on
    // return.
    FormMedia media(this);
    media.setShowFileName(file);
    media.setShowFileGS(format);
    m_cmedia->stopVoice();
    media.exec();
}

QString FormZelvaneBrowser::saveItemTempFile(int32_t id)
{
    try {
        QByteArray bytes;
        const QString title = ModPublic::shownTitle(*m_cbook, id);
        // The format is read only after the content read succeeds; a failure therefore reports the
        // content's reason first.
        const readResult<qint32> read = libraryRecords(*m_cbook).getNRResult(id, bytes);
        const readResult<QString> format =
            read.ok() ? libraryRecords(*m_cbook).gsByIDResult(id) : readResult<QString>::none();
        if (read.isFailed() || format.isFailed()) {
            statusMsg(ModPublic::unreadableText(title, read.isFailed() ? read.reason() : format.reason()), 1);
            return QString();
        }
        const qint32 n = read.partialValue();
        // Zero or negative length returns empty without a message, and dispatch then shows
        // nothing.
        if (n <= 0)
            return QString();
        // The item's own folder: two items of one title never share (or overwrite) a file.
        QString why;
        const QString file = CMediaShow::writeTempFile(bytes, n, format.partialValue(), title, id, &why);
        if (file.isEmpty())
            statusMsg(QStringLiteral("全屏/全窗浏览: 无法写入临时文件：") + why, 1);
        return file;
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("saveItemTempFile"), e);
        return QString();
    }
}

// Reads the whole record and hands a temporary copy, named from the node's text and id, to the
// desktop's program for its type.
void FormZelvaneBrowser::openWithSystem()
{
    try {
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node || !m_libOpen)
            return;
        const int32_t id = LibraryTreeSink::idOf(node);
        QByteArray bytes;
        QString format;
        bool readed = false;
        QDateTime date;
        qint32 pid = 0, crc = 0;
        const readResult<qint32> read =
            libraryRecords(*m_cbook).getNRfullResult(id, bytes, format, readed, date, pid, crc);
        if (read.isFailed()) {
            statusMsg(ModPublic::unreadableText(node->text(0), read.reason()), 1);
            return;
        }
        const qint32 n = read.partialValue();
        // Only -1 stops here, quietly; a length of 0 still goes to writeTempFile, unlike
        // saveItemTempFile, which stops at any n <= 0.
        if (n == -1)
            return;
        QString why;
        const QString file = CMediaShow::writeTempFile(bytes, n, format.toLower(), node->text(0), id, &why);
        if (file.isEmpty()) {
            statusMsg(QStringLiteral("用操作系统打开: 无法写入临时文件：") + why, 1);
            return;
        }
        clsFilePath().shellShowFile(file, QString(), this);
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("用操作系统打开"), e);
    }
}
