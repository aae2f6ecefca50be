// The picture browser's slideshows and transition effects. Each is an animation of the window's timer: a step
// draws one frame (or shows one picture) and answers how long to wait before the next, -1 to end. Only one runs
// at a time; stopSlides ends it at once.
#include "display/Formtree图像浏览.h"

#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "display/PictureDecode.h"
#include "platform/apppath.h"
#include "store/libraryRecords.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/modGDIPlusResize.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {
// A frame of a moving effect every 16 ms; a pass of the blinds takes 250 ms.
constexpr int kFrameMs = 16;
// With 16 ms frames one pass of the blinds spans (250 + 15) / 16 = 16 ticks, the rounding being
// upward.
constexpr int kBlindsPassMs = 250;
// The pause after each picture of a slideshow, per step of the slider.
constexpr int kPauseStepMs = 300;

} // namespace

// Records the delay and marks a step as due. When m_manualTicks is set the timer is not started,
// so the animation only advances when tick() is called from outside. The timer gets a negative
// delay as 0, but m_lastDelay keeps the value as given.
void Formtree图像浏览::schedule(int delayMs)
{
    m_lastDelay = delayMs;
    m_tickPending = true;
    if (!m_manualTicks)
        m_timer.start(std::max(0, delayMs));
}

// Runs the due step at most once: without a running animation or a pending tick it does nothing
// and answers false. The timer is stopped and the flag cleared before the step, so a manual tick
// and the timer cannot both run the same step.
bool Formtree图像浏览::tick()
{
    if (m_animation == Animation::None || !m_tickPending)
        return false;
    m_timer.stop();
    m_tickPending = false;
    runStep();
    return true;
}

// Phase 0 makes every step function begin with its setup. A zero delay runs the first step on the
// next timer turn or manual tick. A running animation is not ended here, so each starter ends it
// first where needed.
void Formtree图像浏览::startAnimation(Animation kind)
{
    m_animation = kind;
    m_slideRunning = true;
    m_phase = 0;
    schedule(0);
}

// Dispatches one step by kind and turns the answer into the next schedule: a delay of zero or more
// schedules again, and a negative one ends the animation.
void Formtree图像浏览::runStep()
{
    if (m_animation == Animation::None)
        return;
    // stopSlides and the toggling starters clear m_slideRunning. A step still due then ends the
    // animation instead of drawing one more frame.
    if (!m_slideRunning || m_stopRequested) {
        endAnimation();
        return;
    }
    int delay = -1;
    switch (m_animation) {
    case Animation::Slideshow:
        delay = stepSlideshow();
        break;
    case Animation::Blinds:
        delay = stepBlinds();
        break;
    case Animation::CrossFade:
        delay = stepCrossFade();
        break;
    case Animation::Effect:
        // Effects 6 and 7 are the scrolling strips. Effects 0 to 5 grow or move a single picture.
        delay = (m_effect >= 6) ? stepStrip() : stepEffect();
        break;
    case Animation::Folder:
        delay = stepFolder();
        break;
    case Animation::None:
        break;
    }
    // The step may have ended the animation itself. No further tick is scheduled then.
    if (m_animation == Animation::None)
        return;
    if (delay < 0)
        endAnimation();
    else
        schedule(delay);
}

// The kind is read before it is cleared, so the tail can still act per kind after every buffer and
// the timer are released.
void Formtree图像浏览::endAnimation()
{
    const Animation was = m_animation;
    m_animation = Animation::None;
    m_timer.stop();
    m_tickPending = false;
    m_img = QImage();
    m_strip.clear();
    m_blindsSource = m_blindsTarget = QImage();
    m_slideRunning = false;
    switch (was) {
    case Animation::Slideshow:
        showPictureAt(m_currentIndex);
        focusMenuButton();
        break;
    case Animation::CrossFade:
        // The frame left by the fade is a blend of two pictures: the current one is shown whole instead.
        Picture2->hide();
        layoutPictureArea();
        showPictureAt(m_currentIndex);
        break;
    case Animation::Effect:
        // The stop request is consumed here for effects and folder shows. The other kinds leave it
        // for their starters to clear.
        m_stopRequested = false;
        setFocus();
        showPictureAt(m_currentIndex);
        break;
    case Animation::Folder:
        m_stopRequested = false;
        break;
    case Animation::Blinds:
    case Animation::None:
        break;
    }
}

