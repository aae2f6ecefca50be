// The file batch processor's writing tabs on a disk that fails part way: the run stops at the failed write or
// rename and says why, the count is of the files really changed, every file is still there under its old or
// its new name with whole content, and no temporary file is left beside them.
#include "batchfixture.h"

#include "common/MessageBox.h"
#include "faultpoint.h"
#include "manager/batch/Form批量分解文件.h"
#include "platform/batchclock.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "smalltmpfs.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>

#include <functional>
#include <map>

using namespace batchfixture;
using namespace testsupport;
using platform::IoFault;

namespace {
constexpr int kFiles = 6;

// Every file below folder, by path relative to it, with its bytes.
std::map<QString, QByteArray> filesIn(const QString &folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(folder).relativeFilePath(path)] = readFile(path);
    }
    return out;
}

int shownCount(const QString &text)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("共(?:替换|移动|更改|转换|改名) (\\d+)")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

struct FileWindow
{
    QTemporaryDir dir;
    Form批量处理文件 w;

    FileWindow()
    {
        QDir().mkpath(path(QStringLiteral("src")));
        QDir().mkpath(path(QStringLiteral("out")));
        for (int i = 0; i < kFiles; ++i) {
            writeFile(path(QStringLiteral("src/第.%1.txt").arg(i + 1)),
                      "apple " + QByteArray::number(i) + QByteArray(2000, 'x'));
            writeFile(path(QStringLiteral("src/页%1.htm").arg(i + 1)),
                      "<html><body><p>page " + QByteArray::number(i) + "</p></body></html>");
        }
        w.setPath(path(QStringLiteral("src")));
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    void set(const char *box, const QString &t) { w.findChild<QLineEdit *>(QString::fromLatin1(box))->setText(t); }
    void click(const char *button) { w.findChild<QPushButton *>(QString::fromLatin1(button))->click(); }
    QTreeWidget *list(int i) { return w.lvws[static_cast<size_t>(i)]; }
};

using Files = std::map<QString, QByteArray>;

struct Case
{
    const char *name;
    std::function<void(FileWindow &)> prepare;
    const char *execute;
    // How many files the run really changed, and whether what is there after still holds every file before.
    std::function<int(const Files &before, const Files &after)> changed;
    // The new names are flushed once, at the end of the run: when that fails, none of them is counted.
    bool namesFlushedAtEnd = false;
};

// Files of before whose bytes differ after (same name); every name of before is still there.
int rewritten(const Files &before, const Files &after)
{
    EXPECT_EQ(after.size(), before.size());
    int n = 0;
    for (const auto &[name, bytes] : before) {
        EXPECT_TRUE(after.count(name)) << name.toStdString();
        n += after.count(name) && after.at(name) != bytes ? 1 : 0;
    }
    return n;
}

// Each file of before is after under its name or exactly one other; answers how many moved.
int moved(const Files &before, const Files &after)
{
    EXPECT_EQ(after.size(), before.size());
    std::multiset<QByteArray> was, is;
    int n = 0;
    for (const auto &[name, bytes] : before) {
        was.insert(bytes);
        n += after.count(name) ? 0 : 1;
    }
    for (const auto &[name, bytes] : after)
        is.insert(bytes);
    EXPECT_EQ(is, was) << "every file's bytes, once";
    return n;
}

QList<Case> cases()
{
    return {
        {"text replacement",
         [](FileWindow &f) {
             f.click("Command17");
             f.w.findChild<QPlainTextEdit *>(QStringLiteral("Text26"))->setPlainText(QStringLiteral("apple\\#/pear"));
             selectAll(f.list(11));
         },
         "Command32", rewritten},
        {"number rename",
         [](FileWindow &f) {
             f.set("Text4", QStringLiteral("*"));
             f.click("Command3");
             selectAll(f.list(0));
         },
         "Command21", moved, true},
        {"move",
         [](FileWindow &f) {
             // One file in each small folder: each is gathered into the target.
             for (int i = 0; i < kFiles; ++i) {
                 QDir().mkpath(f.path(QStringLiteral("mv/d%1").arg(i)));
                 writeFile(f.path(QStringLiteral("mv/d%1/f%1.txt").arg(i)), "moved " + QByteArray::number(i));
             }
             f.w.setPath(f.path(QStringLiteral("mv")));
             f.set("Text10", f.path(QStringLiteral("out")));
             f.click("Command5");
             selectAll(f.list(4));
         },
         "Command25", moved, true},
        {"title rename",
         [](FileWindow &f) {
             f.click("Command38");
             QTreeWidget *titles = f.list(13);
             for (int i = 0; i < titles->topLevelItemCount(); ++i)
                 titles->topLevelItem(i)->setText(0, QStringLiteral("新题%1").arg(i));
             selectAll(titles);
         },
         "Command39", moved, true},
        {"html to text",
         [](FileWindow &f) {
             f.click("Command15");
             selectAll(f.list(10));
         },
         "Command31",
         [](const Files &before, const Files &after) {
             // Each page gets a text beside it; a text not written whole is not there.
             int n = 0;
             for (const auto &[name, bytes] : after) {
                 if (!before.count(name)) {
                     ++n;
                     EXPECT_TRUE(name.endsWith(QStringLiteral(".txt")) && bytes.contains("page")) << name.toStdString();
                 }
             }
             for (const auto &[name, bytes] : before)
                 EXPECT_EQ(after.count(name) ? after.at(name) : QByteArray(), bytes) << name.toStdString();
             return n;
         }},
    };
}
} // namespace

