// Extraction of archives made here with libarchive's writer (and one zip written byte by byte): the tree
// and the bytes that come out, the names that must be refused, and the limits against oversized output.
#include "manager/batch/ArchiveExtract.h"
#include "platform/codepage.h"
#include "platform/db/Database.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/Snapshot.h"
#include "support/heldlocks.h"
#include "support/libraryholder.h"
#include "support/smalltmpfs.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

namespace {

struct Item
{
    QByteArray name; // stored bytes
    QByteArray data;
    enum Kind { File, Folder, Symlink, Hardlink } kind = File;
    QByteArray linkTarget = {};
};

enum class Format { Zip, TarGz, SevenZip };

void writeArchive(const QString &path, Format format, const std::vector<Item> &items, const char *password = nullptr)
{
    archive *a = archive_write_new();
    switch (format) {
    case Format::Zip:
        archive_write_set_format_zip(a);
        archive_write_set_options(a, "hdrcharset=UTF-8");
        if (password) {
            archive_write_set_options(a, "zip:encryption=zipcrypt");
            archive_write_set_passphrase(a, password);
        }
        break;
    case Format::TarGz:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
        break;
    case Format::SevenZip:
        archive_write_set_format_7zip(a);
        break;
    }
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const Item &item : items) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, item.name.constData());
        archive_entry_set_perm(e, 0644);
        switch (item.kind) {
        case Item::File:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, item.data.size());
            break;
        case Item::Folder:
            archive_entry_set_filetype(e, AE_IFDIR);
            break;
        case Item::Symlink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, item.linkTarget.constData());
            break;
        case Item::Hardlink:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, item.linkTarget.constData());
            break;
        }
        ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        if (item.kind == Item::File && !item.data.isEmpty())
            archive_write_data(a, item.data.constData(), item.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

void put16(QByteArray &b, quint32 v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
void put32(QByteArray &b, quint32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A stored zip whose entries carry the UTF-8 flag or not, as given: written by hand because writers set
// the flag on their own.
QByteArray handZip(const std::vector<std::pair<QByteArray, bool>> &names, const QByteArray &data)
{
    QByteArray out, central;
    const quint32 crc = crc32(0, reinterpret_cast<const Bytef *>(data.constData()), data.size());
    for (const auto &[name, utf8] : names) {
        const quint32 offset = out.size();
        const quint32 flags = utf8 ? 0x0800 : 0;
        out.append("PK\x03\x04", 4);
        put16(out, 20), put16(out, flags), put16(out, 0), put16(out, 0), put16(out, 0x21);
        put32(out, crc), put32(out, data.size()), put32(out, data.size());
        put16(out, name.size()), put16(out, 0);
        out.append(name).append(data);
        central.append("PK\x01\x02", 4);
        put16(central, 20), put16(central, 20), put16(central, flags), put16(central, 0), put16(central, 0);
        put16(central, 0x21), put32(central, crc), put32(central, data.size()), put32(central, data.size());
        put16(central, name.size()), put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0);
        put32(central, 0), put32(central, offset);
        central.append(name);
    }
    const quint32 cdOffset = out.size();
    out.append(central);
    out.append("PK\x05\x06", 4);
    put16(out, 0), put16(out, 0), put16(out, names.size()), put16(out, names.size());
    put32(out, central.size()), put32(out, cdOffset), put16(out, 0);
    return out;
}

// A plain ustar archive with the names stored as the given bytes: writers convert names on their own.
QByteArray handTar(const std::vector<std::pair<QByteArray, QByteArray>> &files)
{
    QByteArray out;
    for (const auto &[name, data] : files) {
        QByteArray h(512, '\0');
        h.replace(0, name.size(), name);
        h.replace(100, 8, "0000644", 8);
        h.replace(108, 8, "0000000", 8);
        h.replace(116, 8, "0000000", 8);
        h.replace(124, 12, QByteArray::number(data.size(), 8).rightJustified(11, '0') + '\0');
        h.replace(136, 12, "00000000000", 12);
        h[156] = '0';
        h.replace(257, 8,
                  QByteArray("ustar\0"
                             "00",
                             8));
        h.replace(148, 8, QByteArray(8, ' '));
        unsigned sum = 0;
        for (char c : h)
            sum += static_cast<unsigned char>(c);
        h.replace(148, 8, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
        out += h;
        out += data;
        out += QByteArray((512 - data.size() % 512) % 512, '\0');
    }
    return out + QByteArray(1024, '\0');
}

using Tree = std::map<std::string, std::string>;

// Every file under `folder`: its relative path and the SHA-256 of its bytes; folders as "/".
Tree tree(const QString &folder)
{
    Tree out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(folder).relativeFilePath(path);
        const QFileInfo info(path);
        QString what;
        if (info.isSymLink()) {
            what = QStringLiteral("link");
        } else if (info.isDir()) {
            what = QStringLiteral("/");
        } else {
            // A file that cannot be read back is named so, never taken for an empty one.
            QFile f(path);
            what = f.open(QIODevice::ReadOnly)
                       ? QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex())
                       : QStringLiteral("unreadable: ") + f.errorString();
        }
        out[rel.toStdString()] = what.toStdString();
    }
    return out;
}

std::string sha(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

using testsupport::readFile;
using testsupport::writeFile;

class ArchiveExtractTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString target() const { return dir.filePath(QStringLiteral("out")); }
    QString canary() const { return dir.filePath(QStringLiteral("x")); }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeFile(canary(), "canary");
    }
};

