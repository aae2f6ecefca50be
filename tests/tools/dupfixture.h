#pragma once
// Small libraries for the duplicate finder's tests: real library files in a temporary folder, items with
// real stored contents, and rows whose CRC a test chooses (the search reads only the stored facts).
#include "store/libfixture.h"

#include "manager/tools/DupModel.h"
#include "store/contentCodec.h"

#include <zlib.h>

#include <QDir>

namespace dupfixture {
struct Row
{
    qint32 id;
    qint32 pid;
    QString title;
    QString gs;
    QByteArray content; // stored through the codec
};

// A library file with a category 2 "文学" under the root and the given items; its path.
inline QString makeLibrary(const QString &path, const QList<Row> &rows)
{
    {
        ctreebook maker;
        EXPECT_TRUE(maker.createBookMDB(path));
    }
    ctreebook b;
    EXPECT_TRUE(b.openDB(path));
    libfixture::addCategory(b, 2, 1, QStringLiteral("文学"));
    for (const Row &r : rows)
        libfixture::addItem(b, r.id, r.pid, r.title, r.gs, r.content);
    b.closeDB();
    return path;
}

// A row with a chosen CRC and size whose stored bytes do not matter (the search never reads them).
inline void addFactsRow(ctreebook &b, qint32 id, qint32 pid, const QString &title, const QString &gs, qint32 size,
                        qint32 crc)
{
    libfixture::addTreeRow(b, id, pid, title, false, size);
    dao::Recordset nr = b.nrRS();
    nr.AddNew();
    nr.setValue(QStringLiteral("id"), id);
    nr.setValue(QStringLiteral("gs"), gs);
    nr.setValue(QStringLiteral("size"), size);
    nr.setValue(QStringLiteral("crc"), crc);
    nr.setValue(QStringLiteral("zed"), false);
    nr.AppendChunk(QStringLiteral("nr"), QByteArray("x"));
    nr.Update();
}

// The CRC the store keeps for a content.
inline qint32 storedCrc(const QByteArray &content)
{
    CompressZIt zip;
    return contentCodec::encode(content, false, zip)->crc;
}

// `content` with four bytes appended so that its stored CRC is `target` (CRC-32 is linear: the four bytes
// are worked out backwards from the wanted register).
inline QByteArray forgeCrc(const QByteArray &content, qint32 target)
{
    static uint32_t table[256];
    static uint8_t topIndex[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
        topIndex[c >> 24] = uint8_t(i);
    }
    QByteArray padded = content + QByteArray(4, '\0');
    QByteArray scrambled = padded;
    contentCodec::scramble(scrambled, scrambled.size());
    const QByteArray prefix = scrambled.left(scrambled.size() - 4);
    const uint32_t before =
        uint32_t(crc32(0, reinterpret_cast<const Bytef *>(prefix.constData()), uInt(prefix.size()))) ^ 0xFFFFFFFFu;
    uint32_t reg = uint32_t(target) ^ 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) {
        const uint8_t j = topIndex[reg >> 24];
        reg = ((reg ^ table[j]) << 8) | j;
    }
    const uint32_t tail = reg ^ before;
    for (int i = 0; i < 4; ++i)
        padded[padded.size() - 4 + i] = char((tail >> (8 * i)) & 0xFF);
    return padded;
}

inline QString libPath(const QTemporaryDir &dir, const QString &name)
{
    return dir.filePath(name);
}
} // namespace dupfixture
