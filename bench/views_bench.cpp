// Filling a category of 10,000 items into a report list and into the library tree, through the library
// object and its widget adapters, against a baseline that reads the same rows with one SELECT and puts the
// same texts, keys, icons and colours into the same widgets by hand. Compare the pairs' times: the library
// object's walk reads each record by id, the baseline joins everything in one query. ListFill_ItemSize
// compares a category of empty items with one of 100 KB items: the goal is within 1.2x.
#include "benchsupport.h"

#include "platform/db/Transaction.h"
#include "platform/db/oledate.h"
#include "store/CompressZIt.h"
#include "store/contentCodec.h"
#include "store/ctreebook.h"
#include "ui/ImageList.h"
#include "ui/LibraryIconListFactory.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ReportListSink.h"
#include "ui/modGDIPlusResize.h"

#include <QApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

namespace {
// Each benchmark checks its row or node count against this and marks the run as an error when they
// differ.
constexpr int itemCount = 10000;
// The category row inserted under id 1; items take ids 10 to 10009 (10 + i), so they never clash
// with ids 1 and 2.
constexpr qint32 categoryId = 2;

// Each instance is made with new and never deleted here, so it lasts for the whole process and is
// shared by every benchmark that asks for it.
struct Library
{
    // Only library() sets this; sizedLibrary leaves it null and relies on the application
    // library() made.
    QApplication *app = nullptr;
    QTemporaryDir dir;
    ctreebook book;
    // The 16-pixel list, registered with the book by addImgList; the report list and tree draw
    // their icons from it.
    ImageList small;
    ImageList large;
};

// The offscreen platform lets widgets be shown without a display; argc and argv are static because
// QApplication keeps referring to them for its whole life.
QApplication *makeApp()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "views_bench";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// lib(1) → 大类(2) → 10,000 items of four formats, every tenth read, half of them compressed.
Library &library()
{
    // Built once, on the first call, by this initialised static; every later call returns the same
    // library.
    static Library *lib = [] {
        auto *l = new Library;
        // The Library is never destroyed, so the QTemporaryDir's own removal would not run; the
        // folder is removed at exit instead.
        benchsupport::removeAtExit(l->dir.path());
        l->app = makeApp();
        const QString path = l->dir.filePath(QStringLiteral("bench.mdb"));
        {
            // Scoped so the creating object is gone before the book opens the file.
            ctreebook maker;
            maker.createBookMDB(path);
        }
        l->book.openDB(path);
        dao::Database db = l->book.myDB();
        CompressZIt zip;
        QByteArray text;
        // Repeats the sentence until the text reaches at least 3000 bytes; the same text is used
        // for every item.
        while (text.size() < 3000)
            text.append("A line of the book, stored as the writers store it. ");
        // Encoded once compressed and once plain; each item reuses one of these two results
        // instead of encoding again.
        const auto packed = contentCodec::encode(text, true, zip);
        const auto plain = contentCodec::encode(text, false, zip);
        const QString formats[] = {"txt", "doc", "jpg", "pdf"};
        // One transaction around all 20,000 inserts, committed after the loop.
        dao::Transaction tx(db);
        // The new file may already hold root 1, so it is inserted only when missing.
        if (db.OpenRecordset(QStringLiteral("SELECT id FROM tree WHERE id=1")).RecordCount() == 0)
            db.Execute(QStringLiteral("INSERT INTO tree(id, pid, bt, path) VALUES(1, 0, 'bench', 1)"));
        db.Execute(QStringLiteral("INSERT INTO tree(id, pid, bt, path) VALUES(2, 1, '大类', 1)"));
        for (int i = 0; i < itemCount; ++i) {
            const qint32 id = 10 + i;
            // Odd i take the compressed encoding and even i the plain one: half of the items each.
            const auto &stored = (i % 2) ? *packed : *plain;
            // path 0 marks an item, not a category, as the baseline reads it; readed is true when
            // i % 10 == 0. For example, i = 0 gives id 10, title 第1项, plain, format txt, read.
            db.Execute(QStringLiteral("INSERT INTO tree(id, pid, bt, path, size, readed) VALUES(?, ?, ?, 0, ?, ?)"),
                       {id, categoryId, QStringLiteral("第%1项").arg(i + 1), stored.size, i % 10 == 0});
            db.Execute(QStringLiteral("INSERT INTO nr(id, zed, size, nr, gs, crc) VALUES(?, ?, ?, ?, ?, ?)"),
                       {id, stored.zed, stored.size, stored.bytes, formats[i % 4], stored.crc});
        }
        tx.commit();
        // The category's total is stored once, as the first list of its parent would.
        l->book.changeSize(categoryId, l->book.sizePid(categoryId, true));
        // Installed before the image lists are added to the book.
        LibraryIconListFactory::install();
        l->book.addImgList(16, &l->small, QString(), 3);
        l->book.addImgList(32, &l->large, QString(), 3);
        l->book.setUseImgSize(16);
        // Each format's icon index is asked for once during setup, outside the timed loops.
        for (const QString &f : formats)
            l->book.iconIndex(f, 0, QString());
        return l;
    }();
    return *lib;
}

// lib(1) → 大类(2) → 10,000 items of bytesPerItem each, stored uncompressed, so that a listing that read the
// items' content would read every byte of it.
Library &sizedLibrary(int bytesPerItem)
{
    // One library per item size, so Arg(0) and Arg(102400) each build theirs once per process.
    static QHash<int, Library *> made;
    if (Library *l = made.value(bytesPerItem))
        return *l;
    // Called for its side effects only: the QApplication and the icon list factory.
    library(); // the application and the icon lists
    auto *l = new Library;
    benchsupport::removeAtExit(l->dir.path());
    const QString path = l->dir.filePath(QStringLiteral("sized.mdb"));
    {
        ctreebook maker;
        maker.createBookMDB(path);
    }
    l->book.openDB(path);
    dao::Database db = l->book.myDB();
    CompressZIt zip;
    QByteArray content;
    // A fixed-seed linear congruential sequence, so every run stores the same bytes; each byte is
    // the seed's top 8 bits. With bytesPerItem 0 the loop never runs and the content is empty.
    quint32 seed = 7;
    while (content.size() < bytesPerItem) {
        seed = seed * 1103515245u + 12345u;
        content.append(char(seed >> 24));
    }
    // Encoded with compression off, so each row's nr holds all bytesPerItem bytes and zed is
    // written as 0.
    const auto stored = contentCodec::encode(content, false, zip);
    dao::Transaction tx(db);
    if (db.OpenRecordset(QStringLiteral("SELECT id FROM tree WHERE id=1")).RecordCount() == 0)
        db.Execute(QStringLiteral("INSERT INTO tree(id, pid, bt, path) VALUES(1, 0, 'bench', 1)"));
    db.Execute(QStringLiteral("INSERT INTO tree(id, pid, bt, path) VALUES(2, 1, '大类', 1)"));
    for (int i = 0; i < itemCount; ++i) {
        const qint32 id = 10 + i;
        db.Execute(QStringLiteral("INSERT INTO tree(id, pid, bt, path, size) VALUES(?, ?, ?, 0, ?)"),
                   {id, categoryId, QStringLiteral("第%1项").arg(i + 1), stored->size});
        db.Execute(QStringLiteral("INSERT INTO nr(id, zed, size, nr, gs, crc) VALUES(?, 0, ?, ?, 'txt', ?)"),
                   {id, stored->size, stored->bytes, stored->crc});
    }
    tx.commit();
    l->book.changeSize(categoryId, l->book.sizePid(categoryId, true));
    // Listed as a library opened later is: its log folded into the file.
    l->book.closeDB();
    l->book.openDB(path);
    l->book.addImgList(16, &l->small, QString(), 3);
    l->book.addImgList(32, &l->large, QString(), 3);
    l->book.setUseImgSize(16);
    made.insert(bytesPerItem, l);
    return *l;
}

// Five columns, the same five texts the baseline fills; the widget is shown so that each fill pays
// for a visible list.
QTreeWidget *reportList()
{
    auto *list = new QTreeWidget;
    list->setHeaderLabels({"名称", "大小", "类型", "日期", "压缩"});
    list->setRootIsDecorated(false);
    list->resize(600, 400);
    list->show();
    return list;
}

// Rounds up to whole kilobytes: 0 gives 0, 1 and 1024 give 1, 1025 gives 2.
QString kilobytes(qint64 bytes)
{
    return QString::number((bytes + 1023) / 1024);
}

// Each iteration makes a new sink over the same list; btToListView's value is the number of rows
// it listed.
void BM_ListFill_Library(benchmark::State &state)
{
    Library &l = library();
    QTreeWidget *list = reportList();
    for (auto _ : state) {
        ReportListSink sink(list, &l.small);
        const qint32 n = l.book.btToListView(categoryId, sink, false).value();
        if (n != itemCount)
            state.SkipWithError("wrong row count");
        // Lets the list's pending layout and paint work run inside the timed iteration, as the
        // baseline does.
        QCoreApplication::processEvents();
    }
    delete list;
}

// The same category with empty items (range 0) and with items of 100 KB (range 102400): a listing reads
// the items' facts, never their content, so both take about the same time.
void BM_ListFill_ItemSize(benchmark::State &state)
{
    // The Arg value, 0 or 102400, picks the library with items of that many bytes.
    Library &l = sizedLibrary(int(state.range(0)));
    QTreeWidget *list = reportList();
    for (auto _ : state) {
        ReportListSink sink(list, &l.small);
        if (l.book.btToListView(categoryId, sink, false).value() != itemCount)
            state.SkipWithError("wrong row count");
        QCoreApplication::processEvents();
    }
    delete list;
}

// The store's part of that alone: rows handed to a sink that only counts them.
class countingList : public viewsinks::ListSink
{
public:
    // Counts addRow calls; clear resets the count, so count follows what a real list would hold.
    int rows = 0;
    void setEnabled(bool) override {}
    void clear() override { rows = 0; }
    int count() const override { return rows; }
    bool addRow(const viewsinks::ListRow &) override
    {
        ++rows;
        // Accepting every row, so the listing never stops early.
        return true;
    }
    void setTag(const QString &) override {}
};

// The same listing with no widget, which separates the store's cost from the widget's.
void BM_ListRows_ItemSize(benchmark::State &state)
{
    Library &l = sizedLibrary(int(state.range(0)));
    for (auto _ : state) {
        countingList sink;
        if (l.book.btToListView(categoryId, sink, false).value() != itemCount)
            state.SkipWithError("wrong row count");
    }
}

// One joined query and hand-built items, filled into the same kind of list as BM_ListFill_Library
// for comparison.
void BM_ListFill_Baseline(benchmark::State &state)
{
    Library &l = library();
    QTreeWidget *list = reportList();
    dao::Database db = l.book.myDB();
    for (auto _ : state) {
        // Repaints and input are off while the list is cleared and refilled, and are turned back
        // on after the last row.
        list->setUpdatesEnabled(false);
        list->setEnabled(false);
        list->clear();
        // The LEFT JOIN keeps tree rows with no nr row, such as categories; rows come in id order.
        dao::Snapshot rs =
            db.OpenRecordset(QStringLiteral("SELECT t.id, t.bt, t.path, t.size, t.dt, n.gs, n.size, n.zed FROM tree t "
                                            "LEFT JOIN nr n ON n.id = t.id WHERE t.pid = ? ORDER BY t.id"),
                             {categoryId});
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            // A nonzero path marks a category: it gets the type "path" and the tree's size, while
            // an item gets its lower-cased format and the nr size.
            const bool category = rs.value(2).toLongLong() != 0;
            const QString gs = category ? QStringLiteral("path") : rs.value(5).toString().toLower();
            const qint64 size = category ? rs.value(3).toLongLong() : rs.value(6).toLongLong();
            const QDateTime dt = dao::fromOleDate(rs.value(4).toDouble());
            // The fields are not zero-padded, so five past nine shows as 9:5.
            const QString date = QStringLiteral("%1/%2/%3 %4:%5")
                                     .arg(dt.date().year())
                                     .arg(dt.date().month())
                                     .arg(dt.date().day())
                                     .arg(dt.time().hour())
                                     .arg(dt.time().minute());
            const QString title = rs.value(1).toString();
            auto *item = new QTreeWidgetItem(
                QStringList{title, kilobytes(size), gs, date,
                            rs.value(7).toLongLong() ? QStringLiteral("是") : QStringLiteral("否")});
            item->setToolTip(0, title);
            // The key is the id followed by "id", so id 10 gives "10id".
            item->setData(0, ReportListSink::KeyRole, QString::number(rs.value(0).toLongLong()) + QStringLiteral("id"));
            // lx for categories and nr for items, the tags the sink's rows are compared against.
            item->setData(0, ReportListSink::TagRole, category ? QStringLiteral("lx") : QStringLiteral("nr"));
            item->setData(0, ReportListSink::LargeIconRole, gs);
            item->setIcon(0, l.small.icon(gs));
            list->addTopLevelItem(item);
        }
        list->setProperty("tag", QString::number(categoryId));
        list->setEnabled(true);
        list->setUpdatesEnabled(true);
        if (list->topLevelItemCount() != itemCount)
            state.SkipWithError("wrong row count");
        QCoreApplication::processEvents();
    }
    delete list;
}