// The flags are set even when nothing runs. m_stopRequested then stays true until a starter or the
// end of an effect or folder show clears it.
void Formtree图像浏览::stopSlides()
{
    m_stopRequested = true;
    m_slideRunning = false;
    if (m_animation != Animation::None)
        endAnimation();
}

// Each frame is stamped with the running kind and passed to the hook when one is set. Without a
// hook, frames are only drawn on the labels.
void Formtree图像浏览::emitFrame(EffectFrame frame)
{
    frame.animation = m_animation;
    if (m_frameHook)
        m_frameHook(frame);
}

// In a full view the whole window is used. Otherwise the area lies below the combo box, whose
// bottom in window terms is Picture3's y plus the combo's own y and height. For example 10 + 5 +
// 20 = 35, so a 400-high window gives 400 − 36 = 364 rows, and the height never drops below 1.
QSize Formtree图像浏览::effectArea() const
{
    if (m_fullView)
        return size();
    const int comboBottom = Picture3->y() + Combo1->y() + Combo1->height();
    return QSize(width() - 1, std::max(1, height() - (comboBottom + 1)));
}

// Answers 0 when there is no list or the index bar has no second position. Otherwise it moves the
// 1-based current index by the given mode, loads that id's bytes and answers the id.
int32_t Formtree图像浏览::takeNextPicture(int16_t mode, QByteArray &bytes, bool caption)
{
    if (m_pictureIds.empty() || HScroll1->maximum() < 1)
        return 0;
    int32_t index = m_currentIndex;
    ModPublic::nextIndex(mode, index, HScroll1->minimum(), HScroll1->maximum());
    // An index outside 1..size answers 0 and leaves m_currentIndex and m_currBookID unchanged.
    if (index < 1 || index > static_cast<int32_t>(m_pictureIds.size()))
        return 0;
    m_currentIndex = index;
    m_currBookID = m_pictureIds[static_cast<size_t>(index - 1)];
    // Cleared before the read so a failed read cannot leave the previous picture's bytes behind.
    bytes = QByteArray();
    // A picture that cannot be read is passed over as one that does not decode.
    if (!libraryRecords(*m_cbook).getNRResult(m_currBookID, bytes).ok())
        bytes = QByteArray();
    if (caption)
        setPositionCaption(index, HScroll1->maximum());
    return m_currBookID;
}

// The width follows the aspect ratio. An 800×600 picture at height 300 gives 800·300/600 = 400.
// The tries are capped at m_pictureCount (at least 1), so a list that never decodes ends the
// effect instead of looping.
QImage Formtree图像浏览::nextImageByHeight(int16_t mode, int height)
{
    // A picture that does not decode is passed over; a list of nothing but such pictures ends the effect.
    for (int tries = 0; tries < std::max(1, m_pictureCount); ++tries) {
        QByteArray bytes;
        if (takeNextPicture(mode, bytes, true) == 0)
            return QImage();
        const QSize own = PictureDecode::pictureSize(bytes);
        if (!own.isValid() || own.isEmpty())
            continue;
        const int w = std::max(1, vb::roundHalfEven(double(own.width()) * height / own.height()));
        QImage img = PictureDecode::decodeScaled(bytes, QSize(w, height));
        if (!img.isNull())
            return img;
    }
    return QImage();
}

