#pragma once
// Libraries of small generated pictures for the thumbnail and picture browser tests, made by the store in a
// temporary program folder:
//   图片 (category): 红 (png), 绿 (png), 说明 (text), then
//     风景: 蓝 (jpg)
//     保密 (protected by kSecret): 黑 (png)
//   其它: 白 (png)
#include "common/Settings.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"
#include "ui/ModPublicMain.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace picturefixture {
inline const QString kSecret = QStringLiteral("芝麻开门");

inline QByteArray pictureBytes(const QColor &colour, int w = 64, int h = 48, const char *format = "PNG")
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.fillRect(w / 4, h / 4, w / 4, h / 4, Qt::yellow);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A PNG of two colours with a 1-bit palette, as scanners and drawing programs save them: `pattern` gives the
// palette index of each pixel.
inline QByteArray twoColourPng(QSize size, QRgb first, QRgb second, const std::function<int(int, int)> &pattern)
{
    QImage image(size, QImage::Format_Mono);
    image.setColorTable({first, second});
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, uint(pattern(x, y)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG whose header claims 30000 × 30000 pixels and whose image data holds a few rows only.
inline QByteArray hugeClaimPng()
{
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        b[0] = char(v >> 24);
        b[1] = char(v >> 16);
        b[2] = char(v >> 8);
        b[3] = char(v);
        return b;
    };
    auto chunk = [&](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type) + data;
        quint32 crc = 0xFFFFFFFFu;
        for (char ch : body) {
            crc ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return be32(quint32(data.size())) + body + be32(~crc);
    };
    QByteArray ihdr = be32(30000) + be32(30000);
    ihdr += char(8); // bit depth
    ihdr += char(2); // RGB
    ihdr += QByteArray(3, '\0');
    // qCompress puts a 4-byte length before the zlib stream.
    const QByteArray rows = qCompress(QByteArray(3 * (1 + 3 * 30000), '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", rows) + chunk("IEND", {});
}

struct Library
{
    QString path;
    qint32 pictures = 0, scenery = 0, secret = 0, others = 0;
    qint32 red = 0, green = 0, note = 0, blue = 0, black = 0, white = 0;
};

inline qint32 addPicture(ctreebook &b, qint32 pid, const QString &title, QByteArray bytes,
                         const QString &format = QStringLiteral("png"))
{
    return b.insertOrUpdateBin(pid, title, bytes, static_cast<qint32>(bytes.size()), format, 0);
}

inline Library makeLibrary(const QString &path)
{
    Library lib;
    lib.path = path;
    ctreebook b;
    EXPECT_TRUE(b.createBookMDB(path));
    EXPECT_TRUE(b.openDB(path));
    lib.pictures = b.insertPathBT(QStringLiteral("图片"), 1, 0);
    lib.red = addPicture(b, lib.pictures, QStringLiteral("红"), pictureBytes(Qt::red));
    lib.green = addPicture(b, lib.pictures, QStringLiteral("绿"), pictureBytes(Qt::green));
    lib.note = b.insertText(lib.pictures, QStringLiteral("说明"), QStringLiteral("不是图片"), 0);
    lib.scenery = b.insertPathBT(QStringLiteral("风景"), lib.pictures, 0);
    lib.blue =
        addPicture(b, lib.scenery, QStringLiteral("蓝"), pictureBytes(Qt::blue, 64, 48, "JPG"), QStringLiteral("jpg"));
    lib.secret = b.insertPathBT(QStringLiteral("保密"), lib.pictures, 0);
    lib.black = addPicture(b, lib.secret, QStringLiteral("黑"), pictureBytes(Qt::black));
    lib.others = b.insertPathBT(QStringLiteral("其它"), 1, 0);
    lib.white = addPicture(b, lib.others, QStringLiteral("白"), pictureBytes(Qt::white));
    qint32 id = lib.secret;
    EXPECT_TRUE(b.putPasswd(kSecret, id));
    b.closeDB();
    return lib;
}

// A program folder and settings file of its own for each test.
class PictureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::setAppPath(dir.path());
        Settings::program().load(dir.filePath(QStringLiteral("test.INI")));
        lib = makeLibrary(dir.filePath(QStringLiteral("lib.mdb")));
        ASSERT_TRUE(book.openDB(lib.path));
    }
    void TearDown() override
    {
        book.closeDB();
        platform::setAppPath(QString());
    }

    QTemporaryDir dir;
    Library lib;
    ctreebook book;
};
} // namespace picturefixture
