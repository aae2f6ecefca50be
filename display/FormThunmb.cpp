/*
 * Shows the pictures listed under one library item as a grid of thumbnails on a tiled canvas, with
 * a title box and a size slider in a top bar and a vertical scroll bar beside the grid. The first
 * showing runs formLoad, which reads the id list, drops pictures under closed categories, restores
 * the window place and sets the slider. Each showing fills the grid at once, while a resize only
 * restarts the single-shot m_refill timer, whose pending fill flushPendingFill carries out. A fill
 * sizes the canvas, decodes the visible cells on worker threads and reuses its labels. A click
 * marks a thumbnail with the oval marker; a double-click emits showBookID. formUnload runs once,
 * from done or the destructor.
 */
#include "display/FormThunmb.h"

#include "common/Settings.h"
#include "common/gui/UserText.h"
#include "common/vbnum.h"
#include "display/PictureDecode.h"
#include "store/libraryLocks.h"
#include "store/libraryRecords.h"
#include "ui/MSubclass.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"
#include "ui/ModResource.h"
#include "ui/SettingsSections.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSemaphore>
#include <QSlider>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {
// Height of the top bar; the grid begins 2 pixels below it, as gridTop computes.
constexpr int kBarHeight = 28;
// How long the size must stay still before the grid is filled again.
constexpr int kRefillPauseMs = 150;

// The selection marker: an oval outline, 2 pixels of black, that lets the thumbnail show through.
class OvalMarker : public QWidget
{
public:
    // Mouse events pass through the marker, so a click on it still reaches the thumbnail
    // underneath.
    explicit OvalMarker(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 2));
        // The ellipse is inset by 1 pixel so the 2-pixel pen stays inside the widget: a 73×55
        // marker draws a 71×53 oval from (1,1).
        p.drawEllipse(QRectF(1, 1, width() - 2, height() - 2));
    }
};

// Every picture of the list decoded to a w × h cell on black. The bytes are read here, on the window's thread
// (the library is not shared between threads), and decoded by workers; at most two pictures per worker are in
// memory at a time.
std::vector<QImage> decodeCells(ctreebook &book, const std::vector<int32_t> &ids, size_t count, int w, int h)
{
    // Each task writes only its own index of out, so the workers never write the same element.
    std::vector<QImage> out(count);
    const int threads = std::max(1, QThread::idealThreadCount());
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    // Two permits per thread: with 4 threads, at most 8 pictures are read but not yet decoded, and
    // the loop waits in acquire until a worker releases one.
    QSemaphore free(threads * 2);
    for (size_t i = 0; i < count; ++i) {
        free.acquire();
        QByteArray bytes;
        // A picture that cannot be read leaves its cell black, as one that does not decode.
        if (!libraryRecords(book).getNRResult(ids[i], bytes).ok())
            bytes = QByteArray();
        // The bytes move into the task, while out and free are captured by reference; this holds
        // only because waitForDone runs before these locals go.
        pool.start([&out, &free, i, w, h, bytes = std::move(bytes)]() mutable {
            out[i] = PictureDecode::decodeFitted(bytes, w, h, 0);
            // The bytes are dropped before the permit is released, so the next read starts only
            // after this memory is freed.
            bytes = QByteArray();
            free.release();
        });
    }
    pool.waitForDone();
    return out;
}

// The canvas's background: a built-in tile repeated by the painter, so a tall canvas costs one tile of memory.
void setCanvasWallpaper(QWidget *canvas)
{
    QPixmap tile;
    // When the tile does not load, the canvas keeps its current palette.
    if (!tile.loadFromData(ModResource::customResource(ModPublic::randomWallpaperId())))
        return;
    QPalette pal = canvas->palette();
    pal.setBrush(QPalette::Window, QBrush(tile));
    canvas->setPalette(pal);
    canvas->setAutoFillBackground(true);
}
} // namespace