QImage Formtree图像浏览::nextImageByWidth(int16_t mode, int width)
{
    for (int tries = 0; tries < std::max(1, m_pictureCount); ++tries) {
        QByteArray bytes;
        if (takeNextPicture(mode, bytes, true) == 0)
            return QImage();
        const QSize own = PictureDecode::pictureSize(bytes);
        if (!own.isValid() || own.isEmpty())
            continue;
        // The same as by height with the roles swapped: 800×600 at width 400 gives a height of
        // 600·400/800 = 300.
        const int h = std::max(1, vb::roundHalfEven(double(own.height()) * width / own.width()));
        QImage img = PictureDecode::decodeScaled(bytes, QSize(width, h));
        if (!img.isNull())
            return img;
    }
    return QImage();
}

// ---- plain slideshow ----

void Formtree图像浏览::plainSlideshow(bool random)
{
    // The order is stored before the toggle check, so the keys that stop a show still set
    // randomOrder.
    m_randomOrder = random;
    if (m_slideRunning) {
        // Whatever runs stops; the picture at the position is shown again.
        m_slideRunning = false;
        if (m_animation != Animation::None)
            endAnimation();
        showPictureAt(m_currentIndex);
        focusMenuButton();
        return;
    }
    // The order stays as it was at the start; R changes randomOrder, not a running show.
    m_mode = random ? 2 : 1;
    m_stopRequested = false;
    startAnimation(Animation::Slideshow);
}

void Formtree图像浏览::sequentialSlideshow()
{
    plainSlideshow(false);
}

void Formtree图像浏览::randomSlideshow()
{
    plainSlideshow(true);
}

// Advances by setting the index bar's value and answers the pause as slider value × 300 ms. Slider
// 4 waits 1200 ms, and slider 0 moves on at the next timer turn. A bar with no second position
// ends the show.
int Formtree图像浏览::stepSlideshow()
{
    if (HScroll1->maximum() < 1)
        return -1;
    int32_t index = HScroll1->value();
    HScroll1->setValue(ModPublic::nextIndex(m_mode, index, HScroll1->minimum(), HScroll1->maximum()));
    return Slider1->value() * kPauseStepMs;
}

// ---- effects 0 to 7 ----

void Formtree图像浏览::effect(int n)
{
    // The key map sends keys 49 to 56 here as 0 to 7. Any other number is ignored.
    if (n < 0 || n > 7)
        return;
    // Asking for an effect while anything runs stops it and starts nothing.
    if (m_slideRunning) {
        m_slideRunning = false;
        if (m_animation != Animation::None)
            endAnimation();
        return;
    }
    m_effect = n;
    m_mode = m_randomOrder ? 2 : 1;
    m_stopRequested = false;
    // Frames are drawn in canvas coordinates, so the label goes back to the origin first.
    Picture1->move(0, 0);
    startAnimation(Animation::Effect);
}