TEST(SafeEntryPath, RefusesNamesThatLeaveTheTarget)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"a/b.txt", "a/b.txt"},
        {"./a//b.txt", "a/b.txt"},
        {"a\\b.txt", "a/b.txt"},
        {"../evil", ""},
        {"/abs", ""},
        {"a\\..\\..\\x", ""},
        {"a/../b", ""},
        {"C:\\x", ""},
        {QStringView(u"a\0b", 3).toString(), ""},
        {"..", ""},
        {"...", "..."},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(batch::safeEntryPath(name), expected) << name.toStdString();
}

// The same hostile set in each format: the good files come out byte for byte, the rest is refused and
// reported, and the file beside the target is never touched.
TEST_F(ArchiveExtractTest, HostileNamesAndLinksAreRefusedInEveryFormat)
{
    const QByteArray good1 = "first file\n", good2 = QByteArray(300000, 'z') + "end";
    const std::vector<Item> items = {
        {"docs/", {}, Item::Folder},   {"docs/a.txt", good1},    {"b/深/c.bin", good2},
        {"../evil", "evil"},           {"/abs", "abs"},          {"a\\..\\..\\x", "through backslashes"},
        {"l", {}, Item::Symlink, "/"}, {"l/x", "beside a link"}, {"hard", {}, Item::Hardlink, "docs/a.txt"},
    };
    const std::vector<std::pair<Format, QString>> formats = {
        {Format::Zip, "t.zip"}, {Format::TarGz, "t.tar.gz"}, {Format::SevenZip, "t.7z"}};
    for (const auto &[format, fileName] : formats) {
        SCOPED_TRACE(fileName.toStdString());
        const QString archivePath = dir.filePath(fileName);
        // Only tar keeps hard links; the other writers store the entry as an ordinary empty file.
        std::vector<Item> packed = items;
        if (format != Format::TarGz)
            packed.pop_back();
        writeArchive(archivePath, format, packed);
        QDir(target()).removeRecursively();

        const batch::ExtractResult r = batch::extractArchive(archivePath, target(), {});
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        const Tree expected = {{"docs", "/"},
                               {"docs/a.txt", sha(good1)},
                               {"b", "/"},
                               {"b/深", "/"},
                               {"b/深/c.bin", sha(good2)},
                               // "l" was refused as a link, so "l/x" lands in an ordinary folder inside the target.
                               {"l", "/"},
                               {"l/x", sha("beside a link")}};
        EXPECT_EQ(tree(target()), expected);
        EXPECT_EQ(readFile(canary()), "canary");
        EXPECT_FALSE(QFile::exists(dir.filePath("evil")));
        EXPECT_FALSE(QFile::exists("/abs"));
        EXPECT_EQ(r.files, 3);
        const QString skipped = r.skipped.join(u'\n');
        for (const char *name : {"../evil：", "/abs：", "..\\x：", "l："})
            EXPECT_TRUE(skipped.contains(QString::fromUtf8(name).replace(u'\\', u'/')) ||
                        skipped.contains(QString::fromUtf8(name)))
                << name << "\n"
                << skipped.toStdString();
        EXPECT_EQ(r.skipped.size(), format == Format::TarGz ? 5 : 4) << skipped.toStdString();
    }
}

