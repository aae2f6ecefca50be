#pragma once
// Libraries of small generated pictures for the thumbnail and picture browser tests, made by the store in a
// temporary program folder:
//   图片 (category): 红 (png), 绿 (png), 说明 (text), then
//     风景: 蓝 (jpg)
//     保密 (protected by kSecret): 黑 (png)
//   其它: 白 (png)
#include "common/cInifile.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"
#include "ui/ModPublicMain.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

// A PNG whose header claims 30000 × 30000 pixels and whose data ends there.
inline QByteArray hugeClaimPng()
{
    QByteArray png = pictureBytes(Qt::gray, 4, 4);
    // IHDR's width and height follow the 8-byte signature, the chunk length and the type.
    auto put32 = [&](int at, quint32 v) {
        png[at] = char(v >> 24);
        png[at + 1] = char(v >> 16);
        png[at + 2] = char(v >> 8);
        png[at + 3] = char(v);
    };
    put32(16, 30000);
    put32(20, 30000);
    // The chunk's CRC-32 over its type and data, so the header itself reads as sound.
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(29, ~crc);
    return png.left(33); // signature and IHDR, no image data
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
        ModPublic::m_cIni().setPath(dir.filePath(QStringLiteral("test.INI")));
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
