/*
 * Lines of a long text that cost much to shape are drawn into images off the window thread, or put
 * together at once from emoji pictures, and handed back by the place where each begins. The window
 * thread calls request to queue a line, urgent or ahead, in a Channel that it shares under a mutex
 * with pool jobs, one job per queued line. drawNext draws a line unlocked, stores it, and posts at
 * most one queued call to the receiver at a time. find and drawsAtOnce first take what the workers
 * drew into the window thread's own table. reset and the destructor raise a generation, so that
 * lines drawn for an older text or look are dropped.
 */
#include "common/gui/WrappedLineImages.h"

#include "common/gui/WrappedEmojiLine.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMutex>
#include <QPainter>
#include <QRunnable>
#include <QSet>
#include <QStyle>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {
// The workers of every long box: a few, as a page of colour emoji keeps them all busy; ended with the application,
// before the fonts go.
QThreadPool *wrappedLinePool()
{
    // Made once and never deleted. The post routine, run as the application ends, drops the jobs
    // not yet started and waits for those running. The thread count is bounded to 2 to 4, so a
    // machine with 8 ideal threads gets 4.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(qBound(2, QThread::idealThreadCount(), 4));
        qAddPostRoutine([] {
            if (QThreadPool *ending = wrappedLinePool()) {
                ending->clear();
                ending->waitForDone();
            }
        });
        return made;
    }();
    return pool;
}

// The line drawn on the background, with a margin all round, and whether ink fell in the margin.
WrappedLineImages::Drawn wrappedLineDraw(const QString &text, const WrappedLineImages::Look &look,
                                         const WrappedLineImages::Ask &ask)
{
    WrappedLineImages::Drawn out;
    // Each draw takes its own copy of the font, so the worker shares no font data with the window
    // thread.
    const QFont font = wrappedLineOwnFont(look.font);
    const auto shaped =
        wrappedLineShape(text, ask.start, ask.end, ask.guessEnd, font, look.width, ask.anywhere, ask.rightToLeft);
    const QTextLine &line = shaped->line;
    // An empty piece gives no line: the result stays invalid.
    if (!line.isValid())
        return out;
    out.valid = true;
    out.length = line.textLength();
    out.natural = line.naturalTextWidth();
    // Where the window thread would draw it (see WrappedLabel::paintEvent).
    const Qt::Alignment align =
        QStyle::visualAlignment(ask.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight, look.align);
    // x is the line's offset in the box. At width 300 and natural 120, centred gives 90 and
    // right-aligned gives 180.
    qreal x = 0;
    if (align & Qt::AlignHCenter)
        x = (look.width - line.naturalTextWidth()) / 2;
    else if (align & Qt::AlignRight)
        x = look.width - line.naturalTextWidth();
    // Ink past the row reaches into the margin next to it (a glyph's parts stand close).
    const int margin = qMax(2, look.rowHeight / 4);
    const int ratio = qRound(look.pixelRatio);
    const QSize size(int(std::ceil(look.width)) + 2 * margin, look.rowHeight + 2 * margin);
    QImage image(size * ratio, look.format);
    image.setDevicePixelRatio(ratio);
    image.fill(look.background);
    // The background is read back from the image, so the scan compares pixels in the image's own
    // format.
    const QRgb ground = image.pixel(0, 0);
    {
        QPainter painter(&image);
        painter.setPen(look.ink);
        // The line is moved so that its left edge lands at margin + x and its baseline at margin +
        // ascent, whatever position the layout gave it.
        line.draw(&painter, QPointF(margin + x - line.x(), margin + look.ascent - line.ascent()));
    }
    const QRect row(QPoint(margin, margin) * ratio, QSize(size.width() - 2 * margin, look.rowHeight) * ratio);
    // Every pixel outside the row is checked. On the row's own scan lines the scan jumps from the
    // row's left edge to its right, so only the margin beside it is read. One pixel off the
    // background marks the line as spilling and ends the scan.
    for (int y = 0; y < image.height() && !out.spills; ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const bool inRow = y >= row.top() && y <= row.bottom();
        for (int px = 0; px < image.width(); ++px) {
            if (inRow && px == row.left()) {
                px = row.right();
                continue;
            }
            if (pixels[px] != ground) {
                out.spills = true;
                break;
            }
        }
    }
    // Only the row is kept: a few screenfuls of them are.
    if (!out.spills) {
        // copy drops the device pixel ratio, so it is set again.
        out.image = image.copy(row);
        out.image.setDevicePixelRatio(ratio);
        out.source = out.image.rect();
    }
    return out;
}
} // namespace

