// The file processor against a power cut, driven through its window: every call of a run is recorded, every
// state the disk could be left in after each call is rebuilt, and each is checked against what the window had
// told the user by then (a row leaving the list, the closing count). Nothing told done is missing from a later
// state: no extracted or converted file is lost with a new folder whose name was not on disk yet, no renamed
// file is back under its old name and no deleted file comes back.
#include "batchfixture.h"

#include "powercut.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <iostream>
#include <map>

using namespace batchfixture;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
using CutFiles = std::map<QByteArray, QByteArray>;

// The files below `folder`, by their paths relative to `root`.
CutFiles cutFilesBelow(const QString &root, const QString &folder)
{
    CutFiles out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QFile::encodeName(QDir(root).relativeFilePath(path))] = readFile(path);
    }
    return out;
}

// Marks on the recording what the window tells the user is done: each row as it leaves the list (by the label
// `rowLabel` gives its item) and each status line starting with `countPrefix`.
struct CutReportMarks
{
    CutReportMarks(BatchFrame &w, QTreeWidget *list, const QString &countPrefix,
                   testsupport::PowerCutRecorder &recorder, std::function<QString(QTreeWidgetItem *)> rowLabel)
    {
        QObject::connect(list->model(), &QAbstractItemModel::rowsAboutToBeRemoved, list,
                         [list, &recorder, rowLabel](const QModelIndex &, int first, int last) {
                             for (int i = first; i <= last; ++i)
                                 recorder.mark(rowLabel(list->topLevelItem(i)));
                         });
        QObject::connect(&w, &BatchFrame::statusShown, &w, [this, countPrefix, &recorder](const QString &text) {
            if (!text.startsWith(countPrefix))
                return;
            counts << text;
            recorder.mark(text);
        });
    }
    QStringList counts;
};

// Every state a cut leaves once `told` was marked holds `files` as they are.
void expectKeptAfter(const testsupport::PowerCutRecorder &recorder, const QString &told, const CutFiles &files)
{
    ASSERT_FALSE(files.empty());
    int checked = 0;
    for (const testsupport::CutState &s : recorder.cutStates()) {
        if (!s.passed(told))
            continue;
        ++checked;
        for (const auto &[path, bytes] : files) {
            const auto it = s.files.find(path);
            if (it == s.files.end() || it->second != bytes) {
                ADD_FAILURE() << path.toStdString() << (it == s.files.end() ? " lost" : " not whole") << " in "
                              << s.describe().toStdString();
                return;
            }
        }
    }
    EXPECT_GT(checked, 0) << told.toStdString() << " was never marked";
}

class BatchPowerCut : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};
} // namespace

// Extraction into a 目标路径 three levels of which do not exist yet (搜索文件 makes it, 执行解压 fills it): once
// "共解压" is shown, no cut loses an extracted file, the archive's own folders included.
TEST_F(BatchPowerCut, ExtractedFilesInNewNestedFoldersStayOnceCounted)
{
    const QString src = path(QStringLiteral("src"));
    writeZip(src + QStringLiteral("/a.zip"), {{"one.txt", "1"}, {"sub/two.txt", "22"}, {"sub/deep/three.txt", "333"}});
    const QString target = path(QStringLiteral("new/deeper/out"));
    Form批量处理文件 w;
    w.setPath(src);
    w.SSTab1->setCurrentWidget(w.lvws[7]->parentWidget());
    w.show();
    w.Text18->setText(QStringLiteral("zip"));
    w.Text19->setText(target);
    testsupport::PowerCutRecorder recorder(dir.path());
    CutReportMarks marks(w, w.lvws[7], QStringLiteral("共解压"), recorder,
                         [](QTreeWidgetItem *item) { return item->text(0); });
    QTest::mouseClick(w.Command9, Qt::LeftButton);
    ASSERT_EQ(w.lvws[7]->topLevelItemCount(), 1);
    selectAll(w.lvws[7]);
    QTest::mouseClick(w.Command28, Qt::LeftButton);
    recorder.stop();
    ASSERT_EQ(marks.counts, QStringList{QStringLiteral("共解压 3 个文件。")});
    const CutFiles out = cutFilesBelow(dir.path(), target);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.at("new/deeper/out/sub/deep/three.txt"), "333");
    expectKeptAfter(recorder, marks.counts[0], out);
}

