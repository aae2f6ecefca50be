// Large contents go into a library and out of it piece by piece: the stored form is the one a whole write
// makes (same CRC, flag and size, a stream any zlib reads), damage is found before a file takes its name,
// and a disk that fails midway leaves no item and no file behind, and says why.
#include "libfixture.h"
#include "libraryfixture.h"

#include "platform/codepage.h"
#include "platform/iofault.h"
#include "store/Modcrc32.h"
#include "store/Modtree3.h"
#include "store/storedform.h"
#include "store/streamDecoder.h"
#include "store/streamEncoder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace libfixture;
using libraryfixture::expectSound;
using libraryfixture::noise;
using platform::IoFault;

namespace {
// GBK text of whole lines, as a novel is stored.
QByteArray gbkNovel(int size)
{
    // Whole numbered lines are appended until the buffer reaches size, and the result is then cut
    // to exactly size, so the last line may be partial. For example, gbkNovel(200) stops after the
    // first line that takes the length past 200 bytes and keeps the first 200.
    QByteArray out;
    // Each line carries its own number i, so the text never repeats exactly.
    for (int i = 0; out.size() < size; ++i)
        out += platform::toAnsi(QStringLiteral("第%1回 甄士隐梦幻识通灵，贾雨村风尘怀闺秀。\r\n").arg(i));
    return out.left(size);
}

// Runs the encoder over plain in pieces of `piece` bytes; the stored bytes.
QByteArray encodeInPieces(streamEncoder &enc, const QByteArray &plain, qsizetype piece)
{
    QByteArray out;
    // The sink keeps every piece and always returns true, so the encoder never meets a refusal
    // here.
    const streamEncoder::Sink sink = [&out](const char *d, int64_t n) {
        out.append(d, static_cast<qsizetype>(n));
        return true;
    };
    // The last piece is whatever remains. For plain of 5000 bytes in pieces of 161, that is 31
    // full pieces (4991 bytes) and then 9 bytes.
    for (qsizetype at = 0; at < plain.size(); at += piece)
        EXPECT_TRUE(enc.add(plain.constData() + at, std::min(piece, plain.size() - at), sink));
    // finish gets the same sink, so whatever the encoder still holds at the end lands after the
    // pieces already appended.
    EXPECT_TRUE(enc.finish(sink));
    return out;
}

// Feeds stored to a decoder in pieces and returns the verdict of finish(crc) only. A piece the
// decoder refuses stops the feeding, and the outcome is then whatever finish reports.
contentCodec::ReadResult decodeInPieces(const QByteArray &stored, bool zed, int64_t size, int32_t crc, qsizetype piece,
                                        QByteArray &plain)
{
    plain.clear();
    // The decoder is told before any byte arrives whether the stream is compressed and how many
    // plain bytes it must produce.
    streamDecoder dec(zed, size);
    const streamDecoder::Sink sink = [&plain](const char *d, int64_t n) {
        plain.append(d, static_cast<qsizetype>(n));
        return true;
    };
    for (qsizetype at = 0; at < stored.size(); at += piece) {
        if (!dec.add(stored.constData() + at, std::min(piece, stored.size() - at), sink))
            break;
    }
    return dec.finish(crc);
}

// What plain zlib makes of a stored stream, asked for exactly `size` bytes.
QByteArray zlibInflate(const QByteArray &stream, qsizetype size)
{
    // Room for exactly size bytes. uncompress fails when the stream holds more than that, so a
    // stream that is too long yields an empty array instead of a cut-off one.
    QByteArray out(size, Qt::Uninitialized);
    uLongf got = static_cast<uLongf>(size);
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &got, reinterpret_cast<const Bytef *>(stream.constData()),
                   static_cast<uLong>(stream.size())) != Z_OK)
        return QByteArray();
    // A stream that produces fewer bytes than size keeps only what it produced.
    out.truncate(static_cast<qsizetype>(got));
    return out;
}

