// The library batch editor's writing tabs on a disk that fails part way: each run stops at the failed write,
// says so with the reason, counts only the documents really changed, and the library stays sound with every
// document it held (a move leaves each one in its source or its target; a merge keeps its sources).
#include "batchfixture.h"
#include "libraryfixture.h"

#include "common/MessageBox.h"
#include "faultpoint.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "store/libfixture.h"
#include "store/libverify.h"
#include "store/storehooks.h"
#include "ui/Modtree3_dialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>

using namespace batchfixture;
using platform::IoFault;

namespace {
constexpr int kLibDocs = 6;

struct LibDocument
{
    QString title;
    qint32 pid = 0;
    QByteArray bytes;
    bool operator==(const LibDocument &) const = default;
};

// Every item of the library, read through a connection of its own.
std::map<qint32, LibDocument> libDocumentsOf(const QString &path)
{
    std::map<qint32, LibDocument> out;
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path));
    dao::Snapshot s = b.myDB().OpenRecordset(QStringLiteral("SELECT id FROM nr"));
    std::vector<qint32> ids;
    for (; !s.Eof(); s.MoveNext())
        ids.push_back(s.value(0).toInt());
    for (qint32 id : ids) {
        if (b.isPath(id))
            continue;
        LibDocument d{b.BTByID(id), b.pidByID(id), {}};
        EXPECT_GE(b.getNR(id, d.bytes), 0) << id;
        out[id] = d;
    }
    return out;
}

// The number the closing status gives, as in "共替换 2 个文档."; -1 when there is none.
int libShownCount(const QString &text)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("共(?:替换|删除|移动|更改|改名) (\\d+)")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

struct FaultLibraryWindow
{
    QTemporaryDir dir;
    QString path;
    ctreebook book;
    Form批量修改书库 w;
    qint32 src = 0, dest = 0;
    std::vector<qint32> docs;

    FaultLibraryWindow()
    {
        path = dir.filePath(QStringLiteral("lib.mdb"));
        EXPECT_TRUE(book.createBookMDB(path));
        EXPECT_TRUE(book.openDB(path));
        src = book.insertPathBT(QStringLiteral("源"), 1, 0);
        dest = book.insertPathBT(QStringLiteral("目标"), 1, 0);
        // Each in a small category of its own, so the move tab lists them all.
        for (int i = 0; i < kLibDocs; ++i) {
            const qint32 cat = book.insertPathBT(QStringLiteral("类%1").arg(i), src, 0);
            QByteArray page = "<p>apple " + QByteArray::number(i) + "</p>" + QByteArray(3000, 'x');
            docs.push_back(i % 2 == 0
                               ? book.insertText(cat, QStringLiteral("书%1").arg(i),
                                                 QStringLiteral("apple ") + QString(3000, QChar(u'字')), 0)
                               : book.insertOrUpdateBin(cat, QStringLiteral("书%1").arg(i), page,
                                                        static_cast<qint32>(page.size()), QStringLiteral("htm"), 32));
        }
        w.setCbook(&book);
        EXPECT_TRUE(w.addSource(src));
    }
    void set(const char *box, const QString &t) { w.findChild<QLineEdit *>(QString::fromLatin1(box))->setText(t); }
    void tick(const char *box, bool on) { w.findChild<QCheckBox *>(QString::fromLatin1(box))->setChecked(on); }
    void click(const char *button) { w.findChild<QPushButton *>(QString::fromLatin1(button))->click(); }
    QTreeWidget *list(int i) { return w.lvws[static_cast<size_t>(i)]; }
};

struct LibFaultCase
{
    const char *name;
    std::function<void(FaultLibraryWindow &)> prepare; // searches and selects, before the disk fails
    std::function<void(FaultLibraryWindow &)> run;     // the command that writes
    // How many documents the command really changed, from before and after.
    std::function<int(const FaultLibraryWindow &, const std::map<qint32, LibDocument> &,
                      const std::map<qint32, LibDocument> &)>
        changed;
};