// A link already inside the target is never written through.
TEST_F(ArchiveExtractTest, ExistingLinkInTargetIsNotFollowed)
{
    QDir().mkpath(target());
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, target() + QStringLiteral("/l")));
    ASSERT_TRUE(QFile::link(canary(), target() + QStringLiteral("/c")));
    const QString archivePath = dir.filePath(QStringLiteral("t.tar.gz"));
    writeArchive(archivePath, Format::TarGz, {{"l/x", "into link"}, {"c", "over the canary"}});

    const batch::ExtractResult r = batch::extractArchive(archivePath, target(), {.overwrite = true});
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_EQ(readFile(canary()), "canary");
    EXPECT_EQ(r.files, 0);
    EXPECT_EQ(r.skipped.size(), 2);
}

// Names with the UTF-8 flag are UTF-8; names without it are GBK, unless they are valid UTF-8, as zips made on
// Linux or a Mac store them without the flag.
TEST_F(ArchiveExtractTest, ZipNamesAreUtf8WhenFlaggedOrValidAndGbkOtherwise)
{
    const QString gbkName = QStringLiteral("中文说明.txt"), utf8Name = QStringLiteral("日本語と中文.txt");
    const QString unflagged = QStringLiteral("读书笔记/第一天.txt");
    const QByteArray gbkBytes = platform::toAnsi(gbkName);
    ASSERT_NE(gbkBytes, gbkName.toUtf8());
    ASSERT_TRUE(QString::fromUtf8(gbkBytes).contains(QChar::ReplacementCharacter)) << "GBK that is not UTF-8";
    const QString archivePath = dir.filePath(QStringLiteral("names.zip"));
    writeFile(archivePath,
              handZip({{gbkBytes, false}, {utf8Name.toUtf8(), true}, {unflagged.toUtf8(), false}, {"plain.txt", false}},
                      "body"));

    const batch::ExtractResult r = batch::extractArchive(archivePath, target(), {});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const Tree expected = {{gbkName.toStdString(), sha("body")},
                           {utf8Name.toStdString(), sha("body")},
                           {"读书笔记", "/"},
                           {unflagged.toStdString(), sha("body")},
                           {"plain.txt", sha("body")}};
    EXPECT_EQ(tree(target()), expected);
}

TEST_F(ArchiveExtractTest, EncryptedZipNeedsTheRightPassword)
{
    const QString archivePath = dir.filePath(QStringLiteral("secret.zip"));
    writeArchive(archivePath, Format::Zip, {{"s/secret.txt", "the secret"}}, "口令pw");

    // The reason is the user's, in Chinese, with the entry it stopped at.
    const batch::ExtractResult wrong = batch::extractArchive(archivePath, target(), {.password = "wrong"});
    EXPECT_FALSE(wrong.ok);
    // One wrong password in 256 passes the archive's check byte and is told apart from damage only by the read
    // that follows ("…或压缩包已损坏", the next test's case): the archive's header is random at every run.
    EXPECT_TRUE(wrong.error.startsWith(QStringLiteral("s/secret.txt：密码不正确"))) << wrong.error.toStdString();
    const batch::ExtractResult none = batch::extractArchive(archivePath, target(), {});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, QStringLiteral("s/secret.txt：需要密码"));
    // A failed entry leaves neither its file nor a half-written part, nor the folder made for it.
    EXPECT_EQ(tree(target()), Tree{});

    const batch::ExtractResult right = batch::extractArchive(archivePath, target(), {.password = "口令pw"});
    EXPECT_TRUE(right.ok) << right.error.toStdString();
    EXPECT_EQ(readFile(target() + "/s/secret.txt"), "the secret");
}

