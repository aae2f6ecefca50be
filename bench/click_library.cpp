// Makes the library that bench/click-outside.sh clicks through in the real programs: a short text, and a GBK novel
// of 50 KB and of 50 MB, all stored compressed. The short text is measured before each novel, so it must not begin
// as they do (they share their seed): it is cut from another part of the prose.
#include "clickpane.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: click-library <new library.mdb>\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    ctreebook b;
    if (!b.createBookMDB(path) || !b.openDB(path)) {
        std::fprintf(stderr, "click-library: %s could not be made\n", argv[1]);
        return 1;
    }
    const qint32 category = b.insertPathBT(QStringLiteral("小说"), 1, 0);
    CompressZIt zip;
    auto add = [&](const QString &title, const QByteArray &plain) {
        const std::optional<contentCodec::StoredContent> stored = contentCodec::encode(plain, true, zip);
        return stored && b.insertRec(category, title, QStringLiteral("txt"), stored->bytes, stored->size, stored->crc,
                                     stored->zed, 32) > 0;
    };
    const QByteArray other = clickpane::novel(200 * 1024);
    const qsizetype from = other.indexOf("\r\n", 100 * 1024) + 2;
    bool ok = add(QStringLiteral("序"), other.mid(from, 3000).left(other.mid(from, 3000).lastIndexOf("\r\n") + 2));
    ok = ok && add(QStringLiteral("50 KB"), clickpane::novel(50 * 1024));
    ok = ok && add(QStringLiteral("50 MB"), clickpane::novel(50 * 1024 * 1024));
    b.closeDB();
    if (!ok) {
        std::fprintf(stderr, "click-library: an item could not be stored\n");
        return 1;
    }
    return 0;
}