// Streams contents above a few kilobytes for the length of a test.
class SmallStreamThreshold
{
public:
    // Sets the codec's stream threshold for the lifetime of the object and puts it back to 0 when
    // the object is destroyed.
    explicit SmallStreamThreshold(int64_t bytes) { contentCodec::setStreamThreshold(bytes); }
    ~SmallStreamThreshold() { contentCodec::setStreamThreshold(0); }
};
// 16 KiB, which is 16384 bytes. Of the fixture's contents, the 3000-byte text lies below it, and
// the 90 KiB, 120 KiB and 300 KiB + 11 contents lie above it.
constexpr int64_t kThreshold = 16 * 1024;

QByteArray bytesOfFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file fails the comparison
    // with its content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(ContentStream, EncoderMakesTheWholeWritersFormInAnyPieces)
{
    // One codec object serves every case and every piece size.
    CompressZIt zip;
    struct Case
    {
        const char *what;
        QByteArray plain;
        bool compress;
    };
    const Case cases[] = {
        {"short text, below the compression minimum", gbkNovel(200), true},
        {"text across the scrambled head", gbkNovel(5000), true},
        {"large text", gbkNovel(300 * 1024 + 7), true},
        {"noise, stored plain", noise(70 * 1024 + 3, 5), false},
        {"noise, compressed although it grows", noise(9000, 6), true},
    };
    for (const Case &c : cases) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(161), qsizetype(65536)}) {
            // Byte-by-byte feeding runs only for the cases of 200, 5000 and 9000 bytes. The 300
            // KiB and 70 KiB cases skip it.
            if (piece == 1 && c.plain.size() > 10000)
                continue;
            SCOPED_TRACE(std::string(c.what) + " in pieces of " + std::to_string(piece));
            const auto whole = contentCodec::encode(c.plain, c.compress, zip);
            ASSERT_TRUE(whole);
            streamEncoder enc(c.plain.size(), c.compress);
            const QByteArray stored = encodeInPieces(enc, c.plain, piece);
            EXPECT_EQ(enc.crc(), whole->crc);
            EXPECT_EQ(enc.zed(), whole->zed);
            // The copy is scrambled with the content's full length, so the compressed stream must
            // inflate to scrambled bytes, not to the plain ones.
            QByteArray scrambled = c.plain;
            contentCodec::scramble(scrambled, c.plain.size());
            // When compressed, the streamed bytes are checked by what they inflate to. When stored
            // plain, they must equal the whole writer's bytes exactly.
            if (enc.zed())
                EXPECT_EQ(zlibInflate(stored, c.plain.size()), scrambled); // any zlib reads it
            else
                EXPECT_EQ(stored, whole->bytes);
            // The whole reader and the piecewise one both give the content back.
            QByteArray back;
            // The two readers are crossed over: the whole decoder reads the streamed output, and
            // the piecewise decoder reads the whole writer's output.
            EXPECT_EQ(contentCodec::decode(stored, enc.zed(), c.plain.size(), enc.crc(), zip, back),
                      contentCodec::ReadResult::ok);
            EXPECT_EQ(back, c.plain);
            EXPECT_EQ(decodeInPieces(whole->bytes, whole->zed, c.plain.size(), whole->crc, piece, back),
                      contentCodec::ReadResult::ok);
            EXPECT_EQ(back, c.plain);
        }
    }
}

