#include "ui/Moddrawback.h"

#include "ui/ModPublicInit.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModResource.h"
#include "ui/modGDIPlusResize.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>

namespace {
// The wallpaper box is made once and reused: status messages are frequent.
QPointer<QLabel> g_wallpaperBox;

QLabel *wallpaperBox(QWidget *owner)
{
    if (!g_wallpaperBox) {
        g_wallpaperBox = new QLabel(owner);
        g_wallpaperBox->setObjectName(QStringLiteral("DynamicPictureBox2"));
        g_wallpaperBox->hide();
    }
    return g_wallpaperBox;
}

// The picture a panel shows: exactly the area inside its frame, so that nothing of it is cut off.
QSize panelBoxSize(const QLabel *panel)
{
    return panel->contentsRect().size().expandedTo(QSize(1, 1));
}

// One line of text, centred vertically on the line's full height (ascent and descent), so that descenders and
// the lowest strokes of Chinese characters stay inside the box whenever the box is as tall as the line.
// A text wider than the box loses its middle, so a long path keeps its start and its file name; answers whether
// it did.
bool printText(QPixmap &box, const QString &whole, uint32_t foreColour, int align, const QFont &font)
{
    QPainter p(&box);
    p.setFont(font);
    p.setPen(modGDIPlusResize::fromColorRef(foreColour));
    const QFontMetrics fm(font);
    const int room = box.width() - 6;
    const bool cut = fm.horizontalAdvance(whole) > room && room > 0;
    const QString text = cut ? fm.elidedText(whole, Qt::ElideMiddle, room) : whole;
    const int tw = fm.horizontalAdvance(text), th = fm.height();
    const int top = (box.height() - th) / 2;
    int left;
    if (align == 3)
        left = 3;
    else if (align == 4)
        left = box.width() - tw - 4;
    else
        left = (box.width() - tw) / 2;
    // Drawn at its baseline: a rectangle of the line's height would clip glyphs of a fallback font (the Chinese
    // ones) that reach below the first font's descent. Only the box's own edges cut the text.
    p.drawText(QPoint(left, top + fm.ascent()), text);
    return cut;
}

// The picture, and the whole text as the panel's tip when the picture holds only part of it.
void showOnPanel(QLabel *panel, const QPixmap &box, const QString &text, bool cut)
{
    panel->setText(QString());
    panel->setPixmap(box);
    panel->setToolTip(cut ? text : QString());
}
} // namespace

namespace Moddrawback {
QLabel *statusPanel(QStatusBar *statusBar, int panel)
{
    if (!statusBar || panel < 1)
        return nullptr;
    if (auto *named = statusBar->findChild<QLabel *>(QStringLiteral("panel%1").arg(panel)))
        return named;
    const QList<QLabel *> labels = statusBar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    QList<QLabel *> shown;
    for (QLabel *l : labels)
        if (l != g_wallpaperBox)
            shown.append(l);
    return panel <= shown.size() ? shown.at(panel - 1) : nullptr;
}

bool drawPanelText(QStatusBar *statusBar, int panel, const QString &text, uint32_t backColour, uint32_t foreColour,
                   int align, const QFont *font)
{
    QLabel *label = statusPanel(statusBar, panel);
    if (!label)
        return false;
    label->setPixmap(QPixmap());
    QPixmap box(panelBoxSize(label));
    box.fill(modGDIPlusResize::fromColorRef(backColour));
    const bool cut = printText(box, text, foreColour, align, font ? *font : statusBar->font());
    showOnPanel(label, box, text, cut);
    return true;
}

bool drawPanelTextOnWallpaper(QStatusBar *statusBar, int panel, const QString &text, uint32_t backColour,
                              uint32_t foreColour, int align, int32_t wallpaperId, const QFont *font)
{
    QLabel *label = statusPanel(statusBar, panel);
    if (!label)
        return false;
    QLabel *boxLabel = wallpaperBox(statusBar->window());
    const QSize size = panelBoxSize(label);
    const int w = size.width(), h = size.height();
    boxLabel->resize(w, h);
    ModPublic::setControlWallpaper(boxLabel, wallpaperId, w, h);
    label->setPixmap(QPixmap());
    // The background colour shows only where the picture does not cover the box.
    QPixmap box(w, h);
    box.fill(modGDIPlusResize::fromColorRef(backColour));
    {
        QPainter p(&box);
        p.drawPixmap(0, 0, ModPublic::picture(boxLabel));
    }
    const bool cut = printText(box, text, foreColour, align, font ? *font : statusBar->font());
    showOnPanel(label, box, text, cut);
    return true;
}

QBrush wallpaperBrush(int32_t id)
{
    if (id < 201)
        id = ModPublic::randomWallpaperId();
    const QByteArray bytes = ModResource::customResource(id);
    if (bytes.isEmpty())
        return QBrush();
    int32_t w = -1, h = -1;
    const QImage bitmap = modGDIPlusResize::resizeBitmapFromBytes(bytes, w, h, 1);
    if (bitmap.isNull())
        return QBrush();
    return QBrush(bitmap);
}

void setMenuBackground(QWidget *form, int32_t colourOrId, int16_t solid)
{
    if (!form)
        return;
    QMenuBar *bar = nullptr;
    if (auto *main = qobject_cast<QMainWindow *>(form))
        bar = main->menuWidget() ? qobject_cast<QMenuBar *>(main->menuWidget()) : nullptr;
    if (!bar)
        bar = form->findChild<QMenuBar *>();
    if (!bar)
        return;
    const QBrush brush =
        solid != 0 ? QBrush(modGDIPlusResize::fromColorRef(uint32_t(colourOrId))) : wallpaperBrush(colourOrId);
    QList<QWidget *> targets{bar};
    for (QMenu *menu : form->findChildren<QMenu *>())
        targets.append(menu);
    // Without a brush the menus go back to the standard background.
    const bool standard = brush.style() == Qt::NoBrush;
    for (QWidget *w : targets) {
        QPalette pal = w->palette();
        const QPalette app = QApplication::palette(w);
        pal.setBrush(QPalette::Window, standard ? app.brush(QPalette::Window) : brush);
        pal.setBrush(QPalette::Button, standard ? app.brush(QPalette::Button) : brush);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    bar->update();
}
} // namespace Moddrawback
