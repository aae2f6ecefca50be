// Folder import: categories and items in listing order, texts in ANSI, links, refusals, and batches that are
// committed before window messages run.
#include "heldlocks.h"
#include "importtree.h"
#include "libfixture.h"
#include "tempdir.h"

#include "platform/codepage.h"
#include "platform/db/Database.h"
#include "store/Modtree3.h"
#include "store/orderedWork.h"
#include "store/storehooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
using libfixture::contentOf;

struct Row
{
    qint32 id;
    qint32 pid;
    QString bt;
    bool path;
    QString gs; // "" for a category
};

std::vector<Row> folderTreeRows(ctreebook &b)
{
    std::vector<Row> rows;
    dao::Snapshot s = b.myDB().OpenRecordset(QStringLiteral(
        "SELECT t.id, t.pid, t.bt, t.path, n.gs FROM tree t LEFT JOIN nr n ON n.id = t.id ORDER BY t.id"));
    for (; !s.Eof(); s.MoveNext())
        rows.push_back({s.value(0).toInt(), s.value(1).toInt(), s.value(2).toString(), s.value(3).toBool(),
                        s.value(4).toString()});
    return rows;
}

class ImportFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Modtree3::clearTypeCompress();
        tree = importtree::make(dir.path());
        libfixture::openNewLibrary(b, dir);
        QObject::connect(&b, &ctreebook::showmsg, [this](qintptr &, const QString &text, bool &) { lines << text; });
        QObject::connect(&b, &ctreebook::updateParent, [this](qint32 &pid) { parents.push_back(pid); });
    }
    void TearDown() override { storehooks::setPump(nullptr); }

    testsupport::TempDir dir;
    importtree::Tree tree;
    ctreebook b;
    QStringList lines;
    std::vector<qint32> parents;
};
} // namespace

TEST_F(ImportFolder, GivesCategoriesAndItemsInListingOrder)
{
    QString path = tree.top + QStringLiteral("/");
    EXPECT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 9);
    EXPECT_EQ(path, tree.top) << "one trailing '/' goes, also in the caller's variable";

    // Files before subfolders, each listing sorted by upper-cased name; the dot-file, the empty file, the
    // pipe and the format too long for the library give no item; linked folders are not entered.
    const std::vector<Row> expected = {
        {1, 0, QStringLiteral("lib"), true, QString()},
        {2, 1, QStringLiteral("top"), true, QString()},
        {3, 2, QStringLiteral("a"), false, QStringLiteral("txt")},
        {4, 2, QStringLiteral("b"), false, QStringLiteral("bin")},
        {5, 2, QStringLiteral("link"), false, QStringLiteral("lnk")},
        {6, 2, QStringLiteral("u16"), false, QStringLiteral("doc")},
        {7, 2, QStringLiteral("u16"), false, QStringLiteral("txt")},
        {8, 2, QStringLiteral("web"), false, QStringLiteral("url")},
        {9, 2, QStringLiteral(".dotdir"), true, QString()},
        {10, 9, QStringLiteral("d"), false, QStringLiteral("txt")},
        {11, 2, QStringLiteral("emptydir"), true, QString()},
        {12, 2, QStringLiteral("中文目录"), true, QString()},
        {13, 12, QStringLiteral("u8"), false, QStringLiteral("txt")},
        {14, 12, QStringLiteral("子"), true, QString()},
        {15, 14, QStringLiteral("deep"), false, QStringLiteral("jpg")},
    };
    const std::vector<Row> rows = folderTreeRows(b);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].bt.toStdString());
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].pid, expected[i].pid);
        EXPECT_EQ(rows[i].bt, expected[i].bt);
        EXPECT_EQ(rows[i].path, expected[i].path);
        EXPECT_EQ(rows[i].gs, expected[i].gs);
    }
    EXPECT_EQ(b.attrByid(9), 0x12) << "a dot-folder is a folder with the hidden bit";

    // Each folder raises updateParent with its parent when it is done, the top folder last.
    EXPECT_EQ(parents, (std::vector<qint32>{2, 2, 12, 2, 1}));
}