// The first of "w0", "w1", … that the old zip encryption's check byte lets through for the archive's first entry
// although it is not its password; "" when none of them does.
QString passwordPassingTheCheck(const QString &archivePath)
{
    for (int k = 0; k < 20000; ++k) {
        const QByteArray password = "w" + QByteArray::number(k);
        std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), &archive_read_free);
        archive_read_support_format_zip(a.get());
        archive_read_add_passphrase(a.get(), password.constData());
        archive_entry *entry = nullptr;
        if (archive_read_open_filename(a.get(), QFile::encodeName(archivePath).constData(), 10240) != ARCHIVE_OK ||
            archive_read_next_header(a.get(), &entry) != ARCHIVE_OK)
            return QString();
        char byte = 0;
        const la_ssize_t n = archive_read_data(a.get(), &byte, 1);
        const char *why = archive_error_string(a.get());
        if (n >= 0 || !why || !QByteArray(why).contains("passphrase"))
            return QString::fromLatin1(password);
    }
    return QString();
}

// A wrong password that passes the check byte decrypts to noise: the user is told the password is the likely
// cause, not only that the archive is damaged.
TEST_F(ArchiveExtractTest, AWrongPasswordThatPassesTheCheckByteIsStillNamed)
{
    const QString archivePath = dir.filePath(QStringLiteral("secret.zip"));
    writeArchive(archivePath, Format::Zip, {{"secret.txt", QByteArray(4000, 's') + "the secret"}}, "right");
    const QString lucky = passwordPassingTheCheck(archivePath);
    ASSERT_FALSE(lucky.isEmpty());
    const batch::ExtractResult r = batch::extractArchive(archivePath, target(), {.password = lucky});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("secret.txt：密码不正确或压缩包已损坏"));
    EXPECT_EQ(tree(target()), Tree{});
}

TEST_F(ArchiveExtractTest, DamagedArchiveFails)
{
    const QString archivePath = dir.filePath(QStringLiteral("t.tar.gz"));
    writeArchive(archivePath, Format::TarGz, {{"big.bin", QByteArray(200000, 'q')}});
    QByteArray bytes = readFile(archivePath);
    writeFile(archivePath, bytes.left(bytes.size() / 2));
    EXPECT_FALSE(batch::extractArchive(archivePath, target(), {}).ok);
    EXPECT_FALSE(batch::extractArchive(dir.filePath("none.zip"), target(), {}).ok);
    writeFile(dir.filePath("text.zip"), "not an archive at all");
    EXPECT_FALSE(batch::extractArchive(dir.filePath("text.zip"), target(), {}).ok);
    EXPECT_TRUE(tree(target()).empty());
}

// The limits count what is written, whatever the headers claim.
TEST_F(ArchiveExtractTest, LimitsStopOversizedArchivesWithoutLeavingHalfFiles)
{
    const QString bomb = dir.filePath(QStringLiteral("bomb.tar.gz"));
    writeArchive(bomb, Format::TarGz, {{"small.txt", "ok"}, {"zeros.bin", QByteArray(4 * 1024 * 1024, '\0')}});
    batch::ExtractOptions ratio;
    ratio.limits.ratioFloor = 1024 * 1024;
    ratio.limits.maxRatio = 20;
    const batch::ExtractResult r1 = batch::extractArchive(bomb, target(), ratio);
    EXPECT_FALSE(r1.ok);
    EXPECT_EQ(tree(target()), (Tree{{"small.txt", sha("ok")}}));

    // The free space is that of a disk of the test's own: on the shared one, other programs' writes between the
    // look and the extraction would eat into the 1 MiB left.
    testsupport::SmallTmpfs fs(8 * 1024);
    if (!fs.path().isEmpty()) {
        const QString onOwnDisk = fs.path() + QStringLiteral("/out");
        batch::ExtractOptions space;
        space.limits.freeSpaceReserve = QStorageInfo(fs.path()).bytesAvailable() - 1024 * 1024;
        EXPECT_FALSE(batch::extractArchive(bomb, onOwnDisk, space).ok);
        EXPECT_EQ(tree(onOwnDisk), (Tree{{"small.txt", sha("ok")}}));
    }

    QDir(target()).removeRecursively();
    const QString many = dir.filePath(QStringLiteral("many.zip"));
    std::vector<Item> items;
    for (int i = 0; i < 6; ++i)
        items.push_back({QByteArray("f") + QByteArray::number(i), "x"});
    writeArchive(many, Format::Zip, items);
    batch::ExtractOptions entries;
    entries.limits.maxEntries = 5;
    EXPECT_FALSE(batch::extractArchive(many, target(), entries).ok);
    entries.limits.maxEntries = 6;
    EXPECT_TRUE(batch::extractArchive(many, target(), entries).ok);
    if (fs.path().isEmpty())
        GTEST_SKIP() << "the free-space limit needs a disk of its own (a mount, root); the other limits were checked";
}

