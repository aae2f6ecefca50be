// What the file batch tools call done survives a power cut. The file calls of a run are recorded as the kernel
// sees them (the real writes, syncs, renames and unlinks of this process, below Qt and the platform layer), and
// the states a power cut could leave are checked against that record: no file takes its final name (nor
// replaces the file standing there) while its bytes are not on disk yet, no source is deleted while its copy
// is not on disk, and once the run reports, every file it made and every folder entry it changed is on disk.
#include "batchfixture.h"

#include "manager/batch/ArchiveExtract.h"
#include "manager/batch/ChmConvert.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "powercut.h"
#include "smalltmpfs.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <dlfcn.h>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

using namespace batchfixture;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
// The record of one run: which inodes hold bytes or folder entries a power cut would lose.
class PowerCutLog : public testsupport::FileCallObserver
{
public:
    static PowerCutLog &instance()
    {
        static PowerCutLog log;
        return log;
    }
    // Starts recording; `sources` is where a move's sources lie (deleting one checks its copies below `dest`).
    void start(const QString &dest, const QString &sources = {})
    {
        std::lock_guard lock(m_mutex);
        m_dirty.clear();
        m_faults.clear();
        m_renames = m_syncs = 0;
        m_dest = QFile::encodeName(dest);
        m_sources = QFile::encodeName(sources);
        m_lastDevSync.clear();
        m_lastFileSync.clear();
        m_start = now();
        m_on.store(true);
        testsupport::setFileCallObserver(this);
    }
    void stop()
    {
        testsupport::setFileCallObserver(nullptr);
        m_on.store(false);
    }
    bool on() const { return m_on.load(std::memory_order_relaxed); }

    // The faults seen: every state a cut could leave that loses or empties a file, in the order they arose.
    QStringList faults() const
    {
        std::lock_guard lock(m_mutex);
        return m_faults;
    }
    // What is not on disk yet below the destination, as the user sees the report.
    QStringList unsynced() const
    {
        std::lock_guard lock(m_mutex);
        QStringList out;
        for (const auto &[key, path] : m_dirty) {
            struct stat st;
            // Only what is still there counts: a temporary file removed since cannot come back.
            if (path.startsWith(m_dest) && ::lstat(path.constData(), &st) == 0 && st.st_ino == key.second)
                out << QFile::decodeName(path);
        }
        out.sort();
        return out;
    }
    int renames() const
    {
        std::lock_guard lock(m_mutex);
        return m_renames;
    }
    int syncs() const
    {
        std::lock_guard lock(m_mutex);
        return m_syncs;
    }

