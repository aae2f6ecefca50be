// Where the panes lie, which one the content area shows, and the fonts, colours and icons of the panes.
#include "common/SettingKeys.h"
#include "manager/FormZelvaneManager.h"

#include "common/vbnum.h"
#include "display/CMediaShow.h"
#include "platform/apppath.h"
#include "store/libraryIcons.h"
#include "store/libraryRecords.h"
#include "ui/ImageList.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/Moddrawback.h"
#include "ui/SettingsSections.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QTextEdit>
#include <QTreeWidget>

#include <cmath>

// Lays out the client area in order: top bar, status bar, search list over the content area,
// status panel widths, then the media pane's rectangle and picture. Nothing is laid out while
// minimized or before the client exists.
void FormZelvaneManager::innerResize()
{
    if (isMinimized() || !client)
        return;
    const int iw = client->width();
    const int ih = client->height();
    const int barHeight = Picture2->sizeHint().height();
    Picture2->setGeometry(0, 0, qMax(0, iw - 1), barHeight);
    const int statusHeight = StatusBar1->height();
    // The status bar is pinned to the client's bottom edge and raised so the panes placed under it
    // never cover it.
    StatusBar1->setGeometry(0, ih - statusHeight, iw, statusHeight);
    StatusBar1->raise();

    // The content area's rectangle is taken in client coordinates, so the search list and the
    // media pane share one rectangle.
    const QRect area(contentArea->mapTo(client, QPoint(0, 0)), contentArea->size());
    ListView2->setGeometry(area);

    // The clock's panel is at least as wide as its time in the bar's font; panel 1 gives up what that takes.
    const int clock = QFontMetrics(StatusBar1->font()).horizontalAdvance(QStringLiteral("00:00:00")) + 24;
    // Panel 3 takes a tenth of the width unless the clock needs more. For iw 1000 and a clock of
    // 130, panel 3 is 130 and panel 1 is 700 - 30 = 670; with a clock of 80, panel 3 is 100 and
    // panel 1 keeps 700.
    const int panel3 = qMax(iw / 10, clock);
    const int widths[] = {0, static_cast<int>(iw * 3.5 / 5) - (panel3 - iw / 10), iw / 5, panel3};
    for (int p = 1; p <= 3; ++p) {
        // Index 0 of widths is never used. Each panel is set 6 pixels narrower than its share, but
        // never below 1.
        if (QLabel *panel = Moddrawback::statusPanel(StatusBar1, p))
            panel->setFixedWidth(qMax(1, widths[p] - 6));
    }
    if (m_cmedia) {
        m_cmedia->setRect(area.x(), area.y(), area.width(), area.height());
        m_cmedia->setBackPic();
        PictureBox *box = m_cmedia->Picture1();
        // The picture on the box is still the one recorded in m_paneChoice, matched by cache key,
        // so it is redrawn from the saved bytes at the new size.
        if (box && box->isVisible() && m_paneChoice.active && box->picture().cacheKey() == m_paneChoice.pictureKey) {
            if (!m_paneChoice.bytes.isEmpty()) {
                m_cmedia->showpic(m_paneChoice.bytes, m_pictureFit ? 1 : 0);
                // showpic puts a new picture on the box, so the new key is recorded; otherwise the
                // next resize would not match and would drop the choice.
                m_paneChoice.pictureKey = box->picture().cacheKey();
            }
        } else if (Picture1 && Picture1->isVisible()) {
            // Any other picture pane drops the recorded choice and rereads the current node's
            // content by its key.
            m_paneChoice = PaneChoice{};
            if (QTreeWidgetItem *node = tvw1->currentItem()) {
                QByteArray bytes;
                const auto id = static_cast<qint32>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
                // A picture that cannot be read stays off the pane it was not shown in.
                if (const readResult<qint32> read = libraryRecords(*m_cbook).getNRResult(id, bytes);
                    read.ok() && read.value() > 0)
                    m_cmedia->showpic(bytes, m_pictureFit ? 1 : 0);
            }
        }
    }
}

void FormZelvaneManager::fitStatusBarToFont()
{
    // Panel texts arrive as pictures of the panel's inner size, so the panels have fixed heights: one line of
    // the font with a pixel above and below it, inside the panel's frame. The bar adds its own margins (3
    // pixels above the panels, 2 below).
    const int line = QFontMetrics(StatusBar1->font()).height() + 2;
    // With no panels found, the bar is one line plus its margins.
    int panelHeight = line;
    for (int p = 1; p <= 3; ++p) {
        if (QLabel *panel = Moddrawback::statusPanel(StatusBar1, p)) {
            panelHeight = line + 2 * panel->frameWidth();
            panel->setFixedHeight(panelHeight);
        }
    }
    // The 5 is the bar's own margins: 3 above the panels and 2 below.
    const int barHeight = panelHeight + 5;
    // An unchanged height returns early, so a repeated font change does no relayout.
    if (StatusBar1->height() == barHeight && StatusBar1->minimumHeight() == barHeight)
        return;
    StatusBar1->setFixedHeight(barHeight);
    // The splitter is told the bar height so its panes stop above the bar.
    if (m_cVSplitter)
        m_cVSplitter->setHeightOffset(barHeight);
    innerResize();
}

