/*
 * Loads built-in or file pictures, sizes them through modGDIPlusResize and puts them on widgets.
 * setPicture records each picture in the widget's "Picture" property and shows it as a label's
 * pixmap or as a background brush. A form wallpaper is redrawn as the form grows by a follower
 * installed once per form. The text-box routines make the text control transparent over a picture
 * box and save its solid brushes, which setTransparentStyle(false) restores.
 */
#include "ui/ModPublicWallpaper.h"

#include "common/ModUI.h"
#include "ui/ModPublicInit.h"
#include "ui/ModResource.h"
#include "ui/modGDIPlusResize.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>

namespace {
// drawWallpaperBytes passes this as its keep-aspect argument; setWallpaperKeepAspect sets it.
int16_t g_keepAspect = 0;

int32_t chooseId(int32_t id, int32_t lowest, int32_t highest = INT32_MAX)
{
    // Example: setFormWallpaper with id 0 gets a random id from 301 to 368; with the default
    // highest, any id from lowest upward is kept.
    return (id < lowest || id > highest) ? ModPublic::randomWallpaperId() : id;
}

// The widget whose background shows the picture: a list's or text box's viewport, else the widget itself.
QWidget *backgroundOf(QWidget *widget)
{
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        return area->viewport();
    return widget;
}

// A list's viewport shows its rows on Base; a window shows Window, which its text boxes and lists do not use.
void setBackgroundBrush(QWidget *target, bool viewport, const QBrush &brush, bool remove)
{
    QPalette pal = target->palette();
    // QApplication::palette(target) is the standard palette for the widget's class, so removing
    // restores its default brushes.
    const QPalette standard = QApplication::palette(target);
    const QList<QPalette::ColorRole> roles = viewport ? QList<QPalette::ColorRole>{QPalette::Window, QPalette::Base}
                                                      : QList<QPalette::ColorRole>{QPalette::Window};
    for (QPalette::ColorRole role : roles)
        pal.setBrush(role, remove ? standard.brush(role) : brush);
    target->setPalette(pal);
    target->setAutoFillBackground(true);
}

bool drawFormWallpaper(QWidget *form, int32_t id);

// A window that grows after its wallpaper was drawn (a line laid out after its show, the user's drag) gets its
// wallpaper drawn again at its new size, from the same picture, before the paint: a picture drawn for the old
// size would leave the rest of the window to the brush's repeat, with the canvas's band past its whole tiles.
class FormWallpaperFollower : public QObject
{
public:
    using QObject::QObject;
    static inline const QString kName = QStringLiteral("zelvaneWallpaperFollower");
    static constexpr const char *kIdProperty = "formWallpaperId";
    static constexpr const char *kSizeProperty = "formWallpaperSize"; // the size the picture was drawn for

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched->isWidgetType()) {
            auto *form = static_cast<QWidget *>(watched);
            const QVariant id = form->property(kIdProperty);
            const QSize drawnFor = form->property(kSizeProperty).toSize();
            // Only growth past the recorded size redraws, and a shrink keeps the larger picture. A
            // cleared picture stops the redraws even though the id property remains.
            if (id.isValid() && !ModPublic::picture(form).isNull() &&
                (form->width() > drawnFor.width() || form->height() > drawnFor.height()))
                drawFormWallpaper(form, id.toInt());
        }
        return false;
    }
};

bool drawFormWallpaper(QWidget *form, int32_t id)
{
    const QByteArray bytes = ModResource::customResource(id);
    if (bytes.isEmpty())
        return false;
    const QPixmap pic = modGDIPlusResize::tilePictureFromBytes(bytes, form->width(), form->height(), 0, 0);
    if (pic.isNull())
        return false;
    ModPublic::setPicture(form, pic);
    // The id and size are stored after each successful draw, so the follower redraws from the
    // latest id and compares against the latest size.
    form->setProperty(FormWallpaperFollower::kIdProperty, id);
    form->setProperty(FormWallpaperFollower::kSizeProperty, form->size());
    if (!form->findChild<QObject *>(FormWallpaperFollower::kName, Qt::FindDirectChildrenOnly)) {
        auto *follower = new FormWallpaperFollower(form);
        follower->setObjectName(FormWallpaperFollower::kName);
        form->installEventFilter(follower);
    }
    return true;
}
} // namespace

namespace ModPublic {
int16_t wallpaperKeepAspect()
{
    return g_keepAspect;
}

void setWallpaperKeepAspect(int16_t keep)
{
    g_keepAspect = keep;
}

QPixmap picture(const QWidget *widget)
{
    return widget ? widget->property("Picture").value<QPixmap>() : QPixmap();
}

void setPicture(QWidget *widget, const QPixmap &pic)
{
    if (!widget)
        return;
    // A null picture clears the property, so picture() then returns a null QPixmap and the
    // follower stops redrawing.
    widget->setProperty("Picture", pic.isNull() ? QVariant() : QVariant::fromValue(pic));
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        // A label takes the picture as its pixmap, placed at the top left, and gets no background
        // brush.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setPixmap(pic);
        return;
    }
    QWidget *target = backgroundOf(widget);
    // The viewport flag is true only for scroll areas, whose viewport also gets the Base role that
    // rows paint on.
    setBackgroundBrush(target, target != widget, QBrush(pic), pic.isNull());
}

int32_t randomWallpaperId()
{
    // randomInRange(1, 68) gives 1 to 68, so ids 301 to 368, the range drawResourcePicture
    // accepts.
    return 300 + randomInRange(1, 68);
}

bool setFormWallpaper(QWidget *form, int32_t id)
{
    if (!form)
        return false;
    // Ids below 200 are replaced by a random one; the chosen id is logged before drawing.
    id = chooseId(id, 200);
    ModUI::writeLog(QStringLiteral("fwallPaperid=%1").arg(id));
    return drawFormWallpaper(form, id);
}