    void wrote(int fd) override
    {
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return;
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char path[4096];
        const ssize_t n = ::readlink(link, path, sizeof path - 1);
        std::lock_guard lock(m_mutex);
        m_dirty[{st.st_dev, st.st_ino}] = n > 0 ? QByteArray(path, n) : QByteArray();
    }
    void synced(int fd, bool wholeFileSystem) override
    {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return;
        std::lock_guard lock(m_mutex);
        ++m_syncs;
        if (wholeFileSystem)
            m_lastDevSync[st.st_dev] = now();
        else
            m_lastFileSync[{st.st_dev, st.st_ino}] = now();
        for (auto it = m_dirty.begin(); it != m_dirty.end();) {
            const bool hit = wholeFileSystem ? it->first.first == st.st_dev : it->first == Key{st.st_dev, st.st_ino};
            it = hit ? m_dirty.erase(it) : std::next(it);
        }
    }
    void syncedAll()
    {
        std::lock_guard lock(m_mutex);
        ++m_syncs;
        m_dirty.clear();
        m_lastDevSync.clear();
        m_start = now();
    }
    // Before a rename or link: the file that takes the new name must be on disk already.
    void renaming(int dirFd, const char *from, const char *to) override
    {
        struct stat st;
        if (::fstatat(dirFd, from, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        std::lock_guard lock(m_mutex);
        ++m_renames;
        const Key key{st.st_dev, st.st_ino};
        // A file another process (a helper program) wrote during the run counts as unsynced until a sync
        // after its last change.
        const qint64 changed = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        const bool writtenByOther =
            changed >= m_start && changed > std::max(lastSync(m_lastDevSync, st.st_dev), lastSync(m_lastFileSync, key));
        if (S_ISREG(st.st_mode) && (m_dirty.count(key) || writtenByOther)) {
            m_faults << QStringLiteral("named before its bytes were on disk: ") + QString::fromUtf8(to);
            m_dirty[key] = to;
        }
    }
    // After a folder's entries changed: the folder is to be synced.
    void entryChanged(int dirFd, const char *path) override
    {
        QByteArray folder(path);
        const qsizetype slash = folder.lastIndexOf('/');
        folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : folder.left(slash);
        struct stat st;
        if (::fstatat(dirFd, folder.constData(), &st, 0) != 0)
            return;
        std::lock_guard lock(m_mutex);
        m_dirty[{st.st_dev, st.st_ino}] = folder.startsWith('/') ? folder : m_dest;
    }
    // Before an unlink: a source of a move goes only once nothing written below the destination is unsynced.
    void unlinking(const char *path) override
    {
        std::lock_guard lock(m_mutex);
        if (m_sources.isEmpty() || !QByteArray(path).startsWith(m_sources))
            return;
        for (const auto &[key, dirty] : m_dirty)
            if (dirty.startsWith(m_dest)) {
                m_faults << QStringLiteral("source deleted while its copy was not on disk: ") + QString::fromUtf8(path);
                break;
            }
    }

private:
    using Key = std::pair<dev_t, ino_t>;
    static qint64 now()
    {
        timespec t;
        ::clock_gettime(CLOCK_REALTIME, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    template <typename Map, typename K> static qint64 lastSync(const Map &map, const K &key)
    {
        const auto it = map.find(key);
        return it == map.end() ? 0 : it->second;
    }
    std::map<dev_t, qint64> m_lastDevSync;
    std::map<Key, qint64> m_lastFileSync;
    qint64 m_start = 0;
    std::atomic<bool> m_on{false};
    mutable std::mutex m_mutex;
    std::map<Key, QByteArray> m_dirty;
    QStringList m_faults;
    QByteArray m_dest, m_sources;
    int m_renames = 0, m_syncs = 0;
};

template <typename F> F real(const char *name)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

std::string listed(const QStringList &lines)
{
    return lines.join(u'\n').toStdString();
}

// Records one run while it is in scope.
struct Recording
{
    explicit Recording(const QString &dest, const QString &sources = {})
    {
        PowerCutLog::instance().start(dest, sources);
    }
    ~Recording() { PowerCutLog::instance().stop(); }
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;
};
} // namespace

// The file calls the shared recorder does not take, recorded on their way to the C library while a recording
// runs; the shared recorder tells the log of the others (folders made included).
extern "C" {
ssize_t writev(int fd, const struct iovec *v, int n)
{
    static const auto next = real<ssize_t (*)(int, const struct iovec *, int)>("writev");
    const ssize_t r = next(fd, v, n);
    if (r > 0 && PowerCutLog::instance().on())
        PowerCutLog::instance().wrote(fd);
    return r;
}
ssize_t copy_file_range(int in, off64_t *inAt, int out, off64_t *outAt, size_t n, unsigned flags)
{
    static const auto next = real<ssize_t (*)(int, off64_t *, int, off64_t *, size_t, unsigned)>("copy_file_range");
    const ssize_t r = next(in, inAt, out, outAt, n, flags);
    if (r > 0 && PowerCutLog::instance().on())
        PowerCutLog::instance().wrote(out);
    return r;
}
ssize_t sendfile64(int out, int in, off64_t *at, size_t n) __THROW
{
    static const auto next = real<ssize_t (*)(int, int, off64_t *, size_t)>("sendfile64");
    const ssize_t r = next(out, in, at, n);
    if (r > 0 && PowerCutLog::instance().on())
        PowerCutLog::instance().wrote(out);
    return r;
}
void sync() __THROW
{
    static const auto next = real<void (*)()>("sync");
    next();
    if (PowerCutLog::instance().on())
        PowerCutLog::instance().syncedAll();
}
}

namespace {
class DurableWriters : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

// The file processor on the folder `src`, shown on the tab of list `list`.
void durableShowTab(Form批量处理文件 &w, const QString &src, int list)
{
    w.setPath(src);
    w.SSTab1->setCurrentWidget(w.lvws[static_cast<size_t>(list)]->parentWidget());
    w.show();
}

// What was not on disk yet each time the window told the user that something was done while a recording ran:
// rows leaving the list, and each status line starting with `countPrefix` (the closing count).
struct DurableReportWatch
{
    DurableReportWatch(BatchFrame &w, QTreeWidget *list, const QString &countPrefix)
    {
        QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, list,
                         [this](const QModelIndex &, int first, int last) {
                             if (!PowerCutLog::instance().on())
                                 return;
                             removals.push_back(last - first + 1);
                             check(QStringLiteral("%1 rows left the list").arg(last - first + 1));
                         });
        QObject::connect(&w, &BatchFrame::statusShown, &w, [this, countPrefix](const QString &text) {
            if (!PowerCutLog::instance().on() || !text.startsWith(countPrefix))
                return;
            reports << text;
            check(text);
        });
    }
    void check(const QString &report)
    {
        const QStringList left = PowerCutLog::instance().unsynced();
        if (!left.isEmpty())
            late << report + QStringLiteral(" while not on disk: ") + left.join(QStringLiteral(", "));
    }
    QStringList late;          // each report made while something below the recording was not on disk
    QStringList reports;       // the counts shown
    std::vector<int> removals; // the rows each removal took out of the list
};
} // namespace

// The recorder itself: an unsynced file renamed into place is a fault, one synced first is not, and a folder
// whose entries changed stays unsynced until it is synced.
TEST_F(DurableWriters, TheRecorderSeesAFileNamedBeforeItsBytesAreOnDisk)
{
    const QString out = path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    for (const bool syncFirst : {false, true}) {
        SCOPED_TRACE(syncFirst);
        Recording rec(out);
        const QByteArray part = QFile::encodeName(out + QStringLiteral("/.part"));
        const QByteArray final = QFile::encodeName(out + QStringLiteral("/f.txt"));
        const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "abc", 3), 3);
        if (syncFirst) {
            ASSERT_EQ(::fdatasync(fd), 0);
        }
        ::close(fd);
        ASSERT_EQ(::rename(part.constData(), final.constData()), 0);
        EXPECT_EQ(PowerCutLog::instance().faults().size(), syncFirst ? 0 : 1);
        EXPECT_EQ(PowerCutLog::instance().unsynced().size(), syncFirst ? 1 : 2) << "the folder, and the file";
        const int folder = ::open(QFile::encodeName(out).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(folder, 0);
        ASSERT_EQ(::syncfs(folder), 0);
        ::close(folder);
        EXPECT_EQ(listed(PowerCutLog::instance().unsynced()), "");
    }
}

// Extraction, into an empty folder and over files of the same names (覆盖): no file takes its name, nor
// replaces the old one, before its bytes are on disk, and all is on disk once the archive is reported done.
TEST_F(DurableWriters, ExtractedFilesAreOnDiskBeforeTheyTakeTheirNames)
{
    const QString zip = path(QStringLiteral("a.zip"));
    writeZip(zip, {{"one.txt", QByteArray(3000, '1')}, {"sub/two.txt", QByteArray(70000, '2')}});
    const QString out = path(QStringLiteral("out"));
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "over old files" : "into an empty folder");
        QDir(out).removeRecursively();
        if (overwrite) {
            writeFile(out + QStringLiteral("/one.txt"), "old one");
            writeFile(out + QStringLiteral("/sub/two.txt"), "old two");
            ::sync();
        }
        batch::ExtractResult r;
        {
            Recording rec(out);
            r = batch::extractArchive(zip, out, {.overwrite = overwrite});
        }
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.files, 2);
        EXPECT_EQ(listed(PowerCutLog::instance().faults()), "");
        EXPECT_EQ(listed(PowerCutLog::instance().unsynced()), "");
        EXPECT_GE(PowerCutLog::instance().renames(), 2) << "the recorder saw the files take their names";
        EXPECT_EQ(readFile(out + QStringLiteral("/sub/two.txt")), QByteArray(70000, '2'));
    }
}

