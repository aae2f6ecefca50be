// Explanations and notes: the explanation frame over the reading area and its dragging, word explanations in
// the text pane, the notes editor, the note's links, its text and file notes, and the item picker. Also the
// pointer's return to normal over the tree.
#include "browser/FormZelvaneBrowser.h"

#include "common/vbnum.h"
#include "display/CMediaShow.h"
#include "display/FormNote.h"
#include "display/Form书库列表.h"
#include "display/Mod解释.h"
#include "store/libraryNotes.h"
#include "store/readResult.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublic_passwords.h"
#include "ui/Modtooltip.h"
#include "ui/SettingsSections.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>

#include <exception>
#include <functional>

namespace {
// The mouse handling of the frame, its outline, the text pane and the tree.
class NotesFilter : public QObject
{
public:
    explicit NotesFilter(FormZelvaneBrowser *w) : QObject(w), m_w(w) {}
    std::function<void()> onTextMouseUp;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        try {
            return handle(watched, event) || QObject::eventFilter(watched, event);
        } catch (const std::exception &) {
            // Only moves and hides the frames: the event goes on to its widget, which stays as it was.
            return false;
        }
    }

private:
    bool handle(QObject *watched, QEvent *event)
    {
        FormZelvaneBrowser *w = m_w;
        const QEvent::Type type = event->type();
        if (watched == w->Label1 && type == QEvent::MouseButtonPress) {
            w->Frame1->hide();
            return true;
        }
        if (watched == w->Frame1 && type == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() != Qt::LeftButton)
                return false;
            // The outline stands for the frame while it is dragged, and takes the mouse from it.
            m_from = me->globalPosition().toPoint();
            w->Frame3->setGeometry(w->Frame1->geometry());
            w->Frame1->hide();
            w->Frame3->show();
            w->Frame3->raise();
            w->Frame3->grabMouse();
            m_dragging = true;
            return true;
        }
        if (watched == w->Frame3 && m_dragging) {
            if (type == QEvent::MouseMove) {
                auto *me = static_cast<QMouseEvent *>(event);
                if (!(me->buttons() & Qt::LeftButton))
                    return false;
                const QPoint at = me->globalPosition().toPoint();
                w->Frame3->move(w->Frame3->pos() + (at - m_from));
                m_from = at;
                return true;
            }
            if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                m_dragging = false;
                w->Frame3->releaseMouse();
                w->Frame3->hide();
                w->Frame1->move(w->Frame3->pos());
                w->Frame1->show();
                w->Frame1->raise();
                return true;
            }
            return false;
        }
        if (watched == w->rt1->viewport() && type == QEvent::MouseButtonRelease) {
            if (onTextMouseUp)
                onTextMouseUp();
            return false;
        }
        if (watched == w->tvw1->viewport() && type == QEvent::MouseMove) {
            // Ends a pointer the splitter left behind.
            w->tvw1->viewport()->unsetCursor();
            w->tvw1->unsetCursor();
            w->unsetCursor();
            return false;
        }
        return false;
    }

    FormZelvaneBrowser *m_w;
    QPoint m_from;
    bool m_dragging = false;
};
} // namespace

