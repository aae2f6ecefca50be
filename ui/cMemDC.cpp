/*
 * Keeps one off-screen QPixmap and a QPainter bound to it. The size and mono setters only mark a
 * rebuild; hDC() builds the pixmap lazily. The painter is ended before the pixmap is returned,
 * replaced or dropped, so the caller gets everything drawn so far.
 */
#include "ui/cMemDC.h"

#include <QBitmap>
#include <QPainter>

cMemDC::cMemDC() = default;

cMemDC::~cMemDC()
{
    release();
}

void cMemDC::setWidth(int32_t width)
{
    // Only growth marks a rebuild: width 100 then 80 keeps the 100-wide pixmap while Width reports
    // 80.
    if (width > m_width)
        m_rebuild = true;
    m_width = width;
}

void cMemDC::setHeight(int32_t height)
{
    if (height > m_height)
        m_rebuild = true;
    m_height = height;
}

void cMemDC::setMono(bool mono)
{
    if (mono != m_mono)
        m_rebuild = true;
    m_mono = mono;
}

bool cMemDC::build(const QPixmap *given)
{
    if (m_painter)
        m_painter->end();
    m_painter.reset();
    QPixmap made;
    if (given) {
        made = *given;
    } else {
        if (m_width <= 0 || m_height <= 0) {
            release();
            return false;
        }
        if (m_mono) {
            QBitmap mono(m_width, m_height);
            // A mono surface starts with every bit cleared, a colour one fully transparent.
            mono.clear();
            made = mono;
        } else {
            made = QPixmap(m_width, m_height);
            made.fill(Qt::transparent);
        }
    }
    if (made.isNull()) {
        release();
        return false;
    }
    m_bitmap = made;
    return true;
}

void cMemDC::release()
{
    if (m_painter)
        m_painter->end();
    m_painter.reset();
    m_bitmap = QPixmap();
}

QPainter *cMemDC::hDC()
{
    if (m_rebuild && build(nullptr))
        m_rebuild = false;
    if (m_bitmap.isNull())
        return nullptr;
    if (!m_painter)
        m_painter = std::make_unique<QPainter>();
    if (!m_painter->isActive() && !m_painter->begin(&m_bitmap))
        return nullptr;
    return m_painter.get();
}

const QPixmap &cMemDC::Bitmap()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    return m_bitmap;
}

QPixmap cMemDC::ExtractBitmap()
{
    if (m_painter)
        m_painter->end();
    m_painter.reset();
    QPixmap out = m_bitmap;
    m_bitmap = QPixmap();
    // The next hDC() builds a fresh pixmap at the kept size.
    m_rebuild = true;
    return out;
}

void cMemDC::InjectBitmap(const QPixmap &bitmap)
{
    release();
    m_width = bitmap.width();
    m_height = bitmap.height();
    build(&bitmap);
    // Cleared so that hDC() draws into the injected picture instead of replacing it.
    m_rebuild = false;
}