TEST(BatchFilesFault, EachWritingTabStopsSaysWhyAndCountsOnlyWhatWasDone)
{
    const testsupport::FaultPoint points[] = {{IoFault::Write, 1, ENOSPC, "磁盘空间不足"},
                                              {IoFault::Write, 3, EIO, "磁盘读写错误"},
                                              // Each file written is synced, then its folder: the
                                              // third sync is the second file's.
                                              {IoFault::Sync, 3, EIO, "磁盘读写错误"},
                                              {IoFault::Rename, 1, ENOSPC, "磁盘空间不足"},
                                              {IoFault::Rename, 4, EIO, "磁盘读写错误"}};
    for (const Case &c : cases()) {
        for (const testsupport::FaultPoint &p : points) {
            SCOPED_TRACE(QStringLiteral("%1, operation %2 number %3 fails")
                             .arg(QString::fromUtf8(c.name))
                             .arg(int(p.op))
                             .arg(p.nth)
                             .toStdString());
            FileWindow f;
            c.prepare(f);
            ASSERT_GT(f.w.statusText().size(), 0);
            const Files before = filesIn(f.dir.path());
            {
                platform::IoFaultScope scope({p.op, p.nth, p.error, true, f.dir.path()});
                f.click(c.execute);
                if (!IoFault::fired()) {
                    // A tab that only renames never writes, and one that writes never renames.
                    EXPECT_LT(IoFault::seen(), p.nth) << "the run did fewer operations than the failure point";
                    continue;
                }
            }
            const QString shown = f.w.statusText();
            EXPECT_TRUE(shown.startsWith(QStringLiteral("出错中止: "))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QString::fromUtf8(p.reason))) << shown.toStdString();
            EXPECT_FALSE(shown.contains(QStringLiteral("完成"))) << shown.toStdString();
            const int changed = c.changed(before, filesIn(f.dir.path()));
            EXPECT_EQ(shownCount(shown), c.namesFlushedAtEnd && p.op == IoFault::Sync ? 0 : changed)
                << shown.toStdString();
        }
    }
}