void FormZelvaneBrowser::setupNotes()
{
    // 6331 × 2821 twips, the text box at 120, 240 and 6097 × 2470, the closing label 555 × 225 at the top right.
    Frame1->setFixedSize(422, 188);
    Frame1->setAutoFillBackground(true);
    QPalette pal = Frame1->palette();
    pal.setColor(QPalette::Window, ModPublic::colourFromRef(0xFFC0C0));
    Frame1->setPalette(pal);
    Text2->setGeometry(8, 16, 406, 165);
    Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Label1 = new QLabel(QStringLiteral("XXX"), Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(Frame1->width() - 37 - 4, 0, 37, 15);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setCursor(Qt::PointingHandCursor);
    QFont small = Label1->font();
    small.setPointSize(8);
    Label1->setFont(small);
    Frame3 = new QFrame(client);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Frame3->setFrameShape(QFrame::Box);
    Frame3->setLineWidth(2);
    QPalette grey = Frame3->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    Frame3->setPalette(grey);
    Frame3->hide();

    auto wire = [this](const char *caption, const char *name, std::function<void()> run) {
        QAction *a = menuAction(QString::fromUtf8(caption));
        if (!a)
            return;
        a->setObjectName(QString::fromUtf8(name));
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [run] { run(); });
    };
    wire("注解浏览与编辑", "menu_注解编辑", [this] { editNotes(); });
    wire("去到注解链接1", "menu_去到链接1", [this] { gotoNoteLink(1); });
    wire("去到注解链接2", "menu_去到链接2", [this] { gotoNoteLink(2); });
    wire("去到注解链接3", "menu_去到链接3", [this] { gotoNoteLink(3); });
    wire("浏览文本注解", "menu_浏览文本注解", [this] { showTextNote(); });
    wire("浏览文件注解", "menu_浏览文件注解", [this] { showFileNote(); });
    wire("书库列表与选择", "menu_书库列表与选择", [this] { pickFromLibrary(); });

    auto *filter = new NotesFilter(this);
    m_notesFilter = filter;
    filter->onTextMouseUp = [this] {
        // Explained once the pane has taken the release: a click inside a selection drops it only then.
        if (m_explainMode != 0)
            LongCommand::atNextMessage(this, [this] { Mod解释::showWordTip(rt1); });
    };
    Label1->installEventFilter(filter);
    Frame1->installEventFilter(filter);
    Frame3->installEventFilter(filter);
    rt1->viewport()->installEventFilter(filter);
    tvw1->viewport()->installEventFilter(filter);
    tvw1->viewport()->setMouseTracking(true);
}

void FormZelvaneBrowser::openExplanations()
{
    ModPublic::setExplanationMode(static_cast<int16_t>(m_explainMode));
    Mod解释::setDictionaryFolder(m_explainPath);
    // A dictionary that cannot be read is said once, in the status bar: no box holds up the start.
    if (const readResult<int> dictionary = Mod解释::openDictionary(); dictionary.isFailed())
        statusMsg(Mod解释::openFailureText(dictionary.reason()), 1);
    Modtooltip::createTooltipWindow(this, true);
}

void FormZelvaneBrowser::closeExplanations()
{
    Mod解释::closeDictionary();
    Modtooltip::destroyTooltipWindows();
}

void FormZelvaneBrowser::showExplain1(const QString &text, int x, int y)
{
    try {
        if (text.isEmpty()) {
            Frame1->hide();
            return;
        }
        int top = y + 20;
        int left = x - Frame1->width() / 2;
        // Over the reading area, never over the tree.
        if (left < CommResize->x())
            left = CommResize->x();
        if (top + Frame1->height() > client->height() - 30)
            top = y - Frame1->height() - 20;
        if (left + Frame1->width() > client->width() - 20)
            left = client->width() - Frame1->width() - 20;
        Frame1->move(left, top);
        Text2->setPlainText(text);
        showPane(Frame1);
        Frame1->raise();
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("showExplain1"), e);
    }
}

bool FormZelvaneBrowser::unlockNoteOf(QTreeWidgetItem *node)
{
    // A note belongs to what is closed with its node: every protected category from the top down to the node,
    // the node itself included, asks first, and a lock that cannot be read keeps it closed.
    const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_cbook, LibraryTreeSink::idOf(node));
    if (step)
        return true;
    statusMsg(step.statusText(), 1);
    return false;
}

void FormZelvaneBrowser::editNotes()
{
    try {
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node || !m_libOpen || !unlockNoteOf(node))
            return;
        FormNote &editor = FormNote::instance();
        editor.setCbook(m_cbook.get());
        editor.setBookID(LibraryTreeSink::idOf(node));
        editor.showNotes();
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("注解浏览与编辑: ") + QString::fromLocal8Bit(e.what()), 1);
    }
}

