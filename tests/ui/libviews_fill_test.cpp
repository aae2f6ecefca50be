// The library's tree, lists, combo box and picture box filled into real widgets.
#include "../store/libfixture.h"
#include "platform/db/oledate.h"
#include "testsupport.h"
#include "ui/ComboBoxSink.h"
#include "ui/ImageList.h"
#include "ui/LibraryIconListFactory.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ListWidgetSink.h"
#include "ui/PictureLabelSink.h"
#include "ui/ReportListSink.h"

#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
// A 200 × 100 picture: left half red, right half blue.
QByteArray redBlueJpeg()
{
    // Painted half by half on a 200 × 100 image and saved as JPEG at quality 95; JPEG is lossy, so
    // colour checks go through fillNear rather than exact equality.
    QImage img(200, 100, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, 100, 100, Qt::red);
    p.fillRect(100, 0, 100, 100, Qt::blue);
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 95);
    return bytes;
}

bool fillNear(const QColor &a, const QColor &b)
{
    // Near when every channel differs by less than 40: a decoded red of (250, 6, 3) against (255,
    // 0, 0) passes, a blue against red does not.
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

std::string describe(const QColor &c)
{
    // Names a colour as #rrggbb for failure messages.
    return c.name().toStdString();
}

// lib(1)
//   小说(2): 第一章(3) txt, 附录(4): 图(5) jpg, 长篇(6) txt compressed (read)
//   图片(7): photo(8) jpg, 已读分类(9, read)
//   readme(10) txt
class LibViews : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook b;
    // Small and large image lists, registered with the library in SetUp as lists 1 and 2.
    ImageList small;
    ImageList large;
    // The picture stored as items 5 and 8, kept to compare sizes with.
    QByteArray jpeg = redBlueJpeg();

    void SetUp() override
    {
        // Installs the factory the image lists take their icons from; TearDown sets it back to
        // none so no later test inherits it.
        LibraryIconListFactory::install();
        openNewLibrary(b, dir);
        // The root (id 1) is added only when the new library lacks it, so addCategory never meets
        // a duplicate id.
        if (count(b, QStringLiteral("SELECT count(*) FROM tree WHERE id=1")) == 0)
            addCategory(b, 1, 0, QStringLiteral("lib"));
        addCategory(b, 2, 1, QStringLiteral("小说"));
        addItem(b, 3, 2, QStringLiteral("第一章"), QStringLiteral("txt"), textOf(100));
        addCategory(b, 4, 2, QStringLiteral("附录"));
        addItem(b, 5, 4, QStringLiteral("图"), QStringLiteral("jpg"), jpeg);
        addItem(b, 6, 2, QStringLiteral("长篇"), QStringLiteral("txt"), textOf(5000));
        addCategory(b, 7, 1, QStringLiteral("图片"));
        addItem(b, 8, 7, QStringLiteral("photo"), QStringLiteral("jpg"), jpeg);
        addCategory(b, 9, 7, QStringLiteral("已读分类"));
        addItem(b, 10, 1, QStringLiteral("readme"), QStringLiteral("txt"), textOf(10));
        // Items 6 and 9 marked read, which colours them green in the tree.
        exec(b, QStringLiteral("UPDATE tree SET readed=1 WHERE id IN (6, 9)"));
        ASSERT_EQ(b.addImgList(16, &small, QString(), 3), 1);
        ASSERT_EQ(b.addImgList(32, &large, QString(), 3), 2);
        b.setUseImgSize(16);
    }
    void TearDown() override { viewsinks::setIconListFactory(nullptr); }

    // A tree filled as a window fills its library tree: the root, its children, then each category the
    // first time it is expanded.
    struct LibraryTree
    {
        QTreeWidget widget;
        // The sink belonging to this widget; LibraryTreeSink::of hands back the same one each
        // time.
        LibraryTreeSink *sink = LibraryTreeSink::of(&widget);
        // Counts categories filled by expansion.
        int fills = 0;
    };
    void fillTree(LibraryTree &t)
    {
        // zlxTVW puts in the root and book2TVWsub its children; every deeper category fills only
        // when expanded.
        t.sink->setImageList(b.getImgList(b.imgSmallSize()));
        t.widget.setHeaderHidden(true);
        ASSERT_TRUE(b.zlxTVW(*t.sink, 0, viewsinks::noColour).ok());
        ASSERT_TRUE(b.book2TVWsub(*t.sink, QStringLiteral("1id"), true, viewsinks::noColour).ok());
        // Fills a node only while it has no children, so a second expansion adds nothing and fills
        // counts first expansions alone. Keys are the id followed by id, as 2id.
        QObject::connect(&t.widget, &QTreeWidget::itemExpanded, [this, &t](QTreeWidgetItem *item) {
            if (item->childCount() == 0) {
                ++t.fills;
                EXPECT_FALSE(b.book2TVWsub(*t.sink, item->data(0, LibraryTreeSink::KeyRole).toString(), true,
                                           viewsinks::noColour)
                                 .isFailed());
            }
        });
        // The root already holds its children, so this expansion fills nothing and fills stays 0.
        t.widget.expandItem(t.sink->itemByKey(QStringLiteral("1id")));
    }
};
} // namespace