TEST_F(ImportFolder, StoresTextsInAnsiAndOtherFormatsByteForByte)
{
    QString path = tree.top;
    ASSERT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 9);

    EXPECT_EQ(contentOf(b, 3), tree.ansiText) << "an ANSI text stays as it is";
    EXPECT_EQ(contentOf(b, 4), tree.binary);
    EXPECT_EQ(contentOf(b, 6), importtree::utf16le(tree.u16Text)) << "only the format txt is converted";
    EXPECT_EQ(contentOf(b, 7), platform::toAnsi(tree.u16Text)) << "UTF-16 without its byte-order mark";
    EXPECT_EQ(contentOf(b, 13), platform::toAnsi(tree.u8Text));
    EXPECT_EQ(contentOf(b, 15), tree.picture);
    // Sizes hold the converted length, in the tree row and the content row.
    EXPECT_EQ(b.sizeByid(13), platform::toAnsi(tree.u8Text).size());
    EXPECT_EQ(b.sizeByidNR(7), platform::toAnsi(tree.u16Text).size());
    // Every content is in the stored form: with an empty compress-by-type table large ones are compressed.
    EXPECT_TRUE(b.zedByID(4));
    EXPECT_FALSE(b.zedByID(3)) << "under 256 bytes nothing is compressed";
}

TEST_F(ImportFolder, StoresTheLinkTextOfShortcuts)
{
    QString path = tree.top;
    ASSERT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 9);
    EXPECT_EQ(contentOf(b, 5), platform::toAnsi(tree.linkTarget + QChar(0) + tree.linkWorkDir));
    EXPECT_EQ(contentOf(b, 8), platform::toAnsi(tree.url));
}

TEST_F(ImportFolder, ReportsEveryFileAndTheRefusedFormat)
{
    QString path = tree.top;
    ASSERT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 9);
    // Each file has its progress line; whatever gives no item is reported first, and counted at the end.
    // Entries that are not files (a pipe, links to folders) have their report alone.
    struct entry
    {
        const char *name;
        const char *why; // the report, or none
        bool file;       // has a progress line
    };
    const std::vector<entry> entries = {
        {"a.txt", nullptr, true},
        {"b.bin", nullptr, true},
        {"empty.dat", "文件是空的", true},
        {"fifo.txt", "管道", false},
        {"link.lnk", nullptr, true},
        {"u16.doc", nullptr, true},
        {"u16.txt", nullptr, true},
        {"web.url", nullptr, true},
        {"x.torrent", "格式 \"torrent\" 超过 6 个字符", true},
        {".dotdir/d.txt", nullptr, true},
        {"中文目录/loop", "目录的链接", false},
        {"中文目录/root", "目录的链接", false},
        {"中文目录/u8.txt", nullptr, true},
        {"中文目录/子/deep.jpg", nullptr, true},
    };
    QStringList expected;
    for (const entry &e : entries) {
        const QString path = tree.top + '/' + QString::fromUtf8(e.name);
        if (e.why)
            expected << QStringLiteral("未导入 <%1>: %2").arg(path, QString::fromUtf8(e.why));
        if (e.file)
            expected << QStringLiteral("正在导入文件: ") + path;
    }
    expected << QStringLiteral("共导入 9 个文件, 未导入 5 个。");
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(b.importSkipped(), 5);
    EXPECT_EQ(b.msg(), QString());
}

TEST_F(ImportFolder, ImportingAgainRewritesInsteadOfAdding)
{
    QString path = tree.top;
    ASSERT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 9);
    testsupport::writeFile(tree.top + QStringLiteral("/a.txt"), "changed");
    ASSERT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 9);
    EXPECT_EQ(libfixture::count(b, QStringLiteral("SELECT count(*) FROM tree")), 15);
    EXPECT_EQ(contentOf(b, 3), QByteArray("changed"));
}