void FormZelvaneBrowser::gotoNoteLink(int n)
{
    try {
        statusMsg(QString(), 1);
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node || !m_libOpen || !unlockNoteOf(node))
            return;
        const readResult<qint32> link =
            libraryNotes(*m_cbook).getBookLinkResult(LibraryTreeSink::idOf(node), static_cast<qint16>(n));
        // A link that could not be read is not one that was never set.
        if (link.isFailed()) {
            statusMsg(QStringLiteral("链接") + QString::number(n) + QStringLiteral(" 不能读取：") + link.reason(), 1);
            return;
        }
        const int32_t linkId = link.value();
        if (linkId == 0) {
            statusMsg(QStringLiteral("链接") + QString::number(n) + QStringLiteral(" 没有指定。"), 1);
            return;
        }
        // A refused password or a record that is gone selects nothing, and no path is shown for it.
        if (gotoBookID(linkId, false, true))
            statusMsg(QStringLiteral("去到链接: ") + ModPublic::pathLine(*m_cbook, linkId), 1);
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("gotoNoteLink: ") + QString::fromLocal8Bit(e.what()), 1);
    }
}

void FormZelvaneBrowser::keepReadingPlace()
{
    // The item's place stays its own while a note stands in the pane: the history and the saved place of the
    // library take it, not the note's caret.
    if (m_notePlace < 0)
        m_notePlace = m_lastShownID != 0 ? getReadPos() : 0;
}

void FormZelvaneBrowser::showTextNote()
{
    try {
        statusMsg(QString(), 1);
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node || !m_libOpen || !unlockNoteOf(node))
            return;
        const readResult<QString> read = libraryNotes(*m_cbook).getNode2Result(LibraryTreeSink::idOf(node));
        if (read.isFailed()) {
            // A note that cannot be read is not "no note".
            statusMsg(QStringLiteral("浏览文本注解: ") + ModPublic::unreadableText(node->text(0), read.reason()), 1);
            return;
        }
        QString note = read.value();
        if (note.isEmpty()) {
            statusMsg(QStringLiteral("本条目暂无文本注解。"), 1);
            return;
        }
        note.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        keepReadingPlace();
        rt1->setWholeText(note);
        rt1->select(0, 2);
        showControlByName(QStringLiteral("rt1"));
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("浏览文本注解: ") + QString::fromLocal8Bit(e.what()), 1);
    }
}

void FormZelvaneBrowser::showFileNote()
{
    try {
        statusMsg(QString(), 1);
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node || !m_libOpen || !m_cmedia || !unlockNoteOf(node))
            return;
        const int32_t id = LibraryTreeSink::idOf(node);
        QByteArray bytes;
        QString format;
        const readResult<qint32> read = libraryNotes(*m_cbook).getNode1Result(id, bytes, format);
        if (read.isFailed()) {
            statusMsg(QStringLiteral("浏览文件注解: ") + ModPublic::unreadableText(node->text(0), read.reason()), 1);
            return;
        }
        if (read.value() == 0) {
            statusMsg(QStringLiteral("本条目暂无文件注解。"), 1);
            return;
        }
        // In the item's own temporary folder, under a name no other note or item shares: a program that still
        // holds an earlier file never sees it overwritten.
        QString why;
        const QString file = m_cmedia->writeTempFile(bytes, static_cast<int32_t>(bytes.size()), format,
                                                     node->text(0) + QStringLiteral("-注解"), id, &why);
        if (file.isEmpty()) {
            statusMsg(QStringLiteral("浏览文件注解: 无法写入临时文件：") + why, 1);
            return;
        }
        keepReadingPlace();
        // Launchers are shown as text and programs are opened only when the user agrees.
        m_cmedia->showfile(file, format, QString());
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("浏览文件注解: ") + QString::fromLocal8Bit(e.what()), 1);
    }
}

void FormZelvaneBrowser::pickFromLibrary()
{
    try {
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node || !m_libOpen)
            return;
        const int32_t start = LibraryTreeSink::idOf(node);
        Form书库列表 &picker = Form书库列表::instance();
        picker.setCtreebook(m_cbook.get());
        picker.setSelectedID(start);
        picker.exec(this);
        // Closed without a click the answer is the starting node, not the category the picker opened on.
        const int32_t chosen = picker.userChose() ? picker.IDselected() : start;
        if (chosen != 0)
            gotoBookID(chosen, false, true);
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("书库列表与选择: ") + QString::fromLocal8Bit(e.what()), 1);
    }
}
