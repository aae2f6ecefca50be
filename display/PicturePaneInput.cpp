/*
 * An event filter on a picture pane turns its mouse, wheel and drag-and-drop events into panning,
 * the popup menu, the double-click command and the wheel callback. Static helpers step the library
 * tree's selection for the wheel, open or reuse the picture browser, and run the thumbnails
 * dialog. A drop is answered by offersPicture at once, but decoded later through DropJob::post,
 * which hands the data to showDropped. m_grab and m_dragging carry a left press through to its
 * release, and the QPointer members let the filter ignore everything once the pane is gone.
 */
#include "display/PicturePaneInput.h"

#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "display/FormThunmb.h"
#include "display/Formtree图像浏览.h"
#include "display/PictureBox.h"
#include "platform/db/HeldFiles.h"
#include "platform/pump.h"
#include "store/libraryRecords.h"
#include "ui/DropJob.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublic_passwords.h"

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>

namespace {
// The caption of the pane's boxes, as every other box of the programs is captioned.
const QString kDropBoxTitle = QStringLiteral("提示信息");

// The key state of a wheel message's low word.
int wheelKeys(const QWheelEvent *we)
{
    // Each held button or modifier sets its own bit: a left button held with Ctrl gives 0x1 | 0x8
    // = 9.
    int keys = 0;
    if (we->buttons() & Qt::LeftButton)
        keys |= 0x1;
    if (we->buttons() & Qt::RightButton)
        keys |= 0x2;
    if (we->modifiers() & Qt::ShiftModifier)
        keys |= 0x4;
    if (we->modifiers() & Qt::ControlModifier)
        keys |= 0x8;
    if (we->buttons() & Qt::MiddleButton)
        keys |= 0x10;
    return keys;
}
} // namespace

PicturePaneInput::PicturePaneInput(PictureBox *pane, QMenu *popup, std::function<void()> doubleClick,
                                   WheelHandler wheel)
    : QObject(pane), m_pane(pane), m_popup(popup), m_doubleClick(std::move(doubleClick)), m_wheel(std::move(wheel))
{
    // With no pane no filter is installed, so this object never sees an event.
    if (!pane)
        return;
    // Without accepting drops the pane is sent no drag events, and the filter's drag cases would
    // never run.
    pane->setAcceptDrops(true);
    pane->installEventFilter(this);
}

bool PicturePaneInput::offersPicture(const QMimeData *data)
{
    if (!data)
        return false;
    // An image is preferred over any URLs the same drop carries, as in showDropped.
    if (data->hasImage())
        return true;
    // Any local file counts, whatever its name; the read decides later whether it is a picture.
    // Remote URLs never count.
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

bool PicturePaneInput::showDropped(PictureBox *pane, const QMimeData *data)
{
    if (!pane || !offersPicture(data))
        return false;
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            return false;
        pane->setPicture(QPixmap::fromImage(image));
        return true;
    }
    // Only the first local URL is tried; any others in the drop are ignored.
    QString file;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile()) {
            file = url.toLocalFile();
            break;
        }
    }
    // A file HeldFiles::holds reports is refused with its refusal text before the file is opened.
    if (dao::HeldFiles::holds(file)) {
        MessageBox::show(pane->window(), dao::HeldFiles::refusal(file), MessageBox::vbOKOnly, kDropBoxTitle);
        return false;
    }
    // A reader rather than a direct load, so that its errorString can be shown on failure.
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull()) {
        MessageBox::show(pane->window(), reader.errorString(), MessageBox::vbOKOnly, kDropBoxTitle);
        return false;
    }
    pane->setPicture(QPixmap::fromImage(image));
    return true;
}