int libTitlesChanged(const FaultLibraryWindow &, const std::map<qint32, LibDocument> &before,
                     const std::map<qint32, LibDocument> &after)
{
    int n = 0;
    for (const auto &[id, d] : before)
        n += after.count(id) && after.at(id).title != d.title ? 1 : 0;
    return n;
}

int libBytesChanged(const FaultLibraryWindow &, const std::map<qint32, LibDocument> &before,
                    const std::map<qint32, LibDocument> &after)
{
    int n = 0;
    for (const auto &[id, d] : before)
        n += after.count(id) && after.at(id).bytes != d.bytes ? 1 : 0;
    return n;
}

QList<LibFaultCase> libFaultCases()
{
    return {
        {"text replacement",
         [](FaultLibraryWindow &f) {
             f.click("Command17");
             f.w.findChild<QPlainTextEdit *>(QStringLiteral("Text26"))->setPlainText(QStringLiteral("apple\\#/pear"));
             selectAll(f.list(11));
         },
         [](FaultLibraryWindow &f) { f.click("Command32"); }, libBytesChanged},
        {"delete",
         [](FaultLibraryWindow &f) {
             f.set("Text15", QStringLiteral("txt"));
             f.click("Command8");
             selectAll(f.list(5));
         },
         [](FaultLibraryWindow &f) { f.click("Command26"); },
         [](const FaultLibraryWindow &, const std::map<qint32, LibDocument> &before,
            const std::map<qint32, LibDocument> &after) { return static_cast<int>(before.size() - after.size()); }},
        {"move",
         [](FaultLibraryWindow &f) {
             Modtree3::setPickCategoryHook([&f](int32_t, ctreebook *) { return f.dest; });
             f.click("Command2");
             Modtree3::setPickCategoryHook({});
             f.set("Text11", QStringLiteral("*"));
             f.click("Command5");
             selectAll(f.list(4));
         },
         [](FaultLibraryWindow &f) { f.click("Command25"); },
         [](const FaultLibraryWindow &f, const std::map<qint32, LibDocument> &,
            const std::map<qint32, LibDocument> &after) {
             int n = 0;
             for (const auto &[id, d] : after)
                 n += d.pid == f.dest ? 1 : 0;
             return n;
         }},
        {"batch rename",
         [](FaultLibraryWindow &f) {
             // The tab lists the source's own documents.
             for (int i = 0; i < 12; ++i)
                 f.book.insertText(f.src, QStringLiteral("篇%1").arg(i), QStringLiteral("内容"), 0);
             f.click("Command6");
             f.set("Text18", QStringLiteral("a"));
             f.set("Text28", QStringLiteral("4"));
             f.click("Command20");
             selectAll(f.list(7));
         },
         [](FaultLibraryWindow &f) { f.click("Command9"); }, libTitlesChanged},
        {"html to text",
         [](FaultLibraryWindow &f) {
             f.set("Text27", QStringLiteral("htm"));
             f.click("Command15");
             selectAll(f.list(10));
         },
         [](FaultLibraryWindow &f) { f.click("Command31"); }, libBytesChanged},
    };
}
} // namespace

namespace {
// The rows the closing status says may be stored or not, as in "最后一批 100 项是否已保存不能确定"; 0 when none.
int libShownInDoubt(const QString &text)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("最后一批 (\\d+) 项是否已保存不能确定")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}
} // namespace