TEST(ContentStream, EncoderWithoutTheLengthStoresWhatItStoresWithTheLengthGivenFirst)
{
    // One block is 1 << 20 = 1048576 bytes. The cases sit just inside, exactly on and just past
    // block edges.
    constexpr qsizetype block = qsizetype(1) << 20;
    struct Case
    {
        const char *what;
        QByteArray plain;
        bool compress;
    };
    const Case cases[] = {
        {"empty", QByteArray(), true},
        {"below the compression minimum", gbkNovel(200), true},
        {"inside the first block", gbkNovel(5000), true},
        {"exactly one block", gbkNovel(block), true},
        {"a byte past the first block", gbkNovel(block + 1), true},
        {"exactly three blocks", gbkNovel(3 * block), true},
        {"several blocks and a part", gbkNovel(5 * block + 777), true},
        {"noise of several blocks, stored plain", noise(2 * block + 3, 8), false},
        {"noise inside the first block, stored plain", noise(9000, 4), false},
    };
    for (const Case &c : cases) {
        // 4093 does not divide a block, and block + 5 is larger than a block, so pieces straddle
        // block edges in both runs.
        for (const qsizetype piece : {qsizetype(4093), qsizetype(block + 5)}) {
            SCOPED_TRACE(std::string(c.what) + " in pieces of " + std::to_string(piece));
            streamEncoder given(c.plain.size(), c.compress);
            // For empty content the expected stored form is empty, and the encoder that was given
            // the length is never fed.
            const QByteArray expected = c.plain.isEmpty() ? QByteArray() : encodeInPieces(given, c.plain, piece);
            // This encoder is built without a length, so it must work out the size from what it
            // sees.
            streamEncoder found(c.compress);
            QByteArray sunk;
            const streamEncoder::Sink sink = [&sunk](const char *d, int64_t n) {
                sunk.append(d, static_cast<qsizetype>(n));
                return true;
            };
            for (qsizetype at = 0; at < c.plain.size(); at += piece)
                ASSERT_TRUE(found.add(c.plain.constData() + at, std::min(piece, c.plain.size() - at), sink));
            // seen() counts the bytes added so far, before finish is called.
            EXPECT_EQ(found.seen(), c.plain.size());
            ASSERT_TRUE(found.finish(sink)) << found.error().toStdString();
            EXPECT_EQ(found.size(), c.plain.size());
            EXPECT_EQ(found.seen(), c.plain.size());
            // An empty content must end with a CRC of 0. Otherwise the CRC matches the encoder
            // that was given the length.
            EXPECT_EQ(found.crc(), c.plain.isEmpty() ? 0 : given.crc());
            EXPECT_EQ(found.zed(), given.zed());
            // The stored form is prefix() followed by everything sunk. The length-less encoder
            // holds back a prefix that the caller must put in front of the sunk bytes.
            EXPECT_TRUE(found.prefix() + sunk == expected);
            if (c.plain.isEmpty())
                continue;
            QByteArray back;
            CompressZIt zip;
            // The stored form assembled this way must decode with the encoder's own size, flag and
            // CRC.
            EXPECT_EQ(contentCodec::decode(found.prefix() + sunk, found.zed(), c.plain.size(), found.crc(), zip, back),
                      contentCodec::ReadResult::ok);
            EXPECT_TRUE(back == c.plain);
        }
    }
}

TEST(ContentStream, EncoderWithoutTheLengthSaysWhyASinkOrTheLengthStopsIt)
{
    const QByteArray plain = gbkNovel(3 * 1024 * 1024);
    // A sink that takes the first blocks and then refuses: the encoder stops, with no codec error.
    int taken = 0;
    // The counter is 1 on the first call, so that call is accepted (1 < 2). The second call sees 2
    // and is refused, so the sink takes exactly one piece of output.
    const streamEncoder::Sink full = [&taken](const char *, int64_t) { return ++taken < 2; };
    streamEncoder enc(true);
    bool ok = true;
    // The loop condition stops at the first refused add, and finish is attempted only if every add
    // succeeded.
    for (qsizetype at = 0; at < plain.size() && ok; at += 65536)
        ok = enc.add(plain.constData() + at, std::min<qsizetype>(65536, plain.size() - at), full);
    if (ok)
        ok = enc.finish(full);
    EXPECT_FALSE(ok);
    // A refusal by the sink leaves error() empty, which is how a caller can tell a sink failure
    // from a codec failure.
    EXPECT_TRUE(enc.error().isEmpty());
}