// The merge writes one file: on a failing disk it is not there (or the old one is whole), nor any temporary.
TEST(BatchFilesFault, AMergeThatCannotBeWrittenLeavesNoFile)
{
    for (const IoFault::Op op : {IoFault::Write, IoFault::Sync, IoFault::Rename}) {
        SCOPED_TRACE(int(op));
        FileWindow f;
        f.w.Command34->click();
        f.w.List1_0->selectAll();
        ASSERT_EQ(f.w.List1_0->count(), kFiles);
        const QString target = f.path(QStringLiteral("out/合.txt"));
        f.w.Text30->setText(target);
        const Files before = filesIn(f.dir.path());
        {
            platform::IoFaultScope scope({op, 1, ENOSPC, true, f.dir.path()});
            f.w.Command35->click();
            ASSERT_TRUE(IoFault::fired());
        }
        EXPECT_EQ(f.w.statusText(),
                  QStringLiteral("文件合并: 不能写入<") + target + QStringLiteral(">: 磁盘空间不足。"));
        EXPECT_EQ(filesIn(f.dir.path()), before);
    }
}

// The merged text took its name and only its folder's sync failed: it stands, whole, and the window says that
// whether it stays cannot be told, never that it could not be written.
TEST(BatchFilesFault, AMergeWhoseFolderSyncFailedIsSaidInDoubt)
{
    FileWindow f;
    f.w.Command34->click();
    f.w.List1_0->selectAll();
    const QString target = f.path(QStringLiteral("out/合.txt"));
    writeFile(target, "the old text");
    f.w.Text30->setText(target);
    {
        // The merged text's data is synced first, then its folder.
        platform::IoFaultScope scope({IoFault::Sync, 2, EIO, true, f.dir.path()});
        MessageBox::setNextAnswer(MessageBox::vbYes); // 文件已经存在，要覆盖吗？
        f.w.Command35->click();
        ASSERT_TRUE(IoFault::fired());
    }
    EXPECT_EQ(f.w.statusText(), QStringLiteral("文件合并: 磁盘读写错误，合并结果<") + target +
                                    QStringLiteral(">是否已写入磁盘不能确定，请重新打开目录查看。"));
    const QByteArray merged = readFile(target);
    for (int i = 0; i < kFiles; ++i)
        EXPECT_TRUE(merged.contains("apple " + QByteArray::number(i))) << i;
}

// Extraction into a folder on a failing disk: the archive in hand fails with the reason, the run stops there,
// no partial file is left, what came out is whole, and the closing text says so beside the count of the
// files placed.
TEST(BatchFilesFault, AnExtractionOnAFailingDiskStopsAndLeavesNoPartialFile)
{
    const IoFault::Op ops[] = {IoFault::Write, IoFault::Sync, IoFault::Rename};
    for (const IoFault::Op op : ops) {
        for (const int nth : {1, 3}) {
            SCOPED_TRACE(QStringLiteral("operation %1 number %2").arg(int(op)).arg(nth).toStdString());
            QTemporaryDir dir;
            const QString src = dir.filePath(QStringLiteral("src"));
            const QString out = dir.filePath(QStringLiteral("out"));
            std::map<QString, QByteArray> packed;
            for (int k = 0; k < 3; ++k) {
                std::vector<std::pair<QByteArray, QByteArray>> entries;
                for (int i = 0; i < 2; ++i) {
                    const QByteArray name = "z" + QByteArray::number(k) + "_" + QByteArray::number(i) + ".txt";
                    entries.push_back({name, QByteArray(5000, char('a' + k + i))});
                    packed[QString::fromLatin1(name)] = entries.back().second;
                }
                writeZip(src + QStringLiteral("/%1.zip").arg(k), entries);
            }
            Form批量处理文件 w;
            StatusLog log(w);
            w.setPath(src);
            w.Text18->setText(QStringLiteral("zip"));
            w.Text19->setText(out);
            w.Command9->click();
            ASSERT_EQ(w.lvws[7]->topLevelItemCount(), 3);
            selectAll(w.lvws[7]);
            {
                platform::IoFaultScope scope({op, nth, ENOSPC, true, out});
                MessageBox::setNextAnswer(MessageBox::vbOK);
                w.Command28->click();
                ASSERT_TRUE(IoFault::fired());
            }
            const QString shown = log.texts.last();
            EXPECT_TRUE(MessageBox::lastText().startsWith(QStringLiteral("1 个压缩包解压出错：")))
                << MessageBox::lastText().toStdString();
            // Each archive's two files are synced before they take their names, and their folder after: when that
            // third sync fails, the archive's files stand whole but may lose their names in a power cut. They are
            // neither counted nor called not written: the batch is named as not made sure.
            const int unsure = op == IoFault::Sync && nth == 3 ? 2 : 0;
            const QString doubt = QStringLiteral("最后一批 2 个文件是否已保存不能确定，请重新打开目录查看。");
            EXPECT_TRUE(MessageBox::lastText().contains(unsure ? QStringLiteral("磁盘空间不足，") + doubt
                                                               : QStringLiteral("不能写入，磁盘空间不足")))
                << MessageBox::lastText().toStdString();
            // What is in the target is whole, under its own name.
            const Files there = filesIn(out);
            for (const auto &[name, bytes] : there) {
                ASSERT_TRUE(packed.count(name)) << "left behind: " << name.toStdString();
                EXPECT_EQ(bytes, packed.at(name)) << name.toStdString();
            }
            // The count is of the files placed and made sure of.
            const int placed = static_cast<int>(there.size());
            const QString start = QStringLiteral("共解压 %1 个文件；1 个压缩包出错").arg(placed - unsure);
            EXPECT_TRUE(shown.startsWith(start)) << shown.toStdString();
            EXPECT_EQ(shown.endsWith(QStringLiteral("。") + doubt), unsure > 0) << shown.toStdString();
            // The archives a failing disk left are said, not passed over.
            EXPECT_TRUE(shown.contains(QStringLiteral("个压缩包未解压")) || !unsure) << shown.toStdString();
        }
    }
}