TEST_F(ArchiveExtractTest, FoldersAndOverwriteOptions)
{
    struct Case
    {
        bool keepFolders, overwrite;
        Tree expected;
    };
    const std::vector<Case> cases = {
        {true, false, {{"a.txt", sha("old")}, {"b.txt", sha("old-b")}, {"d", "/"}, {"d/b.txt", sha("new-b")}}},
        {true, true, {{"a.txt", sha("new-a")}, {"b.txt", sha("old-b")}, {"d", "/"}, {"d/b.txt", sha("new-b")}}},
        {false, false, {{"a.txt", sha("old")}, {"b.txt", sha("old-b")}}},
        {false, true, {{"a.txt", sha("new-a")}, {"b.txt", sha("new-b")}}},
    };
    const QString archivePath = dir.filePath(QStringLiteral("t.zip"));
    writeArchive(archivePath, Format::Zip, {{"a.txt", "new-a"}, {"d/", {}, Item::Folder}, {"d/b.txt", "new-b"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "keepFolders " << c.keepFolders << " overwrite " << c.overwrite);
        QDir(target()).removeRecursively();
        writeFile(target() + "/a.txt", "old");
        writeFile(target() + "/b.txt", "old-b");
        const batch::ExtractResult r =
            batch::extractArchive(archivePath, target(), {.keepFolders = c.keepFolders, .overwrite = c.overwrite});
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(tree(target()), c.expected);
    }
}

// An entry whose folder the disk cannot make is skipped with the disk's cause and the folder's name: a full,
// failing or read-only disk, or a file in the way, is never called a hostile archive.
TEST_F(ArchiveExtractTest, AFolderTheDiskCannotMakeIsSaidWithItsCause)
{
    const QString archivePath = dir.filePath(QStringLiteral("t.zip"));
    writeArchive(archivePath, Format::Zip, {{"d/b.txt", "new-b"}});
    testsupport::SmallTmpfs fs(256);
    struct Case
    {
        const char *what;
        QString target;
        QString said;
    };
    std::vector<Case> cases = {
        {"a file where the folder goes", target(), QStringLiteral("d/b.txt：<%1/d>不是目录").arg(target())},
    };
    const QString readOnly = fs.path().isEmpty() ? QString() : fs.readOnlyView();
    if (!readOnly.isEmpty())
        cases.push_back(
            {"a read-only disk", readOnly, QStringLiteral("d/b.txt：目录<%1/d>不能建立：磁盘只读").arg(readOnly)});
    writeFile(target() + "/d", "a user's file");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const batch::ExtractResult r = batch::extractArchive(archivePath, c.target, {.keepFolders = true});
        EXPECT_EQ(r.files, 0);
        EXPECT_EQ(r.skipped, QStringList{c.said}) << r.error.toStdString();
    }
    EXPECT_EQ(readFile(target() + "/d"), "a user's file");
    if (readOnly.isEmpty())
        GTEST_SKIP() << "the read-only disk needs a mount (root); the file in the way was checked";
}

// Names no code page decodes come out alike on disk, and one archive may hold a name twice: every entry is
// still written, the later ones under free numbered names, and each such rename is reported.
TEST_F(ArchiveExtractTest, TarNamesFollowTheCodePageAndNoEntryIsLostToANamesake)
{
    const QString gbkName = QStringLiteral("中文说明.txt");
    const QString archivePath = dir.filePath(QStringLiteral("names.tar"));
    writeFile(archivePath, handTar({{platform::toAnsi(gbkName), "gbk"},
                                    {"a\xff.txt", "one"},
                                    {"a\xfe.txt", "two"},
                                    {"dup.txt", "first"},
                                    {"dup.txt", "second"}}));
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        QDir(target()).removeRecursively();
        const batch::ExtractResult r = batch::extractArchive(archivePath, target(), {.overwrite = overwrite});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.files, 5);
        const std::string odd = QStringLiteral("a\uFFFD").toStdString();
        const Tree expected = {{gbkName.toStdString(), sha("gbk")},
                               {odd + ".txt", sha("one")},
                               {odd + "(2).txt", sha("two")},
                               {"dup.txt", sha("first")},
                               {"dup(2).txt", sha("second")}};
        EXPECT_EQ(tree(target()), expected);
        EXPECT_EQ(r.renamed.size(), 2) << r.renamed.join(u'|').toStdString();
        EXPECT_TRUE(r.renamed.filter(QStringLiteral("dup(2).txt")).size() == 1) << r.renamed.join(u'|').toStdString();
    }
}