// Each writing tab at several failure points of its writes and of its commits' syncs, a full disk and a failing
// one. A commit whose sync failed may be in the file at the next open: the status then says that its batch
// cannot be known, and what the file holds lies between the count shown and that count with the batch.
TEST(BatchLibraryFault, EachWritingTabStopsSaysWhyAndCountsOnlyWhatWasStored)
{
    const testsupport::FaultPoint points[] = {
        {IoFault::Write, 1, ENOSPC, "磁盘空间不足"}, {IoFault::Write, 4, ENOSPC, "磁盘空间不足"},
        {IoFault::Write, 2, EIO, "磁盘读写错误"},    {IoFault::Write, 9, EIO, "磁盘读写错误"},
        {IoFault::Sync, 1, EIO, "磁盘读写错误"},     {IoFault::Sync, 9, EIO, "磁盘读写错误"}};
    for (const LibFaultCase &c : libFaultCases()) {
        // The writes and syncs of the whole run, counted on twins: a run committed in batches writes few times,
        // and a failure point past its last write is its last write.
        std::map<IoFault::Op, int> seen;
        for (const IoFault::Op op : {IoFault::Write, IoFault::Sync}) {
            FaultLibraryWindow twin;
            c.prepare(twin);
            platform::IoFaultScope scope({op, 0, 0, true, twin.dir.path()});
            c.run(twin);
            seen[op] = IoFault::seen();
        }
        ASSERT_GT(seen[IoFault::Write], 0) << c.name;
        ASSERT_GT(seen[IoFault::Sync], 0) << c.name;
        for (testsupport::FaultPoint p : points) {
            p.nth = std::min(p.nth, seen[p.op]);
            SCOPED_TRACE(QStringLiteral("%1, %2 %3 fails")
                             .arg(QString::fromUtf8(c.name), p.op == IoFault::Write ? u"write" : u"sync")
                             .arg(p.nth)
                             .toStdString());
            FaultLibraryWindow f;
            c.prepare(f);
            ASSERT_GT(f.w.statusText().size(), 0);
            const auto before = libDocumentsOf(f.path);
            ASSERT_GE(before.size(), static_cast<size_t>(kLibDocs));
            QString shown;
            {
                platform::IoFaultScope scope({p.op, p.nth, p.error, true, f.dir.path()});
                c.run(f);
                ASSERT_TRUE(IoFault::fired()) << "the run wrote less than the failure point";
                shown = f.w.statusText();
                // A disk that fails from a commit's sync on fails the close's checkpoint as well: the next open
                // replays whatever log frames reached it.
                if (p.op == IoFault::Sync)
                    f.book.closeDB();
            }
            EXPECT_TRUE(shown.startsWith(QStringLiteral("出错中止: ") + QString::fromUtf8(p.reason)))
                << shown.toStdString();
            EXPECT_FALSE(shown.contains(QStringLiteral("完成"))) << shown.toStdString();
            f.book.closeDB();
            libraryfixture::expectSound(f.path);
            const auto after = libDocumentsOf(f.path);
            const int changed = c.changed(f, before, after);
            EXPECT_GE(changed, libShownCount(shown)) << shown.toStdString();
            EXPECT_LE(changed, libShownCount(shown) + libShownInDoubt(shown)) << shown.toStdString();
            EXPECT_FALSE(shown.contains(QStringLiteral("已撤销")) && changed != libShownCount(shown))
                << "a batch said undone is stored: " << shown.toStdString();
            // Only a delete takes documents away, and only those it counted.
            if (QString::fromUtf8(c.name) != QStringLiteral("delete")) {
                EXPECT_EQ(after.size(), before.size());
            }
        }
    }
}

