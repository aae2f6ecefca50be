// Whole files as bytes and texts, line lists, text streams, and saves that never lose the old file.
#include "common/clsFilePath.h"
#include "platform/codepage.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {
// Lists every entry, hidden ones included, sorted by name and without . and .., so a temporary
// file left by a failed save would show up.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Limits how large a file this process may write, so a save fails part-way as on a full disk.
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored before the soft limit is lowered, so a write past the limit fails with an
    // error instead of ending the process. Only rlim_cur changes, and m_ok records whether
    // setrlimit succeeded.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
    // Restores the old limit first and then the old handler, so no later test inherits the lowered
    // cap.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};
} // namespace

// saveBinFile answers 1 on success. loadBinFile answers the byte count, 8 here including the NUL
// and 0xFF, and replaces the target array's content.
TEST(TextFiles, BinaryRoundTrip)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("b.bin"));
    clsFilePath fp;
    const QByteArray data("\x00\x01\xFF\r\nabc", 8);
    EXPECT_EQ(fp.saveBinFile(f, data), 1);
    QByteArray back("untouched");
    EXPECT_EQ(fp.loadBinFile(f, back), 8);
    EXPECT_EQ(back, data);

    // Missing and empty files answer 0 and fill nothing.
    back = "untouched";
    EXPECT_EQ(fp.loadBinFile(dir.filePath(QStringLiteral("missing")), back), 0);
    writeFile(dir.filePath(QStringLiteral("empty")), QByteArray());
    EXPECT_EQ(fp.loadBinFile(dir.filePath(QStringLiteral("empty")), back), 0);
    EXPECT_EQ(back, QByteArray("untouched"));

    // An unallocated array saves nothing and leaves the file.
    EXPECT_EQ(fp.saveBinFile(f, QByteArray()), 0);
    EXPECT_EQ(readFile(f), data);
}

// loadBinFileLong reads little-endian 32-bit values and returns the count of whole ones: 10 / 4 =
// 2 here, and 4 / 4 = 1 below. In both files the vector gets one extra entry, which holds the
// leftover bytes zero-padded (05 06 gives 0x0605), or 0 when none are left.
TEST(TextFiles, BinaryAsLongValues)
{
    QTemporaryDir dir;
    clsFilePath fp;
    const QString f = dir.filePath(QStringLiteral("v.bin"));
    writeFile(f, QByteArray("\x01\x02\x03\x04\xFF\xFF\xFF\xFF\x05\x06", 10));
    std::vector<int32_t> v;
    EXPECT_EQ(fp.loadBinFileLong(f, v), 2);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], 0x04030201);
    EXPECT_EQ(v[1], -1);
    EXPECT_EQ(v[2], 0x0605);
    writeFile(f, QByteArray("\x01\x00\x00\x00", 4));
    EXPECT_EQ(fp.loadBinFileLong(f, v), 1);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(fp.loadBinFileLong(dir.filePath(QStringLiteral("missing")), v), 0);
}

TEST(TextFiles, FailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    clsFilePath fp;
    const QString f = dir.filePath(QStringLiteral("keep.txt"));
    const QByteArray old("old content\r\n");
    writeFile(f, old);
    // 100000 bytes cannot fit under the 4096-byte cap, so every save below must fail part-way.
    const QString big(100000, QLatin1Char('x'));
    {
        // The limit exists only inside this block, so it is lifted before the old file is read
        // back.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(fp.saveBinFile(f, big.toLatin1()), 0);
        EXPECT_EQ(fp.saveTxtFile(f, big), 0);
        vb::Array1<QString> lines;
        vb::redim(lines, 1);
        lines[1] = big;
        EXPECT_EQ(fp.saveTxtListFile(f, lines, 1), 0);
    }
    EXPECT_EQ(readFile(f), old);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("keep.txt")}); // no half-written file beside it

    // A list shorter than the count asked for fails before anything is written.
    vb::Array1<QString> two;
    vb::redim(two, 2);
    two[1] = QStringLiteral("a");
    two[2] = QStringLiteral("b");
    EXPECT_EQ(fp.saveTxtListFile(f, two, 3), 0);
    EXPECT_EQ(readFile(f), old);
}