TEST_F(ImportFolder, APlainFormatPatternGivesEveryFileThatFormat)
{
    QString path = tree.top + QStringLiteral("/中文目录");
    // "txt" lists only .txt files, and each is stored as format txt, converted.
    EXPECT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("txt"), 1, false), 1);
    const qint32 cat = b.findPidPath(1, QStringLiteral("中文目录")).value();
    ASSERT_GT(cat, 0);
    const qint32 u8 = b.findNrBT(cat, QStringLiteral("u8"), QStringLiteral("txt")).value();
    ASSERT_GT(u8, 0);
    EXPECT_EQ(contentOf(b, u8), platform::toAnsi(tree.u8Text));
}

TEST_F(ImportFolder, RefusesAFileTooLargeForTheStoreWithoutReadingIt)
{
    const QString folder = dir.path() + QStringLiteral("/big");
    testsupport::writeFile(folder + QStringLiteral("/ok.txt"), "fine");
    {
        // Sparse: 2 GiB of size and no disk.
        QFile f(folder + QStringLiteral("/huge.iso"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    QString path = folder;
    EXPECT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 1);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("huge.iso")).first().startsWith(QStringLiteral("未导入 <")));
    EXPECT_TRUE(lines.filter(QStringLiteral("huge.iso")).first().contains(QStringLiteral("太大")));
}

TEST_F(ImportFolder, CommitsEachBatchBeforeWindowMessagesRun)
{
    const QString folder = dir.path() + QStringLiteral("/many");
    const int files = 1200;
    for (int i = 0; i < files; ++i)
        testsupport::writeFile(folder + QStringLiteral("/f%1.dat").arg(i, 4, 10, QLatin1Char('0')), "x");

    // Another connection on the same file sees only what is committed: whenever messages run, that must be
    // everything written so far.
    const QString file = dir.filePath(QStringLiteral("lib.mdb"));
    int pumps = 0;
    storehooks::setPump([&] {
        ++pumps;
        dao::Database other = dao::Database::OpenDatabase(file);
        const qint64 seen = other.OpenRecordset(QStringLiteral("SELECT count(*) FROM tree")).value(0).toLongLong();
        other.Close();
        EXPECT_EQ(seen, libfixture::count(b, QStringLiteral("SELECT count(*) FROM tree")));
    });
    QString path = folder;
    ASSERT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), files);
    EXPECT_GE(pumps, 2);

    b.closeDB();
    dao::Database other = dao::Database::OpenDatabase(file);
    EXPECT_EQ(other.OpenRecordset(QStringLiteral("SELECT count(*) FROM tree")).value(0).toLongLong(), files + 2)
        << "the last batch is committed when the import ends";
}