// The merge with 删除原主题: a merged document that cannot be stored keeps every source where it was.
TEST(BatchLibraryFault, AMergeThatCannotBeStoredKeepsItsSources)
{
    for (const int nth : {1, 3}) {
        SCOPED_TRACE(nth);
        FaultLibraryWindow f;
        for (int i = 0; i < 3; ++i)
            ASSERT_GT(f.book.insertText(f.src, QStringLiteral("章%1").arg(i), QString(2000, QChar(u'章')), 0), 0);
        f.w.Command34->click();
        f.w.List1_0->selectAll();
        ASSERT_EQ(f.w.List1_0->count(), 3);
        f.w.Text30->setText(QStringLiteral("合集"));
        f.tick("Check9", true);
        const auto before = libDocumentsOf(f.path);
        {
            platform::IoFaultScope scope({IoFault::Write, nth, ENOSPC, true, f.dir.path()});
            f.w.Command35->click();
            ASSERT_TRUE(IoFault::fired());
        }
        EXPECT_TRUE(f.w.statusText().startsWith(QStringLiteral("文档合并失败: 磁盘空间不足")))
            << f.w.statusText().toStdString();
        if (nth == 1) {
            f.w.resize(760, 520);
            f.w.SSTab1->setCurrentWidget(f.w.List1_0->parentWidget());
            f.w.show();
            EXPECT_FALSE(testsupport::saveScreenshot(&f.w, QStringLiteral("batch_library_merge_failed")).isEmpty());
        }
        f.book.closeDB();
        libraryfixture::expectSound(f.path);
        EXPECT_EQ(libDocumentsOf(f.path), before);
    }
}

// The merge with 删除原主题 when the merged document is stored but the deletes after it fail: the sources that
// could not be deleted stay whole where they were, and the status and the box name them with the reason.
TEST(BatchLibraryFault, AMergeWhoseDeletesFailNamesTheSourcesLeft)
{
    // The writes of storing the merged document, counted on a run that deletes nothing.
    int storeWrites = 0;
    {
        FaultLibraryWindow f;
        for (int i = 0; i < 4; ++i)
            ASSERT_GT(f.book.insertText(f.src, QStringLiteral("章%1").arg(i), QString(2000, QChar(u'章')), 0), 0);
        f.w.Command34->click();
        f.w.List1_0->selectAll();
        f.w.Text30->setText(QStringLiteral("合集"));
        platform::IoFaultScope scope({IoFault::Write, 0, ENOSPC, true, f.dir.path()});
        f.w.Command35->click();
        storeWrites = IoFault::seen();
        ASSERT_EQ(f.w.statusText(), QStringLiteral("选定文档被合并到<合集>。"));
    }
    ASSERT_GT(storeWrites, 0);
    const struct
    {
        bool sticky; // a disk that stays full, or one failed write
        int left;
    } cases[] = {{true, 4}, {false, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sticky);
        FaultLibraryWindow f;
        std::vector<qint32> chapters;
        for (int i = 0; i < 4; ++i)
            chapters.push_back(f.book.insertText(f.src, QStringLiteral("章%1").arg(i), QString(2000, QChar(u'章')), 0));
        f.w.Command34->click();
        f.w.List1_0->selectAll();
        f.w.Text30->setText(QStringLiteral("合集"));
        f.tick("Check9", true);
        const int boxes = MessageBox::shownCount();
        MessageBox::setNextAnswer(MessageBox::vbOK);
        {
            platform::IoFaultScope scope({IoFault::Write, storeWrites + 1, ENOSPC, c.sticky, f.dir.path()});
            f.w.Command35->click();
            ASSERT_TRUE(IoFault::fired());
        }
        EXPECT_EQ(f.w.statusText(),
                  QStringLiteral("选定文档被合并到<合集>。%1 项原文档未能删除，仍在原处 (磁盘空间不足)。").arg(c.left));
        ASSERT_EQ(MessageBox::shownCount(), boxes + 1);
        EXPECT_TRUE(MessageBox::lastText().startsWith(
            QStringLiteral("%1 项原文档未能删除，仍在原处：\r\n章0: 磁盘空间不足").arg(c.left)))
            << MessageBox::lastText().toStdString();
        EXPECT_EQ(MessageBox::lastText().count(QStringLiteral(": 磁盘空间不足")), c.left);
        f.book.closeDB();
        libraryfixture::expectSound(f.path);
        const auto after = libDocumentsOf(f.path);
        int stayed = 0;
        for (const qint32 id : chapters)
            stayed += after.count(id) && after.at(id).bytes.size() > 0 ? 1 : 0;
        EXPECT_EQ(stayed, c.left) << "every source named as left is still there, whole";
        bool mergedStored = false;
        for (const auto &[id, d] : after)
            mergedStored = mergedStored || d.title == QStringLiteral("合集");
        EXPECT_TRUE(mergedStored);
    }
}

