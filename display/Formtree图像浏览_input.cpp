// The picture browser's key map, mouse, popup menu and drops.
#include "display/Formtree图像浏览.h"

#include "common/MessageBox.h"
#include "display/VirtualKeys.h"
#include "ui/DropJob.h"
#include "ui/ModPublicInit.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QUrl>

namespace {
// The bar takes the value when it lies in its range; a value outside is refused and nothing moves.
void setIfInRange(QAbstractSlider *bar, int value)
{
    if (value >= bar->minimum() && value <= bar->maximum())
        bar->setValue(value);
}
} // namespace

void Formtree图像浏览::exitButton()
{
    if (m_slideRunning)
        stopSlides();
    else
        close();
}

bool Formtree图像浏览::keyMap(int keyCode, int shift)
{
    if (keyCode == 81 && shift != 0) {
        exitButton();
        return true;
    }
    const int v = HScroll1->value();
    switch (keyCode) {
    case 27:
    case 81:
        // Esc leaves the full screen whichever view it was entered from.
        if (menu_全屏幕演示->isChecked())
            toggleFullScreen();
        else if (!m_fullView || m_chromeRestored)
            stopSlides();
        else
            toggleFullWindow();
        break;
    case 107:
        zoomPercent(5);
        break;
    case 109:
        zoomPercent(-5);
        break;
    case 82:
        m_randomOrder = !m_randomOrder;
        break;
    case 77:
        setIfInRange(Slider1, Slider1->value() + 1);
        break;
    case 78:
        setIfInRange(Slider1, Slider1->value() - 1);
        break;
    case 70:
        toggleFullScreen();
        break;
    case 83:
        sequentialSlideshow();
        break;
    case 68:
        randomSlideshow();
        break;
    case 32:
        if (HScroll1->maximum() >= 1) {
            int32_t index = v;
            setIfInRange(HScroll1,
                         ModPublic::nextIndex(m_randomOrder ? 2 : 1, index, HScroll1->minimum(), HScroll1->maximum()));
        }
        break;
    case 36:
        HScroll1->setValue(HScroll1->minimum());
        break;
    case 35:
        HScroll1->setValue(HScroll1->maximum());
        break;
    case 39:
    case 40:
        setIfInRange(HScroll1, v + 1);
        break;
    case 37:
    case 38:
        setIfInRange(HScroll1, v - 1);
        break;
    case 34:
        setIfInRange(HScroll1, v + 15);
        break;
    case 33:
        setIfInRange(HScroll1, v - 15);
        break;
    case 90:
        // Nothing is redrawn: the next picture shown takes the new setting.
        m_fitToWindow = !m_fitToWindow;
        break;
    case 79:
        toggleOnTop();
        break;
    case 87:
        windowZoom(10);
        break;
    case 69:
        windowZoom(-10);
        break;
    case 65:
        toggleFullWindow();
        break;
    case 85:
        toggleShape();
        break;
    case 88:
        toggleAutoSize();
        break;
    case 57:
        crossFade();
        break;
    case 48:
        blinds();
        break;
    default:
        if (keyCode < 49 || keyCode > 56)
            return false;
        effect(keyCode - 49);
        break;
    }
    return true;
}

void Formtree图像浏览::keyPressEvent(QKeyEvent *event)
{
    if (!keyMap(VirtualKeys::virtualKeyOf(event), VirtualKeys::shiftStateOf(event->modifiers())))
        QWidget::keyPressEvent(event);
}

void Formtree图像浏览::showPopup(const QPoint &globalPos)
{
    // In the full views the entries are hidden with every other control: no menu appears.
    if (m_fullView)
        return;
    menu_幻灯演示->popup(globalPos);
}

void Formtree图像浏览::movePicture(const QPoint &to)
{
    Picture1->move(to);
    Picture2->setGeometry(Picture1->geometry());
}

void Formtree图像浏览::pictureMouse(QObject *watched, QEvent *event)
{
    auto *me = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() == Qt::LeftButton) {
            if (watched == Picture1 || watched == Picture2) {
                m_drag = me->position().toPoint();
                m_dragging = true;
            }
            // A click gives the menu button the focus, so that keys reach the key map through it.
            focusMenuButton();
        } else {
            showPopup(me->globalPosition().toPoint());
        }
        break;
    case QEvent::MouseButtonRelease: {
        if (me->button() != Qt::LeftButton || !m_dragging)
            break;
        m_dragging = false;
        // The drop lands on the control under the pointer: the picture or its overlay move it by the distance
        // dragged, the window itself puts it at the point, the empty picture area leaves it.
        const QPoint global = me->globalPosition().toPoint();
        QWidget *target = childAt(mapFromGlobal(global));
        if (target == Picture1 || target == Picture2) {
            const QPoint at = target->mapFromGlobal(global);
            movePicture(QPoint(Picture1->x() + at.x() - m_drag.x(), Picture1->y() + at.y() - m_drag.y()));
        } else if (!target) {
            const QPoint at = mapFromGlobal(global);
            movePicture(at - m_drag);
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        menu_全窗口显示->setChecked(false);
        toggleFullScreen();
        break;
    default:
        break;
    }
}

void Formtree图像浏览::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        focusMenuButton();
    else
        showPopup(event->globalPosition().toPoint());
}

void Formtree图像浏览::mouseDoubleClickEvent(QMouseEvent *)
{
    menu_全窗口显示->setChecked(false);
    toggleFullScreen();
}

bool Formtree图像浏览::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // The key map sees keys before the control, so an arrow moves the index bar once.
        auto *ke = static_cast<QKeyEvent *>(event);
        return keyMap(VirtualKeys::virtualKeyOf(ke), VirtualKeys::shiftStateOf(ke->modifiers()));
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (watched == Picture1 || watched == Picture2 || watched == picScrollBox) {
            pictureMouse(watched, event);
            return true;
        }
        return false;
    case QEvent::MouseMove:
        // Over the picture the pointer is the plain arrow again, whatever the picture or the window last set.
        if (watched == Picture1) {
            Picture1->unsetCursor();
            unsetCursor();
        }
        return false;
    case QEvent::DragEnter:
        if (watched == Picture1 || watched == Picture2) {
            static_cast<QDragEnterEvent *>(event)->acceptProposedAction();
            return true;
        }
        return false;
    case QEvent::Drop:
        if (watched == Picture1 || watched == Picture2) {
            auto *de = static_cast<QDropEvent *>(event);
            de->acceptProposedAction();
            DropJob::post(this, de->mimeData(), [this](const QMimeData &dropped) { dropData(&dropped); });
            return true;
        }
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void Formtree图像浏览::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
}

void Formtree图像浏览::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    // Shown once the drop has answered its source: what it shows may say something in a box first.
    DropJob::post(this, event->mimeData(), [this](const QMimeData &dropped) { dropData(&dropped); });
}

void Formtree图像浏览::dropData(const QMimeData *data)
{
    if (!data)
        return;
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull()) {
            MessageBox::show(this, QStringLiteral("无效的图片数据"), MessageBox::vbOKOnly, QString());
            return;
        }
        m_ownImage = image;
        setShownPicture(QPixmap::fromImage(image));
        layoutPictureArea();
        return;
    }
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (urls.isEmpty() || !urls.first().isLocalFile())
            return;
        const QString path = urls.first().toLocalFile();
        const QFileInfo info(path);
        if (info.isDir()) {
            m_lastFolder = path;
            folderSlideshowOn(path);
        } else if (info.isFile()) {
            showPictureFile(path);
        }
    }
}