TEST_F(ImportFolder, SeesWhatWindowMessagesChangedInTheFolderCategory)
{
    // The category's items are looked up from what was read at the folder's start; a handler that runs
    // between batches and adds or deletes an item there, through the import's own connection or another,
    // must be seen by the files that come after it.
    const QString folder = dir.path() + QStringLiteral("/many");
    const int files = 700;
    for (int i = 0; i < files; ++i)
        testsupport::writeFile(folder + QStringLiteral("/f%1.dat").arg(i, 4, 10, QLatin1Char('0')),
                               QByteArray::number(i));
    const QString last = QStringLiteral("f%1").arg(files - 1, 4, 10, QLatin1Char('0'));
    const QString file = dir.filePath(QStringLiteral("lib.mdb"));
    struct change
    {
        const char *what;
        bool sameConnection;
        bool deletes; // else adds
    };
    for (const change c : {change{"deleted here", true, true}, change{"deleted by another", false, true},
                           change{"added here", true, false}, change{"added by another", false, false}}) {
        SCOPED_TRACE(c.what);
        b.myDB().Execute(QStringLiteral("DELETE FROM nr"));
        b.myDB().Execute(QStringLiteral("DELETE FROM tree WHERE id <> 1"));
        const qint32 cat = b.insertPathBT(QStringLiteral("many"), 1, 0);
        ASSERT_GT(cat, 0);
        QByteArray old = "old";
        const qint32 known = c.deletes ? b.insertOrUpdateBin(cat, last, old, 3, QStringLiteral("dat"), 0) : 0;
        bool changed = false;
        storehooks::setPump([&] {
            if (std::exchange(changed, true))
                return;
            if (c.deletes) {
                dao::Database db = c.sameConnection ? b.myDB() : dao::Database::OpenDatabase(file);
                db.Execute(QStringLiteral("DELETE FROM nr WHERE id = ?"), {known});
                db.Execute(QStringLiteral("DELETE FROM tree WHERE id = ?"), {known});
                if (!c.sameConnection)
                    db.Close();
                return;
            }
            ctreebook other;
            if (!c.sameConnection) {
                ASSERT_TRUE(other.openDB(file));
            }
            ctreebook &adder = c.sameConnection ? b : other;
            QByteArray bytes = "added";
            ASSERT_GT(adder.insertOrUpdateBin(cat, last, bytes, 5, QStringLiteral("dat"), 0), 0);
        });
        QString path = folder;
        EXPECT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), files);
        storehooks::setPump(nullptr);
        EXPECT_TRUE(changed);
        EXPECT_EQ(
            libfixture::count(b, QStringLiteral("SELECT count(*) FROM tree WHERE pid = ? AND bt = ?"), {cat, last}), 1);
        const qint32 item = b.findNrBT(cat, last, QStringLiteral("dat")).value();
        ASSERT_GT(item, 0);
        EXPECT_EQ(contentOf(b, item), QByteArray::number(files - 1));
    }
}

TEST_F(ImportFolder, LoadFromFileLXTakesTheFolderOwnFilesOnly)
{
    QString path = tree.top + QStringLiteral("/中文目录/");
    EXPECT_EQ(b.loadFromFileLX(1, path, QString()), 1);
    EXPECT_EQ(libfixture::count(b, QStringLiteral("SELECT count(*) FROM tree WHERE pid = 1")), 1);
    EXPECT_GT(b.findNrBT(1, QStringLiteral("u8"), QStringLiteral("txt")).value(), 0);
}

// The folder's category is the one of exactly its name: neither an item of that name nor a category whose
// name differs only by case takes its files.
TEST_F(ImportFolder, FilesGoIntoTheCategoryOfExactlyTheFolderName)
{
    const QString folder = dir.path() + QStringLiteral("/Shelf");
    testsupport::writeFile(folder + QStringLiteral("/a.txt"), "a");
    testsupport::writeFile(folder + QStringLiteral("/Sub/b.txt"), "b");
    QByteArray bytes = "an item";
    const qint32 item = b.insertOrUpdateBin(1, QStringLiteral("Shelf"), bytes, 7, QStringLiteral("dat"), 0);
    const qint32 lower = b.insertPathBT(QStringLiteral("shelf"), 1, 0);
    const qint32 sub = b.insertPathBT(QStringLiteral("sub"), lower, 0);
    ASSERT_TRUE(item > 0 && lower > 0 && sub > 0);

    QString path = folder;
    EXPECT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 2);
    const qint32 shelf = b.findPidPath(1, QStringLiteral("Shelf")).value();
    ASSERT_GT(shelf, 0);
    EXPECT_NE(shelf, lower);
    EXPECT_NE(shelf, item);
    EXPECT_GT(b.findNrBT(shelf, QStringLiteral("a"), QStringLiteral("txt")).value(), 0);
    EXPECT_GT(
        b.findNrBT(b.findPidPath(shelf, QStringLiteral("Sub")).value(), QStringLiteral("b"), QStringLiteral("txt"))
            .value(),
        0);
    EXPECT_EQ(libfixture::count(b, QStringLiteral("SELECT count(*) FROM tree WHERE pid = ?"), {lower}), 1);
    EXPECT_EQ(contentOf(b, item), QByteArray("an item"));
}