QFont wrappedLineOwnFont(const QFont &font)
{
    // Changing the style strategy makes the copy detach from the data it shared with `font`, and
    // setting it back leaves the font's look unchanged. Any value other than the current one does
    // that, hence the choice between two.
    QFont own = font;
    const QFont::StyleStrategy strategy = own.styleStrategy();
    own.setStyleStrategy(strategy == QFont::PreferQuality ? QFont::PreferDefault : QFont::PreferQuality);
    own.setStyleStrategy(strategy);
    return own;
}

WrappedLineShaped::WrappedLineShaped(const QString &text, const QFont &font, qreal width, bool anywhere,
                                     bool rightToLeft)
    : layout(text, font)
{
    QTextOption option;
    option.setWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setTabStopDistance(wrappedLineTabStop(font));
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    // Only one line is created, at the box's width; the text past its break is left unlaid.
    layout.beginLayout();
    line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

bool wrappedLineWorthImaging(QStringView line)
{
    int emoji = 0;
    // The loop returns as soon as the count reaches the threshold, so a long line is not read to
    // its end.
    for (const QChar c : line)
        if (((c.unicode() >= 0xD83C && c.unicode() <= 0xD83E) || c.unicode() == 0xFE0F) &&
            ++emoji >= kWrappedLineImagedEmoji)
            return true;
    return false;
}

qreal wrappedLineTabStop(const QFont &font)
{
    // The stop is rounded to whole pixels: an x advance of 7.4 gives 59.2, so 59.
    return qRound(8 * QFontMetricsF(font).horizontalAdvance(QLatin1Char('x')));
}

std::unique_ptr<WrappedLineShaped> wrappedLineShape(const QString &text, int start, int end, int guessEnd,
                                                    const QFont &font, qreal width, bool anywhere, bool rightToLeft)
{
    // For start 100, end 1000 and guessEnd 140, guess is 40 and the first piece is min(900, 40 + 5
    // + 16) = 61 characters.
    const int guess = qMin(guessEnd, end) - start;
    int take = qMin(end - start, guess + guess / 8 + 16);
    for (;;) {
        auto shaped = std::make_unique<WrappedLineShaped>(text.mid(start, take), font, width, anywhere, rightToLeft);
        // A line that took the whole piece might go on, so the piece is doubled (61, then 122) and
        // shaped again. The loop stops at the paragraph's end, on no line, or on a line that ended
        // inside the piece.
        if (take >= end - start || !shaped->line.isValid() || shaped->line.textLength() < take)
            return shaped;
        take = qMin(end - start, 2 * take);
    }
}

// Every queued job holds the channel too, so a job whose owner is gone finds the queues emptied.
// asked holds the starts that are queued or being drawn; drawn holds the lines the window thread
// has not taken yet.
struct WrappedLineImages::Channel
{
    QMutex mutex;
    QWaitCondition drawnOne;
    QObject *receiver = nullptr;
    std::function<void()> arrived;
    bool posted = false;
    quint64 generation = 0;
    QString text;
    Look look;
    std::deque<Ask> urgent;
    std::deque<Ask> ahead;
    QSet<int> asked; // waiting or being drawn
    QHash<int, Drawn> drawn;

    // One worker's turn: the most urgent line asked for, drawn. With `urgentOnly` (the window thread's turn while
    // it waits for the lines in sight), none of those ahead: whether there was one to draw.
    bool drawNext(bool urgentOnly = false)
    {
        QMutexLocker lock(&mutex);
        // The ahead queue is used only when nothing urgent waits and the caller is a worker.
        std::deque<Ask> &from = urgent.empty() && !urgentOnly ? ahead : urgent;
        if (from.empty())
            return false;
        const Ask ask = from.front();
        from.pop_front();
        // Text and look are copied under the lock so that the drawing, done unlocked, holds nobody
        // up. If the generation changed meanwhile, the line is dropped.
        const quint64 forGeneration = generation;
        const QString textNow = text;
        const Look lookNow = look;
        lock.unlock();
        Drawn out = wrappedLineDraw(textNow, lookNow, ask);
        lock.relock();
        if (generation != forGeneration)
            return true;
        asked.remove(ask.start);
        drawn.insert(ask.start, std::move(out));
        // This wakes waitFor. posted keeps at most one call pending until it runs, so lines drawn
        // close together reach arrived once.
        drawnOne.wakeAll();
        if (receiver && !posted) {
            posted = true;
            // The call holds only a weak pointer and does nothing once the channel is freed.
            // arrived is read under the lock and called outside it.
            std::weak_ptr<Channel> self = weak;
            QMetaObject::invokeMethod(
                receiver,
                [self] {
                    const std::shared_ptr<Channel> channel = self.lock();
                    if (!channel)
                        return;
                    std::function<void()> call;
                    {
                        QMutexLocker locked(&channel->mutex);
                        channel->posted = false;
                        call = channel->arrived;
                    }
                    if (call)
                        call();
                },
                Qt::QueuedConnection);
        }
        return true;
    }
    std::weak_ptr<Channel> weak;
};

namespace {
class WrappedLineJob : public QRunnable
{
public:
    explicit WrappedLineJob(std::shared_ptr<WrappedLineImages::Channel> channel) : m_channel(std::move(channel)) {}
    // A job draws whichever line is most urgent at its turn, not necessarily the one it was
    // started for.
    void run() override { m_channel->drawNext(); }

private:
    std::shared_ptr<WrappedLineImages::Channel> m_channel;
};
} // namespace

WrappedLineImages::WrappedLineImages(QObject *receiver, std::function<void()> arrived)
    : m_channel(std::make_shared<Channel>())
{
    // The channel keeps a weak pointer to itself, for the calls drawNext posts.
    m_channel->weak = m_channel;
    m_channel->receiver = receiver;
    m_channel->arrived = std::move(arrived);
}

WrappedLineImages::~WrappedLineImages()
{
    // Jobs still queued find nothing to draw, and a line being drawn now is dropped by the
    // generation check.
    QMutexLocker lock(&m_channel->mutex);
    m_channel->receiver = nullptr;
    m_channel->arrived = nullptr;
    ++m_channel->generation;
    m_channel->urgent.clear();
    m_channel->ahead.clear();
}

void WrappedLineImages::reset(const QString &text, const Look &look)
{
    m_text = text;
    m_emoji.reset();
    m_notComposed.clear();
    m_look = look;
    // Every queue and result of the older text is cleared, and the raised generation drops lines
    // being drawn now.
    m_look.font = wrappedLineOwnFont(look.font);
    m_hasLook = true;
    m_drawn.clear();
    QMutexLocker lock(&m_channel->mutex);
    ++m_channel->generation;
    m_channel->text = m_text;
    m_channel->look = m_look;
    m_channel->urgent.clear();
    m_channel->ahead.clear();
    m_channel->asked.clear();
    m_channel->drawn.clear();
}

void WrappedLineImages::take()
{
    QMutexLocker lock(&m_channel->mutex);
    for (auto at = m_channel->drawn.begin(); at != m_channel->drawn.end(); ++at)
        m_drawn.insert(at.key(), std::move(at.value()));
    m_channel->drawn.clear();
}

bool WrappedLineImages::drawsAtOnce(const Ask &ask)
{
    if (!m_hasLook)
        return false;
    take();
    return m_drawn.contains(ask.start) || compose(ask);
}

bool WrappedLineImages::compose(const Ask &ask)
{
    // Lines are put together only left to right, at ratio 1 and when not empty. A line that failed
    // once stays in m_notComposed until reset.
    if (ask.rightToLeft || m_look.pixelRatio != 1 || ask.end <= ask.start || m_notComposed.contains(ask.start))
        return false;
    if (!m_emoji)
        m_emoji = WrappedEmojiLine::forFont(m_look.font);
    const QStringView rest = QStringView(m_text).mid(ask.start, ask.end - ask.start);
    WrappedEmojiLine::Broken broken;
    if (!m_emoji->breakLine(rest, ask.guessEnd - ask.start, m_look.width, ask.anywhere, &broken)) {
        m_notComposed.insert(ask.start);
        return false;
    }
    Drawn out;
    out.valid = true;
    out.length = broken.length;
    out.natural = broken.natural;
    // Where the window thread would draw it (see wrappedLineDraw).
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, m_look.align);
    qreal x = 0;
    if (align & Qt::AlignHCenter)
        x = (m_look.width - broken.natural) / 2;
    else if (align & Qt::AlignRight)
        x = m_look.width - broken.natural;
    QImage image(QSize(int(std::ceil(m_look.width)), m_look.rowHeight), m_look.format);
    image.fill(m_look.background);
    bool inside = false;
    {
        QPainter painter(&image);
        painter.setPen(m_look.ink);
        painter.setFont(m_look.font);
        // x goes in 64ths of a pixel, rounded: 10.3 gives 659.
        inside =
            m_emoji->draw(painter, rest, broken.length, qint64(std::floor(x * 64 + 0.5)), m_look.ascent, image.rect());
    }
    // A picture reaching out of the row: the window thread draws the line over its neighbours.
    out.spills = !inside;
    if (inside) {
        out.image = std::move(image);
        out.source = out.image.rect();
    }
    // The line is stored even when it spills, so its length is known while the window thread draws
    // it itself.
    m_drawn.insert(ask.start, std::move(out));
    return true;
}