FormThunmb::FormThunmb(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("缩略图浏览与选择"));
    resize(600, 450);
    // The cell size starts from the stored thumbnail width, which the slider later writes back.
    m_cellSize = ModPublic::thumbWidth();

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Shape1 = new OvalMarker(Picture1);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    // Fixed marker size; thumbClick centres it on the chosen thumbnail.
    Shape1->setGeometry(0, 0, 73, 55);
    Shape1->hide();

    Picture2 = new QWidget(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setAutoFillBackground(true);
    Picture2->setGeometry(0, 0, width(), kBarHeight);
    Text1 = new QLineEdit(Picture2);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(4, 3, 300, kBarHeight - 6);
    Slider2 = new QSlider(Qt::Horizontal, Picture2);
    Slider2->setObjectName(QStringLiteral("Slider2"));
    Slider2->setGeometry(312, 3, 200, kBarHeight - 6);
    // The filter sees the slider's mouse release, so the grid is refilled once per drag rather
    // than for each value.
    Slider2->installEventFilter(this);

    vscScroll = new QScrollBar(Qt::Vertical, this);
    vscScroll->setObjectName(QStringLiteral("vscScroll"));
    // Scrolling only moves the canvas; nothing is decoded again.
    connect(vscScroll, &QScrollBar::valueChanged, this, [this] { placeCanvas(); });

    m_refill.setSingleShot(true);
    m_refill.setInterval(kRefillPauseMs);
}

FormThunmb::~FormThunmb()
{
    formUnload();
}

void FormThunmb::showEvent(QShowEvent *event)
{
    if (!m_loaded) {
        m_loaded = true;
        formLoad();
    }
    QDialog::showEvent(event);
    // The first showing fills at once; later resizes wait until the size stays still.
    layoutControls();
    // A refill queued by an earlier resize is dropped, since the grid is filled right now.
    m_refill.stop();
    fillThumbnails(m_cellSize, m_cellSize, 2);
    ModPublic::setFormWallpaper(this, 0);
}

void FormThunmb::formLoad()
{
    // Cleared first, so without a library the grid stays empty.
    m_ids.clear();
    Shape1->hide();
    ModPublic::loadWindowPlace(settings::keys::thumbsWindow, this);
    if (m_cbook) {
        std::vector<qint32> raw;
        const readResult<qint32> listed = libraryRecords(*m_cbook).getAllNRSubID(m_initID, raw, QStringLiteral("2"));
        // The pictures listed before a failed read are shown; the caption says the list is not whole. A picture
        // below a category still closed in this run stays hidden, as in the searches; one whose lock cannot be
        // read too.
        readResult<std::vector<qint32>> open = libraryLocks(*m_cbook).openRecordsOf(raw, listed.partialValue());
        // partialValue keeps the ids read before any failure.
        m_ids = std::move(open.partialValue());
        // A failed list read is reported ahead of a failed lock read.
        const QString unread = listed.isFailed() ? listed.reason() : (open.isFailed() ? open.reason() : QString());
        setWindowTitle(QStringLiteral("缩略图浏览与选择") +
                       ModPublic::leftOutNote(ModPublic::closedCategoriesIn(*m_cbook, m_initID)) +
                       (unread.isEmpty() ? QString() : ModPublic::unreadListNote(unread)));
    }
    // setValue clamps to 10–200: a stored width of 250 shows as 200, while m_cellSize stays 250
    // until the slider is released.
    Slider2->setEnabled(false);
    Slider2->setRange(10, 200);
    Slider2->setValue(m_cellSize);
    Slider2->setEnabled(true);
    // Wheel messages go to WindowProc until formUnload detaches them.
    MSubclass::AttachMessage(this, this, MSubclass::WM_MOUSEWHEEL);
}

void FormThunmb::done(int result)
{
    // done and the destructor both unload; m_unloaded makes the second call do nothing.
    formUnload();
    QDialog::done(result);
}

void FormThunmb::formUnload()
{
    // A window that never loaded has no place to save and no message to detach.
    if (!m_loaded || m_unloaded)
        return;
    m_unloaded = true;
    m_refill.stop();
    m_ids.clear();
    ModPublic::saveWindowPlace(settings::keys::thumbsWindow, this);
    MSubclass::DetachMessage(this, this, MSubclass::WM_MOUSEWHEEL);
}