TEST_F(LibViews, TreeNodesCarryKeysTagsIconsColoursAndBold)
{
    LibraryTree t;
    fillTree(t);
    // 2id and later 7id are expanded so every node in the cases exists; 4id only needs to exist,
    // not be filled.
    t.widget.expandItem(t.sink->itemByKey(QStringLiteral("2id")));

    struct Case
    {
        const char *key;
        const char *tag;
        QColor colour;
        bool bold;
        const char *image;
    };
    const Case cases[] = {
        {"1id", "zlx", QColor(0xC0, 0xFF, 0xFF), true, "blib"}, // unread top level: &HFFFFC0
        {"2id", "lx", QColor(255, 0, 0), true, "path"},         // category under the root: red
        {"4id", "lx", QColor(0, 0, 255), true, "path"},         // deeper category: blue
        {"3id", "nr", QColor(0, 0, 0), false, "txt"},
        {"6id", "nr", QColor(0, 255, 0), false, "txt"}, // read: green
        {"9id", "lx", QColor(0, 255, 0), true, "path"},
        {"10id", "nr", QColor(0, 0, 0), false, "txt"},
    };
    t.widget.expandItem(t.sink->itemByKey(QStringLiteral("7id")));
    // Colours follow level and read state: the root C0FFFF, a category under the root red, deeper
    // ones blue, read nodes green, unread items black; categories and the root bold, items not.
    for (const Case &c : cases) {
        QTreeWidgetItem *item = t.sink->itemByKey(QString::fromLatin1(c.key));
        ASSERT_NE(item, nullptr) << c.key;
        EXPECT_EQ(item->data(0, LibraryTreeSink::KeyRole).toString(), QString::fromLatin1(c.key));
        EXPECT_EQ(item->data(0, LibraryTreeSink::TagRole).toString(), QString::fromLatin1(c.tag)) << c.key;
        EXPECT_EQ(item->foreground(0).color(), c.colour) << c.key << " " << describe(item->foreground(0).color());
        EXPECT_EQ(item->font(0).bold(), c.bold) << c.key;
        EXPECT_EQ(item->data(0, LibraryTreeSink::ImageKeyRole).toString(), QString::fromLatin1(c.image)) << c.key;
        // Only image keys the small list holds are required to give an icon.
        if (small.contains(QString::fromLatin1(c.image))) {
            EXPECT_FALSE(item->icon(0).isNull()) << c.key;
        }
        // The background is left as the tree has it.
        EXPECT_EQ(item->background(0).style(), Qt::NoBrush) << c.key;
    }
    // The library and folder icons are always in the list; the small list draws 18-pixel images.
    EXPECT_TRUE(small.contains(QStringLiteral("blib")));
    EXPECT_TRUE(small.contains(QStringLiteral("path")));
    EXPECT_EQ(small.ImageWidth, 18);
    EXPECT_EQ(large.ImageWidth, 32);

    // Children of the root in id order, categories and items mixed.
    QTreeWidgetItem *root = t.sink->itemByKey(QStringLiteral("1id"));
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("小说"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("图片"));
    EXPECT_EQ(root->child(2)->text(0), QStringLiteral("readme"));

    // A background colour given is set, converted from 0x00BBGGRR.
    LibraryTree coloured;
    // Colour 0x00FFEEDD reads as blue FF, green EE, red DD, so the root's background becomes
    // QColor(0xDD, 0xEE, 0xFF).
    EXPECT_FALSE(b.book2TVWzlx(*coloured.sink, 0, 0x00FFEEDD).isFailed());
    EXPECT_EQ(coloured.sink->itemByKey(QStringLiteral("1id"))->background(0).color(), QColor(0xDD, 0xEE, 0xFF));

    t.widget.resize(260, 260);
    t.widget.show();
    testsupport::saveScreenshot(&t.widget, QStringLiteral("libviews_tree"));
}