TEST_F(ImportFolder, RewritesTheItemThatTitleAndFormatFind)
{
    const QString folder = dir.path() + QStringLiteral("/again");
    const qint32 cat = b.insertPathBT(QStringLiteral("again"), 1, 0);
    QByteArray old = "old";
    const qint32 doc = b.insertOrUpdateBin(cat, QStringLiteral("n"), old, 3, QStringLiteral("doc"), 0);
    old = "old";
    const qint32 txt = b.insertOrUpdateBin(cat, QStringLiteral("m"), old, 3, QStringLiteral("txt"), 0);
    testsupport::writeFile(folder + QStringLiteral("/n"), "no extension: any format of that title");
    testsupport::writeFile(folder + QStringLiteral("/m.txt"), "same title and format");
    testsupport::writeFile(folder + QStringLiteral("/m.dat"), "another format");
    // Both are titled x_tar with format gz: the later file rewrites the item the earlier one made.
    testsupport::writeFile(folder + QStringLiteral("/x.tar.gz"), "first");
    testsupport::writeFile(folder + QStringLiteral("/x_tar.gz"), "second");

    QString path = folder;
    EXPECT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 5);
    EXPECT_EQ(contentOf(b, doc), QByteArray("no extension: any format of that title"));
    EXPECT_EQ(contentOf(b, txt), QByteArray("same title and format"));
    const qint32 dat = b.findNrBT(cat, QStringLiteral("m"), QStringLiteral("dat")).value();
    EXPECT_GT(dat, txt);
    const qint32 gz = b.findNrBT(cat, QStringLiteral("x_tar"), QStringLiteral("gz")).value();
    ASSERT_GT(gz, 0);
    EXPECT_EQ(contentOf(b, gz), QByteArray("second"));
    EXPECT_EQ(libfixture::count(b, QStringLiteral("SELECT count(*) FROM tree WHERE pid = ?"), {cat}), 4);
}

namespace {
// Writes a file whose name is given as raw bytes, as an archive unpacked from another system leaves it.
void writeRawNamed(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, content.constData(), static_cast<size_t>(content.size())), content.size());
    ::close(fd);
}
} // namespace

TEST_F(ImportFolder, NamesInTheAnsiCodePageKeepTheirChineseTitles)
{
    const QString folder = dir.path() + QStringLiteral("/gbk");
    const QByteArray native = QFile::encodeName(folder);
    ASSERT_EQ(::mkdir(native.constData(), 0755), 0);
    const QByteArray bookName = platform::toAnsi(QStringLiteral("中文书.txt"));
    const QByteArray subName = platform::toAnsi(QStringLiteral("子目录"));
    const QByteArray pictureName = platform::toAnsi(QStringLiteral("图画.jpg"));
    for (const QByteArray &name : {bookName, subName, pictureName})
        ASSERT_FALSE(QByteArrayView(name).isValidUtf8()) << "the names must be ones a UTF-8 reading loses";
    const QByteArray text = platform::toAnsi(QStringLiteral("第一章 内容\r\n"));
    const QByteArray picture = importtree::randomBytes(500, 3);
    writeRawNamed(native + '/' + bookName, text);
    ASSERT_EQ(::mkdir((native + '/' + subName).constData(), 0755), 0);
    writeRawNamed(native + '/' + subName + '/' + pictureName, picture);

    QString path = folder;
    EXPECT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 2);
    EXPECT_TRUE(lines.filter(QStringLiteral("未导入")).isEmpty()) << lines.join('\n').toStdString();
    EXPECT_EQ(b.importSkipped(), 0);

    const qint32 cat = b.findPidPath(1, QStringLiteral("gbk")).value();
    ASSERT_GT(cat, 0);
    const qint32 book = b.findNrBT(cat, QStringLiteral("中文书"), QStringLiteral("txt")).value();
    ASSERT_GT(book, 0);
    EXPECT_EQ(contentOf(b, book), text);
    const qint32 sub = b.findPidPath(cat, QStringLiteral("子目录")).value();
    ASSERT_GT(sub, 0);
    const qint32 pic = b.findNrBT(sub, QStringLiteral("图画"), QStringLiteral("jpg")).value();
    ASSERT_GT(pic, 0);
    EXPECT_EQ(contentOf(b, pic), picture);
    EXPECT_TRUE(lines.contains(QStringLiteral("正在导入文件: ") + folder + QStringLiteral("/中文书.txt")));
}