bool PicturePaneInput::eventFilter(QObject *watched, QEvent *event)
{
    PictureBox *pane = m_pane;
    // Events of any other object pass through untouched.
    if (!pane || watched != pane)
        return false;
    switch (event->type()) {
    // The second press of a double click arrives as this event: clearing the drag makes the
    // release that follows return early instead of moving the picture.
    case QEvent::MouseButtonDblClick:
        m_dragging = false;
        if (m_doubleClick)
            m_doubleClick();
        return true;
    // Presses are consumed, so the pane's own press handling never runs; any button but the left
    // opens the popup at the screen position.
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            m_grab = me->position().toPoint();
            m_dragging = true;
        } else if (m_popup) {
            m_popup->popup(me->globalPosition().toPoint());
        }
        return true;
    }
    // The move still reaches the pane; both the pane and its window drop any cursor of their own.
    case QEvent::MouseMove:
        pane->unsetCursor();
        pane->window()->unsetCursor();
        return false;
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Releases of other buttons, or without a press recorded, are swallowed.
        if (me->button() != Qt::LeftButton || !m_dragging)
            return true;
        m_dragging = false;
        // Released outside the picture the drag drops elsewhere: the picture stays.
        const QPoint at = me->position().toPoint();
        // The pane moves by the release point less the grab point: grabbed at (10,10) and released
        // at (40,25), it moves by (30,15).
        if (pane->rect().contains(at)) {
            pane->move(pane->pos() + (at - m_grab));
            platform::paintPending();
        }
        return true;
    }
    case QEvent::Wheel: {
        if (!m_wheel)
            return false;
        auto *we = static_cast<QWheelEvent *>(event);
        // Only the vertical turn is used; a horizontal-only turn gives 0 and is consumed without
        // calling the handler.
        const int delta = we->angleDelta().y();
        we->accept();
        if (delta != 0)
            m_wheel(delta, wheelKeys(we));
        return true;
    }
    // Enter and move get the same test, so the drop cursor shows the same verdict anywhere over
    // the pane.
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *de = static_cast<QDropEvent *>(event);
        if (offersPicture(de->mimeData()))
            de->acceptProposedAction();
        else
            de->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *de = static_cast<QDropEvent *>(event);
        if (!offersPicture(de->mimeData())) {
            de->ignore();
            return true;
        }
        de->acceptProposedAction();
        // Shown once the drop has answered its source: a file the pane refuses is said in a box.
        DropJob::post(this, de->mimeData(), [this](const QMimeData &dropped) {
            // m_pane is checked again because the pane may have gone by the time the job runs;
            // m_dropShown runs only when something was shown.
            if (m_pane && showDropped(m_pane, &dropped) && m_dropShown)
                m_dropShown();
        });
        return true;
    }
    default:
        return false;
    }
}

bool PicturePaneInput::wheelStep(QTreeWidget *tree, QWidget *pane, ctreebook &book, int delta,
                                 const std::function<void()> &show)
{
    // With the pane hidden nothing moves and false is returned.
    if (!tree || !pane || !pane->isVisible())
        return false;
    QTreeWidgetItem *node = tree->currentItem();
    if (!node)
        return false;
    // The id of the node being left, read before the selection changes: it decides whether show
    // runs.
    const int32_t left = LibraryTreeSink::idOf(node);
    QTreeWidgetItem *parent = node->parent();
    const int at = parent ? parent->indexOfChild(node) : tree->indexOfTopLevelItem(node);
    // At index 3, a turn of -120 goes to 4 and one of +120 to 2.
    const int to = delta < 0 ? at + 1 : at - 1;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    if (to < 0 || to >= count)
        return false;
    QTreeWidgetItem *sibling = parent ? parent->child(to) : tree->topLevelItem(to);
    tree->setCurrentItem(sibling);
    tree->scrollToItem(sibling);
    // Only a picture on show is replaced: over another item the wheel just moves the selection.
    const readResult<QString> format = libraryRecords(book).gsByIDResult(left);
    if (format.ok() && clsFilePath().isJpgLiked(format.value()) && show)
        show();
    // Checked again because show may have hidden the pane.
    if (pane->isVisible())
        pane->setFocus();
    return true;
}

