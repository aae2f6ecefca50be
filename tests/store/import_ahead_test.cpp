// The walk ahead of a folder import when only a few files fit ahead: every file still comes out, in
// listing order, with its own bytes, also when the import passes some by.
#include "testsupport.h"

#include "store/CompressZIt.h"
#include "store/importAhead.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// A file's bytes as they are on disk, as the result the walk ahead made for it.
importPrepared aheadReadWhole(const QString &, const importAhead::fileRule &, const QByteArray &native, clsFilePath &,
                              CompressZIt &)
{
    QFile f(QString::fromLocal8Bit(native));
    importPrepared ready;
    if (!f.open(QIODevice::ReadOnly)) {
        ready.result = importPrepared::outcome::refused;
        return ready;
    }
    ready.result = importPrepared::outcome::stored;
    ready.content.emplace();
    ready.content->bytes = f.readAll();
    return ready;
}

importAhead::fileRule aheadTxtRule(const QString &)
{
    importAhead::fileRule rule;
    rule.gs = QStringLiteral("txt");
    return rule;
}

// One file is larger than all the room ahead: it goes alone.
QByteArray aheadBody(int i)
{
    if (i == 300)
        return QByteArray(100000, 'b');
    return QByteArray("file ") + QByteArray::number(i) + QByteArray(i % 7 * 1000, 'x');
}
} // namespace

TEST(ImportAhead, HandsOutEveryFileInOrderWhenOnlyAFewFitAhead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString top = dir.filePath(QStringLiteral("top"));
    constexpr int files = 600;
    for (int i = 0; i < files; ++i)
        testsupport::writeFile(top + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0')), aheadBody(i));
    testsupport::writeFile(top + QStringLiteral("/sub/last.txt"), "below");

    // Room for a handful of files: the walk waits for room again and again.
    struct passing
    {
        const char *what;
        int every; // the import passes by every n-th file; 0 takes all
    };
    for (const passing p : {passing{"takes every file", 0}, passing{"passes some by", 5}}) {
        SCOPED_TRACE(p.what);
        const QByteArray native = QFile::encodeName(top);
        importAhead ahead(top, native, QStringLiteral("*"), aheadTxtRule, aheadReadWhole, 3, 6 * 4096);
        importAhead::Entries entries;
        ASSERT_TRUE(ahead.listing(native, entries));
        int taken = 0;
        for (const clsFilePath::folderEntry &e : *entries) {
            if (e.type != clsFilePath::folderEntry::kind::file)
                continue;
            const int i = e.name.mid(1, 4).toInt();
            if (p.every != 0 && i % p.every == 0)
                continue;
            const std::optional<importPrepared> ready =
                ahead.take(native + '/' + e.native, QStringLiteral("txt"), false);
            ASSERT_TRUE(ready.has_value()) << e.name.toStdString();
            ASSERT_TRUE(ready->content.has_value());
            EXPECT_EQ(ready->content->bytes, aheadBody(i)) << e.name.toStdString();
            ++taken;
        }
        EXPECT_EQ(taken, p.every == 0 ? files : files - files / p.every);
        // The subfolder comes after all of them, and its file is still made ahead.
        importAhead::Entries below;
        ASSERT_TRUE(ahead.listing(native + "/sub", below));
        ASSERT_EQ(below->size(), 1u);
        const std::optional<importPrepared> last = ahead.take(native + "/sub/last.txt", QStringLiteral("txt"), false);
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->content->bytes, QByteArray("below"));
    }
}