TEST(ContentStream, EncoderRefusesAContentOfAnotherLength)
{
    const QByteArray plain = gbkNovel(4000);
    const streamEncoder::Sink drop = [](const char *, int64_t) { return true; };
    // A declared length one byte short makes add itself refuse the full content and set an error.
    streamEncoder longer(plain.size() - 1, true);
    EXPECT_FALSE(longer.add(plain.constData(), plain.size(), drop));
    EXPECT_FALSE(longer.error().isEmpty());
    // A declared length one byte too long lets every add pass, and only finish notices the missing
    // byte.
    streamEncoder shorter(plain.size() + 1, true);
    EXPECT_TRUE(shorter.add(plain.constData(), plain.size(), drop));
    EXPECT_FALSE(shorter.finish(drop));
    EXPECT_FALSE(shorter.error().isEmpty());
}

TEST(ContentStream, DecoderFindsEveryDamage)
{
    CompressZIt zip;
    const QByteArray plain = gbkNovel(40000);
    const auto z = contentCodec::encode(plain, true, zip);
    const auto p = contentCodec::encode(plain, false, zip);
    ASSERT_TRUE(z && z->zed && p && !p->zed);
    QByteArray flipped = z->bytes;
    // XOR with 0x55 always changes the byte at the middle of the compressed stream.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    struct Case
    {
        const char *what;
        QByteArray stored;
        bool zed;
        int64_t size;
        int32_t crc;
    };
    const Case cases[] = {
        {"a byte of the stream changed", flipped, true, plain.size(), z->crc},
        {"the stream cut short", z->bytes.left(z->bytes.size() - 10), true, plain.size(), z->crc},
        {"the stream gives more than the size", z->bytes, true, plain.size() - 1, z->crc},
        {"the stream gives less than the size", z->bytes, true, plain.size() + 1, z->crc},
        {"the CRC does not match", z->bytes, true, plain.size(), z->crc + 1},
        {"a plain row shorter than its size", p->bytes.left(p->bytes.size() - 1), false, plain.size(), p->crc},
        {"a plain row's CRC does not match", p->bytes, false, plain.size(), p->crc ^ 1},
        {"an insane size", p->bytes, false, storedform::maxContentSize + 1, p->crc},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray back;
        // Every case is fed in pieces of 4096 bytes and must end as damaged, not ok.
        EXPECT_EQ(decodeInPieces(c.stored, c.zed, c.size, c.crc, 4096, back), contentCodec::ReadResult::damaged);
    }
    // A plain row may hold more than its size: the rest is not the content.
    QByteArray back;
    // The extra "tail" bytes after size are ignored: decoding succeeds with pieces of 999 bytes
    // and returns only the content.
    EXPECT_EQ(decodeInPieces(p->bytes + "tail", false, plain.size(), p->crc, 999, back), contentCodec::ReadResult::ok);
    EXPECT_EQ(back, plain);
}