// Phase 0 loads a picture scaled to the area's height and sets the range. Phase 1 moves m_k up to
// m_kEnd, and phase 2 moves it back down. The step is slider + 1 pixels per 16 ms frame, read
// again at each motion's start.
int Formtree图像浏览::stepEffect()
{
    const int s = Slider1->value() + 1;
    if (m_phase == 0) {
        const QSize area = effectArea();
        m_W = area.width();
        m_H = area.height();
        m_img = nextImageByHeight(m_mode, m_H);
        if (m_img.isNull())
            return -1;
        m_Wp = m_img.width();
        m_Hi = m_img.height();
        m_X0 = modGDIPlusResize::centerOffsetX(m_img, m_W);
        m_Y0 = modGDIPlusResize::centerOffsetY(m_img, m_H);
        m_effectStep = static_cast<int16_t>(s);
        switch (m_effect) {
        case 0:
        case 1:
            m_k = 5, m_kEnd = m_W;
            break;
        case 2:
            m_k = 5, m_kEnd = m_Hi;
            break;
        case 3:
        case 5:
            // The x offset runs from 10 − W to W, for example −590 to 600 for W = 600, so the
            // picture enters and leaves across the whole area.
            m_k = 10 - m_W, m_kEnd = m_W;
            break;
        case 4:
            // The y offset runs from −H to H in the same way.
            m_k = -m_H, m_kEnd = m_H;
            break;
        default:
            return -1;
        }
        m_phase = 1;
    }
    if (m_phase == 1 && m_k > m_kEnd) {
        // The second motion runs back, with the step read again.
        m_effectStep = static_cast<int16_t>(s);
        switch (m_effect) {
        case 0:
        case 1:
            m_k = m_Wp, m_kEnd = 5;
            break;
        case 2:
            m_k = m_Hi, m_kEnd = 5;
            break;
        case 3:
            m_k = m_W, m_kEnd = 10 - m_W;
            break;
        case 4:
            m_k = m_H, m_kEnd = -m_H;
            break;
        case 5:
            // The first picture leaves; the next one, scaled to the width, comes back in.
            m_img = nextImageByWidth(m_mode, m_W);
            if (m_img.isNull())
                return -1;
            m_H = m_img.height();
            m_k = m_W, m_kEnd = 1 - m_W;
            break;
        default:
            return -1;
        }
        m_phase = 2;
    }
    // When the way back is done the image is dropped and 0 is answered, so the next picture loads
    // on the next tick without a pause.
    if (m_phase == 2 && m_k < m_kEnd) {
        m_img = QImage();
        m_phase = 0;
        return 0;
    }
    const int dir = m_phase == 1 ? 1 : -1;
    EffectFrame frame;
    frame.effect = m_effect;
    frame.motion = m_phase;
    QPixmap picture;
    // Effects 0 to 2 pass a box size: effect 2 varies the height, and 0 and 1 vary the width.
    // Effects 3 to 5 pass an offset: 3 moves x at the centred y, 4 moves y at the centred x, and 5
    // moves both along m_k.
    if (m_effect <= 2) {
        int32_t bw = m_effect == 2 ? m_W : m_k;
        int32_t bh = m_effect == 2 ? m_k : m_H;
        frame.boxWidth = bw;
        frame.boxHeight = bh;
        picture = modGDIPlusResize::resizePictureFromImage(m_img, m_W, m_H, bw, bh, m_picBackColor,
                                                           static_cast<int16_t>(m_effect));
    } else {
        const int x = m_effect == 4 ? m_X0 : m_k;
        const int y = m_effect == 3 ? m_Y0 : m_k;
        int32_t w = m_W, h = m_H;
        frame.x = x;
        frame.y = y;
        picture = modGDIPlusResize::offsetPictureFromImage(m_img, x, y, w, h, 0);
    }
    frame.canvas = picture.size();
    Picture1->setPixmap(picture);
    Picture1->resize(picture.size());
    emitFrame(frame);
    // m_k advances only after drawing, so the first frame of each motion uses its start value.
    m_k += dir * m_effectStep;
    return kFrameMs;
}