TEST_F(ImportFolder, FilesThatCannotBeReadAreReportedAndCounted)
{
    // With workers the files are read ahead of the progress lines, before the changes below are made.
    orderedWork::setThreadCount(1);
    struct allCores
    {
        ~allCores() { orderedWork::setThreadCount(0); }
    } restore;
    const QString folder = dir.path() + QStringLiteral("/shifting");
    testsupport::writeFile(folder + QStringLiteral("/a.txt"), "read");
    testsupport::writeFile(folder + QStringLiteral("/b.txt"), "gone before it is read");
    testsupport::writeFile(folder + QStringLiteral("/c.txt"), "a folder before it is read");
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/nowhere"), folder + QStringLiteral("/d.txt")));
    // Between the listing and the reading another program removes b.txt and puts a folder in c.txt's place.
    QObject::connect(&b, &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) {
        if (text.endsWith(QStringLiteral("/a.txt")) && text.startsWith(QStringLiteral("正在导入文件"))) {
            QFile::remove(folder + QStringLiteral("/b.txt"));
            QFile::remove(folder + QStringLiteral("/c.txt"));
            QDir().mkpath(folder + QStringLiteral("/c.txt"));
        }
    });
    QString path = folder;
    EXPECT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("txt"), 1, false), 1);
    const auto reportOf = [&](const char *name) {
        const QStringList found = lines.filter(QStringLiteral("未导入 <%1/%2>: ").arg(folder, QString::fromUtf8(name)));
        return found.isEmpty() ? QString() : found.first();
    };
    EXPECT_TRUE(reportOf("b.txt").contains(QStringLiteral(": 无法打开 ("))) << reportOf("b.txt").toStdString();
    EXPECT_TRUE(reportOf("c.txt").endsWith(QStringLiteral(": 不是普通文件"))) << reportOf("c.txt").toStdString();
    EXPECT_TRUE(reportOf("d.txt").endsWith(QStringLiteral(": 链接的目标不存在"))) << reportOf("d.txt").toStdString();
    EXPECT_EQ(b.importSkipped(), 3);
    EXPECT_EQ(lines.last(), QStringLiteral("共导入 1 个文件, 未导入 3 个。"));
}