// One archive of many files on a disk that fills before its last ones: the files written before the failure
// stand whole at their names, and the count says how many there are and how many failed, never "0".
TEST(BatchFilesFault, AnExtractionStoppedByAFullDiskCountsTheFilesItPlaced)
{
    constexpr int kEntries = 20;
    const auto makeArchive = [](const QString &zip) {
        std::vector<std::pair<QByteArray, QByteArray>> entries;
        for (int i = 0; i < kEntries; ++i)
            entries.push_back({"f" + QByteArray::number(i) + ".txt", QByteArray(5000, char('a' + i % 26))});
        writeZip(zip, entries);
    };
    const auto extract = [](const QString &src, const QString &out, const IoFault::Plan &plan) {
        Form批量处理文件 w;
        StatusLog log(w);
        w.setPath(src);
        w.Text18->setText(QStringLiteral("zip"));
        w.Text19->setText(out);
        w.Command9->click();
        selectAll(w.lvws[7]);
        platform::IoFaultScope scope(plan);
        // The box of the failures, when there are any.
        MessageBox::setNextAnswer(MessageBox::vbOK);
        QTest::mouseClick(w.Command28, Qt::LeftButton);
        MessageBox::dropNextAnswers();
        return std::pair{log.texts.last(), IoFault::seen()};
    };
    // The writes of the whole archive, counted on a disk that does not fail.
    int writes = 0;
    {
        QTemporaryDir dir;
        makeArchive(dir.filePath(QStringLiteral("src/a.zip")));
        const QString out = dir.filePath(QStringLiteral("out"));
        const auto [shown, seen] = extract(dir.filePath(QStringLiteral("src")), out, {IoFault::Write, 0, 0, true, out});
        ASSERT_EQ(shown, QStringLiteral("共解压 %1 个文件。").arg(kEntries));
        writes = seen;
    }
    ASSERT_GE(writes, kEntries);
    for (const int nth : {writes, writes / 2, 1}) {
        SCOPED_TRACE(nth);
        QTemporaryDir dir;
        makeArchive(dir.filePath(QStringLiteral("src/a.zip")));
        const QString out = dir.filePath(QStringLiteral("out"));
        const QString shown =
            extract(dir.filePath(QStringLiteral("src")), out, {IoFault::Write, nth, ENOSPC, true, out}).first;
        const Files there = filesIn(out);
        for (const auto &[name, bytes] : there)
            EXPECT_EQ(bytes.size(), 5000) << name.toStdString();
        const int placed = static_cast<int>(there.size());
        if (nth == writes) {
            EXPECT_EQ(placed, kEntries - 1);
        }
        // Every entry that did not come out is counted, not only the one the disk failed at.
        EXPECT_EQ(shown, QStringLiteral("共解压 %1 个文件；1 个压缩包出错，其中 %2 项未解压出。")
                             .arg(placed)
                             .arg(kEntries - placed));
    }
}

