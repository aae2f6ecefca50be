#pragma once
// The picture browser "图片浏览": a modeless window that pages through the picture items of one category of the
// open library (or of the whole library), fitted to the window or at their own size, zooms and pans them, runs
// slideshows and transition effects, answers a large key map, the mouse, a popup menu and drops, and can fill
// the window or the screen.
//
// Slideshows and effects are animations of the window driven by one timer, one at a time; slideRunning and
// stopRequested say whether one runs and whether it was asked to stop. Tests may drive the timer by hand
// (setManualTicks, tick) and watch the frames an effect draws (setFrameHook).
//
// Pictures below a protected category whose password was not given in this run are never listed.
#include "store/readResult.h"
#include "ui/ISubclass.h"

#include "ui/CommandTimer.h"
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QScrollBar;
class QSlider;
class ctreebook;
class FormThunmb;

// No Q_OBJECT: the meta-object compiler takes only ASCII class names, and the window declares no signals.
class Formtree图像浏览 : public QWidget, public ISubclass
{
public:
    // What runs on the window's timer.
    enum class Animation { None, Slideshow, Blinds, CrossFade, Effect, Folder };
    // One frame an effect drew: for effects 0 to 2 the box (boxWidth × boxHeight) the picture is fitted
    // into, for effects 3 to 7 the picture's top-left corner (x, y); for the blinds the rows copied by this
    // frame. canvas is the frame's size.
    struct EffectFrame
    {
        Animation animation = Animation::None;
        int effect = -1;
        int motion = 0;
        int boxWidth = 0, boxHeight = 0;
        int x = 0, y = 0;
        QSize canvas;
        QList<int> rows;
        int alpha = -1;
    };
    using FolderChooser = std::function<QString(QWidget *owner, const QString &title, const QString &initialDir)>;

    explicit Formtree图像浏览(QWidget *parent = nullptr);
    ~Formtree图像浏览() override;

    // ---- properties, set before the window is first shown ----
    void setCbook(ctreebook *book) { m_cbook = book; }
    void setLxName(const QString &title) { m_lxName = title; }
    void setBtId(int32_t id) { m_btId = id; }
    void setPicBackColor(uint32_t colour) { m_picBackColor = colour; }
    uint32_t picBackColor() const { return m_picBackColor; }
    int32_t currBookID() const { return m_currBookID; }

    // ---- state ----
    const std::vector<int32_t> &pictureIds() const { return m_pictureIds; }
    int32_t pictureCount() const { return m_pictureCount; }
    int32_t currentIndex() const { return m_currentIndex; }
    bool fitToWindow() const { return m_fitToWindow; }
    bool slideRunning() const { return m_slideRunning; }
    bool stopRequested() const { return m_stopRequested; }
    bool randomOrder() const { return m_randomOrder; }
    bool fullView() const { return m_fullView; }
    bool chromeRestored() const { return m_chromeRestored; }
    bool rectRegion() const { return m_rectRegion; }
    double rememberedWidth() const { return m_rememberedWidth; }
    double rememberedHeight() const { return m_rememberedHeight; }
    int16_t effectStep() const { return m_effectStep; }
    int32_t folderIndex() const { return m_folderIndex; }
    QString lastFolder() const { return m_lastFolder; }
    Animation animation() const { return m_animation; }
    int effectNumber() const { return m_effect; }
    // The caption kept while the title bar is hidden.
    QString savedCaption() const { return property("Tag").toString(); }
    // The whole picture last shown at its own size (what zooming scales); null when none.
    QImage ownImage() const { return m_ownImage; }

    // ---- commands ----
    // Runs the popup entry whose caption is exactly text (not the sub-menu headings); other texts do nothing.
    void handleMenu(const QString &text);
    // The key map: a Windows key code and shift state (1 Shift, 2 Ctrl, 4 Alt); false for a key it has no
    // command for.
    bool keyMap(int keyCode, int shift);
    void Form_MOUSEWHEEL1();
    void Form_MOUSEWHEEL2();
    // Makes the file the desktop wallpaper: no portable way exists here, so nothing changes.
    void wallpaper(const QString &fileName);
    void zoomPercent(int percent);
    void showPictureAt(int32_t index);
    void showPictureFile(const QString &fileName);
    // Drops onto the picture: a picture, else the first file of a list (a folder starts its slideshow).
    void dropData(const QMimeData *data);
    void stopSlides();
    void sequentialSlideshow();
    void randomSlideshow();
    void folderSlideshow();
    // The folder slideshow over a folder already chosen (a dropped folder).
    void folderSlideshowOn(const QString &folder);
    void effect(int n);
    void crossFade();
    void blinds();
    void toggleOnTop();
    void toggleAutoSize();
    void windowZoom(int percent);
    void toggleShape();
    void toggleFullWindow();
    void toggleFullScreen();
    void exitButton();

    // ---- the timer, for tests ----
    // Manual ticks: nothing runs until tick(); the delay each step asked for is kept in lastDelay.
    void setManualTicks(bool manual) { m_manualTicks = manual; }
    // Runs the animation's next step now; false when nothing runs.
    bool tick();
    int lastDelay() const { return m_lastDelay; }
    void setFrameHook(std::function<void(const EffectFrame &)> hook) { m_frameHook = std::move(hook); }
    // How the folder slideshow asks for its folder; Modtree3::browseFolder unless replaced.
    void setFolderChooser(FolderChooser chooser) { m_folderChooser = std::move(chooser); }
    // The chooser every picture browser made later starts with (a program with its own folder window sets it).
    static void setDefaultFolderChooser(FolderChooser chooser);
    // The thumbnail window while it is open.
    FormThunmb *thumbWindow() const;