// A headerless tree, shown so that each fill pays for a visible widget.
QTreeWidget *libraryTree()
{
    auto *tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    tree->resize(300, 400);
    tree->show();
    return tree;
}

// Reads the top level, then the subtrees of 1id and 2id, and expands the category; the sink is
// made once, outside the loop.
void BM_TreeFill_Library(benchmark::State &state)
{
    Library &l = library();
    QTreeWidget *tree = libraryTree();
    LibraryTreeSink *sink = LibraryTreeSink::of(tree);
    sink->setImageList(&l.small);
    for (auto _ : state) {
        // The || stops at the first failure, so the later reads are skipped.
        if (l.book.book2TVWzlx(*sink, 0, viewsinks::noColour).isFailed() ||
            l.book.book2TVWsub(*sink, QStringLiteral("1id"), true, viewsinks::noColour).isFailed() ||
            l.book.book2TVWsub(*sink, QStringLiteral("2id"), true, viewsinks::noColour).isFailed())
            state.SkipWithError("tree not read");
        tree->expandItem(sink->itemByKey(QStringLiteral("2id")));
        // All 10,000 items must hang under the category node.
        if (sink->itemByKey(QStringLiteral("2id"))->childCount() != itemCount)
            state.SkipWithError("wrong node count");
        QCoreApplication::processEvents();
    }
    delete tree;
}