// One archive of many files in two folders, every sync of the run failing in turn (a sample of them), once or
// from then on: what the closing line counts stands whole at its name, what stands beyond that is named as a batch
// not made sure of, never as not written, and "未解压出" counts every other entry, also those never tried.
TEST(BatchFilesFault, AnExtractionWhoseSyncFailsCountsWhatStandsAndNamesTheBatchAsUnknown)
{
    constexpr int kEntries = 1200;
    // The batch clock stands still: a batch ends at its count of files, so every run syncs alike whatever the
    // machine's speed, and the last syncs of each run are its last batch's folders.
    platform::setBatchClock([] { return qint64(0); });
    const auto entryName = [](int i) {
        return QStringLiteral("书%1/文%2.txt").arg(i % 2).arg(i, 4, 10, QLatin1Char('0'));
    };
    const auto bytesOf = [](int i) { return "entry " + QByteArray::number(i) + QByteArray(200, char('a' + i % 26)); };
    // The archive is made once; each run extracts a copy of it.
    QTemporaryDir made;
    const QString archive = made.filePath(QStringLiteral("a.zip"));
    {
        std::vector<std::pair<QByteArray, QByteArray>> entries;
        for (int i = 0; i < kEntries; ++i)
            entries.push_back({entryName(i).toUtf8(), bytesOf(i)});
        writeZip(archive, entries);
    }
    const auto copyArchive = [&](const QTemporaryDir &dir) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("src"))));
        ASSERT_TRUE(QFile::copy(archive, dir.filePath(QStringLiteral("src/a.zip"))));
    };
    const auto extract = [](const QString &src, const QString &out, const IoFault::Plan &plan) {
        Form批量处理文件 w;
        StatusLog log(w);
        w.setPath(src);
        w.Text18->setText(QStringLiteral("zip"));
        w.Text19->setText(out);
        w.Command9->click();
        selectAll(w.lvws[7]);
        platform::IoFaultScope scope(plan);
        MessageBox::setNextAnswer(MessageBox::vbOK);
        const int boxes = MessageBox::shownCount();
        QTest::mouseClick(w.Command28, Qt::LeftButton);
        MessageBox::dropNextAnswers();
        const QString box = MessageBox::shownCount() > boxes ? MessageBox::lastText() : QString();
        return std::tuple{log.texts.last(), box, IoFault::seen()};
    };
    int syncs = 0;
    {
        QTemporaryDir dir;
        copyArchive(dir);
        const QString out = dir.filePath(QStringLiteral("out"));
        const auto [shown, box, seen] =
            extract(dir.filePath(QStringLiteral("src")), out, {IoFault::Sync, 0, 0, true, out});
        ASSERT_EQ(shown, QStringLiteral("共解压 %1 个文件。").arg(kEntries));
        syncs = seen;
    }
    ASSERT_GT(syncs, 3);
    const QRegularExpression counts(
        QStringLiteral("^共解压 (\\d+) 个文件(；1 个压缩包出错(，其中 (\\d+) 项未解压出)?)?。"
                       "(最后一批 (\\d+) 个文件是否已保存不能确定，请重新打开目录查看。)?$"));
    // One run with the nth sync failing; answers how many files it named as not made sure of.
    const auto runAt = [&](int nth, bool fromThenOn) -> int {
        SCOPED_TRACE(QStringLiteral("sync %1 of %2, %3").arg(nth).arg(syncs).arg(fromThenOn).toStdString());
        QTemporaryDir dir;
        copyArchive(dir);
        const QString out = dir.filePath(QStringLiteral("out"));
        const auto [shown, box, seen] =
            extract(dir.filePath(QStringLiteral("src")), out, {IoFault::Sync, nth, EIO, fromThenOn, out});
        const QRegularExpressionMatch m = counts.match(shown);
        if (!m.hasMatch()) {
            ADD_FAILURE() << shown.toStdString();
            return 0;
        }
        const int counted = m.captured(1).toInt();
        const int unsure = m.captured(6).toInt();
        const int notOut = m.captured(4).toInt();
        // What stands at its name is whole; the temporary parts are gone.
        const Files there = filesIn(out);
        int whole = 0;
        for (int i = 0; i < kEntries; ++i) {
            const auto it = there.find(entryName(i));
            if (it == there.end())
                continue;
            EXPECT_EQ(it->second, bytesOf(i)) << entryName(i).toStdString();
            ++whole;
        }
        EXPECT_EQ(static_cast<int>(there.size()), whole) << "a part left behind";
        EXPECT_LE(counted, whole) << shown.toStdString();
        EXPECT_LE(whole, counted + unsure) << shown.toStdString();
        EXPECT_EQ(notOut, kEntries - counted - unsure) << shown.toStdString();
        // A file the box says was not written is not there.
        const QRegularExpression notWritten(QStringLiteral("(\\S+)：不能写入"));
        for (auto it = notWritten.globalMatch(box); it.hasNext();) {
            const QString name = it.next().captured(1);
            EXPECT_FALSE(there.count(name)) << name.toStdString() << " is there: " << box.toStdString();
        }
        return unsure;
    };
    int unsureRuns = 0;
    for (const int nth : {1, 2, syncs / 3, syncs / 2, syncs - 1, syncs})
        for (const bool fromThenOn : {false, true})
            unsureRuns += runAt(nth, fromThenOn) > 0 ? 1 : 0;
    // A batch still being put in place when the next one is due grows instead (its writer does not wait), which may
    // still shift the count by a batch's folders: the run's last sync, a folder's, is then looked for near the count.
    for (int nth = syncs + 3; unsureRuns == 0 && nth > std::max(1, syncs - 30); --nth)
        unsureRuns += runAt(nth, false) > 0 ? 1 : 0;
    EXPECT_GT(unsureRuns, 0) << "no run met a folder sync that failed";
}