// Category 2 stays empty until expanded yet shows an expand indicator; readme, an item, shows none
// while childless. The first expansion fills its three children, collapsing and expanding again
// fills nothing, and a direct book2TVWsub on 2id answers isNotThere and adds nothing. 附录 (4id) is
// never expanded, so it has no children.
TEST_F(LibViews, ChildrenAppearOnFirstExpansionOnlyOnce)
{
    LibraryTree t;
    fillTree(t);
    QTreeWidgetItem *novels = t.sink->itemByKey(QStringLiteral("2id"));
    ASSERT_NE(novels, nullptr);
    EXPECT_EQ(novels->childCount(), 0);
    // A category not filled yet still offers to open.
    EXPECT_EQ(novels->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(t.sink->itemByKey(QStringLiteral("10id"))->childIndicatorPolicy(),
              QTreeWidgetItem::DontShowIndicatorWhenChildless);

    t.widget.expandItem(novels);
    EXPECT_EQ(t.fills, 1);
    ASSERT_EQ(novels->childCount(), 3);
    t.widget.collapseItem(novels);
    t.widget.expandItem(novels);
    EXPECT_EQ(t.fills, 1);
    EXPECT_EQ(novels->childCount(), 3);
    // Filling the node again adds nothing.
    EXPECT_TRUE(b.book2TVWsub(*t.sink, QStringLiteral("2id"), true, viewsinks::noColour).isNotThere());
    EXPECT_EQ(novels->childCount(), 3);
    EXPECT_EQ(t.sink->itemByKey(QStringLiteral("4id"))->childCount(), 0);
}

// The sink follows changes the window makes: a deleted node frees its key and its children's keys,
// so 3id can be added again under 7id; a node moved to another parent is still found by key and
// still blocks a second node with that key; clear forgets every key.
TEST_F(LibViews, NodesTheWindowRemovesOrMovesAreFoundOrForgotten)
{
    LibraryTree t;
    fillTree(t);
    t.widget.expandItem(t.sink->itemByKey(QStringLiteral("2id")));

    // Removed by the window: its key and its children's keys are free again.
    delete t.sink->itemByKey(QStringLiteral("2id"));
    EXPECT_EQ(t.sink->itemByKey(QStringLiteral("2id")), nullptr);
    EXPECT_EQ(t.sink->itemByKey(QStringLiteral("3id")), nullptr);
    EXPECT_TRUE(
        b.addNode(*t.sink, 3, false, QStringLiteral("7id"), QStringLiteral("第一章"), false, viewsinks::noColour));
    EXPECT_EQ(t.sink->itemByKey(QStringLiteral("3id"))->parent(), t.sink->itemByKey(QStringLiteral("7id")));

    // Moved by the window: still found, and still refuses a second node with its key.
    QTreeWidgetItem *readme = t.sink->itemByKey(QStringLiteral("10id"));
    QTreeWidgetItem *root = readme->parent();
    root->removeChild(readme);
    t.sink->itemByKey(QStringLiteral("7id"))->addChild(readme);
    EXPECT_EQ(t.sink->itemByKey(QStringLiteral("10id")), readme);
    EXPECT_FALSE(
        b.addNode(*t.sink, 10, false, QStringLiteral("1id"), QStringLiteral("readme"), false, viewsinks::noColour));

    // The same adapter serves the tree for its whole life.
    EXPECT_EQ(LibraryTreeSink::of(&t.widget), t.sink);
    t.widget.clear();
    EXPECT_EQ(t.sink->itemByKey(QStringLiteral("1id")), nullptr);
}

TEST_F(LibViews, GotoSelectedIdLetsTheWindowSelectEachNodeDownTheChain)
{
    LibraryTree t;
    fillTree(t);
    t.widget.expandItem(t.sink->itemByKey(QStringLiteral("2id")));
    t.widget.expandItem(t.sink->itemByKey(QStringLiteral("4id")));
    QStringList selected;
    // Connected for this tree only: the handler selects the node found by key, records the key and
    // sets handled.
    QObject::connect(&b, &ctreebook::changeSelectID, [&](QObject *tvw, QString &key, bool &handled) {
        if (tvw != &t.widget)
            return;
        auto *sink = LibraryTreeSink::of(qobject_cast<QTreeWidget *>(tvw));
        if (QTreeWidgetItem *item = sink->itemByKey(key)) {
            sink->tree()->setCurrentItem(item);
            selected << key;
            handled = true;
        }
    });
    // Going to id 5 asks the window to select each node from the root down, 1id, 2id, 4id, then
    // 5id, which needs 2id and 4id already expanded.
    b.gotoSelectedID(*t.sink, 5);
    EXPECT_EQ(selected, (QStringList{"1id", "2id", "4id", "5id"}));
    EXPECT_EQ(t.widget.currentItem()->text(0), QStringLiteral("图"));
}

TEST_F(LibViews, ReportListRowsInIdOrderWithTheirColumns)
{
    // Item 3's date is stored as an OLE date and must come back in the list's date column in its
    // short form.
    exec(b, QStringLiteral("UPDATE tree SET dt=? WHERE id=3"),
         {dao::toOleDate(QDateTime(QDate(2006, 3, 5), QTime(9, 7)))});
    QTreeWidget lvw;
    lvw.setHeaderLabels({"名称", "大小", "类型", "日期", "压缩"});
    lvw.setRootIsDecorated(false);
    ReportListSink sink(&lvw, b.getImgList(b.imgSmallSize()));
    // btToListView answers the number of rows it put in; the list's tag is the category id, and
    // the widget is enabled with updates on again once filled.
    ASSERT_EQ(b.btToListView(2, sink, false).value(), 3);
    ASSERT_EQ(lvw.topLevelItemCount(), 3);
    EXPECT_EQ(lvw.property(ReportListSink::TagProperty).toString(), QStringLiteral("2"));
    EXPECT_TRUE(lvw.isEnabled());
    EXPECT_TRUE(lvw.updatesEnabled());

    // Empty expected cells are skipped: the category's size and date, and 长篇's date.
    const QStringList rows[] = {
        {"第一章", "1", "txt", "2006/3/5 9:07", "否"},
        {"附录", "", "书类", "", "否"},
        {"长篇", "5", "txt", "", "是"},
    };
    const char *keys[] = {"3id", "4id", "6id"};
    const char *tags[] = {"nr", "lx", "nr"};
    for (int r = 0; r < 3; ++r) {
        QTreeWidgetItem *item = lvw.topLevelItem(r);
        for (int c = 0; c < 5; ++c) {
            if (!rows[r][c].isEmpty()) {
                EXPECT_EQ(item->text(c), rows[r][c]) << r << "," << c;
            }
        }
        EXPECT_EQ(item->data(0, ReportListSink::KeyRole).toString(), QString::fromLatin1(keys[r]));
        EXPECT_EQ(item->data(0, ReportListSink::TagRole).toString(), QString::fromLatin1(tags[r]));
        // Each row's tooltip is its name.
        EXPECT_EQ(item->toolTip(0), item->text(0));
        EXPECT_FALSE(item->icon(0).isNull()) << r;
    }
    // The category's size is its subtree's jpeg, rounded up to whole kilobytes.
    EXPECT_EQ(lvw.topLevelItem(1)->text(1), QString::number((jpeg.size() + 1023) / 1024));
    EXPECT_EQ(count(b, QStringLiteral("SELECT size FROM tree WHERE id=4")), jpeg.size());

    lvw.resize(420, 140);
    lvw.header()->resizeSections(QHeaderView::ResizeToContents);
    lvw.show();
    testsupport::saveScreenshot(&lvw, QStringLiteral("libviews_list"));
}

// In icon mode the list takes its icons from the normal-size list: the category row's icon has the
// large list's path icon cache key. Rows are 图片's children in id order, photo (8) then 已读分类 (9).
TEST_F(LibViews, IconModeListTakesTheLargeIcons)
{
    QListWidget lvw;
    lvw.setViewMode(QListView::IconMode);
    ListWidgetSink sink(&lvw, b.getImgList(b.imgSmallSize()), b.getImgList(b.imgNormalSize()));
    ASSERT_EQ(b.btToListView(7, sink, false).value(), 2);
    EXPECT_EQ(lvw.property(ListWidgetSink::TagProperty).toString(), QStringLiteral("7"));
    EXPECT_EQ(lvw.item(0)->text(), QStringLiteral("photo"));
    EXPECT_EQ(lvw.item(0)->data(ListWidgetSink::KeyRole).toString(), QStringLiteral("8id"));
    EXPECT_EQ(lvw.item(1)->data(ListWidgetSink::TagRole).toString(), QStringLiteral("lx"));
    EXPECT_EQ(lvw.item(1)->data(ListWidgetSink::SubItemsRole).toStringList().value(1), QStringLiteral("书类"));
    const QIcon folder = lvw.item(1)->icon();
    ASSERT_FALSE(folder.isNull());
    EXPECT_EQ(folder.cacheKey(), large.icon(QStringLiteral("path")).cacheKey());

    // Filled again with keep: the rows stay and nothing is doubled.
    ListWidgetSink again(&lvw, nullptr, nullptr);
    // A refill with keep set and no image lists adds none of the rows already there: partialValue
    // is 0 and the count stays 2.
    EXPECT_EQ(b.btToListView(7, again, true).partialValue(), 0);
    EXPECT_EQ(lvw.count(), 2);
}

TEST_F(LibViews, CategoryComboHasEveryCategoryAndTheWholeLibrary)
{
    QComboBox combo;
    combo.addItem(QStringLiteral("旧的"));
    ComboBoxSink sink(&combo);
    // The old entry is replaced: the combo ends with the four categories and 全部内容 (data 0) last,
    // the first entry current.
    EXPECT_EQ(b.lxToCombo2(sink).value(), 5);
    ASSERT_EQ(combo.count(), 5);
    EXPECT_EQ(combo.itemText(4), QStringLiteral("全部内容"));
    EXPECT_EQ(combo.itemData(4).toInt(), 0);
    EXPECT_EQ(combo.currentIndex(), 0);
    QList<int> ids;
    // Category order is not fixed here, so ids are compared sorted.
    for (int i = 0; i < 4; ++i)
        ids << combo.itemData(i).toInt();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int>{2, 4, 7, 9}));
    EXPECT_EQ(combo.itemData(combo.findText(QStringLiteral("附录"))).toInt(), 4);
}