void WrappedLineImages::request(const Ask &ask)
{
    if (!m_hasLook || m_drawn.contains(ask.start))
        return;
    if (compose(ask))
        return;
    QMutexLocker lock(&m_channel->mutex);
    // A line a worker drew but not yet taken counts as drawn.
    if (m_channel->drawn.contains(ask.start))
        return;
    if (m_channel->asked.contains(ask.start)) {
        // Asked ahead and now in sight: drawn first.
        if (ask.urgent) {
            const auto was = std::find_if(m_channel->ahead.begin(), m_channel->ahead.end(),
                                          [&ask](const Ask &a) { return a.start == ask.start; });
            if (was != m_channel->ahead.end()) {
                m_channel->ahead.erase(was);
                m_channel->urgent.push_back(ask);
            }
        }
        return;
    }
    m_channel->asked.insert(ask.start);
    (ask.urgent ? m_channel->urgent : m_channel->ahead).push_back(ask);
    // The lock is released before the job starts. Urgent lines get the pool's higher priority.
    lock.unlock();
    if (QThreadPool *pool = wrappedLinePool())
        pool->start(new WrappedLineJob(m_channel), ask.urgent ? 1 : 0);
}

const WrappedLineImages::Drawn *WrappedLineImages::find(int start)
{
    take();
    const auto at = m_drawn.constFind(start);
    return at == m_drawn.constEnd() ? nullptr : &*at;
}

