// The reading background at a resize: a 6000 × 4000 JPEG drawn into a 1920 × 1080 text area (fitted and
// stretched, first draw and redraw of the unchanged file) and a 16 × 16 picture tiled over it. The pictures are
// left in <tmp>/zelvane_background/ for the outside reference:
//   convert photo.jpg -resize 1920x1080 out.ppm        convert -size 1920x1080 tile:small.png out.ppm
#include "benchsupport.h"
#include "ui/modGDIPlusResize.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {
QString folder()
{
    return QDir::tempPath() + QStringLiteral("/zelvane_background");
}

QString photo()
{
    const QString path = folder() + QStringLiteral("/photo.jpg");
    if (!QFile::exists(path)) {
        QDir().mkpath(folder());
        QImage img(6000, 4000, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 6000, 4000);
        g.setColorAt(0, Qt::darkBlue);
        g.setColorAt(1, Qt::yellow);
        p.fillRect(img.rect(), g);
        for (int i = 0; i < 200; ++i)
            p.fillRect((i * 977) % 6000, (i * 613) % 4000, 120, 80, QColor::fromHsv((i * 37) % 360, 200, 220));
        p.end();
        img.save(path, "JPG", 90);
    }
    return path;
}

QString small()
{
    const QString path = folder() + QStringLiteral("/small.png");
    if (!QFile::exists(path)) {
        QDir().mkpath(folder());
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        img.setPixel(3, 3, qRgb(255, 255, 255));
        img.save(path, "PNG");
    }
    return path;
}

// A file the cache has not seen: each iteration touches the file's time so it counts as changed.
void BM_FirstDraw(benchmark::State &state)
{
    const QString file = photo();
    const int16_t keep = int16_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QFile f(file);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addSecs(-state.iterations()), QFileDevice::FileModificationTime);
        f.close();
        state.ResumeTiming();
        benchmark::DoNotOptimize(modGDIPlusResize::tilePictureFromFile(file, 1920, 1080, keep, 0));
    }
    state.SetLabel(keep ? "fitted" : "stretched");
}
BENCHMARK(BM_FirstDraw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ResizeRedraw(benchmark::State &state)
{
    const QString file = photo();
    modGDIPlusResize::tilePictureFromFile(file, 1920, 1080, 1, 0);
    int w = 1900;
    for (auto _ : state) {
        w = w == 1900 ? 1920 : 1900; // a new size each time, as a resize gives
        benchmark::DoNotOptimize(modGDIPlusResize::tilePictureFromFile(file, w, 1080, 1, 0));
    }
}
BENCHMARK(BM_ResizeRedraw)->Unit(benchmark::kMillisecond);

void BM_Tile16(benchmark::State &state)
{
    const QString file = small();
    for (auto _ : state)
        benchmark::DoNotOptimize(modGDIPlusResize::tilePictureFromFile(file, 1920, 1080, 0, 0));
}
BENCHMARK(BM_Tile16)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runOffscreen(argc, argv);
}