int FormThunmb::gridTop() const
{
    return Picture2->y() + Picture2->height() + 2;
}

void FormThunmb::layoutControls()
{
    const int top = gridTop();
    const int sw = vscScroll->sizeHint().width();
    // The width leaves room for the scroll bar; the height is only a start, since layoutThumbArea
    // resizes it to the whole canvas.
    Picture1->setGeometry(1, top, std::max(0, width() - sw - 2), std::max(0, height() - top - 2));
    vscScroll->setGeometry(width() - sw, top, sw, std::max(0, height() - top - 2));
    Picture2->setGeometry(Picture2->x(), Picture2->y(), width() - Picture2->x(), Picture2->height());
    // The canvas moves up under the bar when scrolled, so the bar and scroll bar are raised to
    // stay on top.
    Picture2->raise();
    vscScroll->raise();
}

void FormThunmb::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Sizes seen while minimized, or before loading, are ignored.
    if (isMinimized() || !m_loaded)
        return;
    layoutControls();
    if (isVisible()) {
        // Each resize restarts the timer, so a run of resizes gives one fill once the size has
        // stayed still for 150 ms.
        m_refill.start();
        ModPublic::setFormWallpaper(this, 0);
    }
}

void FormThunmb::flushPendingFill()
{
    // Fills only when a refill is still pending.
    if (m_refill.isActive()) {
        m_refill.stop();
        fillThumbnails(m_cellSize, m_cellSize, 2);
    }
}

bool FormThunmb::layoutThumbArea()
{
    const int cell = m_cellSize;
    // Four pixels of margin: a width of 500 with cell 80 gives 496/80 = 6 columns.
    const int cols = cell > 0 ? (Picture1->width() - 4) / cell : 0;
    // A canvas narrower than one cell places nothing and leaves the scroll range as it was.
    if (cols < 1)
        return false;
    // One row is always added: 12 ids in 6 columns give 3 rows, the last one empty.
    const int64_t rows = static_cast<int64_t>(m_ids.size()) / cols + 1;
    // With cell 80, 3 rows and 6 columns the canvas is 240 + 12 + 2 = 254 pixels high, capped at
    // the largest widget size.
    const int64_t canvas = std::min<int64_t>(int64_t(cell) * rows + 2 * cols + 2, QWIDGETSIZE_MAX);
    Picture1->resize(Picture1->width(), static_cast<int>(canvas));
    const int visible = height() - gridTop() - 3;
    vscScroll->setEnabled(false);
    vscScroll->setMinimum(0);
    vscScroll->setMaximum(canvas > visible ? static_cast<int>(canvas - visible) : 0);
    // Page step is half a cell and single step a fifth plus one, rounded half to even: cell 80
    // gives 40 and 17.
    vscScroll->setPageStep(vb::roundHalfEven(cell / 2.0));
    vscScroll->setSingleStep(vb::roundHalfEven(cell / 5.0 + 1));
    // Every layout returns to the top; placeCanvas is called directly because valueChanged fires
    // only when the value actually changes.
    vscScroll->setValue(0);
    placeCanvas();
    vscScroll->setEnabled(true);
    setCanvasWallpaper(Picture1);
    return true;
}

void FormThunmb::placeCanvas()
{
    Picture1->move(Picture1->x(), gridTop() - vscScroll->value());
}