TEST(TextFiles, SavesWriteAnsiWithCrLf)
{
    QTemporaryDir dir;
    clsFilePath fp;
    const QString f = dir.filePath(QStringLiteral("t.txt"));
    // Text is written in the ANSI code page with CR LF added, so 中a becomes D6 D0, a, CR, LF.
    EXPECT_EQ(fp.saveTxtFile(f, QStringLiteral("中a")), 1);
    EXPECT_EQ(readFile(f), QByteArray("\xD6\xD0"
                                      "a\r\n"));

    vb::Array1<QString> lines;
    vb::redim(lines, 3);
    // Entry 0 is never written, because saveTxtListFile takes entries 1 to n. An empty entry
    // becomes a bare CR LF.
    lines[0] = QStringLiteral("never written");
    lines[1] = QStringLiteral("one");
    lines[2] = QString();
    lines[3] = QStringLiteral("文");
    EXPECT_EQ(fp.saveTxtListFile(f, lines, 3), 1);
    EXPECT_EQ(readFile(f), QByteArray("one\r\n\r\n\xCE\xC4\r\n"));
    // n = 0 replaces the file with an empty one.
    EXPECT_EQ(fp.saveTxtListFile(f, lines, 0), 1);
    EXPECT_TRUE(QFileInfo::exists(f));
    EXPECT_EQ(readFile(f), QByteArray());
}

TEST(TextFiles, LoadTxtListFile)
{
    QTemporaryDir dir;
    clsFilePath fp;
    const QString f = dir.filePath(QStringLiteral("l.txt"));
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QStringList want;
    };
    // Each line is trimmed at both ends, and blank lines are dropped. CR LF, a lone LF and a lone
    // CR each end a line. ANSI bytes come back as Chinese text, and a line holding only a TAB is
    // kept.
    const Case cases[] = {
        {"CR LF", QByteArray("  a  \r\n\r\n   \r\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"lone LF",
         QByteArray("one\ntwo\n\nthree\n"),
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}},
        {"lone CR", QByteArray("x\ry"), {QStringLiteral("x"), QStringLiteral("y")}},
        {"ANSI", QByteArray("\xD6\xD0\xCE\xC4\r\n"), {QStringLiteral("中文")}},
        {"tab is no blank", QByteArray("\t\r\n"), {QStringLiteral("\t")}},
    };
    for (const Case &c : cases) {
        writeFile(f, c.bytes);
        vb::Array1<QString> lines;
        // The list is sized to 5 with entry 0 set, so the checks show it shrunk to the count read
        // while entry 0 is left alone.
        vb::redim(lines, 5);
        lines[0] = QStringLiteral("zero");
        const int n = fp.loadTxtListFile(f, lines);
        ASSERT_EQ(n, c.want.size()) << c.what;
        // The upper bound equals the line count, with the lines filling entries 1 to n.
        ASSERT_EQ(vb::ubound(lines), n) << c.what;
        EXPECT_EQ(lines[0], QStringLiteral("zero")) << c.what;
        for (int i = 1; i <= n; ++i)
            EXPECT_EQ(lines[i], c.want.at(i - 1)) << c.what;
    }
    // Nothing qualifies, or no file: the list is not touched.
    vb::Array1<QString> kept;
    vb::redim(kept, 2);
    kept[1] = QStringLiteral("k");
    writeFile(f, QByteArray("  \r\n\r\n"));
    EXPECT_EQ(fp.loadTxtListFile(f, kept), 0);
    EXPECT_EQ(fp.loadTxtListFile(dir.filePath(QStringLiteral("missing")), kept), 0);
    EXPECT_EQ(vb::ubound(kept), 2);
    EXPECT_EQ(kept[1], QStringLiteral("k"));
}