// A run writes its partial files beside their final names; those a killed run left behind (its process gone)
// are removed by the next run into the same folder, and a live run's are left alone.
TEST_F(ArchiveExtractTest, PartialFilesOfKilledRunsAreRemovedByTheNextRun)
{
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    const QString dead = QStringLiteral(".zelvane-extract-%1-3.part").arg(deadPid);
    const QString live = QStringLiteral(".zelvane-extract-%1-3.part").arg(::getppid());
    // Temporary files as runs write them now, beside the names they were to take.
    const QString deadPart = QStringLiteral(".g.txt.zelvane-part-%1").arg(deadPid);
    for (const QString &folder : {target(), target() + QStringLiteral("/sub")}) {
        writeFile(folder + u'/' + dead, "half");
        writeFile(folder + u'/' + deadPart, "half");
        writeFile(folder + u'/' + live, "being written");
    }
    const QString archivePath = dir.filePath(QStringLiteral("t.zip"));
    writeArchive(archivePath, Format::Zip, {{"f.txt", "f"}, {"sub/g.txt", "g"}});
    const batch::ExtractResult r = batch::extractArchive(archivePath, target(), {});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const Tree expected = {{"f.txt", sha("f")},
                           {"sub", "/"},
                           {"sub/g.txt", sha("g")},
                           {live.toStdString(), sha("being written")},
                           {("sub/" + live).toStdString(), sha("being written")}};
    EXPECT_EQ(tree(target()), expected);
}

// An empty archive and a file that only starts like one give no entries, and say so.
TEST_F(ArchiveExtractTest, ArchivesWithoutEntriesAreToldApart)
{
    const QString empty = dir.filePath(QStringLiteral("empty.zip"));
    writeArchive(empty, Format::Zip, {});
    const QString junk = dir.filePath(QStringLiteral("junk.rar"));
    writeFile(junk, QByteArray("Rar!\x1a\x07\x01\x00", 8) + "junk");
    for (const QString &path : {empty, junk}) {
        SCOPED_TRACE(path.toStdString());
        const batch::ExtractResult r = batch::extractArchive(path, target(), {});
        EXPECT_EQ(r.files + r.folders + r.kept, 0);
        if (r.ok) {
            EXPECT_EQ(r.entries, 0);
        }
    }
}

} // namespace

