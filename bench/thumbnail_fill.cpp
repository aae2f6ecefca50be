// The thumbnail window's own fill of a category of large photographs, for comparison with an outside
// thumbnailer on the same files (bench/thumbnail-compare.sh).
//   thumbnail-fill prepare <folder> [count] [width] [height]
//       writes count JPEG pictures (default 500 of 4000 × 3000) into <folder>/jpg and stores the same files in
//       the library <folder>/lib.mdb, in one category;
//   thumbnail-fill fill <folder> [cell]
//       opens the library, shows the thumbnail window on that category at cell size 60 (offscreen) and prints
//       the seconds of its fill and the number of thumbnails placed.
#include "display/FormThunmb.h"
#include "store/ctreebook.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QThread>

#include <cstdio>

namespace {
int usage()
{
    std::fprintf(stderr, "usage: thumbnail-fill prepare <folder> [count] [width] [height]\n"
                         "       thumbnail-fill fill <folder> [cell]\n");
    return 2;
}

// A photograph-like picture: smooth gradients with some detail, so the JPEG is of a realistic size.
QImage picture(int index, int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor::fromHsv((index * 37) % 360, 180, 230));
    g.setColorAt(1, QColor::fromHsv((index * 37 + 120) % 360, 200, 90));
    p.fillRect(img.rect(), g);
    p.setPen(QPen(Qt::white, 3));
    for (int i = 0; i < 40; ++i)
        p.drawEllipse(QPoint((i * 97 + index * 13) % width, (i * 61 + index * 7) % height), 40 + i * 5, 30 + i * 3);
    p.setFont(QFont(QStringLiteral("Sans"), 200));
    p.drawText(img.rect(), Qt::AlignCenter, QString::number(index));
    return img;
}

int prepare(const QString &folder, int count, int width, int height)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("jpg")))
        return 1;
    const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
    QFile::remove(lib);
    {
        ctreebook maker;
        if (!maker.createBookMDB(lib))
            return 1;
    }
    ctreebook book;
    if (!book.openDB(lib))
        return 1;
    const qint32 category = book.insertPathBT(QStringLiteral("照片"), 1, 0);
    for (int i = 1; i <= count; ++i) {
        const QString name = dir.filePath(QStringLiteral("jpg/%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        if (!QFile::exists(name)) {
            QImageWriter writer(name, "jpeg");
            writer.setQuality(85);
            if (!writer.write(picture(i, width, height)))
                return 1;
        }
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        QByteArray bytes = f.readAll();
        if (book.insertOrUpdateBin(category, QStringLiteral("照片%1").arg(i), bytes, static_cast<qint32>(bytes.size()),
                                   QStringLiteral("jpg"), 0) <= 0)
            return 1;
        if (i % 50 == 0)
            std::printf("%d\n", i), std::fflush(stdout);
    }
    book.closeDB();
    std::printf("category %d: %d pictures\n", category, count);
    return 0;
}

int fill(const QString &folder, int cell)
{
    ctreebook book;
    if (!book.openDB(QDir(folder).filePath(QStringLiteral("lib.mdb"))))
        return 1;
    const readResult<qint32> found = book.findPidPath(1, QStringLiteral("照片"));
    if (found.isFailed())
        return 1;
    const qint32 category = found.value();
    ModPublic::setThumbWidth(cell);
    FormThunmb window;
    window.setPicLib(&book);
    window.setInitID(category);
    window.resize(1000, 800);
    QElapsedTimer clock;
    clock.start();
    window.show(); // loads the list and fills the grid
    const double seconds = clock.nsecsElapsed() / 1e9;
    int placed = 0;
    for (QLabel *thumb : window.Image1)
        placed += thumb->isVisible() && !thumb->pixmap().isNull();
    std::printf("fill %.3f s, %d of %zu thumbnails, %d threads\n", seconds, placed, window.pictureList().size(),
                QThread::idealThreadCount());
    const bool whole = placed == static_cast<int>(window.pictureList().size());
    window.close();
    return whole ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ModPublic::initGlobals();
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return usage();
    if (args[1] == QLatin1String("prepare"))
        return prepare(args[2], args.value(3, QStringLiteral("500")).toInt(),
                       args.value(4, QStringLiteral("4000")).toInt(), args.value(5, QStringLiteral("3000")).toInt());
    if (args[1] == QLatin1String("fill"))
        return fill(args[2], args.value(3, QStringLiteral("60")).toInt());
    return usage();
}