// A compiled help file converted into a 结果目录 that does not exist yet, nested: once its row left the list
// (and "共转换" counts it) no cut loses a page.
TEST_F(BatchPowerCut, ConvertedPagesInNewNestedFoldersStayOnceTheRowLeft)
{
    if (!QFileInfo(QStringLiteral(ZELVANE_CHM_HELPER)).isExecutable()) {
        std::cout << "the help-file helper program was not built here; the conversion is not checked\n";
        return;
    }
    const QString src = path(QStringLiteral("docs"));
    const ChmConversionScope conversion(src);
    const QString out = path(QStringLiteral("html/new/deep"));
    Form批量处理文件 w;
    w.setPath(src);
    w.SSTab1->setCurrentWidget(w.lvws[14]->parentWidget());
    w.show();
    QTest::mouseClick(w.Command51, Qt::LeftButton);
    ASSERT_EQ(w.lvws[14]->topLevelItemCount(), 1);
    selectAll(w.lvws[14]);
    w.Text36->setText(out);
    testsupport::PowerCutRecorder recorder(dir.path());
    CutReportMarks marks(w, w.lvws[14], QStringLiteral("共转换"), recorder,
                         [](QTreeWidgetItem *) { return QStringLiteral("row left"); });
    QTest::mouseClick(w.Command52, Qt::LeftButton);
    recorder.stop();
    ASSERT_EQ(marks.counts, QStringList{QStringLiteral("共转换 1 个文件.")});
    const CutFiles pages = cutFilesBelow(dir.path(), out);
    EXPECT_GE(pages.size(), 4u);
    EXPECT_EQ(pages.at("html/new/deep/guide/css/site.css"),
              readFile(QStringLiteral(ZELVANE_FIXTURES "/chm/src/css/site.css")));
    expectKeptAfter(recorder, QStringLiteral("row left"), pages);
}