void WrappedLineImages::demoteUrgent()
{
    QMutexLocker lock(&m_channel->mutex);
    // The lines that were urgent go before the older lines ahead, keeping their order.
    m_channel->ahead.insert(m_channel->ahead.begin(), m_channel->urgent.begin(), m_channel->urgent.end());
    m_channel->urgent.clear();
}

void WrappedLineImages::waitFor(const std::vector<int> &starts)
{
    // drawing reads asked, so it is called only under the lock.
    const auto drawing = [this, &starts] {
        return std::any_of(starts.begin(), starts.end(),
                           [this](int start) { return m_channel->asked.contains(start); });
    };
    // The window thread draws lines in sight too while it waits (on a busy machine the workers get a core each
    // only now and then): each taken from the workers' queue, so no line is drawn twice.
    for (;;) {
        {
            QMutexLocker lock(&m_channel->mutex);
            if (!drawing())
                return;
        }
        // When no urgent line is left to take, the loop waits for the workers to finish the lines
        // being drawn; drawnOne is woken at each line stored.
        if (!m_channel->drawNext(true))
            break;
    }
    QMutexLocker lock(&m_channel->mutex);
    while (drawing())
        m_channel->drawnOne.wait(&m_channel->mutex);
}

void WrappedLineImages::trim(int from, int to, int most)
{
    take();
    if (m_drawn.size() <= most)
        return;
    // Pruning happens only past `most` lines, and then every line outside [from, to] goes.
    m_drawn.removeIf([from, to](const auto &kept) { return kept.key() < from || kept.key() > to; });
}