// "删除空目录" after a move: the moves are stored, and a removal of the emptied categories that the disk fails is
// said with their count, never as a finished move.
TEST(BatchLibraryFault, AFailedRemovalOfEmptiedCategoriesIsSaid)
{
    const auto moveAll = [](FaultLibraryWindow &f, bool removeEmpty) {
        Modtree3::setPickCategoryHook([&f](int32_t, ctreebook *) { return f.dest; });
        f.click("Command2");
        Modtree3::setPickCategoryHook({});
        f.set("Text11", QStringLiteral("*"));
        f.tick("Check6", removeEmpty);
        f.click("Command5");
        selectAll(f.list(4));
    };
    // The writes of the moves alone, counted on a twin library.
    int moveWrites = 0;
    {
        FaultLibraryWindow f;
        moveAll(f, false);
        platform::IoFaultScope scope({IoFault::Write, 0, 0, true, f.dir.path()});
        f.click("Command25");
        moveWrites = IoFault::seen();
        ASSERT_EQ(f.w.statusText(), QStringLiteral("移动完成！共移动 %1 个文档.").arg(kLibDocs));
    }
    FaultLibraryWindow f;
    moveAll(f, true);
    {
        platform::IoFaultScope scope({IoFault::Write, moveWrites + 1, EIO, true, f.dir.path()});
        f.click("Command25");
        ASSERT_TRUE(IoFault::fired()) << "the removal wrote nothing";
    }
    EXPECT_EQ(f.w.statusText().toStdString(),
              QStringLiteral("出错中止: 磁盘读写错误。共移动 %1 个文档.").arg(kLibDocs).toStdString());
    f.book.closeDB();
    libraryfixture::expectSound(f.path);
    int moved = 0;
    for (const auto &[id, d] : libDocumentsOf(f.path))
        moved += d.pid == f.dest ? 1 : 0;
    EXPECT_EQ(moved, kLibDocs);
}

namespace {
// Another program's write makes the window's library read the file afresh: every read goes to the disk.
void batchChangedElsewhere(const QString &path)
{
    ctreebook other;
    ASSERT_TRUE(other.openDB(path));
    ASSERT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
}

// Runs `once` with the reads under the window's folder counted, then once per read failing (transient, then
// sticky); answers how many runs told the disk's reason.
int batchEveryRead(const std::function<QString(const IoFault::Plan *)> &once)
{
    IoFault::Plan counting{IoFault::Read, 0, EIO, false, QString()};
    int reads = 0;
    once(&counting);
    reads = IoFault::seen();
    EXPECT_GT(reads, 0);
    int told = 0;
    for (const bool sticky : {false, true}) {
        for (int k = 1; k <= reads; ++k) {
            SCOPED_TRACE(
                QStringLiteral("read %1 of %2%3").arg(k).arg(reads).arg(sticky ? ", sticky" : "").toStdString());
            IoFault::Plan plan{IoFault::Read, k, EIO, sticky, QString()};
            told += once(&plan).contains(QStringLiteral("磁盘读写错误")) ? 1 : 0;
        }
    }
    return told;
}
} // namespace