// An archive extracted into the folder of a library this program has open: entries named like its log, index,
// journal, waiters' file or the library itself (and a folder named like its journal) are left out with what the
// file is, whatever the overwrite choice; nothing of the library changes, nor the engine's locks on it.
TEST_F(ArchiveExtractTest, EntriesNamedLikeAnOpenLibrarysFilesAreLeftOutWithTheReason)
{
    ASSERT_TRUE(QDir().mkpath(target()));
    const QString library = QDir(target()).canonicalPath() + QStringLiteral("/书库.mdb");
    dao::Database db = dao::Database::CreateDatabase(library, QString());
    db.Execute(QStringLiteral("CREATE TABLE t(x)"));
    db.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    ASSERT_EQ(testsupport::libraryLocksMissing(library), QString());
    testsupport::writeFile(library + QStringLiteral(".waiters"), QByteArray());
    const QStringList held = {QStringLiteral("书库.mdb"), QStringLiteral("书库.mdb-wal"),
                              QStringLiteral("书库.mdb-shm"), QStringLiteral("书库.mdb-journal"),
                              QStringLiteral("书库.mdb.waiters")};
    std::vector<Item> items;
    for (const QString &name : held)
        items.push_back({name.toUtf8(), "不该写到书库的文件上"});
    items.push_back({QByteArrayLiteral("书库.mdb-journal/里面.txt"), "也不该"});
    items.push_back({QByteArrayLiteral("别的.txt"), "可以"});
    const QString archivePath = dir.filePath(QStringLiteral("held.zip"));
    writeArchive(archivePath, Format::Zip, items);
    std::map<QString, ino_t> inodes;
    for (const QString &name : held) {
        struct stat st = {};
        if (::lstat(QFile::encodeName(target() + u'/' + name).constData(), &st) == 0)
            inodes[name] = st.st_ino;
    }
    const QList<testsupport::FileLock> locks = testsupport::ownLocksOn(library + QStringLiteral("-shm"));
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "keep");
        const batch::ExtractResult r = batch::extractArchive(archivePath, target(), {.overwrite = overwrite});
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        for (const QString &name : held) {
            const QStringList said = r.skipped.filter(name + QStringLiteral("：<"));
            EXPECT_FALSE(said.isEmpty()) << name.toStdString() << " | " << r.skipped.join(" | ").toStdString();
            EXPECT_TRUE(said.join(QString()).contains(QStringLiteral("本程序打开着的书库"))) << name.toStdString();
        }
        EXPECT_FALSE(r.skipped.filter(QStringLiteral("书库.mdb-journal/里面.txt：")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("-journal")));
        EXPECT_EQ(readFile(target() + QStringLiteral("/别的.txt")), "可以");
        for (const auto &[name, ino] : inodes) {
            struct stat st = {};
            ASSERT_EQ(::lstat(QFile::encodeName(target() + u'/' + name).constData(), &st), 0) << name.toStdString();
            EXPECT_EQ(st.st_ino, ino) << name.toStdString();
        }
        EXPECT_EQ(testsupport::ownLocksOn(library + QStringLiteral("-shm")).size(), locks.size());
        EXPECT_EQ(testsupport::libraryLocksMissing(library), QString());
    }
    db.Execute(QStringLiteral("INSERT INTO t VALUES (2)"));
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("SELECT count(*) FROM t")).value(0).toLongLong(), 2);
}

// The door is asked once per folder and each entry's parts compared with its answer: a held name at any level of an
// entry's path is left out with what it is (a folder on the way that holds the open library is no place to write
// either), in each folder the run writes into, and the entries beside them come out.
TEST_F(ArchiveExtractTest, HeldNamesAreLeftOutAtEveryLevelOfAnEntrysPath)
{
    const QString deep = target() + QStringLiteral("/一/二");
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString library = QDir(deep).canonicalPath() + QStringLiteral("/书库.mdb");
    dao::Database db = dao::Database::CreateDatabase(library, QString());
    db.Execute(QStringLiteral("CREATE TABLE t(x)"));
    const QList<testsupport::FileLock> locks = testsupport::ownLocksOn(library + QStringLiteral("-shm"));
    const struct
    {
        const char *entry;
        bool keepFolders;
        bool out; // comes out, or is left out with the door's words
    } rows[] = {
        {"一/二/书库.mdb", true, false},         {"一/二/书库.mdb-wal", true, false},
        {"一/二/书库.mdb-journal", true, false}, {"一/二/书库.mdb-journal/里面.txt", true, false},
        {"一/二/别的.txt", true, true},          {"一/三/书库.mdb-journal", true, true},
        {"书库.mdb-journal", false, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.entry);
        const QString archivePath = dir.filePath(QStringLiteral("held.zip"));
        writeArchive(archivePath, Format::Zip, {{QByteArray(row.entry), "内容"}});
        for (const bool overwrite : {false, true}) {
            const batch::ExtractResult r =
                batch::extractArchive(archivePath, target(), {.keepFolders = row.keepFolders, .overwrite = overwrite});
            EXPECT_TRUE(r.ok) << r.error.toStdString();
            const QString name = QString::fromUtf8(row.entry);
            const QString landed = target() + u'/' + (row.keepFolders ? name : name.section(u'/', -1));
            if (row.out) {
                EXPECT_EQ(readFile(landed), "内容");
                EXPECT_TRUE(r.skipped.isEmpty()) << r.skipped.join(" | ").toStdString();
            } else {
                ASSERT_EQ(r.skipped.size(), 1) << r.skipped.join(" | ").toStdString();
                EXPECT_TRUE(r.skipped.first().startsWith(name + QStringLiteral("：<")));
                EXPECT_TRUE(r.skipped.first().contains(QStringLiteral("本程序打开着的书库")))
                    << r.skipped.first().toStdString();
            }
        }
        QFile::remove(dir.filePath(QStringLiteral("held.zip")));
    }
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("-journal")));
    EXPECT_EQ(testsupport::ownLocksOn(library + QStringLiteral("-shm")).size(), locks.size());
    EXPECT_EQ(testsupport::libraryLocksMissing(library), QString());
    db.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
}