void FormThunmb::fillThumbnails(int cw, int ch, int t)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Counted even when the layout places nothing.
    ++m_fillCount;
    if (layoutThumbArea() && cw > 2 && ch > 2) {
        const int cols = (Picture1->width() - 4) / cw;
        // Rows that fit below offset t; count is capped by those cells and by the ids.
        const int64_t rows = (Picture1->height() - t - 2) / ch + 1;
        const size_t count = std::min<size_t>(m_ids.size(), static_cast<size_t>(rows * cols));
        std::vector<QImage> cells;
        if (m_cbook)
            cells = decodeCells(*m_cbook, m_ids, count, cw - 2, ch - 2);
        for (size_t index = 0; index < count; ++index) {
            const int row = static_cast<int>(index) / cols + 1, col = static_cast<int>(index) % cols + 1;
            // Labels are created only as needed and reused by later fills.
            if (static_cast<int>(index) >= Image1.size()) {
                auto *thumb = new QLabel(Picture1);
                thumb->setObjectName(QStringLiteral("Image1_%1").arg(index));
                thumb->setFrameShape(QFrame::Box);
                thumb->setLineWidth(1);
                thumb->setAlignment(Qt::AlignCenter);
                thumb->installEventFilter(this);
                Image1.append(thumb);
            }
            QLabel *thumb = Image1[static_cast<int>(index)];
            thumb->hide();
            thumb->setGeometry(cw * (col - 1) + 2, t + ch * (row - 1), cw - 2, ch - 2);
            // A null image (unreadable or undecodable) leaves the cell without a picture.
            thumb->setPixmap(cells.empty() || cells[index].isNull() ? QPixmap() : QPixmap::fromImage(cells[index]));
            const int32_t id = m_ids[index];
            const QString title = m_cbook ? ModPublic::shownTitle(*m_cbook, id) : QString();
            thumb->setToolTip(UserText::toolTip(title));
            thumb->setProperty("title", title);
            // The id is stored as text and read back on click or double-click.
            thumb->setProperty("Tag", QString::number(id));
            thumb->show();
        }
        // Elements are never removed while the window is open; those beyond the list stay out of sight.
        for (int i = static_cast<int>(count); i < Image1.size(); ++i)
            Image1[i]->hide();
        Shape1->raise();
    }
    QApplication::restoreOverrideCursor();
}

void FormThunmb::thumbClick(QLabel *thumb)
{
    Text1->setText(thumb->property("title").toString());
    m_selectID = thumb->property("Tag").toString().toInt();
    // Centres the marker on the thumbnail, whatever the cell size.
    Shape1->move(thumb->x() + (thumb->width() - Shape1->width()) / 2,
                 thumb->y() + (thumb->height() - Shape1->height()) / 2);
    Shape1->show();
    Shape1->raise();
}

void FormThunmb::thumbDblClick(QLabel *thumb)
{
    m_selectID = thumb->property("Tag").toString().toInt();
    // The owner id goes out as the window handle; handled is passed in, but its value is not read
    // after the emit.
    qintptr hwnd = m_ownerID;
    int32_t id = m_selectID;
    bool handled = false;
    emit showBookID(hwnd, id, handled);
}

int32_t FormThunmb::WindowProc(QWidget *, int32_t iMsg, int32_t wParam, int32_t)
{
    if (iMsg != MSubclass::WM_MOUSEWHEEL)
        return 0;
    const int step = vscScroll->pageStep();
    // A negative wParam scrolls down by one page step, anything else scrolls up.
    const int value = vscScroll->value() + (wParam < 0 ? step : -step);
    // A step that would leave the range is refused: the wheel never takes the last part of a step.
    if (value >= vscScroll->minimum() && value <= vscScroll->maximum())
        vscScroll->setValue(value);
    return 0;
}

bool FormThunmb::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Slider2) {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && Slider2->value() != m_cellSize) {
            m_cellSize = Slider2->value();
            ModPublic::setThumbWidth(m_cellSize);
            fillThumbnails(m_cellSize, m_cellSize, 2);
        }
        // Returns false, so the slider still handles the release itself.
        return false;
    }
    // Only labels of this grid count as thumbnails.
    if (auto *thumb = qobject_cast<QLabel *>(watched); thumb && Image1.contains(thumb)) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            thumbClick(thumb);
            // The press is consumed once it has selected the thumbnail.
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            thumbDblClick(thumb);
            return true;
        }
    }
    // Every other event goes to the default filter.
    return QDialog::eventFilter(watched, event);
}