// Effect 6 scrolls a row of pictures across and effect 7 a column down. m_strip holds them in
// slots 1 to 3, with slot 0 unused. m_k falls by slider + 1 each frame, and the strip shifts once
// the first picture, m_F long, has passed out.
int Formtree图像浏览::stepStrip()
{
    const bool across = m_effect == 6;
    const QSize area = effectArea();
    auto load = [&]() {
        return across ? nextImageByHeight(m_mode, area.height()) : nextImageByWidth(m_mode, area.width());
    };
    auto join = [&]() {
        const QPixmap strip = across ? modGDIPlusResize::joinImagesHorizontal(m_strip, 3, 0, area.height())
                                     : modGDIPlusResize::joinImagesVertical(m_strip, 3, area.width(), 0);
        m_img = strip.toImage();
        if (across) {
            // The strip is centred on the other axis. A 390-high strip in a 400-high area gives an
            // offset of 5.
            m_Y0 = vb::roundHalfEven((area.height() - m_img.height()) / 2.0);
            m_F = m_strip[1].width();
        } else {
            m_X0 = vb::roundHalfEven((area.width() - m_img.width()) / 2.0);
            m_F = m_strip[1].height();
        }
    };
    if (m_phase == 0) {
        // The picture of the round's start is passed over unseen; the strip is made of the next three.
        QByteArray unused;
        if (takeNextPicture(m_mode, unused, true) == 0)
            return -1;
        m_strip.assign(4, QImage());
        for (int i = 1; i <= 3; ++i) {
            m_strip[static_cast<size_t>(i)] = load();
            if (m_strip[static_cast<size_t>(i)].isNull())
                return -1;
        }
        join();
        // The strip starts at the third picture's size.
        m_k = across ? m_strip[3].width() : m_strip[3].height();
        m_extra = 0;
        m_phase = 1;
    }
    const int s = Slider1->value() + 1;
    m_effectStep = static_cast<int16_t>(s);
    m_k -= s;
    EffectFrame frame;
    frame.effect = m_effect;
    frame.motion = 1;
    int32_t w = across ? m_img.width() : area.width();
    int32_t h = across ? area.height() : m_img.height();
    frame.x = across ? m_k : m_X0;
    frame.y = across ? m_Y0 : m_k;
    const QPixmap picture = modGDIPlusResize::offsetPictureFromImage(m_img, frame.x, frame.y, w, h, 0);
    frame.canvas = picture.size();
    Picture1->setPixmap(picture);
    Picture1->resize(picture.size());
    emitFrame(frame);
    if (m_extra > 0) {
        // Two more frames of the old strip, then the new one takes over just off its start.
        if (--m_extra == 0) {
            join();
            m_k = -2 * s;
        }
    } else if (m_k < -m_F) {
        // The picture that left is dropped and a new one joins at the end. If none decodes, the
        // effect ends.
        m_strip[1] = m_strip[2];
        m_strip[2] = m_strip[3];
        m_strip[3] = load();
        if (m_strip[3].isNull())
            return -1;
        m_extra = 2;
    }
    return kFrameMs;
}

// ---- blinds ----

void Formtree图像浏览::blinds()
{
    // The blinds take over from whatever runs.
    if (m_animation != Animation::None)
        endAnimation();
    // The order is read once here. Changing randomOrder later does not reach a running blinds
    // show.
    m_mode = m_randomOrder ? 2 : 1;
    m_stopRequested = false;
    startAnimation(Animation::Blinds);
}