// An archive extracted into the folder of a library another program has open (the sqlite3 shell, in log mode):
// the entry under the library's name is left out in the in-use door's words, naming the program and its process,
// and so are entries under its log's, index's and journal's names, whatever the overwrite choice; the entry beside
// them comes out, and nothing of the library changes: its bytes and its log's, the files under those names, and
// the other program still reads its rows.
TEST_F(ArchiveExtractTest, AnotherProgramsOpenLibraryIsLeftOutWithWhoHoldsIt)
{
    if (!testsupport::LibraryHolder::available(testsupport::LibraryHolder::Program::sqliteShell))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    dao::HeldFiles::install();
    ASSERT_TRUE(QDir().mkpath(target()));
    const QString library = QDir(target()).canonicalPath() + QStringLiteral("/藏书.db");
    ASSERT_TRUE(testsupport::LibraryHolder::makeLibrary(library, true));
    testsupport::LibraryHolder holder(library, testsupport::LibraryHolder::Program::sqliteShell,
                                      testsupport::LibraryHolder::Hold::idle);
    ASSERT_TRUE(holder.holding()) << holder.errors().toStdString();
    ASSERT_TRUE(QFileInfo::exists(library + QStringLiteral("-wal")));
    const QStringList names = {QStringLiteral("藏书.db"), QStringLiteral("藏书.db-wal"), QStringLiteral("藏书.db-shm"),
                               QStringLiteral("藏书.db-journal")};
    std::vector<Item> items;
    for (const QString &name : names)
        items.push_back({name.toUtf8(), "不该写到书库的文件上"});
    items.push_back({QByteArrayLiteral("别的.txt"), "可以"});
    const QString archivePath = dir.filePath(QStringLiteral("held.zip"));
    writeArchive(archivePath, Format::Zip, items);
    const QByteArray libraryBytes = readFile(library);
    const QByteArray logBytes = readFile(library + QStringLiteral("-wal"));
    std::map<QString, ino_t> inodes;
    for (const QString &name : names) {
        struct stat st = {};
        if (::lstat(QFile::encodeName(target() + u'/' + name).constData(), &st) == 0)
            inodes[name] = st.st_ino;
    }
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "keep");
        QFile::remove(target() + QStringLiteral("/别的.txt"));
        const batch::ExtractResult r = batch::extractArchive(archivePath, target(), {.overwrite = overwrite});
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        const QStringList said = r.skipped.filter(QStringLiteral("藏书.db：<"));
        ASSERT_EQ(said.size(), 1) << r.skipped.join(" | ").toStdString();
        EXPECT_TRUE(said.first().contains(
            QStringLiteral("正在使用, 不能覆盖.（是另一个程序打开着的书库：进程 %1 (sqlite3)").arg(holder.pid())))
            << said.first().toStdString();
        for (const QString &name : names.mid(1))
            EXPECT_EQ(r.skipped.filter(name + QStringLiteral("：<")).size(), 1)
                << name.toStdString() << " | " << r.skipped.join(" | ").toStdString();
        EXPECT_EQ(r.skipped.size(), names.size()) << r.skipped.join(" | ").toStdString();
        EXPECT_EQ(readFile(target() + QStringLiteral("/别的.txt")), "可以");
        EXPECT_EQ(readFile(library), libraryBytes);
        EXPECT_EQ(readFile(library + QStringLiteral("-wal")), logBytes);
        EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("-journal")));
        for (const auto &[name, ino] : inodes) {
            struct stat st = {};
            ASSERT_EQ(::lstat(QFile::encodeName(target() + u'/' + name).constData(), &st), 0) << name.toStdString();
            EXPECT_EQ(st.st_ino, ino) << name.toStdString();
        }
        EXPECT_EQ(holder.ask(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3"));
    }
}