// A sync that fails, before the files take their names or after (the names may then be lost in a cut): the
// archive fails with the reason; before, nothing it gave takes a final name, an old file of the name stays as
// it was, and no temporary file is left.
TEST_F(DurableWriters, AnExtractionWhoseSyncFailsSaysWhy)
{
    const QString zip = path(QStringLiteral("a.zip"));
    writeZip(zip, {{"one.txt", "new one"}, {"two.txt", "new two"}});
    const QString out = path(QStringLiteral("out"));
    for (const int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        QDir(out).removeRecursively();
        writeFile(out + QStringLiteral("/one.txt"), "old one");
        batch::ExtractResult r;
        {
            platform::IoFaultScope scope({platform::IoFault::Sync, nth, EIO, true, out});
            r = batch::extractArchive(zip, out, {.overwrite = true});
            ASSERT_TRUE(platform::IoFault::fired());
        }
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.diskFailed);
        // After: the files stand at their names, but not surely on disk, so none of them is counted.
        EXPECT_EQ(r.files, 0);
        EXPECT_TRUE(r.error.contains(QStringLiteral("不能写入，磁盘读写错误"))) << r.error.toStdString();
        if (nth == 1) {
            EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("one.txt")});
            EXPECT_EQ(readFile(out + QStringLiteral("/one.txt")), QByteArray("old one"));
        }
    }
}

