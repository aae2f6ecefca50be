// The file list's rows: batches taken in while the list is shown go to their places in the order the header
// shows, by any column either way; rows equal for that order keep the order they were listed in (or, at a sort,
// the order they had), blank sizes and dates last; selections and the current row follow their rows; the model
// passes the toolkit's own model checks all along. The view's keys act as in a report list.
#include "common/gui/FileTypeByName.h"
#include "manager/FileListModel.h"
#include "manager/FileListSelection.h"
#include "manager/FileListView.h"
#include "support/waitdeadline.h"
#include "ui/mListviewDefs.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {
// Warnings of the toolkit's model checks, kept while one is alive.
class FileListModelChecks
{
public:
    explicit FileListModelChecks(QAbstractItemModel *model)
    {
        {
            const std::lock_guard<std::mutex> lock(s_mutex);
            s_failures.clear();
        }
        s_previous = qInstallMessageHandler(&FileListModelChecks::handle);
        m_tester =
            std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~FileListModelChecks()
    {
        m_tester.reset();
        qInstallMessageHandler(s_previous);
    }
    QStringList failures() const
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        return s_failures;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (context.category && QByteArray(context.category) == "qt.modeltest") {
            const std::lock_guard<std::mutex> lock(s_mutex);
            s_failures << text;
            return;
        }
        if (s_previous)
            s_previous(type, context, text);
    }
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    static inline QtMessageHandler s_previous = nullptr;
    static inline std::mutex s_mutex;
    static inline QStringList s_failures;
};

constexpr qint64 kFileListModelBase = 1700000000; // a whole minute

// A file as the worker hands it over: a size in bytes and a time in minutes after the base; blank when not read.
FileListLoader::File fileListModelFile(const char *name, qint64 size, qint64 minute, bool statted = true)
{
    FileListLoader::File f;
    f.name = QString::fromUtf8(name);
    f.statted = statted;
    f.size = size;
    f.modified = kFileListModelBase + minute * 60 + 17;
    return f;
}

// Seven files in three batches, listed in an order that is neither by name nor by any other column; two share
// each size, three share a date, two have neither (blank cells).
std::vector<std::vector<FileListLoader::File>> fileListModelBatches()
{
    return {
        {fileListModelFile("f.pdf", 2000, 10), fileListModelFile("b.txt", 1024, 30)},
        {fileListModelFile("g.txt", 0, 0, false), fileListModelFile("a.pdf", 1, 30),
         fileListModelFile("d.jpg", 1500, 5)},
        {fileListModelFile("c.txt", 2048, 10), fileListModelFile("e.txt", 0, 0, false)},
    };
}

QString fileListModelNames(const FileListModel &model)
{
    QStringList names;
    for (int i = 0; i < model.rowCount(); ++i)
        names << model.name(i).left(1);
    return names.join(QString());
}

struct FileListOrderCase
{
    int column;
    Qt::SortOrder order;
    const char *names; // first letters, top to bottom
};

class FileListModelOrder : public ::testing::TestWithParam<FileListOrderCase>
{
};

// The order is chosen before the rows come: each batch goes to its places, ties in listing order.
TEST_P(FileListModelOrder, BatchesTakeTheOrderChosenBeforeThem)
{
    const FileListOrderCase c = GetParam();
    FileListModel model;
    const FileListModelChecks checks(&model);
    model.clear(QStringLiteral("/书/目录"));
    model.sort(c.column, c.order);
    for (const auto &batch : fileListModelBatches())
        model.add(batch);
    EXPECT_EQ(fileListModelNames(model), QString::fromLatin1(c.names));
    EXPECT_EQ(model.listed(), 7);
    EXPECT_EQ(checks.failures(), QStringList());
}