TEST_F(LibViews, StoredJpegInEachPictureMode)
{
    QLabel box;
    // Fixed 100 × 100 with no margins, so the sink's inner size is the whole box and pixel
    // positions match the samples.
    box.setFixedSize(100, 100);
    box.setContentsMargins(0, 0, 0, 0);
    PictureLabelSink sink(&box);
    ASSERT_EQ(sink.innerSize(), QSize(100, 100));
    const QColor red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0);
    // Background green written as 0x00BBGGRR, as the tree colours are.
    const qint32 greenRef = 0x0000FF00;

    struct Sample
    {
        int x, y;
    };
    struct Case
    {
        int mode;
        QSize size;
        std::vector<Sample> samples;
    };
    // Fitting 200 × 100 into 100 × 100 gives 100 × 50 from y 25 to 74, so y 5 and 94 fall in the
    // green bands, x 25 in red and x 75 in blue.
    const Case cases[] = {
        // Fitted: 2:1 inside the square, centred, bands of the background above and below.
        {1, {100, 100}, {{50, 5}, {50, 94}, {25, 50}, {75, 50}}},
        // Stretched over the box, 2 pixels in from every edge.
        {2, {100, 100}, {{0, 0}, {10, 10}, {90, 90}, {25, 95}}},
        {3, {200, 100}, {{50, 50}, {150, 50}}},
        {4, {200, 100}, {{50, 50}, {150, 50}}},
    };
    // One expected colour per sample, in order; modes 3 and 4 give the picture at its own 200 ×
    // 100.
    const std::vector<QColor> expected[] = {
        {green, green, red, blue},
        {green, red, blue, red},
        {red, blue},
        {red, blue},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case &c = cases[k];
        // Cleared each time so a pixmap left by the last mode cannot pass for this one.
        box.clear();
        ASSERT_TRUE(b.showpic(5, sink, greenRef, c.mode)) << c.mode;
        const QImage shown = box.pixmap().toImage();
        ASSERT_EQ(shown.size(), c.size) << c.mode;
        for (size_t i = 0; i < c.samples.size(); ++i) {
            const QColor got = shown.pixelColor(c.samples[i].x, c.samples[i].y);
            EXPECT_TRUE(fillNear(got, expected[k][i]))
                << "mode " << c.mode << " at " << c.samples[i].x << "," << c.samples[i].y << ": " << describe(got);
        }
        if (c.mode == 1)
            testsupport::saveScreenshot(&box, QStringLiteral("libviews_picture_fit"));
    }

    // Another mode draws nothing; an item without a picture leaves the box as it was.
    const qint64 before = box.pixmap().cacheKey();
    EXPECT_TRUE(b.showpic(5, sink, greenRef, 7));
    EXPECT_EQ(box.pixmap().cacheKey(), before);
    // Item 2 is a category with no picture: showpic answers false.
    EXPECT_FALSE(b.showpic(2, sink, greenRef, 1));
    EXPECT_EQ(box.pixmap().cacheKey(), before);
    // Text is no picture: the box shows the background alone.
    EXPECT_TRUE(b.showpic(3, sink, greenRef, 1));
    const QImage blank = box.pixmap().toImage();
    ASSERT_EQ(blank.size(), QSize(100, 100));
    EXPECT_EQ(blank.pixelColor(50, 50), green);
    // At its own size there is nothing to show.
    EXPECT_TRUE(b.showpic(3, sink, greenRef, 3));
    EXPECT_TRUE(box.pixmap().isNull());

    // loadImg puts item 8's picture at full size into the sink; item 10 is text and answers false.
    EXPECT_TRUE(b.loadImg(8, sink));
    EXPECT_EQ(sink.image().size(), QSize(200, 100));
    EXPECT_FALSE(b.loadImg(10, sink));
}