    // The wheel message (522): towards the user the next picture, else the previous one.
    int32_t MsgResponse() const override { return 1; }
    void setMsgResponse(int32_t) override {}
    int32_t WindowProc(QWidget *hwnd, int32_t iMsg, int32_t wParam, int32_t lParam) override;

    // ---- controls ----
    QWidget *Picture3 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *Combo1 = nullptr;
    QScrollBar *HScroll1 = nullptr;
    QSlider *Slider1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command3 = nullptr;
    QWidget *picScrollBox = nullptr;
    QLabel *Picture1 = nullptr;
    QLabel *Picture2 = nullptr;
    QScrollBar *hscScroll = nullptr;
    QScrollBar *vscScroll = nullptr;
    QMenu *menu_幻灯演示 = nullptr;
    QAction *menu_本窗口总在最前面 = nullptr;
    QAction *menu_全屏幕演示 = nullptr;
    QAction *menu_全窗口显示 = nullptr;
    QAction *menu_窗口自动大小显示 = nullptr;
    QAction *menu_改变窗口样式 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Frame (Formtree图像浏览.cpp).
    void buildControls();
    void buildMenu();
    void formLoad();
    void formUnload();
    void layoutToolbar();
    void fillCategoryList();
    // Keeps (and shows in the caption) why the category box could not be filled whole.
    void noteCategoryList(const readResult<qint32> &listed);
    void selectCategory(const QString &title, int32_t id);
    void loadCategory();
    void indexChanged();
    void setPositionCaption(int32_t position, int32_t total);
    void layoutPictureArea();
    void setShownPicture(const QPixmap &picture);
    void panMoved();
    void openThumbnails();
    void showFitted(int32_t id);
    void focusMenuButton();
    QSize pictureAreaSize() const;
    // Input (Formtree图像浏览_input.cpp).
    void pictureMouse(QObject *watched, QEvent *event);
    void showPopup(const QPoint &globalPos);
    void movePicture(const QPoint &to);
    // Animations (Formtree图像浏览_slides.cpp).
    void startAnimation(Animation kind);
    void schedule(int delayMs);
    void runStep();
    void endAnimation();
    QSize effectArea() const;
    int32_t takeNextPicture(int16_t mode, QByteArray &bytes, bool caption);
    QImage nextImageByHeight(int16_t mode, int height);
    QImage nextImageByWidth(int16_t mode, int width);
    void plainSlideshow(bool random);
    int stepSlideshow();
    int stepBlinds();
    int stepCrossFade();
    int stepEffect();
    int stepStrip();
    int stepFolder();
    void emitFrame(EffectFrame frame);
    // View modes (Formtree图像浏览_views.cpp).
    void setControlsVisible(bool show);
    void setChrome(bool show);
    void toggleCaptionBar(bool show);
    void sizeWindowToPicture();
    void applyShape();

    ctreebook *m_cbook = nullptr;
    QString m_lxName;
    int32_t m_btId = 0;
    uint32_t m_picBackColor = 0;
    int32_t m_currBookID = 0;

    std::vector<int32_t> m_pictureIds;
    int32_t m_pictureCount = 0;
    QString m_leftOutNote;  // what the category's list left out, shown in the caption
    QString m_categoryNote; // why the category box is not whole, shown in the caption too
    int32_t m_currentIndex = 0;
    bool m_fitToWindow = true;
    bool m_slideRunning = false;
    bool m_stopRequested = false;
    bool m_randomOrder = true;
    bool m_fullView = false;
    bool m_chromeRestored = true;
    // The window's place before the full screen, given back when it is left; and a guard while this window
    // itself changes its state, so that only a change made elsewhere (the window manager) is followed.
    QRect m_normalGeometry;
    bool m_switchingScreen = false;
    bool m_rectRegion = true;
    double m_rememberedWidth = 0;
    double m_rememberedHeight = 0;
    int16_t m_effectStep = 0;
    int32_t m_folderIndex = 0;
    QPoint m_drag;
    bool m_dragging = false;
    int32_t m_lastZoomedId = 0;
    QString m_lastFolder;
    QImage m_ownImage;
    bool m_loaded = false;
    bool m_unloaded = false;
    QPointer<FormThunmb> m_fmThumb;

    // The running animation.
    Animation m_animation = Animation::None;
    // A slideshow's next step opens a picture: one that falls due during a command or a wait comes after it.
    CommandTimer m_timer{this, [this] {
                             m_tickPending = false;
                             runStep();
                         }};
    bool m_manualTicks = false;
    bool m_tickPending = false;
    int m_lastDelay = 0;
    std::function<void(const EffectFrame &)> m_frameHook;
    FolderChooser m_folderChooser;
    static FolderChooser &defaultChooser();
    int16_t m_mode = 1;
    int m_effect = -1;
    int m_phase = 0;
    int m_k = 0, m_kEnd = 0;
    int m_W = 0, m_H = 0, m_Wp = 0, m_Hi = 0, m_X0 = 0, m_Y0 = 0, m_F = 0, m_extra = 0;
    QImage m_img;
    std::vector<QImage> m_strip; // places 1 to 3
    QImage m_blindsSource, m_blindsTarget;
    int m_pass = 0, m_row = 0, m_blindsW = 0, m_blindsH = 0;
    QList<QString> m_folderFiles;
};