namespace {
// Everything an import leaves behind: every row of both tables, stored bytes included.
QStringList libraryDump(ctreebook &b)
{
    QStringList out;
    dao::Snapshot s = b.myDB().OpenRecordset(
        QStringLiteral("SELECT t.id, t.pid, t.bt, t.path, t.attr, n.gs, n.size, n.crc, n.zed, hex(n.nr) FROM tree t "
                       "LEFT JOIN nr n ON n.id = t.id ORDER BY t.id"));
    for (; !s.Eof(); s.MoveNext()) {
        QStringList fields;
        for (int i = 0; i < 10; ++i)
            fields << s.value(i).toString();
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}
} // namespace

TEST_F(ImportFolder, GivesTheSameRowsMessagesAndCountsOnAnyNumberOfThreads)
{
    // Besides the shared tree: folders of many files, large and small, compressible and not, so that the
    // workers run far ahead of the writing.
    for (int f = 0; f < 6; ++f) {
        const QString folder =
            tree.top + QStringLiteral("/多/层%1").arg(f) + (f % 2 ? QStringLiteral("/更深") : QString());
        for (int i = 0; i < 60; ++i) {
            const unsigned seed = static_cast<unsigned>(f * 100 + i);
            const QByteArray body = i % 3 == 0 ? importtree::randomBytes(100 + (i * 7919) % 90000, seed)
                                               : QByteArray("第一行 line of text\r\n").repeated(1 + (i * 131) % 3000);
            testsupport::writeFile(folder + QStringLiteral("/文件%1.%2").arg(i).arg(i % 4 ? "txt" : "dat"), body);
        }
    }

    struct outcome
    {
        qint32 first = 0, again = 0;
        QStringList dump, messages;
        std::vector<qint32> parents;
        qint32 skipped = 0;
    };
    const auto run = [&](int threads) {
        orderedWork::setThreadCount(threads);
        QTemporaryDir libDir;
        ctreebook lib;
        libfixture::openNewLibrary(lib, libDir);
        outcome out;
        QObject::connect(&lib, &ctreebook::showmsg,
                         [&out](qintptr &, const QString &text, bool &) { out.messages << text; });
        QObject::connect(&lib, &ctreebook::updateParent, [&out](qint32 &pid) { out.parents.push_back(pid); });
        QString path = tree.top;
        out.first = lib.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false);
        // Again, into the same category: every item is rewritten in place.
        path = tree.top;
        out.again = lib.insertOrUpdateDirs(path, QStringLiteral("txt"), 1, false);
        out.skipped = lib.importSkipped();
        out.dump = libraryDump(lib);
        orderedWork::setThreadCount(0);
        return out;
    };
    const outcome one = run(1);
    EXPECT_EQ(one.first, 9 + 6 * 60);
    EXPECT_EQ(one.again, 4 + 6 * 45);
    for (const int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        const outcome many = run(threads);
        EXPECT_EQ(many.first, one.first);
        EXPECT_EQ(many.again, one.again);
        EXPECT_EQ(many.skipped, one.skipped);
        EXPECT_EQ(many.parents, one.parents);
        EXPECT_EQ(many.messages, one.messages);
        EXPECT_TRUE(many.dump == one.dump) << "the rows differ";
    }
}

TEST_F(ImportFolder, ATableChangedByTheWindowWhileFilesAreReadAheadGivesTheRuleOfEachFilesTurn)
{
    // The window changes the compress table (the check box, the settings dialog) from a status line while the
    // workers read ahead: each file is still stored as the table says when its turn comes, as on one thread.
    // Run under ThreadSanitizer (scripts/configure.sh build/tsan tsan) this also shows that the workers never
    // read the table the window writes.
    const QString folder = dir.path() + QStringLiteral("/changing");
    const int files = 240;
    const auto body = [](int i) { return QByteArray("a compressible line of text\r\n").repeated(200 + i); };
    // Two files (sparse, so cheap to make) take more than half of the room ahead, so the walk that reads the
    // rule of each file waits for the import and goes on while the window changes the table.
    const auto large = [](int i) { return i == 80 || i == 160; };
    for (int i = 0; i < files; ++i) {
        const QString name = folder + QStringLiteral("/t%1.%2").arg(i, 3, 10, QLatin1Char('0'));
        if (large(i)) {
            QFile sparse(name.arg(QStringLiteral("dat")));
            ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(orderedWork::kMaxBytesInFlight * 5 / 8));
        } else {
            testsupport::writeFile(name.arg(i % 3 ? "txt" : "doc"), body(i));
        }
    }

    const auto run = [&](int threads) {
        orderedWork::setThreadCount(threads);
        Modtree3::loadTypeCompress([](const QString &) { return QStringLiteral("1"); });
        QTemporaryDir libDir;
        ctreebook lib;
        libfixture::openNewLibrary(lib, libDir);
        int line = 0;
        QObject::connect(&lib, &ctreebook::showmsg, [&line](qintptr &, const QString &, bool &) {
            ++line;
            Modtree3::setTypeCompress(QStringLiteral("txt"), static_cast<int16_t>(line / 7 % 2));
            if (line % 25 == 0)
                Modtree3::loadTypeCompress([line](const QString &type) {
                    return QString::number(type == QLatin1String("doc") && line % 50 ? 0 : 1);
                });
        });
        QString path = folder;
        EXPECT_EQ(lib.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), files);
        std::vector<std::pair<QString, bool>> stored;
        dao::Snapshot s = lib.myDB().OpenRecordset(
            QStringLiteral("SELECT t.bt, n.zed, t.id FROM tree t JOIN nr n ON n.id = t.id ORDER BY t.id"));
        for (; !s.Eof(); s.MoveNext()) {
            stored.emplace_back(s.value(0).toString(), s.value(1).toBool());
            if (const int i = s.value(0).toString().mid(1, 3).toInt(); !large(i)) {
                EXPECT_EQ(contentOf(lib, s.value(2).toInt()), body(i));
            }
        }
        orderedWork::setThreadCount(0);
        Modtree3::clearTypeCompress();
        return stored;
    };
    const auto one = run(1);
    ASSERT_EQ(one.size(), static_cast<size_t>(files));
    const auto zipped = std::count_if(one.begin(), one.end(), [](const auto &f) { return f.second; });
    ASSERT_GT(zipped, 0);
    ASSERT_LT(zipped, files) << "the table changed during the import";
    EXPECT_TRUE(run(4) == one) << "a file was stored with a rule other than the table's at its turn";
}