int Formtree图像浏览::stepBlinds()
{
    if (m_phase == 0) {
        const QSize area = effectArea();
        QImage rendering;
        // Pictures are taken without updating the caption until one decodes fitted to the area.
        for (int tries = 0; tries < std::max(1, m_pictureCount) && rendering.isNull(); ++tries) {
            QByteArray bytes;
            if (takeNextPicture(m_mode, bytes, false) == 0)
                return -1;
            rendering = PictureDecode::decodeFitted(bytes, area.width(), area.height(), m_picBackColor);
        }
        if (rendering.isNull())
            return -1;
        m_blindsSource = rendering;
        Picture2->setPixmap(QPixmap::fromImage(rendering));
        m_blindsW = rendering.width();
        m_blindsH = rendering.height();
        // The blinds sweep a canvas of the new picture's size: the one shown may have been fitted to another
        // area (a row taller, say), and its rows past the new picture's would stay when the sweep is done.
        m_blindsTarget = QImage(rendering.size(), QImage::Format_RGB32);
        m_blindsTarget.fill(modGDIPlusResize::fromColorRef(m_picBackColor));
        // The picture shown is painted onto the new canvas first, so the sweep replaces it row by
        // row.
        if (!Picture1->pixmap().isNull()) {
            QPainter shown(&m_blindsTarget);
            shown.drawPixmap(0, 0, Picture1->pixmap());
        }
        m_pass = 0;
        m_row = 0;
        m_phase = 1;
    }
    // Each pass copies every fourth row, spread over its share of time.
    const int ticksPerPass = (kBlindsPassMs + kFrameMs - 1) / kFrameMs;
    // Pass p copies rows p, p+4, p+8 and so on. With 600 rows each pass has 150 rows and 16 ticks,
    // which gives ⌈150/16⌉ = 10 rows per tick and so 15 ticks.
    const int rowsInPass = (m_blindsH - m_pass + 3) / 4;
    const int perTick = std::max(1, (rowsInPass + ticksPerPass - 1) / ticksPerPass);
    EffectFrame frame;
    frame.effect = 10;
    frame.motion = m_pass;
    {
        QPainter p(&m_blindsTarget);
        for (int i = 0; i < perTick && m_row < m_blindsH; ++i, m_row += 4) {
            p.drawImage(QRect(0, m_row, m_blindsW, 1), m_blindsSource, QRect(0, m_row, m_blindsW, 1));
            frame.rows.append(m_row);
        }
    }
    Picture1->setPixmap(QPixmap::fromImage(m_blindsTarget));
    frame.canvas = m_blindsTarget.size();
    emitFrame(frame);
    // After a pass's last row the next pass starts at the row equal to its number. After the
    // fourth pass, phase 0 waits the slideshow pause before the next picture.
    if (m_row >= m_blindsH) {
        if (++m_pass == 4) {
            m_phase = 0;
            return Slider1->value() * kPauseStepMs;
        }
        m_row = m_pass;
    }
    return kFrameMs;
}

// ---- cross-fade ----

void Formtree图像浏览::crossFade()
{
    if (m_slideRunning) {
        m_slideRunning = false;
        if (m_animation != Animation::None)
            endAnimation();
        return;
    }
    // Both labels cover the picture area at the origin, with the overlay stacked beneath the shown
    // picture for the blend.
    const QSize area = pictureAreaSize();
    Picture2->show();
    Picture1->setGeometry(0, 0, area.width(), area.height());
    Picture2->setGeometry(Picture1->geometry());
    Picture2->stackUnder(Picture1);
    m_stopRequested = false;
    startAnimation(Animation::CrossFade);
}

// Phase 0 puts the next picture into Picture2 and falls through, so the first blend is drawn in
// the same tick. Phase 1 raises alpha by slider + 1 per frame, and phase 2 lowers it. Phase 3
// turns back to 0 on the next tick, so the fade repeats until stopped or a picture fails.
int Formtree图像浏览::stepCrossFade()
{
    const QSize area = pictureAreaSize();
    auto rendered = [&](int16_t mode) {
        for (int tries = 0; tries < std::max(1, m_pictureCount); ++tries) {
            QByteArray bytes;
            if (takeNextPicture(mode, bytes, true) == 0)
                return QPixmap();
            const QImage c = PictureDecode::decodeFitted(bytes, area.width(), area.height(), m_picBackColor);
            if (!c.isNull())
                return QPixmap::fromImage(c);
        }
        return QPixmap();
    };
    // Each picture follows randomOrder as it is at that moment.
    const int16_t mode = m_randomOrder ? 2 : 1;
    EffectFrame frame;
    frame.effect = 9;
    switch (m_phase) {
    case 0: {
        m_effectStep = static_cast<int16_t>(Slider1->value() + 1);
        const QPixmap pic = rendered(mode);
        if (pic.isNull())
            return -1;
        Picture2->setPixmap(pic);
        m_k = 0;
        m_phase = 1;
        [[fallthrough]];
    }
    case 1:
        modGDIPlusResize::alphaBlendPicture(Picture2, Picture1, m_k);
        frame.motion = 1;
        frame.alpha = m_k;
        m_k += m_effectStep;
        // With a step of 5, alpha is drawn at 0, 5, … 255 over 52 frames. The switch then happens
        // when it reaches 260.
        if (m_k > 255) {
            // The following picture becomes the shown picture's own, revealed as the overlay fades out.
            const QPixmap next = rendered(mode);
            if (next.isNull())
                return -1;
            setShownPicture(next);
            Picture1->move(0, 0);
            m_k = 255;
            m_phase = 2;
        }
        break;
    case 2:
        modGDIPlusResize::alphaBlendPicture(Picture2, Picture1, m_k);
        frame.motion = 2;
        frame.alpha = m_k;
        m_k -= m_effectStep;
        if (m_k < 0)
            m_phase = 3;
        break;
    default:
        m_phase = 0;
        break;
    }
    frame.canvas = Picture1->pixmap().size();
    emitFrame(frame);
    return kFrameMs;
}