bool setControlWallpaper(QWidget *control, int32_t id, int32_t width, int32_t height)
{
    if (!control)
        return false;
    id = chooseId(id, 200);
    const QByteArray bytes = ModResource::customResource(id);
    if (bytes.isEmpty())
        return false;
    if (width == 0)
        width = control->width();
    if (height == 0)
        height = control->height();
    const QPixmap pic = modGDIPlusResize::tilePictureFromBytes(bytes, width, height, 0, 0);
    if (pic.isNull())
        return false;
    setPicture(control, pic);
    return true;
}

bool setListViewWallpaper(QAbstractItemView *listView, int16_t, int32_t id)
{
    if (!listView)
        return false;
    const int32_t w = listView->width();
    setPicture(listView, QPixmap());
    int32_t h = listView->height();
    const QAbstractItemModel *model = listView->model();
    const int rows = model ? model->rowCount() : 0;
    if (rows > 0) {
        const int rowHeight = listView->visualRect(model->index(0, 0)).height();
        const int64_t all = int64_t(rowHeight) * rows;
        // Example: 100 rows of 20 pixels need 2000 pixels, more than a 300-pixel view, so the
        // picture is built 2000 high, capped at INT32_MAX.
        if (all > h)
            h = int32_t(std::min<int64_t>(all, INT32_MAX));
    }
    return setControlWallpaper(listView, id, w, h);
}

bool setFormPicture(QWidget *form, int32_t id, int32_t width, int32_t height)
{
    if (!form)
        return false;
    // The id is used as given, with no random replacement, and the picture is resized rather than
    // tiled.
    const QByteArray bytes = ModResource::customResource(id);
    if (bytes.isEmpty())
        return false;
    if (width == 0)
        width = form->width();
    if (height == 0)
        height = form->height();
    const QPixmap pic = modGDIPlusResize::resizePictureFromBytes(bytes, width, height, 0, 0);
    if (pic.isNull())
        return false;
    setPicture(form, pic);
    return true;
}

bool drawResourcePicture(QWidget *textControl, QWidget *pictureBox, int32_t id)
{
    if (!textControl || !pictureBox)
        return false;
    id = chooseId(id, 301, 368);
    const QByteArray bytes = ModResource::customResource(id);
    if (bytes.isEmpty())
        return false;
    textControl->hide();
    const bool done = drawWallpaperBytes(textControl, pictureBox, bytes, 0, 0);
    textControl->show();
    return done;
}

bool drawWallpaperBytes(QWidget *textControl, QWidget *pictureBox, const QByteArray &bytes, int32_t widthReduction,
                        uint32_t backColour)
{
    if (!textControl || !pictureBox)
        return false;
    setTransparentStyle(textControl, true);
    // widthReduction takes that many pixels off the picture box's width; the keep-aspect choice
    // comes from g_keepAspect.
    const int32_t w = pictureBox->width() - widthReduction, h = pictureBox->height();
    // Clearing first drops the old picture before the new one is installed.
    setPicture(pictureBox, QPixmap());
    setPicture(pictureBox, modGDIPlusResize::tilePictureFromBytes(bytes, w, h, g_keepAspect, backColour));
    return true;
}

void setTransparentStyle(QWidget *textControl, bool on)
{
    if (!textControl)
        return;
    // The text box is drawn without a background of its own so the picture box behind it shows through; its
    // own colours are kept to be given back when it is made solid again.
    QWidget *surface = backgroundOf(textControl);
    // Both are kept before either changes: the box's palette reaches its viewport.
    if (on) {
        for (QWidget *w : {textControl, surface}) {
            const QPalette pal = w->palette();
            // A brush is saved only once, and only while Base is not already transparent, so a
            // second call with on true cannot save the transparent brushes as the solid ones.
            if (!w->property("solidBase").isValid() && pal.brush(QPalette::Base).color().alpha() != 0) {
                w->setProperty("solidBase", QVariant::fromValue(pal.brush(QPalette::Base)));
                w->setProperty("solidWindow", QVariant::fromValue(pal.brush(QPalette::Window)));
            }
        }
    }
    for (QWidget *w : {textControl, surface}) {
        QPalette pal = w->palette();
        if (on) {
            pal.setBrush(QPalette::Base, Qt::transparent);
            pal.setBrush(QPalette::Window, Qt::transparent);
        } else {
            const QVariant base = w->property("solidBase"), window = w->property("solidWindow");
            // A widget with nothing saved is left as it is.
            if (!base.isValid())
                continue;
            pal.setBrush(QPalette::Base, base.value<QBrush>());
            pal.setBrush(QPalette::Window, window.value<QBrush>());
            w->setProperty("solidBase", QVariant());
            w->setProperty("solidWindow", QVariant());
        }
        w->setPalette(pal);
        // Autofill stays off while transparent, so the widget paints no background over the
        // picture box.
        w->setAutoFillBackground(!on);
    }
}

bool drawWallpaperFile(QWidget *textControl, QWidget *pictureBox, const QString &file, int32_t widthReduction,
                       uint32_t backColour, bool keepAspect)
{
    // Unlike drawWallpaperBytes, this refuses a missing file before the text control is touched.
    if (!textControl || !pictureBox || !QFileInfo(file).isFile())
        return false;
    setTransparentStyle(textControl, true);
    const int32_t w = pictureBox->width() - widthReduction, h = pictureBox->height();
    setPicture(pictureBox, QPixmap());
    setPicture(pictureBox, modGDIPlusResize::tilePictureFromFile(file, w, h, keepAspect ? 1 : 0, backColour));
    return true;
}
} // namespace ModPublic