// A sort whose order a worker thread works out (the file pane's header click) ends as the sort on this thread:
// the same order, ties as they were, the selection and the current row with their files, the header's arrow. An
// answer for rows that changed meanwhile is refused and changes nothing.
TEST_P(FileListModelOrder, ASortWorkedOutOnAnotherThreadEndsAsTheSortHere)
{
    const FileListOrderCase c = GetParam();
    FileListModel here;
    FileListModel worked;
    const FileListModelChecks checks(&worked);
    FileListSelection selection(&worked);
    worked.setCarriedSelection(&selection);
    for (FileListModel *model : {&here, &worked}) {
        model->clear(QStringLiteral("/书/目录"));
        model->sort(FileListModel::DateColumn, Qt::DescendingOrder);
        for (const auto &batch : fileListModelBatches())
            model->add(batch);
    }
    const auto rowNamed = [&worked](const char *name) { return worked.rowOfName(QString::fromLatin1(name)); };
    selection.select(worked.index(rowNamed("a.pdf"), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(worked.index(rowNamed("e.txt"), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.setCurrentIndex(worked.index(rowNamed("c.txt"), 0), QItemSelectionModel::NoUpdate);
    here.sort(c.column, c.order);
    // The types in shares of two rows, as the pane finds them a share a turn.
    if (c.column == FileListModel::TypeColumn) {
        for (int share = 0; !worked.learnTypes(2); ++share) {
            ASSERT_LT(share, 4);
        }
    }
    const QString unsorted = fileListModelNames(worked);
    auto work = worked.sortWork(c.column, c.order);
    FileListModel::Sorted sorted;
    std::thread([&] { sorted = work(); }).join();
    EXPECT_EQ(fileListModelNames(worked), unsorted) << "nothing moves until the answer is taken";
    ASSERT_TRUE(worked.takeSorted(sorted));
    EXPECT_EQ(fileListModelNames(worked), fileListModelNames(here));
    EXPECT_EQ(worked.sortColumn(), c.column);
    EXPECT_EQ(worked.sortOrder(), c.order);
    EXPECT_FALSE(worked.headerData(c.column, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
    QStringList selected;
    for (const auto &[top, bottom] : selection.runs())
        for (int row = top; row <= bottom; ++row)
            selected << worked.name(row);
    selected.sort();
    EXPECT_EQ(selected, QStringList({QStringLiteral("a.pdf"), QStringLiteral("e.txt")}));
    EXPECT_EQ(worked.name(selection.currentIndex().row()), QStringLiteral("c.txt"));

    // A row comes between the work and its answer: the answer is refused, the order and the arrow stay.
    const QString before = fileListModelNames(worked);
    const int column = worked.sortColumn();
    auto late = worked.sortWork(c.column == 0 ? 1 : 0, Qt::AscendingOrder);
    worked.add({fileListModelFile("h.txt", 10, 1)});
    EXPECT_FALSE(worked.takeSorted(late()));
    EXPECT_EQ(worked.sortColumn(), column);
    EXPECT_EQ(fileListModelNames(worked).remove(QLatin1Char('h')), before);
    EXPECT_EQ(checks.failures(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(EveryColumnBothWays, FileListModelOrder,
                         ::testing::Values(FileListOrderCase{0, Qt::AscendingOrder, "abcdefg"},
                                           FileListOrderCase{0, Qt::DescendingOrder, "gfedcba"},
                                           FileListOrderCase{1, Qt::AscendingOrder, "bafdcge"},
                                           FileListOrderCase{1, Qt::DescendingOrder, "fdcbage"},
                                           FileListOrderCase{2, Qt::AscendingOrder, "dfabgce"},
                                           FileListOrderCase{2, Qt::DescendingOrder, "bgcefad"},
                                           FileListOrderCase{3, Qt::AscendingOrder, "dfcbage"},
                                           FileListOrderCase{3, Qt::DescendingOrder, "bafcdge"}));

namespace {
// Files enough for several blocks of records and of names, in a scattered order; sizes, dates and types repeat.
std::vector<FileListLoader::File> fileListModelMany(int count, int from = 0)
{
    static const char *const kTypes[] = {"txt", "pdf", "jpg", "zip", "htm"};
    std::vector<FileListLoader::File> files;
    for (int i = from; i < from + count; ++i) {
        const int k = (i * 7919) % 100003;
        const QString name = QStringLiteral("藏书目录第%1卷 collected works volume.%2")
                                 .arg(k, 6, 10, QLatin1Char('0'))
                                 .arg(QString::fromLatin1(kTypes[k % 5]));
        FileListLoader::File f = fileListModelFile("", (k % 37) * 700, k % 23, k % 41 != 0);
        f.name = name;
        files.push_back(f);
    }
    return files;
}

QStringList fileListModelAll(const FileListModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.name(row);
    return names;
}

QStringList fileListModelSelected(const FileListModel &model, const FileListSelection &selection)
{
    QStringList names;
    for (const auto &[top, bottom] : selection.runs())
        for (int row = top; row <= bottom; ++row)
            names << model.name(row);
    names.sort();
    return names;
}
} // namespace

// A sort's worker reads the rows as they were when its work was made, while this thread takes rows in, renames one
// and fills in types and icons of the rows shown (the sanitizers see a read of a changed or freed record): its
// answer is in the order of those rows, and refused. The sort worked out again is taken: the order is the sort's
// here, the selection holds its files, and rows arriving after it go to their places.
TEST(FileListModelSort, ASortsWorkerReadsTheRowsAsTheyWereWhileRowsArrive)
{
    for (const FileListOrderCase c :
         {FileListOrderCase{0, Qt::AscendingOrder, ""}, FileListOrderCase{1, Qt::DescendingOrder, ""},
          FileListOrderCase{2, Qt::AscendingOrder, ""}, FileListOrderCase{3, Qt::DescendingOrder, ""}}) {
        SCOPED_TRACE(c.column);
        const auto first = fileListModelMany(4500);
        const auto later = fileListModelMany(300, 4500);
        const auto last = fileListModelMany(100, 4800);
        FileListModel here;
        FileListModel asItWas;
        FileListModel worked;
        const FileListModelChecks checks(&worked);
        FileListSelection selection(&worked);
        worked.setCarriedSelection(&selection);
        for (FileListModel *model : {&here, &asItWas, &worked}) {
            model->clear(QStringLiteral("/书/目录"));
            model->add(first);
        }
        for (const auto &[top, bottom] : {std::pair{100, 2000}, std::pair{3000, 3010}, std::pair{4200, 4499}})
            selection.select(QItemSelection(worked.index(top, 0), worked.index(bottom, FileListModel::ColumnCount - 1)),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QStringList selected = fileListModelSelected(worked, selection);
        ASSERT_EQ(selected.size(), 1901 + 11 + 300);
        const QStringList shownBefore = fileListModelAll(worked);
        asItWas.sort(c.column, c.order);
        if (c.column == FileListModel::TypeColumn)
            worked.learnTypes(worked.rowCount());

        auto work = worked.sortWork(c.column, c.order);
        FileListModel::Sorted stale;
        std::thread worker([&] { stale = work(); });
        for (int at = 0; at < static_cast<int>(later.size()); at += 100)
            worked.add(std::vector<FileListLoader::File>(later.begin() + at, later.begin() + at + 100));
        worked.setName(worked.rowOfName(shownBefore[150]), QStringLiteral("改名.txt"));
        for (int row = 0; row < worked.rowCount(); row += 7)
            for (int column = 0; column < FileListModel::ColumnCount; ++column)
                worked.index(row, column).data(column == 0 ? Qt::DecorationRole : Qt::DisplayRole);
        worker.join();
        ASSERT_EQ(stale.places.size(), first.size());
        QStringList staleOrder;
        for (const int place : stale.places)
            staleOrder << shownBefore[place];
        EXPECT_EQ(staleOrder, fileListModelAll(asItWas)) << "the worker read the rows as they were";
        EXPECT_FALSE(worked.takeSorted(std::move(stale)));

        here.add(later);
        here.setName(here.rowOfName(shownBefore[150]), QStringLiteral("改名.txt"));
        here.sort(c.column, c.order);
        if (c.column == FileListModel::TypeColumn)
            worked.learnTypes(worked.rowCount());
        auto again = worked.sortWork(c.column, c.order);
        FileListModel::Sorted sorted;
        std::thread([&] { sorted = again(); }).join();
        ASSERT_TRUE(worked.takeSorted(std::move(sorted)));
        EXPECT_EQ(fileListModelAll(worked), fileListModelAll(here));
        QStringList expected = selected;
        expected.replaceInStrings(shownBefore[150], QStringLiteral("改名.txt"));
        expected.sort();
        EXPECT_EQ(fileListModelSelected(worked, selection), expected);
        for (FileListModel *model : {&here, &worked})
            model->add(last);
        EXPECT_EQ(fileListModelAll(worked), fileListModelAll(here));
        EXPECT_EQ(fileListModelSelected(worked, selection), expected);
        EXPECT_EQ(checks.failures(), QStringList());
    }
}

// A sort after the rows came keeps the order rows equal for it had; what a row shows and stands for follows it.
TEST(FileListModelSort, EqualRowsKeepTheOrderTheyHadAndCellsFollowTheirRows)
{
    FileListModel model;
    const FileListModelChecks checks(&model);
    model.clear(QStringLiteral("/书/目录/"));
    for (const auto &batch : fileListModelBatches())
        model.add(batch);
    ASSERT_EQ(fileListModelNames(model), QStringLiteral("abcdefg"));
    model.sort(FileListModel::SizeColumn, Qt::AscendingOrder);
    EXPECT_EQ(fileListModelNames(model), QStringLiteral("abcdfeg"));
    model.sort(FileListModel::SizeColumn, Qt::DescendingOrder);
    EXPECT_EQ(fileListModelNames(model), QStringLiteral("cdfabeg"));

    const struct
    {
        const char *name;
        const char *size; // kilobytes rounded up; blank when not read
        bool dated;       // a date shown
        const char *key;  // by listing position
    } rows[] = {
        {"a.pdf", "1", true, "k4"}, {"b.txt", "1", true, "k2"}, {"c.txt", "2", true, "k6"}, {"e.txt", "", false, "k7"}};
    for (const auto &r : rows) {
        const int row = model.rowOfName(QString::fromUtf8(r.name));
        ASSERT_GE(row, 0) << r.name;
        EXPECT_EQ(model.index(row, 1).data().toString(), QString::fromUtf8(r.size)) << r.name;
        EXPECT_EQ(model.index(row, 3).data().toString().isEmpty(), !r.dated) << r.name;
        EXPECT_EQ(model.index(row, 0).data(mListviewDefs::KeyRole).toString(), QString::fromUtf8(r.key)) << r.name;
        EXPECT_EQ(model.path(row), QStringLiteral("/书/目录/") + QString::fromUtf8(r.name));
    }
    EXPECT_EQ(checks.failures(), QStringList());
}

// Selected rows and the current row stay the same files through batches that go to one place, batches that go to
// many, a rename and sorts; the header shows the order's arrow only once the user sorted.
TEST(FileListModelSort, SelectionAndCurrentRowFollowTheirFiles)
{
    FileListModel model;
    const FileListModelChecks checks(&model);
    QItemSelectionModel selection(&model);
    model.clear(QStringLiteral("/目录"));
    const auto batches = fileListModelBatches();
    model.add(batches[0]);
    EXPECT_TRUE(model.headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());
    selection.select(model.index(model.rowOfName(QStringLiteral("b.txt")), 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.setCurrentIndex(model.index(model.rowOfName(QStringLiteral("f.pdf")), 0), QItemSelectionModel::NoUpdate);
    const auto held = [&] {
        QStringList names;
        for (const QModelIndex &row : selection.selectedRows())
            names << model.name(row.row());
        names.sort();
        return names.join(QLatin1Char(',')) + QLatin1Char('/') + model.name(selection.currentIndex().row());
    };
    model.add(batches[1]);
    EXPECT_EQ(held(), QStringLiteral("b.txt/f.pdf"));
    model.add(batches[2]);
    EXPECT_EQ(held(), QStringLiteral("b.txt/f.pdf"));
    // Two files that go after all the others: one place.
    model.add({fileListModelFile("h.txt", 1, 1), fileListModelFile("i.txt", 1, 1)});
    EXPECT_EQ(held(), QStringLiteral("b.txt/f.pdf"));
    EXPECT_EQ(fileListModelNames(model), QStringLiteral("abcdefghi"));
    model.setName(model.rowOfName(QStringLiteral("b.txt")), QStringLiteral("乙.txt"));
    EXPECT_EQ(held(), QStringLiteral("乙.txt/f.pdf"));
    model.sort(FileListModel::DateColumn, Qt::DescendingOrder);
    EXPECT_EQ(held(), QStringLiteral("乙.txt/f.pdf"));
    EXPECT_FALSE(model.headerData(3, Qt::Horizontal, Qt::DecorationRole).isNull());
    EXPECT_TRUE(model.headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());
    model.sort(FileListModel::NameColumn, Qt::AscendingOrder);
    EXPECT_EQ(held(), QStringLiteral("乙.txt/f.pdf"));
    EXPECT_EQ(fileListModelNames(model), QStringLiteral("acdefghi乙"));
    model.clear(QStringLiteral("/别处"));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.listed(), 0);
    EXPECT_FALSE(selection.currentIndex().isValid());
    EXPECT_EQ(checks.failures(), QStringList());
}

// One file of the long interleaving below, as the list is to order it.
struct FileListMixFile
{
    QString name;
    qint64 kilobytes; // as shown, rounded up
    qint64 minute;    // as shown
    bool statted;
    QString type;
};

// Whether a goes after b in the order of column (either way); blank sizes and dates after all others.
bool fileListMixAfter(const FileListMixFile &a, const FileListMixFile &b, int column, Qt::SortOrder order)
{
    int c = 0;
    if (column == FileListModel::SizeColumn || column == FileListModel::DateColumn) {
        if (a.statted != b.statted)
            return !a.statted;
        if (!a.statted)
            return false;
        const qint64 x = column == FileListModel::SizeColumn ? a.kilobytes : a.minute;
        const qint64 y = column == FileListModel::SizeColumn ? b.kilobytes : b.minute;
        c = x < y ? -1 : (y < x ? 1 : 0);
    } else {
        c = column == FileListModel::NameColumn ? a.name.compare(b.name) : a.type.compare(b.type);
    }
    return order == Qt::AscendingOrder ? c > 0 : c < 0;
}

// 3,000 files in batches of one to a thousand, with sorts by every column either way and new selections between
// them: after every step the list holds the files listed so far, each in its place (a new file after the files
// equal to it, a sort keeping the order equal files had), the selected files and the current file are the same
// files, and the toolkit's model checks pass.
TEST(FileListModelSort, BatchesSortsAndSelectionsInterleavedKeepEveryFileInItsPlace)
{
    FileListModel model;
    const FileListModelChecks checks(&model);
    QItemSelectionModel selection(&model);
    model.clear(QStringLiteral("/大目录"));

    quint32 seed = 20261216;
    const auto next = [&seed](quint32 below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    const char *types[] = {"txt", "pdf", "jpg", "mdb", "zip"};
    constexpr int kFiles = 3000;
    std::vector<FileListLoader::File> all;
    std::vector<FileListMixFile> facts;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("书%1.%2")
                                 .arg((i * 1237) % kFiles, 4, 10, QLatin1Char('0'))
                                 .arg(QString::fromLatin1(types[next(5)]));
        const bool statted = next(13) != 0;
        const qint64 size = next(6000);
        const qint64 minute = next(40);
        FileListLoader::File f = fileListModelFile(name.toUtf8().constData(), size, minute, statted);
        all.push_back(f);
        facts.push_back({name, (size + 1023) / 1024, (f.modified / 60), statted, FileTypeByName::describe(name)});
    }

    // The list as it is to be: indexes into all, top to bottom.
    std::vector<int> expected;
    int column = FileListModel::NameColumn;
    Qt::SortOrder order = Qt::AscendingOrder;
    QSet<QString> selected;
    QString current;
    const auto shown = [&] {
        QStringList names;
        for (int i = 0; i < model.rowCount(); ++i)
            names << model.name(i);
        return names;
    };
    const auto wanted = [&] {
        QStringList names;
        for (const int i : expected)
            names << facts[static_cast<size_t>(i)].name;
        return names;
    };
    const auto held = [&] {
        QSet<QString> names;
        for (const QModelIndex &row : selection.selectedRows())
            names.insert(model.name(row.row()));
        return names;
    };

    int listed = 0;
    const int batchSizes[] = {1, 2, 7, 64, 300, 1000};
    for (int step = 0; listed < kFiles; ++step) {
        SCOPED_TRACE(step);
        switch (next(4)) {
        case 0: {
            column = static_cast<int>(next(FileListModel::ColumnCount));
            order = next(2) ? Qt::AscendingOrder : Qt::DescendingOrder;
            model.sort(column, order);
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                return fileListMixAfter(facts[static_cast<size_t>(b)], facts[static_cast<size_t>(a)], column, order);
            });
            break;
        }
        case 1:
            if (model.rowCount() > 0) {
                selection.clearSelection();
                selected.clear();
                for (int pick = 0; pick < 3; ++pick) {
                    const int row = static_cast<int>(next(static_cast<quint32>(model.rowCount())));
                    selection.select(model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
                    selected.insert(model.name(row));
                }
                const int row = static_cast<int>(next(static_cast<quint32>(model.rowCount())));
                selection.setCurrentIndex(model.index(row, 2), QItemSelectionModel::NoUpdate);
                current = model.name(row);
            }
            break;
        default: {
            const int count = std::min(kFiles - listed, batchSizes[next(6)]);
            model.add(std::vector<FileListLoader::File>(all.begin() + listed, all.begin() + listed + count));
            for (int i = listed; i < listed + count; ++i) {
                // After every file it does not go before: equal ones listed earlier stay above it.
                auto place = expected.end();
                while (place != expected.begin() && fileListMixAfter(facts[static_cast<size_t>(*(place - 1))],
                                                                     facts[static_cast<size_t>(i)], column, order))
                    --place;
                expected.insert(place, i);
            }
            listed += count;
            break;
        }
        }
        ASSERT_EQ(shown(), wanted());
        ASSERT_EQ(held(), selected);
        ASSERT_EQ(model.name(selection.currentIndex().row()), current);
        EXPECT_EQ(selection.currentIndex().column(), current.isEmpty() ? -1 : 2);
    }
    EXPECT_EQ(model.listed(), kFiles);
    EXPECT_EQ(checks.failures(), QStringList());
}

// Rows gathered at the end while rows are selected: shown after the others in the order listed, every kept index
// and the selection where they were; placed, or sorted, they stand where rows added in place would, and the same
// files stay selected, whether the selection is the pane's own (carried by the model as runs) or the toolkit's
// (kept indexes).
TEST(FileListModelSort, GatheredRowsTakeThePlacesOfRowsAddedInPlace)
{
    const auto batches = fileListModelBatches();
    for (const bool carried : {false, true}) {
        SCOPED_TRACE(carried ? "selection carried" : "selection by kept indexes");
        FileListModel inPlace;
        inPlace.clear(QStringLiteral("/目录"));
        FileListModel model;
        const FileListModelChecks checks(&model);
        std::unique_ptr<QItemSelectionModel> owned;
        if (carried)
            owned = std::make_unique<FileListSelection>(&model);
        else
            owned = std::make_unique<QItemSelectionModel>(&model);
        QItemSelectionModel &selection = *owned;
        if (carried)
            model.setCarriedSelection(static_cast<FileListSelection *>(owned.get()));
        model.clear(QStringLiteral("/目录"));
        for (FileListModel *m : {&inPlace, &model})
            m->add(batches[0]);
        // b.txt and f.pdf selected (both rows), f.pdf current.
        selection.select(QItemSelection(model.index(0, 0), model.index(1, 0)),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection.setCurrentIndex(model.index(1, 2), QItemSelectionModel::NoUpdate);
        const auto held = [&] {
            QStringList names;
            if (carried) {
                for (const auto &[top, bottom] : static_cast<FileListSelection &>(selection).runs())
                    for (int row = top; row <= bottom; ++row)
                        names << model.name(row);
            } else {
                for (const QModelIndex &row : selection.selectedRows())
                    names << model.name(row.row());
            }
            names.sort();
            return names.join(QLatin1Char(',')) + QLatin1Char('/') + model.name(selection.currentIndex().row());
        };
        inPlace.add(batches[1]);
        QPersistentModelIndex kept(model.index(0, 3));
        model.add(batches[1], FileListModel::Arrival::AtTheEnd);
        EXPECT_EQ(fileListModelNames(model), QStringLiteral("bfgad"));
        EXPECT_EQ(model.gathered(), 3);
        EXPECT_EQ(kept.row(), 0);
        EXPECT_EQ(held(), QStringLiteral("b.txt,f.pdf/f.pdf"));
        // Placed before a batch that goes in place.
        inPlace.add(batches[2]);
        model.add(batches[2]);
        EXPECT_EQ(fileListModelNames(model), fileListModelNames(inPlace));
        EXPECT_EQ(model.gathered(), 0);
        EXPECT_EQ(model.name(kept.row()), QStringLiteral("b.txt"));
        EXPECT_EQ(held(), QStringLiteral("b.txt,f.pdf/f.pdf"));

        // Gathered again, then a sort by date takes every row into its order, the gathered ones too.
        const std::vector<FileListLoader::File> later = {fileListModelFile("h.txt", 5000, 1),
                                                         fileListModelFile("0.txt", 10, 30)};
        inPlace.add(later);
        model.add(later, FileListModel::Arrival::AtTheEnd);
        EXPECT_EQ(fileListModelNames(model), QStringLiteral("abcdefgh0"));
        inPlace.sort(FileListModel::DateColumn, Qt::DescendingOrder);
        model.sort(FileListModel::DateColumn, Qt::DescendingOrder);
        EXPECT_EQ(fileListModelNames(model), fileListModelNames(inPlace));
        EXPECT_EQ(model.gathered(), 0);
        EXPECT_EQ(held(), QStringLiteral("b.txt,f.pdf/f.pdf"));

        // The last rows gathered and placed at the end of the fill.
        const std::vector<FileListLoader::File> last = {
            fileListModelFile("z.txt", 1, 31), fileListModelFile("y.txt", 1, 0), fileListModelFile("x.txt", 1, 10)};
        inPlace.add(last);
        model.add(last, FileListModel::Arrival::AtTheEnd);
        model.placeGathered();
        EXPECT_EQ(fileListModelNames(model), fileListModelNames(inPlace));
        EXPECT_EQ(model.name(kept.row()), QStringLiteral("b.txt"));
        EXPECT_EQ(held(), QStringLiteral("b.txt,f.pdf/f.pdf"));
        EXPECT_EQ(checks.failures(), QStringList());
    }
}

// The files a FileListSelection holds, by name.
QSet<QString> fileListModelHeld(const FileListModel &model, const FileListSelection &selection)
{
    QSet<QString> names;
    for (const auto &[top, bottom] : selection.runs())
        for (int row = top; row <= bottom; ++row)
            names.insert(model.name(row));
    return names;
}

// Half of 4,000 files selected (one run, as a select-all makes it), the other half gathered after them and then
// placed between them: the selection holds exactly the first 2,000 files, in runs of the new order, at once; the
// toolkit's part of it holds only the runs near the row worked on, each of them as it is; then a sort, a
// Shift+click's change (it replaces the part added last), a row more selected and an emptying of the list.
TEST(FileListModelSort, ACarriedSelectionKeepsItsFilesThroughThePlacingAndAfter)
{
    enum class Then { Sort, ShiftClick, SelectOneMore, Clear };
    for (const Then then : {Then::Sort, Then::ShiftClick, Then::SelectOneMore, Then::Clear}) {
        SCOPED_TRACE(static_cast<int>(then));
        FileListModel model;
        const FileListModelChecks checks(&model);
        FileListSelection selection(&model);
        model.setCarriedSelection(&selection);
        model.clear(QStringLiteral("/目录"));
        std::vector<FileListLoader::File> files;
        for (int i = 0; i < 4000; ++i)
            files.push_back(fileListModelFile(
                QStringLiteral("%1.txt").arg((i * 7919) % 4000, 4, 10, QLatin1Char('0')).toUtf8().constData(), 1,
                i % 50));
        model.add(files.data(), 2000);
        QSet<QString> chosen;
        for (int i = 0; i < 2000; ++i)
            chosen.insert(model.name(i));
        selection.select(QItemSelection(model.index(0, 0), model.index(1999, FileListModel::ColumnCount - 1)),
                         QItemSelectionModel::Select);
        selection.setCurrentIndex(model.index(500, 0), QItemSelectionModel::NoUpdate);
        const QString current = model.name(500);
        for (int at = 2000; at < 4000; at += 500)
            model.add(files.data() + at, 500, FileListModel::Arrival::AtTheEnd);
        EXPECT_EQ(selection.runs().size(), 1U) << "rows at the end cut no run";
        model.placeGathered();
        for (int i = 1; i < model.rowCount(); ++i)
            ASSERT_LT(model.name(i - 1), model.name(i)) << i;
        EXPECT_EQ(fileListModelHeld(model, selection), chosen);
        EXPECT_GT(selection.runs().size(), static_cast<size_t>(FileListSelection::kWholeRuns));
        EXPECT_EQ(model.name(selection.currentIndex().row()), current);
        // The toolkit's part: the runs near the row worked on, each as it is, none far from it.
        selection.keepNear(3000);
        const int lo = 3000 - FileListSelection::kNearRows;
        const int hi = 3000 + FileListSelection::kNearRows;
        std::set<std::pair<int, int>> part;
        for (const QItemSelectionRange &range : selection.selection()) {
            part.emplace(range.top(), range.bottom());
            EXPECT_GE(range.top(), lo);
            EXPECT_LE(range.bottom(), hi);
            const auto run = std::find_if(selection.runs().begin(), selection.runs().end(),
                                          [&](const auto &r) { return r.second >= range.top(); });
            ASSERT_NE(run, selection.runs().end());
            EXPECT_LE(run->first, range.top());
            EXPECT_GE(run->second, range.bottom());
        }
        EXPECT_LT(part.size(), selection.runs().size());
        for (const auto &run : selection.runs()) {
            if (run.first >= lo && run.second <= hi) {
                EXPECT_EQ(part.count(run), 1U) << run.first << ".." << run.second;
            }
        }
        int other = 0;
        while (chosen.contains(model.name(other)))
            ++other;
        switch (then) {
        case Then::Sort:
            model.sort(FileListModel::DateColumn, Qt::DescendingOrder);
            break;
        case Then::ShiftClick:
        case Then::SelectOneMore:
            chosen.insert(model.name(other));
            selection.select(model.index(other, 0), (then == Then::ShiftClick ? QItemSelectionModel::SelectCurrent
                                                                              : QItemSelectionModel::Select) |
                                                        QItemSelectionModel::Rows);
            break;
        case Then::Clear:
            model.clear(QStringLiteral("/别处"));
            EXPECT_FALSE(selection.anySelected());
            EXPECT_FALSE(selection.hasSelection());
            EXPECT_EQ(checks.failures(), QStringList());
            continue;
        }
        EXPECT_EQ(fileListModelHeld(model, selection), chosen);
        EXPECT_EQ(model.name(selection.currentIndex().row()), current);
        EXPECT_EQ(checks.failures(), QStringList());
    }
}

// The rows a selection holds, one flag a row: the pane's own from its runs, or the toolkit's (toolkitPart: that
// of the pane's) from its ranges.
std::vector<char> fileListSelectedFlags(const QItemSelectionModel &selection, int rows, bool toolkitPart = false)
{
    std::vector<char> flags(static_cast<size_t>(rows), 0);
    if (const auto *files = qobject_cast<const FileListSelection *>(&selection); files && !toolkitPart) {
        for (const auto &[top, bottom] : files->runs())
            for (int row = top; row <= bottom; ++row)
                flags[static_cast<size_t>(row)] = 1;
        return flags;
    }
    for (const QItemSelectionRange &range : selection.selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            flags[static_cast<size_t>(row)] = 1;
    return flags;
}

// The pane's selection answers every command as the toolkit's own selection does (which is the judge here):
// clears, selects, deselects, toggles, the current part a Shift+click or Shift+arrow replaces and a later change
// makes lasting, ranges given in any order and overlapping; on a few rows, and on a selection of more runs than
// its toolkit's part holds, whose part then holds exactly the runs near the row worked on.
TEST(FileListSelectionCommands, EveryCommandSelectsWhatTheToolkitsOwnSelects)
{
    using F = QItemSelectionModel;
    const struct
    {
        int rows;
        int stride; // every stride-th row selected to start with (0: none)
        const char *why;
    } cases[] = {{60, 0, "a few rows"}, {3000, 2, "more runs than the toolkit's part holds"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FileListModel model;
        model.clear(QStringLiteral("/目录"));
        std::vector<FileListLoader::File> files;
        for (int i = 0; i < c.rows; ++i)
            files.push_back(
                fileListModelFile(QStringLiteral("%1.txt").arg(i, 4, 10, QLatin1Char('0')).toUtf8().constData(), 1, 1));
        model.add(files);
        FileListSelection ours(&model);
        QItemSelectionModel judge(&model);
        const int right = FileListModel::ColumnCount - 1;
        const auto rows = [&](std::initializer_list<std::pair<int, int>> runs) {
            QItemSelection s;
            for (const auto &[top, bottom] : runs)
                s.append(QItemSelectionRange(model.index(top, 0), model.index(bottom, right)));
            return s;
        };
        if (c.stride > 0) {
            QItemSelection start;
            for (int row = 0; row < c.rows; row += c.stride)
                start.append(QItemSelectionRange(model.index(row, 0), model.index(row, right)));
            std::vector<std::pair<int, int>> runs;
            for (int row = 0; row < c.rows; row += c.stride)
                runs.emplace_back(row, row);
            ours.setRuns(runs);
            judge.select(start, F::Select);
            judge.select(QItemSelection(), F::Select);
            ASSERT_GT(ours.runs().size(), static_cast<size_t>(FileListSelection::kWholeRuns));
        }
        const int n = c.rows;
        const struct
        {
            QItemSelection selection;
            QItemSelectionModel::SelectionFlags command;
            const char *what;
        } steps[] = {
            {rows({{3, 9}}), F::Select, "select"},
            {rows({{7, 12}, {1, 2}}), F::Toggle, "toggle, out of order"},
            {rows({{5, 5}}), F::SelectCurrent, "a Shift+click's first part"},
            {rows({{5, 20}}), F::SelectCurrent, "it replaced"},
            {rows({{4, 8}}), F::Deselect, "deselect"},
            {rows({{10, 30}, {25, 40}}), F::ToggleCurrent, "toggle the current part, overlapping"},
            {rows({{n - 10, n - 1}}), F::Select, "near the end"},
            {rows({{n / 2, n / 2 + 3}}), F::Deselect | F::Current, "deselect as the current part"},
            {rows({{0, n - 1}}), F::Toggle, "toggle every row"},
            {rows({{2, 3}}), F::ClearAndSelect, "a click's clear and select"},
            {rows({{2, n - 5}}), F::SelectCurrent, "then Shift+End's"},
            {QItemSelection(), F::Clear, "clear"},
        };
        for (const auto &step : steps) {
            SCOPED_TRACE(step.what);
            ours.select(step.selection, step.command | F::Rows);
            judge.select(step.selection, step.command | F::Rows);
            ASSERT_EQ(fileListSelectedFlags(ours, n), fileListSelectedFlags(judge, n));
            // The toolkit's part: within reach of the row worked on, it holds what the pane's holds.
            ours.keepNear(n - 3);
            const std::vector<char> part = fileListSelectedFlags(ours, n, true);
            const std::vector<char> whole = fileListSelectedFlags(ours, n);
            const bool few = ours.runs().size() <= static_cast<size_t>(FileListSelection::kWholeRuns);
            for (int row = 0; row < n; ++row) {
                const bool near = few || std::abs(row - (n - 3)) <= FileListSelection::kNearRows;
                if (near) {
                    ASSERT_EQ(part[static_cast<size_t>(row)] != 0, whole[static_cast<size_t>(row)] != 0) << row;
                } else if (part[static_cast<size_t>(row)]) {
                    ASSERT_TRUE(whole[static_cast<size_t>(row)]) << row;
                }
            }
            ASSERT_EQ(ours.hasSelection(), ours.anySelected());
        }
    }
}

// A row the gathered ones go among is renamed before they are placed (a rename while the fill goes on): they go
// where rows added in place after the rename would go, not where the old name put them as they came.
TEST(FileListModelSort, GatheredRowsArePlacedByTheNamesAtTheEnd)
{
    const std::vector<FileListLoader::File> head = {fileListModelFile("b.txt", 1, 1), fileListModelFile("d.txt", 1, 1),
                                                    fileListModelFile("f.txt", 1, 1)};
    const std::vector<FileListLoader::File> later = {fileListModelFile("e.txt", 1, 1),
                                                     fileListModelFile("c.txt", 1, 1)};
    FileListModel inPlace;
    inPlace.clear(QStringLiteral("/目录"));
    inPlace.add(head);
    inPlace.setName(1, QStringLiteral("a.txt"));
    inPlace.add(later);
    FileListModel model;
    const FileListModelChecks checks(&model);
    model.clear(QStringLiteral("/目录"));
    model.add(head);
    model.add(later, FileListModel::Arrival::AtTheEnd);
    model.setName(1, QStringLiteral("a.txt"));
    model.placeGathered();
    EXPECT_EQ(fileListModelNames(model), fileListModelNames(inPlace));
    EXPECT_EQ(fileListModelNames(model), QStringLiteral("bacef"));
    EXPECT_EQ(checks.failures(), QStringList());
}

// A folder with a type per file: past 65,535 types every row still shows its own type and its own icon, in the
// order they were first shown and after a sort by type (which learns every row's type at once).
TEST(FileListModelTypes, SeventyThousandTypesEachShowTheirOwn)
{
    constexpr int kTypes = 70000;
    FileListModel model;
    QHash<QString, qint64> iconKeys;
    QPixmap pixel(1, 1);
    pixel.fill(Qt::black);
    model.iconSource = [&iconKeys, &pixel](const QString &ext, int size) {
        const QIcon icon(pixel);
        if (size == 16)
            iconKeys.insert(ext, icon.cacheKey());
        return icon;
    };
    model.clear(QStringLiteral("/类型"));
    std::vector<FileListLoader::File> files;
    for (int i = 0; i < kTypes; ++i)
        files.push_back(
            fileListModelFile(QStringLiteral("书.zq%1").arg(i, 5, 10, QLatin1Char('0')).toUtf8().constData(), 1, 1));
    model.add(files);
    ASSERT_EQ(model.rowCount(), kTypes);
    const auto check = [&](const char *when) {
        int wrong = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString name = model.name(row);
            const QString ext = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
            const bool typeRight = model.index(row, FileListModel::TypeColumn).data().toString() ==
                                   ext.toUpper() + QStringLiteral(" 文件");
            const bool iconRight =
                model.index(row, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey() == iconKeys.value(ext, -1);
            wrong += typeRight && iconRight ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0) << when;
    };
    check("shown in the order listed");
    model.sort(FileListModel::TypeColumn, Qt::DescendingOrder);
    EXPECT_EQ(model.name(0), QStringLiteral("书.zq69999"));
    EXPECT_EQ(model.name(kTypes - 1), QStringLiteral("书.zq00000"));
    check("after a sort by type");
}

// A change of font measures the names on a worker in batches: at once, the name that was the widest and tallest
// is measured in the new font, so that a view's items fit it meanwhile; the rows still arriving measured in the
// font before (by the loader's worker) are measured again; at the end the measures are those of every name in the
// new font, whichever way the change went.
TEST(FileListModelFont, AChangeOfFontMeasuresEveryNameOnAWorker)
{
    QString longName;
    for (int i = 0; longName.size() < 116; ++i)
        longName += i % 2 ? QStringLiteral("藏书目录") : QStringLiteral("Library");
    longName = longName.left(116) + QStringLiteral(".txt");
    auto files = fileListModelMany(2100);
    files[1500].name = longName;
    const auto later = fileListModelMany(300, 2100);
    QFont small = QApplication::font();
    small.setPixelSize(12);
    QFont large = small;
    large.setPixelSize(25);
    const auto measureOf = [](const QFont &font, const QString &name, const FileListModel &in) {
        QTextLayout layout(name, font);
        FileListModel::layOutName(layout, in.nameWrapWidth());
        return std::pair{QFontMetrics(font).horizontalAdvance(name),
                         static_cast<int>(std::ceil(layout.boundingRect().height()))};
    };
    for (const bool grows : {true, false}) {
        SCOPED_TRACE(grows ? "a larger font" : "a smaller font");
        const QFont before = grows ? small : large;
        const QFont after = grows ? large : small;
        FileListModel model;
        QSignalSpy grew(&model, &FileListModel::widestNameGrew);
        model.setNameFont(before);
        model.clear(QStringLiteral("/目录"));
        model.add(files);
        // Measured as the loader's worker measures them, in the font before the change.
        auto arriving = later;
        const auto measure = model.nameMeasure();
        for (auto &file : arriving)
            measure(file);
        model.setNameFont(after);
        const auto [width, height] = measureOf(after, longName, model);
        EXPECT_EQ(model.widestName(), width) << "the widest name is measured at once";
        EXPECT_EQ(model.tallestName(), height);
        EXPECT_TRUE(model.measuring());
        model.add(arriving);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !model.measuring(); }, "the names measured"));
        FileListModel fresh;
        fresh.setNameFont(after);
        fresh.clear(QStringLiteral("/目录"));
        fresh.add(files);
        fresh.add(later);
        EXPECT_EQ(model.widestName(), fresh.widestName());
        EXPECT_EQ(model.tallestName(), fresh.tallestName());
        EXPECT_GE(model.widestName(), width);
        // A longer name among the rows that came in the font before is found by the worker.
        auto longer = arriving;
        longer[10].name = longName + longName.left(40);
        longer[10].nameWidth = 1;
        longer[10].nameHeight = 1;
        model.add(longer);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !model.measuring(); }, "the names measured"));
        const auto [longerWidth, longerHeight] = measureOf(after, longer[10].name, model);
        EXPECT_EQ(model.widestName(), longerWidth);
        EXPECT_EQ(model.tallestName(), longerHeight);
        EXPECT_GT(grew.count(), 0) << "the views heard the measures grow";
    }
}

// Home and End go to the first and last row, Left and Right keep the row, a typed letter and F2 go by the name
// whichever cell is current; every move keeps the whole row selected.
TEST(FileListViewKeys, MoveByRowsAndEditTheName)
{
    FileListModel model;
    model.clear(QStringLiteral("/目录"));
    for (const auto &batch : fileListModelBatches())
        model.add(batch);
    FileListView view;
    view.setModel(&model);
    view.setEditTriggers(QAbstractItemView::EditKeyPressed);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    view.setCurrentIndex(model.index(3, 2));
    const auto at = [&] { return model.name(view.currentIndex().row()); };
    const auto onlyRow = [&] {
        const QModelIndexList rows = view.selectionModel()->selectedRows();
        return rows.size() == 1 && rows[0].row() == view.currentIndex().row();
    };
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(at(), QStringLiteral("g.txt"));
    EXPECT_TRUE(onlyRow());
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(at(), QStringLiteral("a.pdf"));
    EXPECT_TRUE(onlyRow());
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(at(), QStringLiteral("b.txt"));
    EXPECT_TRUE(onlyRow());
    // A letter typed after a click on the type column finds a name.
    view.setCurrentIndex(model.index(0, 2));
    QTest::keyClick(&view, Qt::Key_E);
    EXPECT_EQ(at(), QStringLiteral("e.txt"));
    view.setCurrentIndex(model.index(1, 3));
    QTest::keyClick(&view, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(view.indexWidget(model.index(1, 0)));
    ASSERT_NE(editor, nullptr) << "the name is edited";
    EXPECT_EQ(editor->text(), QStringLiteral("b.txt"));
}
} // namespace