// A refused archive whose emptied folder cannot be put on disk removed: the failure says so, beside the reason.
TEST(BatchFilesFault, AnEmptiedFolderWhoseRemovalFailsIsSaid)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString out = dir.filePath(QStringLiteral("out"));
    writeZip(src + QStringLiteral("/a.zip"), {{"book/", ""}, {"book/secret.txt", "hidden"}}, "right");
    Form批量处理文件 w;
    StatusLog log(w);
    w.setPath(src);
    w.Text18->setText(QStringLiteral("zip"));
    w.Text19->setText(out);
    w.Command9->click();
    selectAll(w.lvws[7]);
    QTest::keyClicks(w.Text17, QStringLiteral("wrong"));
    {
        // The first sync puts the folder made for book/ on disk; the second, after it is removed again, fails.
        platform::IoFaultScope scope({IoFault::Sync, 2, EIO, false, out});
        MessageBox::setNextAnswer(MessageBox::vbOK);
        QTest::mouseClick(w.Command28, Qt::LeftButton);
        ASSERT_TRUE(IoFault::fired());
    }
    EXPECT_TRUE(MessageBox::lastText().contains(
        QStringLiteral("；磁盘读写错误，空目录是否已删除不能确定，请重新打开目录查看。")))
        << MessageBox::lastText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/book")));
}