// The file processor's renames and deletes, two rows a batch, in a folder and a folder below it: each cut
// holds every renamed file whole under exactly one of its names; a row that left the list is never under its old
// name again, and a deleted file never comes back.
TEST_F(BatchPowerCut, ARowThatLeftTheListIsNeverBroughtBack)
{
    struct Case
    {
        const char *what;
        int list;
        const char *search, *execute;
        QStringList names, after; // after: the new names, in the order of `names`; none for deletes
    };
    const Case cases[] = {
        {"renames",
         9,
         "Command14",
         "Command30",
         {u("第一章.txt"), u("第二章.txt"), u("sub/第三章.txt"), u("sub/第四章.txt")},
         {u("第001章.txt"), u("第002章.txt"), u("sub/第003章.txt"), u("sub/第004章.txt")}},
        {"deletes", 5, "Command8", "Command26", {u("a.htm"), u("b.htm"), u("sub/c.htm"), u("sub/d.htm")}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString src = path(QString::fromLatin1(c.what));
        for (const QString &name : c.names)
            writeFile(src + u'/' + name, name.toUtf8());
        Form批量处理文件 w;
        w.setPath(src);
        w.setRunBatchLimits(2, 3600 * 1000);
        QTest::mouseClick(w.findChild<QPushButton *>(QString::fromLatin1(c.search)), Qt::LeftButton);
        QTreeWidget *list = w.lvws[static_cast<size_t>(c.list)];
        ASSERT_EQ(list->topLevelItemCount(), c.names.size());
        selectAll(list);
        // A row's label: the file it stands for, found by its old path (the last column shown).
        const auto rowLabel = [&c, list](QTreeWidgetItem *item) {
            const QString shown = item->text(list->columnCount() > 1 && !item->text(1).isEmpty() ? 1 : 0);
            for (const QString &name : c.names)
                if (shown.endsWith(u'/' + name))
                    return name;
            return QStringLiteral("unknown row ") + shown;
        };
        testsupport::PowerCutRecorder recorder(src);
        CutReportMarks marks(w, list, QStringLiteral("共"), recorder, rowLabel);
        QTest::mouseClick(w.findChild<QPushButton *>(QString::fromLatin1(c.execute)), Qt::LeftButton);
        recorder.stop();
        ASSERT_EQ(marks.counts.size(), 1);
        EXPECT_TRUE(marks.counts[0].contains(QStringLiteral(" 4 个文件"))) << marks.counts[0].toStdString();
        ASSERT_EQ(list->topLevelItemCount(), 0);
        int checked = 0;
        for (const testsupport::CutState &s : recorder.cutStates()) {
            SCOPED_TRACE(s.describe().toStdString());
            for (qsizetype i = 0; i < c.names.size(); ++i) {
                const QByteArray old = c.names[i].toUtf8(), renamed = c.after.value(i).toUtf8();
                const int under = int(s.files.count(old)) + int(!renamed.isEmpty() && s.files.count(renamed));
                if (s.passed(c.names[i])) {
                    ++checked;
                    EXPECT_EQ(under, renamed.isEmpty() ? 0 : 1) << old.toStdString() << " is back";
                    EXPECT_FALSE(s.files.count(old)) << old.toStdString() << " is back";
                } else if (!renamed.isEmpty()) {
                    EXPECT_EQ(under, 1) << old.toStdString();
                }
                for (const QByteArray &name : {old, renamed}) {
                    if (const auto it = s.files.find(name); !name.isEmpty() && it != s.files.end()) {
                        EXPECT_EQ(it->second, old) << name.toStdString();
                    }
                }
            }
        }
        EXPECT_GT(checked, 0);
    }
}

// The file processor's moves into another folder, two rows a batch: no cut finds a file under neither of its
// names (its old folder synced while its new one was not), and once its row left the list it is under its new
// name only.
TEST_F(BatchPowerCut, AMovedFileIsNeverUnderNeitherName)
{
    const QStringList names{u("d0/f0.txt"), u("d1/f1.txt"), u("d1/f2.txt")};
    const QString src = path(QStringLiteral("mv")), out = path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    for (const QString &name : names)
        writeFile(src + u'/' + name, name.toUtf8());
    Form批量处理文件 w;
    w.setPath(src);
    w.setRunBatchLimits(2, 3600 * 1000);
    w.findChild<QLineEdit *>(QStringLiteral("Text10"))->setText(out);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command5")), Qt::LeftButton);
    QTreeWidget *list = w.lvws[4];
    ASSERT_EQ(list->topLevelItemCount(), names.size());
    selectAll(list);
    testsupport::PowerCutRecorder recorder(dir.path());
    CutReportMarks marks(w, list, QStringLiteral("移动完成！"), recorder, [&names](QTreeWidgetItem *item) {
        for (int col = 0; col < item->columnCount(); ++col)
            for (const QString &name : names)
                if (item->text(col).endsWith(u'/' + name))
                    return name;
        return QStringLiteral("unknown row ") + item->text(0);
    });
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command25")), Qt::LeftButton);
    recorder.stop();
    ASSERT_EQ(marks.counts.size(), 1);
    EXPECT_TRUE(marks.counts[0].contains(QStringLiteral("共移动 3"))) << marks.counts[0].toStdString();
    int checked = 0;
    for (const testsupport::CutState &s : recorder.cutStates()) {
        SCOPED_TRACE(s.describe().toStdString());
        for (const QString &name : names) {
            const QByteArray old = "mv/" + name.toUtf8(), moved = "out/" + name.section(u'/', -1).toUtf8();
            const auto at = [&s, &name](const QByteArray &p) {
                const auto it = s.files.find(p);
                return it != s.files.end() && it->second == name.toUtf8();
            };
            if (s.passed(name)) {
                ++checked;
                EXPECT_TRUE(at(moved) && !s.files.count(old)) << name.toStdString();
            } else {
                EXPECT_TRUE(at(old) || at(moved)) << name.toStdString() << " lost";
            }
        }
    }
    EXPECT_GT(checked, 0);
}