TEST_F(LibViews, FilledTreeAndListTogether)
{
    // Tree and list side by side: the tree filled directly for 1id, 2id and 7id rather than by
    // expansion, then expanded whole with 2id current, and the list showing category 2's three
    // rows.
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *tvw = new QTreeWidget;
    auto *lvw = new QTreeWidget;
    layout->addWidget(tvw, 1);
    layout->addWidget(lvw, 2);
    auto *sink = LibraryTreeSink::of(tvw);
    sink->setImageList(b.getImgList(16));
    tvw->setHeaderHidden(true);
    EXPECT_FALSE(b.zlxTVW(*sink, 0, viewsinks::noColour).isFailed());
    EXPECT_FALSE(b.book2TVWsub(*sink, QStringLiteral("1id"), true, viewsinks::noColour).isFailed());
    EXPECT_FALSE(b.book2TVWsub(*sink, QStringLiteral("2id"), true, viewsinks::noColour).isFailed());
    EXPECT_FALSE(b.book2TVWsub(*sink, QStringLiteral("7id"), true, viewsinks::noColour).isFailed());
    tvw->expandAll();
    tvw->setCurrentItem(sink->itemByKey(QStringLiteral("2id")));
    lvw->setHeaderLabels({"名称", "大小(K)", "类型", "日期", "压缩"});
    lvw->setRootIsDecorated(false);
    ReportListSink list(lvw, b.getImgList(16));
    ASSERT_EQ(b.btToListView(2, list, false).value(), 3);
    window.resize(640, 260);
    window.show();
    lvw->header()->resizeSections(QHeaderView::ResizeToContents);
    // saveScreenshot answers the saved file's path; loading it back checks that a picture was
    // written.
    const QString shot = testsupport::saveScreenshot(&window, QStringLiteral("libviews_tree_and_list"));
    EXPECT_FALSE(QImage(shot).isNull());
}