TEST(TextFiles, TextStreams)
{
    QTemporaryDir dir;
    clsFilePath fp;
    const QString f = dir.filePath(QStringLiteral("log.txt"));
    // A missing file is created empty.
    EXPECT_EQ(fp.getFromTxtFile(f), QString());
    EXPECT_TRUE(QFileInfo::exists(f));
    // Each call adds its text plus CR LF in ANSI, and getFromTxtFile reads the result back as the
    // same QString.
    EXPECT_TRUE(fp.appendToTxtFile(f, QStringLiteral("第一")));
    EXPECT_TRUE(fp.add2TxtFile(f, QStringLiteral("second")));
    EXPECT_EQ(readFile(f), platform::toAnsi(QStringLiteral("第一\r\nsecond\r\n")));
    EXPECT_EQ(fp.getFromTxtFile(f), QStringLiteral("第一\r\nsecond\r\n"));
    // A path inside a folder that does not exist answers false.
    EXPECT_FALSE(fp.appendToTxtFile(dir.filePath(QStringLiteral("no/such/folder/x.txt")), QStringLiteral("x")));

    // A line of one full-width space, an empty line and a one-space line are all dropped. Lone LFs
    // also split lines, and the result has CR LF after every kept line.
    writeFile(f, platform::toAnsi(QStringLiteral("a\r\n　\r\n\r\nb\n \nc")));
    EXPECT_EQ(fp.delAllSpaceLines(f), QStringLiteral("a\r\nb\r\nc\r\n"));
    // A missing file gives empty text and, unlike with getFromTxtFile, is not created.
    EXPECT_EQ(fp.delAllSpaceLines(dir.filePath(QStringLiteral("missing"))), QString());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST(TextFiles, NullLine)
{
    clsFilePath fp;
    // A line is blank when it is empty or made only of ASCII spaces, full-width spaces or NUL
    // characters. A TAB makes it non-blank.
    EXPECT_TRUE(fp.isNullLine(QString()));
    EXPECT_TRUE(fp.isNullLine(QStringLiteral("   ")));
    EXPECT_TRUE(fp.isNullLine(QStringLiteral("　 　")));
    EXPECT_TRUE(fp.isNullLine(QString(2, QChar(0))));
    EXPECT_FALSE(fp.isNullLine(QStringLiteral("\t")));
    EXPECT_FALSE(fp.isNullLine(QStringLiteral("  a")));
}

TEST(TextFiles, TextsOfAFolder)
{
    QTemporaryDir dir;
    clsFilePath fp;
    writeFile(dir.filePath(QStringLiteral("2.txt")), QByteArray());
    writeFile(dir.filePath(QStringLiteral("1.TXT")), QByteArray("A"));
    writeFile(dir.filePath(QStringLiteral(".hidden.txt")), QByteArray("H"));
    writeFile(dir.filePath(QStringLiteral("other.doc")), QByteArray("D"));
    QDir(dir.path()).mkdir(QStringLiteral("sub.txt"));
    // Only files whose extension matches txt, ignoring case, are read, so the hidden file, the
    // .doc file and the folder sub.txt are left out. Files come in name order. Each gives a
    // heading line from its base name, a blank line, its content ended by CR LF, and another blank
    // line.
    EXPECT_EQ(fp.getAllNRInPath(dir.path() + QLatin1Char('/'), QStringLiteral("txt")),
              QStringLiteral("《1》1\r\n\r\nA\r\n\r\n《2》2\r\n\r\n\r\n\r\n"));
    // With * every visible file is taken, so three headings appear: 1.TXT, 2.txt and other.doc.
    EXPECT_EQ(fp.getAllNRInPath(dir.path(), QStringLiteral("*")).count(QStringLiteral("《")), 3);
    // A missing folder gives empty text.
    EXPECT_EQ(fp.getAllNRInPath(dir.filePath(QStringLiteral("missing")), QStringLiteral("txt")), QString());
}