// The same nodes, texts, icons, fonts and colours as the library tree, built by hand from one
// query.
void BM_TreeFill_Baseline(benchmark::State &state)
{
    Library &l = library();
    QTreeWidget *tree = libraryTree();
    dao::Database db = l.book.myDB();
    // COLORREF values: 255 is red, 0 is black and 65280 (0xFF00) is green.
    const QColor red = modGDIPlusResize::fromColorRef(255);
    const QColor black = modGDIPlusResize::fromColorRef(0);
    const QColor green = modGDIPlusResize::fromColorRef(65280);
    QFont bold = tree->font();
    bold.setBold(true);
    for (auto _ : state) {
        // Updates are off only for the clear; the rows below are added with updates on.
        tree->setUpdatesEnabled(false);
        tree->clear();
        tree->setUpdatesEnabled(true);
        auto *root = new QTreeWidgetItem(QStringList{QStringLiteral("bench")});
        root->setData(0, LibraryTreeSink::KeyRole, QStringLiteral("1id"));
        root->setIcon(0, l.small.icon(QStringLiteral("blib")));
        root->setFont(0, bold);
        tree->addTopLevelItem(root);
        auto *category = new QTreeWidgetItem(QStringList{QStringLiteral("大类")});
        category->setData(0, LibraryTreeSink::KeyRole, QStringLiteral("2id"));
        category->setData(0, LibraryTreeSink::TagRole, QStringLiteral("lx"));
        category->setIcon(0, l.small.icon(QStringLiteral("path")));
        category->setFont(0, bold);
        // The category is drawn bold and red, and the root bold.
        category->setForeground(0, red);
        root->addChild(category);
        dao::Snapshot rs =
            db.OpenRecordset(QStringLiteral("SELECT t.id, t.bt, t.readed, n.gs FROM tree t LEFT JOIN nr n "
                                            "ON n.id = t.id WHERE t.pid = ? ORDER BY t.id"),
                             {categoryId});
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            const QString gs = rs.value(3).toString().toLower();
            auto *item = new QTreeWidgetItem(QStringList{rs.value(1).toString()});
            item->setData(0, LibraryTreeSink::KeyRole,
                          QString::number(rs.value(0).toLongLong()) + QStringLiteral("id"));
            item->setData(0, LibraryTreeSink::TagRole, QStringLiteral("nr"));
            item->setData(0, LibraryTreeSink::ImageKeyRole, gs);
            item->setIcon(0, l.small.icon(gs));
            // Read items (readed nonzero, every tenth) are green and the rest black.
            item->setForeground(0, rs.value(2).toLongLong() ? green : black);
            category->addChild(item);
        }
        tree->expandItem(category);
        if (category->childCount() != itemCount)
            state.SkipWithError("wrong node count");
        QCoreApplication::processEvents();
    }
    delete tree;
}
} // namespace

// Each benchmark reports in milliseconds and runs for at least two seconds.
BENCHMARK(BM_ListFill_Library)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// 100 * 1024 = 102400 bytes per item, against 0.
BENCHMARK(BM_ListFill_ItemSize)->Arg(0)->Arg(100 * 1024)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ListRows_ItemSize)->Arg(0)->Arg(100 * 1024)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ListFill_Baseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TreeFill_Library)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TreeFill_Baseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