// A compiled help file unpacked by its helper program and put into the result folder: no page takes its name
// before its bytes are on disk, and all is on disk once the conversion answers.
TEST_F(DurableWriters, ConvertedPagesAreOnDiskBeforeTheyTakeTheirNames)
{
    platform::setAppPath(path(QStringLiteral("app")));
    batch::setChmHelperPath(QStringLiteral(ZELVANE_CHM_HELPER));
    const QString chm = path(QStringLiteral("docs/guide.chm"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("docs"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELVANE_FIXTURES "/chm/guide.chm"), chm));
    const QString out = path(QStringLiteral("html"));
    ASSERT_TRUE(QDir().mkpath(out));
    batch::ChmResult r;
    {
        Recording rec(out);
        r = batch::convertChmToHtm(chm, out);
    }
    batch::setChmHelperPath({});
    platform::setAppPath({});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GT(r.files, 2);
    EXPECT_EQ(listed(PowerCutLog::instance().faults()), "");
    EXPECT_EQ(listed(PowerCutLog::instance().unsynced()), "");
    EXPECT_GE(PowerCutLog::instance().renames(), r.files);
    EXPECT_EQ(readFile(out + QStringLiteral("/guide/css/site.css")),
              readFile(QStringLiteral(ZELVANE_FIXTURES "/chm/src/css/site.css")));
}