QWidget *PicturePaneInput::openPictureBrowser(QPointer<QWidget> &slot, QWidget *owner, ctreebook *book,
                                              const QTreeWidgetItem *node, uint32_t backColour)
{
    // No return lies between setting and restoring the wait cursor, so the two always pair.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The slot's QPointer becomes null when the browser deletes itself on close, so a closed
    // browser is made anew here.
    auto *browser = static_cast<Formtree图像浏览 *>(slot.data());
    if (!browser) {
        browser = new Formtree图像浏览(owner);
        browser->setAttribute(Qt::WA_DeleteOnClose);
        // The back colour is given only to a new browser; an open one keeps its own.
        browser->setPicBackColor(backColour);
        slot = browser;
    }
    browser->setCbook(book);
    // A browser already open keeps what it shows: the new choice counts only when it loads anew.
    if (node) {
        // A node tagged "nr" is an item: it starts its parent's category. Any other node starts
        // its own.
        const bool item = node->data(0, LibraryTreeSink::TagRole).toString() == QLatin1String("nr");
        if (item)
            browser->setLxName(node->parent() ? node->parent()->text(0) : QString());
        else
            browser->setLxName(node->text(0));
        browser->setBtId(LibraryTreeSink::idOf(node));
    }
    browser->show();
    browser->raise();
    browser->activateWindow();
    QApplication::restoreOverrideCursor();
    return browser;
}

void PicturePaneInput::openThumbnails(QWidget *owner, ctreebook &book, int32_t node,
                                      const std::function<void(int32_t)> &show,
                                      const std::function<void(const QString &)> &say, QPointer<FormThunmb> *window)
{
    int32_t id = node;
    // An id of 0 or below opens nothing and says nothing.
    if (id <= 0)
        return;
    // An item stands for its category; a record that cannot be read opens nothing, and says why.
    const readResult<bool> category = libraryRecords(book).isPathResult(id);
    // For an item (not a path) its parent's id is read, for a category its own stands: item 57
    // under category 12 opens category 12.
    const readResult<qint32> parent =
        category.ok() && !category.value() ? libraryRecords(book).pidByIDResult(id) : readResult<qint32>::of(id);
    // When both reads fail, the category's reason is the one shown.
    if (category.isFailed() || parent.isFailed()) {
        MessageBox::show(owner, ModPublic::readFailureText(category.isFailed() ? category.reason() : parent.reason()),
                         MessageBox::vbOKOnly, QStringLiteral("缩略图"));
        return;
    }
    id = parent.value();
    // The thumbnails read every picture below the category.
    if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(book, id); !step) {
        if (say)
            say(step.statusText());
        return;
    }
    // The dialog lives on this frame; window points at it only while exec runs and is cleared
    // before it is destroyed.
    FormThunmb thumbs(owner);
    thumbs.setObjectName(QStringLiteral("fmThumb"));
    if (window)
        *window = &thumbs;
    const qintptr ownerId = static_cast<qintptr>(owner->winId());
    // The lambda holds show by reference; that is valid because the dialog, and with it this
    // connection, ends before the function returns.
    QObject::connect(&thumbs, &FormThunmb::showBookID, owner,
                     [ownerId, &show](qintptr &hwnd, int32_t &chosen, bool &handled) {
                         // Only requests naming this owner's window id are answered, and handled
                         // tells the dialog so.
                         if (hwnd == ownerId) {
                             show(chosen);
                             handled = true;
                         }
                     });
    thumbs.setPicLib(&book);
    thumbs.setInitID(id);
    thumbs.setOwnerID(ownerId);
    thumbs.exec();
    const int32_t chosen = thumbs.selectID();
    if (window)
        *window = nullptr;
    // 0 means nothing was chosen when the dialog closed.
    if (chosen != 0)
        show(chosen);
}
