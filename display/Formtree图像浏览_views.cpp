// The picture browser's frame changes: on top, auto-size, window zoom, the elliptical shape, the full-window
// and full-screen views. The title bar hides by the frameless flag (the caption kept in "Tag"), full screen is
// the window state; the desktop's own panels are left alone.
#include "display/Formtree图像浏览.h"

#include "common/gui/WindowPlace.h"
#include "display/Modsysapi.h"
#include "ui/modGDIPlusResize.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegion>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSlider>

#include <cmath>

void Formtree图像浏览::toggleCaptionBar(bool show)
{
    Modsysapi::toggleCaptionBar(this, show);
}

void Formtree图像浏览::toggleOnTop()
{
    menu_本窗口总在最前面->setChecked(!menu_本窗口总在最前面->isChecked());
    Modsysapi::setWindowFlagInPlace(this, Qt::WindowStaysOnTopHint, menu_本窗口总在最前面->isChecked());
    activateWindow();
    setFocus();
}

void Formtree图像浏览::sizeWindowToPicture()
{
    const QSize pic = Picture1->pixmap().isNull() ? size() : Picture1->pixmap().size();
    const bool visible = isVisible();
    const QSize frame = frameGeometry().size() - size();
    hide();
    // The picture fills the inner area; a picture larger than the screen gives a window cut to the screen.
    WindowPlace::setCentred(this, pic + frame);
    if (visible)
        show();
}

void Formtree图像浏览::toggleAutoSize()
{
    menu_窗口自动大小显示->setChecked(!menu_窗口自动大小显示->isChecked());
    if (menu_窗口自动大小显示->isChecked()) {
        sizeWindowToPicture();
    } else {
        const QSize remembered(static_cast<int>(std::lround(m_rememberedWidth)),
                               static_cast<int>(std::lround(m_rememberedHeight)));
        WindowPlace::setCentred(this, remembered + (frameGeometry().size() - size()));
    }
}

void Formtree图像浏览::windowZoom(int percent)
{
    m_rememberedWidth *= 1 + percent / 100.0;
    m_rememberedHeight *= 1 + percent / 100.0;
    resize(static_cast<int>(std::lround(m_rememberedWidth)), static_cast<int>(std::lround(m_rememberedHeight)));
    if (!m_rectRegion)
        applyShape();
}

void Formtree图像浏览::applyShape()
{
    if (m_rectRegion)
        setMask(QRegion(0, 0, width(), height()));
    else
        setMask(QRegion(3, 3, std::max(0, width() - 6), std::max(0, height() - 6), QRegion::Ellipse));
}

void Formtree图像浏览::toggleShape()
{
    menu_改变窗口样式->setChecked(!menu_改变窗口样式->isChecked());
    m_rectRegion = !menu_改变窗口样式->isChecked();
    applyShape();
}

void Formtree图像浏览::setControlsVisible(bool show)
{
    for (QWidget *w :
         {Picture3, static_cast<QWidget *>(Label2), static_cast<QWidget *>(Combo1), static_cast<QWidget *>(HScroll1),
          static_cast<QWidget *>(Slider1), static_cast<QWidget *>(Command2), static_cast<QWidget *>(Command1),
          static_cast<QWidget *>(Command3), static_cast<QWidget *>(hscScroll), static_cast<QWidget *>(vscScroll)})
        w->setVisible(show);
    for (QAction *a : menu_幻灯演示->findChildren<QAction *>())
        a->setVisible(show);
    Picture1->setVisible(true);
    picScrollBox->setVisible(true);
    Picture2->setVisible(false);
}

void Formtree图像浏览::setChrome(bool show)
{
    m_fullView = !show;
    setControlsVisible(show);
    toggleCaptionBar(show);
    layoutToolbar();
    layoutPictureArea();
    showPictureAt(m_currentIndex);
}

void Formtree图像浏览::toggleFullWindow()
{
    m_chromeRestored = menu_全窗口显示->isChecked();
    menu_全窗口显示->setChecked(!menu_全窗口显示->isChecked());
    setChrome(m_chromeRestored);
    if (m_chromeRestored)
        focusMenuButton();
    else
        setFocus();
}

void Formtree图像浏览::toggleFullScreen()
{
    const QScopedValueRollback<bool> guard(m_switchingScreen, true);
    menu_全屏幕演示->setChecked(!menu_全屏幕演示->isChecked());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, modGDIPlusResize::fromColorRef(m_picBackColor));
    if (menu_全屏幕演示->isChecked()) {
        if (!isFullScreen())
            m_normalGeometry = geometry();
        m_fullView = true;
        toggleFullWindow();
        setPalette(pal);
        setControlsVisible(false);
        Modsysapi::showTaskbar(false);
        setChrome(false);
        showFullScreen();
        setFocus();
    } else {
        // Leaving the full screen always gives the normal view, full-window entry included: the menu never
        // shows a view the window is not in, and the next F enters the full screen again.
        m_fullView = false;
        m_chromeRestored = true;
        menu_全窗口显示->setChecked(false);
        setPalette(pal);
        setControlsVisible(true);
        toggleCaptionBar(true);
        Modsysapi::showTaskbar(true);
        showNormal();
        if (m_normalGeometry.isValid())
            setGeometry(m_normalGeometry);
    }
    layoutPictureArea();
    showPictureAt(m_currentIndex);
    focusMenuButton();
}