// A conversion whose writes, syncs and renames fail in turn: a page that failed is not at its name; pages whole
// at their names whose folder could not be synced are counted apart, in the words of a write in doubt, never as
// failed nor as moved; every page said moved is whole.
TEST_F(DurableWriters, AConversionOnAFailingDiskSaysWhatIsInDoubtApartFromWhatFailed)
{
    platform::setAppPath(path(QStringLiteral("app")));
    batch::setChmHelperPath(QStringLiteral(ZELVANE_CHM_HELPER));
    const QString chm = path(QStringLiteral("docs/guide.chm"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("docs"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELVANE_FIXTURES "/chm/guide.chm"), chm));
    const QString out = path(QStringLiteral("html"));
    const QString pages = out + QStringLiteral("/guide");
    const auto convert = [&] {
        QDir(out).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(out));
        return batch::convertChmToHtm(chm, out);
    };
    // The pages the helper gives, relative to the result folder, with their bytes.
    std::map<QString, QByteArray> whole;
    {
        const batch::ChmResult r = convert();
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        QDirIterator it(pages, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString page = it.next();
            whole[QDir(pages).relativeFilePath(page)] = readFile(page);
        }
        ASSERT_EQ(int(whole.size()), r.files);
    }
    for (const platform::IoFault::Op op :
         {platform::IoFault::Write, platform::IoFault::Sync, platform::IoFault::Rename}) {
        SCOPED_TRACE(testing::Message() << "operation " << op);
        int seen = 0;
        {
            platform::IoFaultScope counting({op, 0, 0, true, out});
            ASSERT_TRUE(convert().ok);
            seen = platform::IoFault::seen();
        }
        ASSERT_GT(seen, 0);
        int inDoubt = 0;
        for (int nth = 1; nth <= seen; ++nth) {
            SCOPED_TRACE(nth);
            batch::ChmResult r;
            {
                platform::IoFaultScope scope({op, nth, EIO, false, out});
                r = convert();
                ASSERT_TRUE(platform::IoFault::fired());
            }
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.diskFailed);
            EXPECT_FALSE(r.error.contains(QStringLiteral("失败"))) << r.error.toStdString();
            int standing = 0;
            QDirIterator it(pages, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString page = it.next();
                const QString rel = QDir(pages).relativeFilePath(page);
                ASSERT_TRUE(whole.count(rel)) << "a page at a name no page has: " << rel.toStdString();
                EXPECT_EQ(readFile(page), whole[rel]) << rel.toStdString();
                ++standing;
            }
            EXPECT_EQ(standing, r.files + r.unsure) << "what stands is what was moved or is in doubt";
            if (r.unsure > 0) {
                ++inDoubt;
                EXPECT_EQ(r.error,
                          QStringLiteral("没有完成: 磁盘读写错误，已保存 %1 个文件，最后一批 %2 个文件是否已保存"
                                         "不能确定，请重新打开结果目录查看。")
                              .arg(r.files)
                              .arg(r.unsure));
            } else {
                EXPECT_EQ(r.error, QStringLiteral("不能移入结果目录，磁盘读写错误，已移入 %1 个文件").arg(r.files));
            }
        }
        EXPECT_EQ(inDoubt > 0, op == platform::IoFault::Sync)
            << "only a failed sync of the names leaves pages in doubt";
    }
    batch::setChmHelperPath({});
    platform::setAppPath({});
}