// ---- folder slideshow ----

void Formtree图像浏览::folderSlideshow()
{
    // An empty last folder is replaced by the application path as the chooser's starting point.
    if (m_lastFolder.isEmpty())
        m_lastFolder = platform::appPath();
    // Without a chooser the last folder becomes empty and no show starts.
    m_lastFolder =
        m_folderChooser ? m_folderChooser(this, QStringLiteral("请选择图片文件目录。"), m_lastFolder) : QString();
    if (!m_lastFolder.isEmpty())
        folderSlideshowOn(m_lastFolder);
}

// Collects the jpg names of the folder and sorts them only for sequential order. An empty folder
// changes nothing, and a running animation goes on.
void Formtree图像浏览::folderSlideshowOn(const QString &folder)
{
    clsFilePath fp;
    vb::Array1<QString> names;
    const int n = fp.getAllFnameInPath(folder, QStringLiteral("jpg"), names, true);
    if (n <= 0)
        return;
    if (!m_randomOrder)
        fp.sortfnamesByStr(names, n);
    m_folderFiles.clear();
    // The names array is 1-based. The loop stops at n or at the array's end, whichever comes
    // first.
    for (int i = 1; i <= n && static_cast<size_t>(i) < names.size(); ++i)
        m_folderFiles.append(names[static_cast<size_t>(i)]);
    // The folder slideshow takes over from whatever runs.
    if (m_animation != Animation::None)
        endAnimation();
    m_folderIndex = 0;
    m_stopRequested = false;
    startAnimation(Animation::Folder);
}

int Formtree图像浏览::stepFolder()
{
    const int n = static_cast<int>(m_folderFiles.size());
    if (n == 0)
        return -1;
    if (m_randomOrder) {
        // r = 0 would give 0, outside the list: the draw is kept within 1..n.
        m_folderIndex = std::clamp(vb::roundHalfEven(ModPublic::rnd() * n + 0.5), 1, n);
    } else {
        // In sequential order a list of 3 shows files 1, 2 and 3 and then ends. m_folderIndex is
        // 1-based, hence the − 1 below.
        if (m_folderIndex + 1 > n)
            return -1;
        ++m_folderIndex;
    }
    showPictureFile(m_folderFiles[m_folderIndex - 1]);
    return Slider1->value() * kPauseStepMs;
}

void Formtree图像浏览::showPictureFile(const QString &fileName)
{
    // A file that is no picture is passed over without a word.
    if (m_fitToWindow) {
        // Laid out first so the area size is current for the fit, then again once the new picture
        // is shown.
        layoutPictureArea();
        const QSize area = pictureAreaSize();
        const QImage canvas = PictureDecode::decodeFittedFile(fileName, area.width(), area.height(), m_picBackColor);
        if (canvas.isNull())
            return;
        setShownPicture(QPixmap::fromImage(canvas));
        layoutPictureArea();
    } else {
        const QImage whole = PictureDecode::decodeWholeFile(fileName);
        if (whole.isNull())
            return;
        // Only the unscaled picture is kept as m_ownImage. The fitted canvas is not kept.
        m_ownImage = whole;
        setShownPicture(QPixmap::fromImage(whole));
        layoutPictureArea();
    }
}