class LargeContent : public ::testing::Test
{
protected:
    // Declared first, so the small threshold is set before SetUp runs and is put back only after
    // the other members are torn down.
    SmallStreamThreshold small{kThreshold};
    QTemporaryDir dir;
    QString folder, libDir, lib;
    // Each key becomes a file name in folder. Export results are later matched to these contents
    // by file name.
    QHash<QString, QByteArray> contents; // by file name

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("书"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // Two large texts, a large binary and a small text that keeps the whole way.
        contents.insert(QStringLiteral("红楼梦.txt"), gbkNovel(300 * 1024 + 11));
        contents.insert(QStringLiteral("西游记.txt"), gbkNovel(90 * 1024));
        contents.insert(QStringLiteral("图.bin"), noise(120 * 1024, 9));
        contents.insert(QStringLiteral("短.txt"), gbkNovel(3000));
        // Every content is written to its own file, and the write must take all of its bytes.
        for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
            QFile f(folder + QLatin1Char('/') + it.key());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(it.value()), it.value().size());
        }
        libDir = dir.filePath(QStringLiteral("lib"));
        ASSERT_TRUE(QDir().mkpath(libDir));
        freshLibrary();
    }

    void freshLibrary()
    {
        lib = libDir + QStringLiteral("/lib.mdb");
        // The library file and its -wal, -shm and -journal companions are removed first, so each
        // call starts from a new, empty library. The failure test relies on this for every sample.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(lib + QLatin1String(suffix));
        ctreebook maker;
        ASSERT_TRUE(maker.createBookMDB(lib));
    }

    void importAll()
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib));
        QString path = folder;
        // The import must report one item per file written in SetUp, four in all.
        ASSERT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), contents.size());
    }

    // Finds the item by its title, which is the file's base name without the extension, among rows
    // whose path is 0.
    qint32 idOf(ctreebook &b, const QString &title)
    {
        return static_cast<qint32>(
            count(b, QStringLiteral("SELECT id FROM tree WHERE bt = ? AND path = 0"), {QFileInfo(title).baseName()}));
    }
};

TEST_F(LargeContent, ImportStoresWhatAWholeWriteStoresAndExportGivesItBack)
{
    importAll();
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    CompressZIt zip;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const qint32 id = idOf(b, it.key());
        ASSERT_GT(id, 0);
        contentCodec::StoredContent row;
        QString gs;
        ASSERT_TRUE(b.getNRStored(id, row, gs));
        // The whole writer's result, with compression chosen from the stored type, is the
        // reference for the streamed import.
        const auto whole = contentCodec::encode(it.value(), Modtree3::isCompressType(gs), zip);
        ASSERT_TRUE(whole);
        EXPECT_EQ(row.size, it.value().size());
        EXPECT_EQ(row.crc, whole->crc);
        EXPECT_EQ(row.zed, whole->zed);
        QByteArray scrambled = it.value();
        contentCodec::scramble(scrambled, scrambled.size());
        // The stored bytes, inflated when compressed and as they are otherwise, must equal the
        // scrambled content.
        EXPECT_EQ(row.zed ? zlibInflate(row.bytes, row.size) : row.bytes, scrambled);
        EXPECT_EQ(b.sizeByidNR(id), it.value().size());
        QByteArray back;
        EXPECT_EQ(b.getNR(id, back), it.value().size());
        EXPECT_EQ(back, it.value());
    }
    // A folder export and a single item's export write every byte back.
    const QString out = dir.filePath(QStringLiteral("out"));
    QString path = out;
    // Exports the whole folder of parent 1, and lastWrite must report that export as complete.
    b.saveToFileLX(1, path);
    EXPECT_TRUE(b.lastWrite().complete());
    const QStringList files = filesBelow(out);
    ASSERT_EQ(files.size(), contents.size()) << files.join(QLatin1Char(' ')).toStdString();
    // Each exported file is matched to its source content by file name alone, whatever sub-folder
    // it landed in.
    for (const QString &f : files)
        EXPECT_EQ(bytesOfFile(out + QLatin1Char('/') + f), contents.value(QFileInfo(f).fileName())) << f.toStdString();
    const QString one = dir.filePath(QStringLiteral("one"));
    QString onePath = one;
    // Exporting a single item must produce that one file and nothing else.
    ASSERT_TRUE(b.saveToFile(idOf(b, QStringLiteral("红楼梦.txt")), onePath));
    EXPECT_EQ(filesBelow(one), QStringList{QStringLiteral("红楼梦.txt")});
    EXPECT_EQ(bytesOfFile(one + QStringLiteral("/红楼梦.txt")), contents.value(QStringLiteral("红楼梦.txt")));
}