// The file processor's moves, within one file system (renames) and onto another (a copy, then the source
// deleted): no copy takes its name before its bytes are on disk, no source goes before its copy is on disk, and
// the folders are on disk before the count is shown.
TEST_F(DurableWriters, MovedFilesAreOnDiskBeforeTheCountAndBeforeTheirSourcesGo)
{
    testsupport::SmallTmpfs other(4096);
    for (const bool acrossFileSystems : {false, true}) {
        SCOPED_TRACE(acrossFileSystems ? "onto another file system" : "within one file system");
        if (acrossFileSystems && other.path().isEmpty()) {
            std::cout << "needs root to mount a second file system; the move across is not checked\n";
            continue;
        }
        const QString src = path(QStringLiteral("mv%1").arg(acrossFileSystems));
        const QString out = acrossFileSystems ? other.path() : path(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(out));
        for (int i = 0; i < 3; ++i)
            writeFile(src + QStringLiteral("/d%1/f%1.txt").arg(i), "moved " + QByteArray::number(i));
        ::sync();
        Form批量处理文件 w;
        w.setPath(src);
        w.findChild<QLineEdit *>(QStringLiteral("Text10"))->setText(out);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command5")), Qt::LeftButton);
        ASSERT_EQ(w.lvws[4]->topLevelItemCount(), 3);
        w.lvws[4]->selectAll();
        {
            Recording rec(acrossFileSystems ? out : dir.path(), src);
            QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command25")), Qt::LeftButton);
        }
        EXPECT_TRUE(w.statusText().contains(QStringLiteral("共移动 3"))) << w.statusText().toStdString();
        EXPECT_EQ(listed(PowerCutLog::instance().faults()), "");
        EXPECT_EQ(listed(PowerCutLog::instance().unsynced()), "");
        EXPECT_GE(PowerCutLog::instance().renames(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(readFile(out + QStringLiteral("/f%1.txt").arg(i)), "moved " + QByteArray::number(i));
    }
}

// A folder flush that fails at the end of a run of moves: the run says why and counts nothing, and every file
// is whole under one of its names.
TEST_F(DurableWriters, AMoveRunWhoseFolderFlushFailsSaysWhyAndCountsNothing)
{
    const QString src = path(QStringLiteral("mv")), out = path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    for (int i = 0; i < 2; ++i)
        writeFile(src + QStringLiteral("/d%1/f%1.txt").arg(i), "moved " + QByteArray::number(i));
    Form批量处理文件 w;
    w.setPath(src);
    w.findChild<QLineEdit *>(QStringLiteral("Text10"))->setText(out);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command5")), Qt::LeftButton);
    w.lvws[4]->selectAll();
    {
        platform::IoFaultScope scope({platform::IoFault::Sync, 1, EIO, true, dir.path()});
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command25")), Qt::LeftButton);
        ASSERT_TRUE(platform::IoFault::fired());
    }
    EXPECT_TRUE(w.statusText().startsWith(QStringLiteral("出错中止: 磁盘读写错误"))) << w.statusText().toStdString();
    EXPECT_TRUE(w.statusText().contains(QStringLiteral("共移动 0"))) << w.statusText().toStdString();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(readFile(out + QStringLiteral("/f%1.txt").arg(i)), "moved " + QByteArray::number(i));
}

// Files renamed after their first lines: the new names are on disk before they are counted, and a flush that
// fails is reported with its reason instead of a count. Rows whose rename may not survive a power cut are said in
// doubt, apart from the rows left alone.
TEST_F(DurableWriters, FilesRenamedAfterTheirTitlesAreOnDiskBeforeTheCount)
{
    const struct
    {
        bool flushFails;
        bool oneLeftAlone; // a third file, not selected, keeps its name
        const char *shown;
    } cases[] = {
        {false, false, "共改名 2 个文件，0 个未改名。"},
        {true, false,
         "出错中止: 磁盘读写错误。最后一批 2 项是否已保存不能确定，请重新打开目录查看。仍在列表中。共改名 0 个文件，0 "
         "个未改名。"},
        {true, true,
         "出错中止: 磁盘读写错误。最后一批 2 项是否已保存不能确定，请重新打开目录查看。仍在列表中。共改名 0 个文件，1 "
         "个未改名。"},
    };
    int n = 0;
    for (const auto &c : cases) {
        const bool flushFails = c.flushFails;
        SCOPED_TRACE(c.shown);
        const QString src = path(QStringLiteral("titles%1").arg(n++));
        writeFile(src + QStringLiteral("/a.txt"), platform::toAnsi(QStringLiteral("甲\r\n")));
        writeFile(src + QStringLiteral("/b.txt"), platform::toAnsi(QStringLiteral("乙\r\n")));
        if (c.oneLeftAlone)
            writeFile(src + QStringLiteral("/c.txt"), platform::toAnsi(QStringLiteral("丙\r\n")));
        ::sync();
        Form批量处理文件 w;
        w.setPath(src);
        QTest::mouseClick(w.Command38, Qt::LeftButton);
        pick(w.Combo1[1], QStringLiteral("第一行"));
        selectAll(w.lvws[13]);
        for (int i = 0; i < w.lvws[13]->topLevelItemCount(); ++i)
            if (w.lvws[13]->topLevelItem(i)->text(0) == QStringLiteral("丙"))
                w.lvws[13]->topLevelItem(i)->setSelected(false);
        {
            Recording rec(src);
            std::optional<platform::IoFaultScope> fault;
            if (flushFails)
                fault.emplace(platform::IoFault::Plan{platform::IoFault::Sync, 1, EIO, true, src});
            QTest::mouseClick(w.Command39, Qt::LeftButton);
        }
        QStringList names{u("乙.txt"), u("甲.txt")};
        if (c.oneLeftAlone)
            names.prepend(QStringLiteral("c.txt"));
        EXPECT_EQ(QDir(src).entryList(QDir::Files, QDir::Name), names);
        EXPECT_EQ(w.statusText().toStdString(), c.shown);
        if (!flushFails) {
            EXPECT_EQ(listed(PowerCutLog::instance().unsynced()), "");
        }
    }
}

// HTM到TXT into a 目标路径 that does not exist yet: the folders the run makes are on disk in their parents
// before the count, so a power cut after "共转换" cannot take the new folder, and the texts in it, away.
TEST_F(DurableWriters, FoldersARunMakesAreOnDiskInTheirParentsBeforeTheCount)
{
    const QString src = path(QStringLiteral("pages"));
    for (int i = 0; i < 3; ++i)
        writeFile(src + QStringLiteral("/p%1.htm").arg(i),
                  "<html><body><p>page " + QByteArray::number(i) + "</p></body></html>");
    ::sync();
    const QString target = path(QStringLiteral("new/deep"));
    Form批量处理文件 w;
    w.setPath(src);
    w.findChild<QLineEdit *>(QStringLiteral("Text28"))->setText(target);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command15")), Qt::LeftButton);
    ASSERT_EQ(w.lvws[10]->topLevelItemCount(), 3);
    selectAll(w.lvws[10]);
    {
        Recording rec(dir.path());
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command31")), Qt::LeftButton);
    }
    EXPECT_EQ(w.statusText(), QStringLiteral("共转换 3 个文件."));
    EXPECT_EQ(listed(PowerCutLog::instance().faults()), "");
    // Before: the folder holding "new" and "new" itself (holding "deep") were never synced.
    EXPECT_EQ(listed(PowerCutLog::instance().unsynced()), "");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(readFile(target + QStringLiteral("/p%1.txt").arg(i)).contains("page " + QByteArray::number(i)));
}

// Extraction through the window into a 目标路径 three levels of which do not exist yet: 搜索文件 makes it, and
// every level's name is on disk in the folder holding it by the time "共解压" counts the files in it.
TEST_F(DurableWriters, AnExtractionIntoNewNestedFoldersIsOnDiskWhenItIsCounted)
{
    const QString src = path(QStringLiteral("src"));
    writeZip(src + QStringLiteral("/a.zip"), {{"one.txt", "1"}, {"sub/two.txt", "2"}, {"sub/deep/three.txt", "3"}});
    ::sync();
    const QString target = path(QStringLiteral("new/deeper/out"));
    Form批量处理文件 w;
    durableShowTab(w, src, 7);
    w.Text18->setText(QStringLiteral("zip"));
    w.Text19->setText(target);
    DurableReportWatch watch(w, w.lvws[7], QStringLiteral("共解压"));
    {
        Recording rec(dir.path());
        QTest::mouseClick(w.Command9, Qt::LeftButton);
        ASSERT_EQ(w.lvws[7]->topLevelItemCount(), 1);
        // Made by the search, and on disk at once: the extraction finds it there and makes nothing.
        EXPECT_EQ(listed(PowerCutLog::instance().unsynced()), "");
        selectAll(w.lvws[7]);
        QTest::mouseClick(w.Command28, Qt::LeftButton);
    }
    EXPECT_EQ(watch.reports, QStringList{QStringLiteral("共解压 3 个文件。")});
    EXPECT_EQ(listed(watch.late), "");
    EXPECT_EQ(listed(PowerCutLog::instance().faults()), "");
    EXPECT_EQ(readFile(target + QStringLiteral("/sub/deep/three.txt")), "3");
}

// A compiled help file converted into a 结果目录 that does not exist yet, nested: every folder made for it is on
// disk in its parent by the time the file leaves the list and "共转换" counts it.
TEST_F(DurableWriters, AConversionIntoNewNestedFoldersIsOnDiskWhenItIsCounted)
{
    const QString src = path(QStringLiteral("docs"));
    const ChmConversionScope conversion(src);
    ::sync();
    const QString out = path(QStringLiteral("html/new/deep"));
    Form批量处理文件 w;
    durableShowTab(w, src, 14);
    QTest::mouseClick(w.Command51, Qt::LeftButton);
    ASSERT_EQ(w.lvws[14]->topLevelItemCount(), 1);
    selectAll(w.lvws[14]);
    w.Text36->setText(out);
    DurableReportWatch watch(w, w.lvws[14], QStringLiteral("共转换"));
    {
        Recording rec(dir.path());
        QTest::mouseClick(w.Command52, Qt::LeftButton);
    }
    EXPECT_EQ(watch.reports, QStringList{QStringLiteral("共转换 1 个文件.")});
    EXPECT_EQ(watch.removals, std::vector<int>{1});
    EXPECT_EQ(listed(watch.late), "");
    EXPECT_EQ(listed(PowerCutLog::instance().faults()), "");
    EXPECT_EQ(readFile(out + QStringLiteral("/guide/css/site.css")),
              readFile(QStringLiteral(ZELVANE_FIXTURES "/chm/src/css/site.css")));
}

// The file processor's renames and deletes leave the list, and are counted, in batches: each only once the
// folders whose names it changed are synced, so a power cut after a row left the list cannot bring its old name
// (or a deleted file) back.
TEST_F(DurableWriters, RenamedAndDeletedFilesLeaveTheListOnlyOnceTheirFoldersAreSynced)
{
    struct Case
    {
        const char *what;
        int list;
        const char *search, *execute, *count;
        QStringList names;
        QStringList after;
    };
    const Case cases[] = {
        {"renames",
         9,
         "Command14",
         "Command30",
         "共更改 ",
         {u("第一章.txt"), u("第二章.txt"), u("第三章.txt"), u("sub/第四章.txt"), u("sub/第五章.txt")},
         {u("第001章.txt"), u("第002章.txt"), u("第003章.txt"), u("sub/第004章.txt"), u("sub/第005章.txt")}},
        {"deletes",
         5,
         "Command8",
         "Command26",
         "共删除 ",
         {u("a.htm"), u("b.htm"), u("c.htm"), u("sub/d.htm"), u("sub/e.htm")},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString src = path(QString::fromLatin1(c.what));
        for (const QString &name : c.names)
            writeFile(src + u'/' + name, "x");
        ::sync();
        Form批量处理文件 w;
        w.setPath(src);
        // Two rows a batch, whatever the time: five rows leave in three batches.
        w.setRunBatchLimits(2, 3600 * 1000);
        QTest::mouseClick(w.findChild<QPushButton *>(QString::fromLatin1(c.search)), Qt::LeftButton);
        ASSERT_EQ(w.lvws[c.list]->topLevelItemCount(), 5);
        selectAll(w.lvws[c.list]);
        DurableReportWatch watch(w, w.lvws[c.list], QString::fromUtf8(c.count));
        {
            Recording rec(src);
            QTest::mouseClick(w.findChild<QPushButton *>(QString::fromLatin1(c.execute)), Qt::LeftButton);
        }
        ASSERT_EQ(watch.reports.size(), 1) << listed(watch.reports);
        EXPECT_TRUE(watch.reports[0].startsWith(QString::fromUtf8(c.count) + QStringLiteral("5 个文件")))
            << watch.reports[0].toStdString();
        EXPECT_EQ(watch.removals, (std::vector<int>{2, 2, 1}));
        EXPECT_EQ(listed(watch.late), "");
        EXPECT_EQ(w.lvws[c.list]->topLevelItemCount(), 0);
        QStringList now;
        QDirIterator it(src, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            now << QDir(src).relativeFilePath(it.next());
        now.sort();
        QStringList expected = c.after;
        expected.sort();
        EXPECT_EQ(now, expected);
    }
}

// A folder sync that fails after the first batch: the rows of that batch stay counted and out of the list, the
// rows whose names could not be put on disk stay in the list uncounted, and the run says why.
TEST_F(DurableWriters, ABatchWhoseFolderSyncFailsStaysInTheList)
{
    const QString src = path(QStringLiteral("del"));
    for (const char *name : {"a.htm", "b.htm", "c.htm", "d.htm"})
        writeFile(src + u'/' + QLatin1String(name), "x");
    Form批量处理文件 w;
    w.setPath(src);
    w.setRunBatchLimits(2, 3600 * 1000);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command8")), Qt::LeftButton);
    ASSERT_EQ(w.lvws[5]->topLevelItemCount(), 4);
    selectAll(w.lvws[5]);
    {
        platform::IoFaultScope scope({platform::IoFault::Sync, 2, EIO, true, src});
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command26")), Qt::LeftButton);
        ASSERT_TRUE(platform::IoFault::fired());
    }
    EXPECT_EQ(
        w.statusText().toStdString(),
        "出错中止: 磁盘读写错误。最后一批 2 项是否已保存不能确定，请重新打开目录查看。仍在列表中。共删除 2 个文件。");
    EXPECT_EQ(w.lvws[5]->topLevelItemCount(), 2);
}