// 移动到子组 with a parent that cannot be read: no category is made under the root and nothing is moved there;
// each document is in its category or in the new sub-category beside it, and the count is of those moved.
TEST(BatchLibraryFault, SubGroupMovesNeverTakeAFailedReadForTheRoot)
{
    const int told = batchEveryRead([](const IoFault::Plan *plan) {
        FaultLibraryWindow f;
        for (const char *title : {"篇一", "篇二"})
            EXPECT_GT(f.book.insertText(f.src, QString::fromUtf8(title), QStringLiteral("内容"), 0), 0);
        f.set("Text20", QStringLiteral("txt"));
        f.click("Command13");
        selectAll(f.list(8));
        EXPECT_EQ(f.list(8)->topLevelItemCount(), 2);
        batchChangedElsewhere(f.path);
        const qint64 topBefore = libfixture::count(f.book, QStringLiteral("SELECT count(*) FROM tree WHERE pid = 1"));
        {
            IoFault::Plan armed = *plan;
            armed.under = f.dir.path();
            platform::IoFaultScope scope(armed);
            f.click("Command29");
        }
        const QString shown = f.w.statusText();
        f.book.closeDB();
        libraryfixture::expectSound(f.path);
        ctreebook back;
        EXPECT_TRUE(back.openDBReadOnly(f.path));
        EXPECT_EQ(libfixture::count(back, QStringLiteral("SELECT count(*) FROM tree WHERE pid = 1")), topBefore)
            << "nothing new under the root";
        int moved = 0;
        for (const char *title : {"篇一", "篇二"}) {
            const qint32 id = static_cast<qint32>(libfixture::count(
                back, QStringLiteral("SELECT id FROM tree WHERE bt = ?"), {QString::fromUtf8(title)}));
            const qint32 pid = back.pidByID(id);
            if (pid != f.src) {
                ++moved;
                EXPECT_EQ(back.pidByID(pid), f.src) << title << ": moved beside its place only";
            }
        }
        EXPECT_EQ(libShownCount(shown), moved) << shown.toStdString();
        if (moved < 2) {
            EXPECT_FALSE(shown.contains(QStringLiteral("完成"))) << shown.toStdString();
        }
        return shown;
    });
    EXPECT_GT(told, 0);
}

// 合并 into a title that is there: a look that cannot be read asks nothing and replaces nothing, and says why; the
// question "主题已经存在，要覆盖吗？" is the only way to a replaced document.
TEST(BatchLibraryFault, AMergeThatCannotLookForTheTitleReplacesNothing)
{
    const int told = batchEveryRead([](const IoFault::Plan *plan) {
        FaultLibraryWindow f;
        for (int i = 0; i < 2; ++i)
            EXPECT_GT(f.book.insertText(f.src, QStringLiteral("章%1").arg(i), QStringLiteral("章的内容"), 0), 0);
        const qint32 kept = f.book.insertText(f.src, QStringLiteral("合集"), QStringLiteral("留下的合集"), 0);
        f.w.Command34->click();
        for (int i = 0; i < f.w.List1_0->count(); ++i)
            f.w.List1_0->item(i)->setSelected(f.w.List1_0->item(i)->text().startsWith(QStringLiteral("章")));
        f.w.Text30->setText(QStringLiteral("合集"));
        batchChangedElsewhere(f.path);
        QStringList asked;
        f.w.showStatus(QString());
        {
            // The store asks through its hook: the user keeps the existing document.
            storehooks::setMessageBox([&asked](const QString &prompt, int, const QString &) {
                asked << prompt;
                return int(storehooks::vbNo);
            });
            IoFault::Plan armed = *plan;
            armed.under = f.dir.path();
            platform::IoFaultScope scope(armed);
            f.w.Command35->click();
            storehooks::setMessageBox(nullptr);
        }
        const QString shown = f.w.statusText();
        if (asked.isEmpty()) {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("文档合并失败: ")) ||
                        shown.startsWith(QStringLiteral("获取源书类失败: ")))
                << shown.toStdString();
        } else {
            EXPECT_EQ(asked, QStringList{QStringLiteral("主题已经存在，要覆盖吗？")});
            EXPECT_TRUE(shown.isEmpty()) << "declined: nothing reported done: " << shown.toStdString();
        }
        f.book.closeDB();
        ctreebook back;
        EXPECT_TRUE(back.openDBReadOnly(f.path));
        EXPECT_EQ(libfixture::contentOf(back, kept), platform::toAnsi(QStringLiteral("留下的合集")));
        return shown;
    });
    EXPECT_GT(told, 0);
}