// The extraction's target folder made at the start whose name could not be synced: it stands, so it is said in
// doubt, never that it cannot be made; nothing is extracted into a folder whose name may not stay.
TEST(BatchFilesFault, ATargetFolderWhoseNameCouldNotBeSyncedIsSaidInDoubt)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString target = dir.filePath(QStringLiteral("out/new/deeper"));
    writeZip(src + QStringLiteral("/a.zip"), {{"one.txt", "one"}});
    const QString inDoubt = QStringLiteral("磁盘读写错误，目标路径<") + target +
                            QStringLiteral(">是否已建立不能确定，请重新打开目录查看。");
    Form批量处理文件 w;
    StatusLog log(w);
    w.setPath(src);
    w.Text18->setText(QStringLiteral("zip"));
    w.Text19->setText(target);
    for (const bool search : {true, false}) {
        SCOPED_TRACE(search ? "the search" : "the extraction");
        QDir(dir.filePath(QStringLiteral("out"))).removeRecursively();
        {
            platform::IoFaultScope scope({IoFault::Sync, 1, EIO, false, dir.path()});
            if (search)
                w.Command9->click();
            else
                QTest::mouseClick(w.Command28, Qt::LeftButton);
            ASSERT_TRUE(IoFault::fired());
        }
        EXPECT_EQ(log.texts.last(), search ? QStringLiteral("共搜索到 1 文件。") + inDoubt : inDoubt);
        EXPECT_TRUE(QFileInfo(target).isDir());
        EXPECT_TRUE(QDir(target).isEmpty());
        if (search)
            selectAll(w.lvws[7]);
    }
}

namespace {
QByteArray splitBook()
{
    QByteArray book;
    for (int i = 0; book.size() < 400 * 1024; ++i)
        book += "line " + QByteArray::number(i) + " of the book\r\n";
    return book;
}
} // namespace

// The splitter on a failing disk: the book stays whole where it was, no segment written before the failure is
// left to look like a finished split, and the window says which file failed and why instead of claiming the
// run finished.
TEST(BatchFilesFault, ASplitOnAFailingDiskKeepsTheBookAndSaysWhy)
{
    const QByteArray book = splitBook();
    for (const IoFault::Op op : {IoFault::Write, IoFault::Sync, IoFault::Rename}) {
        SCOPED_TRACE(int(op));
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("books/big.txt")), book);
        Form批量分解文件 w;
        w.setPath(dir.filePath(QStringLiteral("books/")));
        w.Text8->setText(QStringLiteral("100")); // files above 100 K are split, in segments of 100 K
        {
            platform::IoFaultScope scope({op, 2, ENOSPC, true, dir.path()});
            QTest::mouseClick(w.Command1, Qt::LeftButton);
            ASSERT_TRUE(IoFault::fired());
        }
        EXPECT_EQ(w.StatusBar1->currentMessage(), QStringLiteral("分解出错 1 个文件，原文件保留：") +
                                                      dir.filePath(QStringLiteral("books/big.txt")) +
                                                      QStringLiteral(": 磁盘空间不足"));
        EXPECT_EQ(readFile(dir.filePath(QStringLiteral("books/big.txt"))), book);
        // Neither a segment nor a temporary part, nor the segments' folder.
        std::map<QString, QByteArray> left = filesIn(dir.path());
        EXPECT_EQ(left.size(), 1u) << (left.size() > 1 ? std::next(left.begin())->first.toStdString() : "");
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("books/big"))));
    }
}

// The same on a real disk that fills up after the first segment.
TEST(BatchFilesFault, ASplitOnARealFullDiskLeavesNoSegment)
{
    testsupport::SmallTmpfs fs(900);
    if (fs.path().isEmpty())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    const QByteArray book = splitBook();
    const QString file = fs.path() + QStringLiteral("/books/big.txt");
    writeFile(file, book);
    testsupport::leaveRoom(fs.path(), 150 * 1024);
    Form批量分解文件 w;
    w.setPath(fs.path() + QStringLiteral("/books/"));
    w.Text8->setText(QStringLiteral("100"));
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    EXPECT_EQ(w.StatusBar1->currentMessage(),
              QStringLiteral("分解出错 1 个文件，原文件保留：") + file + QStringLiteral(": 磁盘空间不足"));
    EXPECT_EQ(readFile(file), book);
    QFile::remove(fs.path() + QStringLiteral("/filler"));
    EXPECT_EQ(filesIn(fs.path() + QStringLiteral("/books")).size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(fs.path() + QStringLiteral("/books/big")));
}