TEST_F(LargeContent, SingleFileWritersStreamAndReplace)
{
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    const QString novel = folder + QStringLiteral("/红楼梦.txt");
    const qint32 id = b.insertFile(1, novel, QString(), false);
    ASSERT_GT(id, 0);
    QByteArray back;
    EXPECT_EQ(b.getNR(id, back), contents.value(QStringLiteral("红楼梦.txt")).size());
    EXPECT_EQ(back, contents.value(QStringLiteral("红楼梦.txt")));
    // The file changes; rewriting the item takes the new bytes and nothing of the old.
    const QByteArray changed = gbkNovel(50 * 1024).toLower() + "end";
    {
        QFile f(novel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(changed), changed.size());
    }
    EXPECT_EQ(b.updateFile(id, 1, novel, QString(), false, false), id);
    EXPECT_EQ(b.getNR(id, back), changed.size());
    EXPECT_EQ(back, changed);
    expectSound(lib);
}

TEST_F(LargeContent, ADiskFailingMidwayLeavesNoItemAndSaysWhy)
{
    // Count the writes a streamed import makes under the library's folder, then fail each of a sample.
    int total = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib));
        // A fault count of 0 fails nothing here, since the insert is expected to succeed. seen()
        // then gives the number of writes under libDir.
        platform::IoFaultScope scope({IoFault::Write, 0, ENOSPC, true, libDir});
        ASSERT_GT(b.insertFile(1, folder + QStringLiteral("/红楼梦.txt"), QString(), false), 0);
        total = IoFault::seen();
    }
    ASSERT_GT(total, 2);
    // Fails the first write, the second, the middle one and the last one, each against a new
    // library.
    for (const int n : {1, 2, total / 2, total}) {
        SCOPED_TRACE(n);
        freshLibrary();
        QStringList lines;
        qint32 id = 0;
        {
            ctreebook b;
            ASSERT_TRUE(b.openDB(lib));
            // Every showmsg text is kept, and the last one must describe the failed import.
            QObject::connect(&b, &ctreebook::showmsg, [&lines](qintptr &, const QString &t, bool &) { lines << t; });
            // Fails the n-th write under libDir with ENOSPC.
            platform::IoFaultScope scope({IoFault::Write, n, ENOSPC, true, libDir});
            id = b.insertFile(1, folder + QStringLiteral("/红楼梦.txt"), QString(), false);
            ASSERT_TRUE(IoFault::fired());
        }
        EXPECT_EQ(id, 0);
        ctreebook b;
        ASSERT_TRUE(b.openDBReadOnly(lib));
        // Neither an item row nor a content row may survive the failed import.
        EXPECT_EQ(count(b, QStringLiteral("SELECT count(*) FROM tree WHERE path = 0")), 0);
        EXPECT_EQ(count(b, QStringLiteral("SELECT count(*) FROM nr")), 0);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("未导入 <"))) << lines.last().toStdString();
        EXPECT_TRUE(lines.last().contains(QStringLiteral("磁盘空间不足"))) << lines.last().toStdString();
        b.closeDB();
        expectSound(lib);
        // Nothing is left beside the library but its own files.
        for (const QString &f : QDir(libDir).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(f.startsWith(QStringLiteral("lib.mdb"))) << f.toStdString();
    }
}