void FormZelvaneManager::onSplitterResize(QWidget *hwnd)
{
    // Only a resize of the client relays the window; other splitter panes are ignored.
    if (hwnd != client)
        return;
    innerResize();
    ModPublic::setFormPicture(client, 201, 0, 0);
    const ModPublic::WallpaperSlot *search = ModPublic::wallpaperSlots(5);
    // The wallpaper of each visible pane whose slot uses one is drawn again at the new size.
    if (ListView2->isVisible() && search && search->useWallpaper != 0)
        ModPublic::setListViewWallpaper(ListView2, 0, search->wallpaperId);
    const ModPublic::WallpaperSlot *files = ModPublic::wallpaperSlots(3);
    if (frame1->isVisible() && files && files->useWallpaper != 0)
        ModPublic::setListViewWallpaper(ListView1, 1, files->wallpaperId);
    const ModPublic::WallpaperSlot *text = ModPublic::wallpaperSlots(1);
    if (rt1->isVisible() && text && text->useWallpaper != 0 && Picture3)
        ModPublic::drawResourcePicture(rt1, Picture3, text->wallpaperId);
    // A move of the bar leaves the three panels empty until the next message.
    for (int p = 1; p <= 3; ++p)
        showStatusText(p, QString());
}

void FormZelvaneManager::showPane(QWidget *pane)
{
    // A pane already showing leaves every pane as it is. A null pane hides all listed panes and
    // shows none.
    if (pane && pane->isVisible())
        return;
    for (QWidget *listed : std::as_const(m_panes)) {
        if (listed && listed != pane)
            listed->hide();
    }
    if (pane) {
        pane->show();
        pane->raise();
        // The status bar is raised again after the pane, which would otherwise cover it.
        StatusBar1->raise();
    }
}

void FormZelvaneManager::hideListPanes()
{
    if (frame1->isVisible())
        frame1->hide();
    ListView2->hide();
}

void FormZelvaneManager::setAllFont()
{
    ModPublic::applyFontSetting(tvw1, settings::keys::libraryFont);
    ModPublic::applyFontSetting(tvw2, settings::keys::treeFont);
    ModPublic::applyFontSetting(ListView1, settings::keys::fileFont);
    ModPublic::setTextColour(ListView1, Settings::program().font(settings::keys::fileFont).Color);
    ModPublic::applyFontSetting(ListView2, settings::keys::searchFont);
    ModPublic::setTextColour(ListView2, Settings::program().font(settings::keys::searchFont).Color);
    ModPublic::applyFontSetting(StatusBar1, settings::keys::statusFont);
    // The bar's height follows the status font just applied, so this comes after it.
    fitStatusBarToFont();
    ModPublic::applyFontSetting(rt1, settings::keys::textFont);
    const int32_t selColour = Settings::program().font(settings::keys::textFont).Color;
    // A colour of -999 leaves the text pane's colour as it is.
    if (selColour != -999)
        rt1->setTextColor(ModPublic::colourFromRef(selColour));
}

void FormZelvaneManager::lookChanged(const settings::Entry &entry)
{
    namespace keys = settings::keys;
    // Entries are matched by address, so only the settings objects themselves match. A font entry
    // refreshes every font, a colour entry every background, and any other entry nothing.
    for (const settings::Entry *font : {&keys::libraryFont, &keys::treeFont, &keys::fileFont, &keys::searchFont,
                                        &keys::statusFont, &keys::textFont}) {
        if (&entry == font)
            return setAllFont();
    }
    for (const settings::Entry *colour :
         {&keys::libraryBack, &keys::treeBack, &keys::fileBack, &keys::searchBack, &keys::textBack, &keys::menuBack}) {
        if (&entry == colour)
            return setAllBackColor();
    }
}

void FormZelvaneManager::setAllBackColor()
{
    ModPublic::setTreeBackColor(tvw1, static_cast<int32_t>(ModPublic::colourRef(settings::keys::libraryBack)));
    ModPublic::setTreeBackColor(tvw2, static_cast<int32_t>(ModPublic::colourRef(settings::keys::treeBack)));
    ModPublic::setBaseColour(ListView1, ModPublic::colourRef(settings::keys::fileBack));
    ModPublic::setBaseColour(ListView2, ModPublic::colourRef(settings::keys::searchBack));
    ModPublic::setBaseColour(rt1, ModPublic::colourRef(settings::keys::textBack));
    const ModPublic::WallpaperSlot *menu = ModPublic::wallpaperSlots(8);
    // Without a menu wallpaper slot, or with one not in use, the menu takes the colour setting;
    // otherwise it takes the slot's wallpaper.
    if (!menu || menu->useWallpaper == 0)
        Moddrawback::setMenuBackground(this, static_cast<int32_t>(ModPublic::colourRef(settings::keys::menuBack)), 1);
    else
        Moddrawback::setMenuBackground(this, menu->wallpaperId, 0);
}

bool FormZelvaneManager::setIconLists(int size)
{
    // The size is recorded before the check, so it stays set even when the call returns false.
    m_currIconSize = size;
    // A 16-pixel list that fails leaves the tree's image list and icon size untouched. The larger
    // list is size + 16 (16 gives 32), and its result is not checked.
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
