#pragma once
// An off-screen drawing surface for flicker-free drawing: a picture of Width x Height with a painter on
// it, made on first use and made again when the size grows or the colour mode changes. Shrinking keeps
// the larger picture. A caller draws through hDC() and takes the result with Bitmap() or ExtractBitmap().
#include <QPixmap>

#include <cstdint>
#include <memory>

class QPainter;

class cMemDC
{
public:
    cMemDC();
    ~cMemDC();
    cMemDC(const cMemDC &) = delete;
    cMemDC &operator=(const cMemDC &) = delete;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // A larger value than before marks the surface for rebuilding.
    void setWidth(int32_t width);
    void setHeight(int32_t height);

    // True asks for a one-bit picture, False for one like the screen's; a change marks a rebuild.
    bool Mono() const { return m_mono; }
    void setMono(bool mono);

    // The painter on the surface, building it first when marked; nullptr before anything could be built
    // (a size of 0), and then the mark stays so that the next call tries again.
    QPainter *hDC();

    // The picture as drawn so far (the painter is ended; the next hDC() goes on drawing into it).
    const QPixmap &Bitmap();

    // Hands the picture to the caller; the next hDC() makes a new one of the same size. A null picture
    // when there was none.
    QPixmap ExtractBitmap();
    // Takes the caller's picture as the surface; Width and Height become its size.
    void InjectBitmap(const QPixmap &bitmap);

private:
    bool build(const QPixmap *given);
    void release();

    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_mono = false;
    bool m_rebuild = false;
    QPixmap m_bitmap;
    std::unique_ptr<QPainter> m_painter;
};