TEST_F(LargeContent, ExportOnAFailingDiskLeavesNoFileAtItsName)
{
    importAll();
    const QString out = dir.filePath(QStringLiteral("out"));
    // The export is run once with failing writes and once with failing syncs. Each pass first
    // counts that operation and then samples failures.
    for (const IoFault::Op op : {IoFault::Write, IoFault::Sync}) {
        int total = 0;
        {
            ctreebook b;
            ASSERT_TRUE(b.openDBReadOnly(lib));
            const qint32 id = idOf(b, QStringLiteral("红楼梦.txt"));
            QDir(out).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(out));
            platform::IoFaultScope scope({op, 0, ENOSPC, true, out});
            QString path = out;
            ASSERT_TRUE(b.saveToFile(id, path));
            total = IoFault::seen();
        }
        ASSERT_GT(total, 0) << op;
        // First, middle and last. For a total of 5 the middle is (5 + 1) / 2 = 3, and for a total
        // of 1 all three samples are 1.
        for (const int n : {1, (total + 1) / 2, total}) {
            SCOPED_TRACE(QStringLiteral("op %1 at %2").arg(int(op)).arg(n).toStdString());
            QDir(out).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(out));
            ctreebook b;
            ASSERT_TRUE(b.openDBReadOnly(lib));
            QStringList lines;
            QObject::connect(&b, &ctreebook::showmsg, [&lines](qintptr &, const QString &t, bool &) { lines << t; });
            const qint32 id = idOf(b, QStringLiteral("红楼梦.txt"));
            bool written = true;
            {
                platform::IoFaultScope scope({op, n, ENOSPC, true, out});
                QString path = out;
                written = b.saveToFile(id, path);
                ASSERT_TRUE(IoFault::fired());
            }
            EXPECT_FALSE(written);
            // Only a flush after the rename leaves the file at its name, whole: its name may not last.
            const QStringList files = filesBelow(out);
            // The one case allowed to leave a file is a failure of the last counted sync. Every
            // other failure must leave the folder empty.
            if (op == IoFault::Sync && n == total && !files.isEmpty())
                EXPECT_EQ(bytesOfFile(out + QStringLiteral("/红楼梦.txt")),
                          contents.value(QStringLiteral("红楼梦.txt")));
            else
                EXPECT_EQ(files, QStringList());
            ASSERT_FALSE(lines.isEmpty());
            // The last message must carry the disk-full text the test looks for.
            EXPECT_TRUE(lines.last().contains(QStringLiteral("磁盘空间不足"))) << lines.last().toStdString();
        }
    }
}

TEST_F(LargeContent, DamagedContentNeverTakesAName)
{
    importAll();
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib));
        // A byte in the middle of the stored stream.
        const qint32 novel = idOf(b, QStringLiteral("红楼梦.txt"));
        // Replaces one byte after the first half with 0x00 and keeps the length. For a 10-byte row
        // it keeps bytes 1–5, writes 0x00 as byte 6 and keeps bytes 7–10.
        b.myDB().Execute(QStringLiteral("UPDATE nr SET nr = substr(nr, 1, length(nr) / 2) || x'00' || "
                                        "substr(nr, length(nr) / 2 + 2) WHERE id = ?"),
                         {novel});
        // The change is closed before the library is reopened read-only for the export.
        b.closeDB();
    }
    ctreebook b;
    ASSERT_TRUE(b.openDBReadOnly(lib));
    const qint32 novel = idOf(b, QStringLiteral("红楼梦.txt"));
    QStringList lines;
    QObject::connect(&b, &ctreebook::showmsg, [&lines](qintptr &, const QString &t, bool &) { lines << t; });
    const QString out = dir.filePath(QStringLiteral("out"));
    QString path = out;
    EXPECT_FALSE(b.saveToFile(novel, path));
    // A damaged item must not leave even a partial file under out.
    EXPECT_EQ(filesBelow(out), QStringList());
    EXPECT_TRUE(lines.contains(QStringLiteral("内容已损坏, 无法读取: <红楼梦>"))) << lines.join('\n').toStdString();
    // In a folder export the other items are still written.
    lines.clear();
    const QString all = dir.filePath(QStringLiteral("all"));
    QString allPath = all;
    b.saveToFileLX(1, allPath);
    // Only the damaged item is counted as missed, and the other three items are exported.
    EXPECT_EQ(b.exportMissed(), 1);
    QStringList names;
    for (const QString &f : filesBelow(all))
        names << QFileInfo(f).fileName();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("图.bin"), QStringLiteral("短.txt"), QStringLiteral("西游记.txt")}));
}