// A folder holding the open library: the library, its log, index, side file and a journal left beside it, a hard
// link of it and a link to its index are each refused by name, with the reason, on one thread or several; the
// other files are imported, and the library keeps its locks and its files.
TEST_F(ImportFolder, LeavesTheOpenLibrarysFilesInItsFolderOut)
{
    const QString folder = dir.filePath(QStringLiteral("书库夹"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString library = folder + QStringLiteral("/我的书库.mdb");
    {
        ctreebook maker;
        ASSERT_TRUE(maker.createBookMDB(library));
    }
    ctreebook held;
    ASSERT_TRUE(held.openDB(library));
    testsupport::writeFile(folder + QStringLiteral("/甲.txt"), "甲的内容");
    testsupport::writeFile(folder + QStringLiteral("/乙.dat"), "乙的内容");
    testsupport::writeFile(library + QStringLiteral("-journal"), QByteArray(512, 'j'));
    testsupport::writeFile(library + QStringLiteral(".waiters"), QByteArray());
    ASSERT_EQ(::link(QFile::encodeName(library).constData(),
                     QFile::encodeName(folder + QStringLiteral("/硬链接.mdb")).constData()),
              0);
    ASSERT_TRUE(QFile::link(library + QStringLiteral("-shm"), folder + QStringLiteral("/索引链接.dat")));
    const QStringList refused = {QStringLiteral("我的书库.mdb"),         QStringLiteral("我的书库.mdb-wal"),
                                 QStringLiteral("我的书库.mdb-shm"),     QStringLiteral("我的书库.mdb-journal"),
                                 QStringLiteral("我的书库.mdb.waiters"), QStringLiteral("硬链接.mdb"),
                                 QStringLiteral("索引链接.dat")};
    const auto inodeOf = [](const QString &f) {
        struct stat st = {};
        return ::stat(QFile::encodeName(f).constData(), &st) == 0 ? qint64(st.st_ino) : qint64(-1);
    };
    QList<qint64> inodes;
    for (const char *s : {"", "-wal", "-shm"})
        inodes << inodeOf(library + QString::fromLatin1(s));
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        orderedWork::setThreadCount(threads);
        lines.clear();
        QString path = folder;
        EXPECT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 2);
        orderedWork::setThreadCount(0);
        for (const QString &name : refused)
            EXPECT_TRUE(lines.contains(
                QStringLiteral("未导入 <%1/%2>: 是本程序打开着的书库的文件，不能导入").arg(folder, name)))
                << name.toStdString() << "\n"
                << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(b.importSkipped(), refused.size());
        EXPECT_EQ(testsupport::libraryLocksMissing(library), QString());
    }
    QList<qint64> after;
    for (const char *s : {"", "-wal", "-shm"})
        after << inodeOf(library + QString::fromLatin1(s));
    EXPECT_EQ(after, inodes);
}
