/*
 * Checks how a ctreebook fills views through the viewsinks interfaces, using recording fakes for
 * the tree, list, combo and picture sinks that keep what they receive. The tree fake refuses
 * duplicate keys and unknown parents, as a real control would. Icon lists come from a factory
 * registered globally with viewsinks::setIconListFactory. Each list it makes logs its lookups as
 * "<number>:<gs>:<path>", so a test can see which list answered and with which path. The ViewFill
 * fixture builds the small library drawn above it, marks some rows read, sets two dates, stores
 * one item uncompressed and registers 16- and 32-pixel lists; TearDown clears the factory again.
 */
#include "libfixture.h"
#include "recordinglist.h"

#include "platform/db/oledate.h"
#include "store/libraryIcons.h"
#include "store/libraryViews.h"

#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
// Sinks that keep what the library object gives them and refuse what a real control refuses.
struct AddedNode
{
    // Empty for a node added at the top level.
    QString parentKey;
    viewsinks::TreeNode node;
};

class RecordingTree : public viewsinks::TreeSink
{
public:
    // Kept in the order the nodes were added, which the key-order checks depend on.
    std::vector<AddedNode> nodes;
    int clears = 0;
    int styled = 0;
    // view() hands out this object's address, so the view carried by a signal can be compared with
    // it.
    QObject identity;

    void clear() override
    {
        ++clears;
        nodes.clear();
    }
    bool addNode(const QString &parentKey, const viewsinks::TreeNode &node) override
    {
        // Refuses a key already in the tree, and a non-empty parent key that has not been added
        // yet; an empty parent key means the top level.
        if (find(node.key) || (!parentKey.isEmpty() && !find(parentKey)))
            return false;
        nodes.push_back({parentKey, node});
        return true;
    }
    void setTreeStyle() override { ++styled; }
    // The const_cast is needed only because view() is const while the interface returns a
    // non-const QObject pointer.
    QObject *view() const override { return const_cast<QObject *>(&identity); }

    // Searches linearly and returns the first node with that key, or nullptr.
    const viewsinks::TreeNode *find(const QString &key) const
    {
        for (const AddedNode &n : nodes)
            if (n.node.key == key)
                return &n.node;
        return nullptr;
    }
    // Returns keys in the order they were added, so callers can check the order of children.
    QStringList keysUnder(const QString &parentKey) const
    {
        QStringList keys;
        for (const AddedNode &n : nodes)
            if (n.parentKey == parentKey)
                keys << n.node.key;
        return keys;
    }
};

using testsinks::RecordingList;

class RecordingCombo : public viewsinks::ComboSink
{
public:
    QList<QPair<QString, QVariant>> entries;
    // Stays at -1 until selectFirst is called; clear() resets it.
    int shown = -1;

    void clear() override
    {
        entries.clear();
        shown = -1;
    }
    void addItem(const QString &text, const QVariant &data) override { entries.append({text, data}); }
    int count() const override { return int(entries.size()); }
    void selectFirst() override { shown = 0; }
};

class RecordingPicture : public viewsinks::PictureSink
{
public:
    struct Call
    {
        QByteArray bytes;
        int width, height;
        qint32 back;
        bool keepAspect;
    };
    std::vector<Call> calls;
    // The stretch modes that fit the picture to the box use this 120 by 80 size, as the stretch
    // test expects.
    QSize inner{120, 80};
    QByteArray loaded;

    QSize innerSize() const override { return inner; }
    void setPicture(const QByteArray &bytes, int w, int h, qint32 back, bool keep) override
    {
        calls.push_back({bytes, w, h, back, keep});
    }
    // Keeps the bytes, and accepts them only when they start with the same two bytes as item 6's
    // content, so item 6 loads and text does not.
    bool loadImage(const QByteArray &bytes) override
    {
        loaded = bytes;
        return bytes.startsWith("\xFF\xD8");
    }
};

// An icon list that knows "path", "blib" and the formats it has been asked for (fill mode 3 adds any).
struct IconLog
{
    // Records every setImageSize call from every list, in order.
    QList<QPair<int, int>> imageSizes;
    QStringList lookups; // "<list>:<gs>:<path>"
};

class RecordingIconList : public viewsinks::IconList
{
public:
    // number is this list's place in the factory's creation order, starting at 1, and it appears
    // first in each logged lookup.
    RecordingIconList(int number, IconLog *log) : m_number(number), m_log(log) {}
    void setImageSize(ImageList *, int w, int h) override { m_log->imageSizes.append({w, h}); }
    // Keeps listType as the fill mode that decides which formats the list knows.
    void setImgList(ImageList *, int, const QString &, int listType) override { m_mode = listType; }
    QString imgIndex(const QString &gs, const QString &path) override
    {
        m_log->lookups << QStringLiteral("%1:%2:%3").arg(m_number).arg(gs, path);
        // "path" and "blib" always get an answer; any other format gets one only in fill mode 3,
        // and everything else gets "not".
        if (gs == QLatin1String("path") || gs == QLatin1String("blib") || m_mode == 3)
            return gs;
        return QStringLiteral("not");
    }

private:
    int m_number;
    IconLog *m_log;
    // Starts at 3, so a list that was never given a type answers every format.
    int m_mode = 3;
};

class RecordingFactory : public viewsinks::IconListFactory
{
public:
    IconLog log;
    int made = 0;
    std::unique_ptr<viewsinks::IconList> createIconList() override
    {
        // ++made numbers the lists 1, 2, 3 and so on in creation order, for the log.
        return std::make_unique<RecordingIconList>(++made, &log);
    }
};

// Fake controls: the store only keeps and hands back their addresses.
ImageList *control(int n)
{
    // Multiplying by 0x1000 gives each n its own non-null pointer value for equality checks.
    return reinterpret_cast<ImageList *>(static_cast<quintptr>(0x1000 * n));
}

QDateTime at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// lib(1, read)
//   Top(2): Sub(3, read) [deep(6) jpg], t1(4) txt 1025 bytes (read), big(5) txt 3000 bytes compressed
//   Other(7)
//   root item r1(8) doc 1 byte
//   Third(9): empty(10)
class ViewFill : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook b;
    std::shared_ptr<RecordingFactory> factory = std::make_shared<RecordingFactory>();

    void SetUp() override
    {
        viewsinks::setIconListFactory(factory);
        openNewLibrary(b, dir);
        // Adds the root row only when the new library lacks one.
        if (count(b, QStringLiteral("SELECT count(*) FROM tree WHERE id=1")) == 0)
            addCategory(b, 1, 0, QStringLiteral("lib"));
        addCategory(b, 2, 1, QStringLiteral("Top"));
        addCategory(b, 3, 2, QStringLiteral("Sub"));
        addItem(b, 4, 2, QStringLiteral("t1"), QStringLiteral("txt"), textOf(1025));
        addItem(b, 5, 2, QStringLiteral("big"), QStringLiteral("txt"), textOf(3000));
        addItem(b, 6, 3, QStringLiteral("deep"), QStringLiteral("JPG "), QByteArray("\xFF\xD8 not really", 14));
        addCategory(b, 7, 1, QStringLiteral("Other"));
        addItem(b, 8, 1, QStringLiteral("r1"), QStringLiteral("doc"), QByteArray("x"));
        addCategory(b, 9, 1, QStringLiteral("Third"));
        addCategory(b, 10, 9, QStringLiteral("empty"));
        // Marks the root, Sub and t1 as read; every other row stays unread.
        exec(b, QStringLiteral("UPDATE tree SET readed=1 WHERE id IN (1, 3, 4)"));
        // Dates are stored as day numbers through dao::toOleDate, and the list later shows them as
        // text.
        exec(b, QStringLiteral("UPDATE tree SET dt=? WHERE id=4"), {dao::toOleDate(at(2006, 3, 5, 9, 7))});
        exec(b, QStringLiteral("UPDATE tree SET dt=? WHERE id=3"), {dao::toOleDate(at(2019, 12, 31, 23, 59))});
        // Item 4 stored uncompressed, item 5 compressed.
        exec(b, QStringLiteral("DELETE FROM nr WHERE id=4"));
        // Rewrites item 4's content uncompressed, so the list's compression column shows both
        // values.
        addContentRow(b, 4, QStringLiteral("txt"), textOf(1025), false);
        // Both lists use fill mode 3, so they answer any format; 16 is then made the size in use.
        b.addImgList(16, control(1), QStringLiteral("/p/icon16"), 3);
        b.addImgList(32, control(2), QStringLiteral("/p/icon32"), 3);
        b.setUseImgSize(16);
    }
    void TearDown() override { viewsinks::setIconListFactory(nullptr); }

    // Reads the total cached in tree.size, which list filling writes for categories.
    qint32 storedSize(qint32 id)
    {
        return static_cast<qint32>(count(b, QStringLiteral("SELECT size FROM tree WHERE id=?"), {id}));
    }
};
} // namespace

TEST(IconLists, RegisterReplaceAndChooseTheSizeInUse)
{
    auto factory = std::make_shared<RecordingFactory>();
    viewsinks::setIconListFactory(factory);
    ctreebook b;
    // Before anything is registered, the size in use is 16 but no list exists, so both sizes read
    // 0, the list pointer is null and any lookup answers "".
    EXPECT_EQ(b.useImgSize(), 16);
    EXPECT_EQ(b.imgSmallSize(), 0);
    EXPECT_EQ(b.imgNormalSize(), 0);
    EXPECT_EQ(b.getImgList(0), nullptr);
    EXPECT_EQ(b.iconIndex(QStringLiteral("txt"), 0, QString()), QString());

    // addImgList answers the number of registered sizes.
    EXPECT_EQ(b.addImgList(16, control(1), QStringLiteral("p1"), 3), 1);
    EXPECT_EQ(b.addImgList(32, control(2), QStringLiteral("p2"), 3), 2);
    // The 16-pixel list draws 18-pixel images.
    EXPECT_EQ(factory->log.imageSizes, (QList<QPair<int, int>>{{18, 18}, {32, 32}}));
    b.setUseImgSize(16);
    // With 16 in use, the small size is 16 and the normal size is the other registered one, 32.
    EXPECT_EQ(b.imgSmallSize(), 16);
    EXPECT_EQ(b.imgNormalSize(), 32);
    EXPECT_EQ(b.getImgList(0), control(1));
    // Size 0 means the size in use; any other registered size is looked up by its value.
    EXPECT_EQ(b.getImgList(32), control(2));
    EXPECT_EQ(b.imgPath32(), QStringLiteral("p2"));
    EXPECT_EQ(b.imgPath16(), QStringLiteral("p1"));
    EXPECT_EQ(b.iconType16(), 3);

    // Registering a size again replaces its entry; the old icon list stays current until the size is set.
    EXPECT_EQ(b.addImgList(16, control(3), QStringLiteral("p3"), 1), 2);
    EXPECT_EQ(b.getImgList(16), control(3));
    EXPECT_EQ(b.iconType16(), 1);
    b.iconIndex(QStringLiteral("doc"), 0, QStringLiteral("/f/a.doc"));
    // The lookup is logged by list 1, the old one, with the file's path passed through.
    EXPECT_EQ(factory->log.lookups.last(), QStringLiteral("1:doc:/f/a.doc"));
    b.setUseImgSize(16);
    // List 3 now answers, and in fill mode 1 it does not know "doc".
    EXPECT_EQ(b.iconIndex(QStringLiteral("doc"), 0, QString()), QStringLiteral("not"));
    EXPECT_EQ(factory->log.lookups.last(), QStringLiteral("3:doc:"));

    // A size without an entry is taken as the size in use but changes nothing else.
    b.setUseImgSize(24);
    EXPECT_EQ(b.useImgSize(), 24);
    EXPECT_EQ(b.imgSmallSize(), 16);
    EXPECT_EQ(b.imgNormalSize(), 32);
    b.setUseImgSize(16);

    // Another registered size is asked without the file's path; an unregistered one answers "".
    EXPECT_EQ(b.iconIndex(QStringLiteral("txt"), 32, QStringLiteral("/f/x.txt")), QStringLiteral("txt"));
    EXPECT_EQ(factory->log.lookups.last(), QStringLiteral("2:txt:"));
    EXPECT_EQ(b.iconIndex(QStringLiteral("txt"), 48, QString()), QString());
    EXPECT_EQ(b.imgPath(48), QString());
    EXPECT_EQ(b.getImgList(48), nullptr);

    viewsinks::setIconListFactory(nullptr);
    // Without a factory no icon list can be made, so registration answers 0.
    EXPECT_EQ(b.addImgList(64, control(4), QString(), 3), 0);
}

TEST(IconLists, TheFirstLookUpTakesTheListOfTheSizeInUse)
{
    auto factory = std::make_shared<RecordingFactory>();
    viewsinks::setIconListFactory(factory);
    ctreebook b;
    b.addImgList(16, control(1), QString(), 3);
    // Never set: the size in use is still 16, whose list answers.
    EXPECT_EQ(b.iconIndex(QStringLiteral("pdf"), 0, QString()), QStringLiteral("pdf"));
    EXPECT_EQ(factory->log.lookups.last(), QStringLiteral("1:pdf:"));
    viewsinks::setIconListFactory(nullptr);
}

TEST_F(ViewFill, TopLevelOfALibraryIsTheRootAlone)
{
    RecordingTree tree;
    // The stale node shows that the tree is cleared first.
    tree.nodes.push_back({QString(), viewsinks::TreeNode{QStringLiteral("old"), {}, {}, {}, false, 0, 0}});
    ASSERT_TRUE(b.book2TVWzlx(tree, 0, viewsinks::noColour).ok());
    EXPECT_EQ(tree.clears, 1);
    ASSERT_EQ(tree.nodes.size(), 1u);
    const viewsinks::TreeNode &root = tree.nodes[0].node;
    EXPECT_EQ(tree.nodes[0].parentKey, QString());
    // A key is the id followed by "id". The root is tagged "zlx", drawn with "blib", bold, and
    // shown in the read colour because row 1 is marked read.
    EXPECT_EQ(root.key, QStringLiteral("1id"));
    EXPECT_EQ(root.tag, QStringLiteral("zlx"));
    EXPECT_EQ(root.image, QStringLiteral("blib"));
    EXPECT_TRUE(root.bold);
    EXPECT_EQ(root.backColour, viewsinks::noColour);
    EXPECT_EQ(root.foreColour, b.readedCOLOR());

    // The children of another record at the top level: tagged as categories and items, unread ones pale.
    ASSERT_TRUE(b.book2TVWzlx(tree, 2, 0x00FFEEDD).ok());
    // The tree is cleared again; 3, 4 and 5 become top-level nodes with an empty parent key, in id
    // order.
    EXPECT_EQ(tree.keysUnder(QString()), (QStringList{"3id", "4id", "5id"}));
    const QString tags[] = {"lx", "nr", "nr"};
    // 3 and 4 are read, while unread 5 takes ctreebook::topUnreadColour here rather than the item
    // colour.
    const qint32 colours[] = {b.readedCOLOR(), b.readedCOLOR(), ctreebook::topUnreadColour};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tree.nodes[i].node.tag, tags[i]) << i;
        EXPECT_EQ(tree.nodes[i].node.foreColour, colours[i]) << i;
        EXPECT_EQ(tree.nodes[i].node.image, QStringLiteral("blib")) << i;
        EXPECT_EQ(tree.nodes[i].node.backColour, 0x00FFEEDD) << i;
        EXPECT_TRUE(tree.nodes[i].node.bold) << i;
    }

    // zlxTVW sets the tree style once and leaves only the root.
    EXPECT_TRUE(b.zlxTVW(tree, 0, viewsinks::noColour).ok());
    EXPECT_EQ(tree.styled, 1);
    EXPECT_EQ(tree.nodes.size(), 1u);
}

TEST_F(ViewFill, ChildrenInIdOrderWithTheirTagsImagesAndColours)
{
    // These are the default colours before any are set.
    EXPECT_EQ(b.clzlxCOLOR(), 255);
    EXPECT_EQ(b.cllxCOLOR(), 0xFF0000);
    EXPECT_EQ(b.clnrCOLOR(), 0);
    EXPECT_EQ(b.readedCOLOR(), 65280);
    b.setClnrCOLOR(0x123456);

    RecordingTree tree;
    ASSERT_TRUE(b.book2TVWzlx(tree, 0, viewsinks::noColour).ok());
    // true asks for items as well as categories.
    ASSERT_TRUE(b.book2TVWsub(tree, QStringLiteral("1id"), true, viewsinks::noColour).ok());
    EXPECT_EQ(tree.keysUnder(QStringLiteral("1id")), (QStringList{"2id", "7id", "8id", "9id"}));
    // 0x0000FF is the background of the nodes this call adds.
    ASSERT_TRUE(b.book2TVWsub(tree, QStringLiteral("2id"), true, 0x0000FF).ok());
    ASSERT_TRUE(b.book2TVWsub(tree, QStringLiteral("3id"), true, viewsinks::noColour).ok());

    struct Case
    {
        const char *key;
        const char *tag;
        const char *image;
        bool bold;
        qint32 colour;
    };
    // Unread categories directly under the root take clzlxCOLOR (255), read rows take the read
    // colour, and unread items take the item colour set above.
    const Case cases[] = {
        {"2id", "lx", "path", true, 255},      // category under the root
        {"3id", "lx", "path", true, 65280},    // read category, any depth
        {"4id", "nr", "txt", false, 65280},    // read item
        {"5id", "nr", "txt", false, 0x123456}, // unread item
        {"6id", "nr", "jpg", false, 0x123456}, // format lower-cased and trimmed
        {"8id", "nr", "doc", false, 0x123456}, // item right under the root
        {"9id", "lx", "path", true, 255},
    };
    for (const Case &c : cases) {
        const viewsinks::TreeNode *n = tree.find(QString::fromLatin1(c.key));
        ASSERT_NE(n, nullptr) << c.key;
        EXPECT_EQ(n->tag, QString::fromLatin1(c.tag)) << c.key;
        EXPECT_EQ(n->image, QString::fromLatin1(c.image)) << c.key;
        EXPECT_EQ(n->bold, c.bold) << c.key;
        EXPECT_EQ(n->foreColour, c.colour) << c.key;
    }
    EXPECT_EQ(tree.find(QStringLiteral("4id"))->backColour, 0x0000FF);
    // Item 6 was added by the call for "3id", which gave no background.
    EXPECT_EQ(tree.find(QStringLiteral("6id"))->backColour, viewsinks::noColour);

    // A category deeper down takes the other category colour.
    b.setCllxCOLOR(0x00AA00BB);
    // Sub is made unread so that its colour shows the category colour.
    exec(b, QStringLiteral("UPDATE tree SET readed=0 WHERE id=3"));
    RecordingTree fresh;
    EXPECT_FALSE(b.book2TVWzlx(fresh, 0, viewsinks::noColour).isFailed());
    EXPECT_FALSE(b.book2TVWsub(fresh, QStringLiteral("1id"), false, viewsinks::noColour).isFailed());
    EXPECT_FALSE(b.book2TVWsub(fresh, QStringLiteral("2id"), false, viewsinks::noColour).isFailed());
    // Unread category 3 sits below 2 rather than the root, so it takes cllxCOLOR instead of
    // clzlxCOLOR.
    EXPECT_EQ(fresh.find(QStringLiteral("3id"))->foreColour, 0x00AA00BB);
    // Without files only categories are added.
    EXPECT_EQ(fresh.keysUnder(QStringLiteral("1id")), (QStringList{"2id", "7id", "9id"}));
    EXPECT_EQ(fresh.keysUnder(QStringLiteral("2id")), (QStringList{"3id"}));

    // A filled node is not filled twice; a category without children adds nothing.
    const size_t before = tree.nodes.size();
    // These answer isNotThere rather than failure: 2 already has children in the tree, and 7 has
    // none.
    EXPECT_TRUE(b.book2TVWsub(tree, QStringLiteral("2id"), true, viewsinks::noColour).isNotThere());
    EXPECT_TRUE(b.book2TVWsub(tree, QStringLiteral("7id"), true, viewsinks::noColour).isNotThere());
    EXPECT_EQ(tree.nodes.size(), before);
}

TEST_F(ViewFill, AreaObjectsSetAndReadTheLibrarysOwnColoursAndIconLists)
{
    // Each colour set through one views object is what another one (and the tree fill) reads.
    struct ColourCase
    {
        const char *name;
        void (libraryViews::*set)(qint32);
        qint32 (libraryViews::*get)() const;
    };
    const ColourCase colours[] = {
        {"top category", &libraryViews::setClzlxCOLOR, &libraryViews::clzlxCOLOR},
        {"category", &libraryViews::setCllxCOLOR, &libraryViews::cllxCOLOR},
        {"item", &libraryViews::setClnrCOLOR, &libraryViews::clnrCOLOR},
        {"read", &libraryViews::setReadedCOLOR, &libraryViews::readedCOLOR},
    };
    // Each case sets a value 0x010101 above the last: top 0x010203, category 0x020304, item
    // 0x030405, read 0x040506.
    qint32 next = 0x010203;
    for (const ColourCase &c : colours) {
        // Builds a new setter and reader on b for each case, so the value can only travel through
        // b.
        libraryViews setter(b);
        (setter.*c.set)(next);
        const libraryViews reader(b);
        EXPECT_EQ((reader.*c.get)(), next) << c.name;
        next += 0x010101;
    }
    // The third value, the item colour, is what b itself reports.
    EXPECT_EQ(b.clnrCOLOR(), 0x030405);

    // A list registered and chosen through one icons object is the one every later one answers from.
    ASSERT_EQ(libraryIcons(b).addImgList(24, control(5), QStringLiteral("/p/icon24"), 2), 3);
    libraryIcons(b).setUseImgSize(24);
    const libraryIcons icons(b);
    EXPECT_EQ(icons.useImgSize(), 24);
    EXPECT_EQ(icons.imgSmallSize(), 24);
    // With 24 in use the normal size reads 40, just as 16 gave 32.
    EXPECT_EQ(icons.imgNormalSize(), 40);
    EXPECT_EQ(libraryIcons(b).getImgList(0), control(5));
    EXPECT_EQ(libraryIcons(b).imgPath16(), QStringLiteral("/p/icon24"));
    EXPECT_EQ(libraryIcons(b).iconType16(), 2);
    EXPECT_EQ(libraryIcons(b).imgPath32(), QString()); // no 40-pixel list
    // The new list (fill mode 2) knows only the images it was filled with, not "doc".
    EXPECT_EQ(libraryIcons(b).iconIndex(QStringLiteral("doc"), 0, QStringLiteral("/f/a.doc")), QStringLiteral("not"));
    // The lookup is logged by list 3, the one made for 24, with the path passed on.
    EXPECT_EQ(factory->log.lookups.last(), QStringLiteral("3:doc:/f/a.doc"));

    // The tree filled through the views area shows both: the item's colour and its image from the new list.
    RecordingTree tree;
    libraryViews views(b);
    ASSERT_TRUE(views.book2TVWzlx(tree, 0, viewsinks::noColour).ok());
    ASSERT_TRUE(views.book2TVWsub(tree, QStringLiteral("1id"), true, viewsinks::noColour).ok());
    const viewsinks::TreeNode *item = tree.find(QStringLiteral("8id"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->foreColour, 0x030405);
    // The item's image was looked up in list 3, the list in use.
    EXPECT_TRUE(factory->log.lookups.last().startsWith(QStringLiteral("3:")))
        << factory->log.lookups.last().toStdString();
}

TEST_F(ViewFill, AddNodeRefusesWhatCannotStandInTheTree)
{
    RecordingTree tree;
    EXPECT_FALSE(b.book2TVWzlx(tree, 0, viewsinks::noColour).isFailed());
    struct Case
    {
        qint32 id;
        const char *parentKey;
        bool added;
    };
    // Ids 0 and -3 and the parent keys "0id", "", "abc" and "99id" are refused. "1id" adds 7 once,
    // and the repeat is refused as a duplicate key. An empty parent key is refused even though
    // this sink would take it as the top level.
    const Case cases[] = {{0, "1id", false}, {-3, "1id", false}, {7, "0id", false}, {7, "", false},
                          {7, "abc", false}, {7, "99id", false}, {7, "1id", true},  {7, "1id", false}};
    for (const Case &c : cases)
        EXPECT_EQ(b.addNode(tree, c.id, true, QString::fromLatin1(c.parentKey), QStringLiteral("Other"), false,
                            viewsinks::noColour),
                  c.added)
            << c.id << " " << c.parentKey;
    // Only the root and node 7 were added.
    EXPECT_EQ(tree.nodes.size(), 2u);
}

TEST_F(ViewFill, GotoSelectedIdNamesTheChainTopDownAndStopsOnALoop)
{
    RecordingTree tree;
    QStringList raised;
    QObject *seenView = nullptr;
    // The handler records each key raised and marks it as handled.
    QObject::connect(&b, &ctreebook::changeSelectID, [&](QObject *tvw, QString &key, bool &handled) {
        seenView = tvw;
        raised << key;
        handled = true;
    });
    b.gotoSelectedID(tree, 6);
    // One signal is raised per key, from the root down to the target, each carrying the tree's
    // view object.
    EXPECT_EQ(raised, (QStringList{"1id", "2id", "3id", "6id"}));
    EXPECT_EQ(seenView, tree.view());

    raised.clear();
    // Id 0 raises nothing.
    b.gotoSelectedID(tree, 0);
    EXPECT_TRUE(raised.isEmpty());

    // A damaged file: 2 and 3 are each other's parent.
    exec(b, QStringLiteral("UPDATE tree SET pid=3 WHERE id=2"));
    raised.clear();
    b.gotoSelectedID(tree, 6);
    // Walking up from 6 meets 3, then 2, then 3 again, and the walk stops there. The root is never
    // reached, so only 2, 3 and 6 are raised, top-down.
    EXPECT_EQ(raised, (QStringList{"2id", "3id", "6id"}));
}

TEST_F(ViewFill, ListRowsShowTitleSizeFormatDateAndCompression)
{
    RecordingList list;
    // A stale row: without keep, the list is emptied before filling.
    list.rows.push_back(viewsinks::ListRow{QStringLiteral("stale"), {}, {}, {}, {}, {}, {}});
    // Answers the number of rows added. The list's tag becomes the parent id, and the list is
    // disabled while filling and enabled again afterwards.
    ASSERT_EQ(b.btToListView(2, list, false).value(), 3);
    EXPECT_EQ(list.keys(), (QStringList{"3id", "4id", "5id"}));
    EXPECT_EQ(list.tag, QStringLiteral("2"));
    EXPECT_TRUE(list.wasDisabled);
    EXPECT_TRUE(list.enabled);

    const viewsinks::ListRow &sub = list.rows[0];
    EXPECT_EQ(sub.text, QStringLiteral("Sub"));
    EXPECT_EQ(sub.toolTip, QStringLiteral("Sub"));
    EXPECT_EQ(sub.tag, QStringLiteral("lx"));
    // The columns are size in KB, format, date and compression. A category shows 书类 in the format
    // column, and Sub's 14-byte total shows as 1 KB.
    EXPECT_EQ(sub.subItems, (QStringList{"1", "书类", "2019/12/31 23:59", "否"}));
    EXPECT_EQ(sub.smallIcon, QStringLiteral("path"));
    EXPECT_EQ(sub.largeIcon, QStringLiteral("path"));

    const viewsinks::ListRow &t1 = list.rows[1];
    EXPECT_EQ(t1.tag, QStringLiteral("nr"));
    // 1025 bytes round up to 2 KB, the date is the one set in SetUp, and item 4 is uncompressed.
    EXPECT_EQ(t1.subItems, (QStringList{"2", "txt", "2006/3/5 9:07", "否"}));
    EXPECT_EQ(t1.smallIcon, QStringLiteral("txt"));
    EXPECT_EQ(t1.largeIcon, QStringLiteral("txt"));
    // The large icon comes from the large list, both without a file path.
    EXPECT_TRUE(factory->log.lookups.contains(QStringLiteral("1:txt:")));
    EXPECT_TRUE(factory->log.lookups.contains(QStringLiteral("2:txt:")));

    EXPECT_EQ(list.rows[2].subItems.value(0), QStringLiteral("3"));
    // Item 5, at 3000 bytes, shows 3 KB and is marked compressed.
    EXPECT_EQ(list.rows[2].subItems.value(3), QStringLiteral("是"));
}

TEST_F(ViewFill, SizeColumnIsKilobytesRoundedUp)
{
    const std::pair<int, const char *> cases[] = {{1, "1"}, {1024, "1"}, {1025, "2"}, {0, "0"}, {2048, "2"}};
    qint32 id = 100;
    for (const auto &c : cases) {
        // Each row goes under category 7, which was empty, so the list holds just these five.
        addTreeRow(b, id, 7, QStringLiteral("s%1").arg(id), false, 0);
        // The zero case is written with one byte of content, and its stored size is zeroed below.
        addContentRow(b, id, QStringLiteral("bin"), textOf(std::max(c.first, 1)));
        ++id;
    }
    // The column shows the stored plain size.
    exec(b, QStringLiteral("UPDATE nr SET size=0 WHERE id=103"));
    RecordingList list;
    ASSERT_EQ(b.btToListView(7, list, false).value(), 5);
    // 1 and 1024 bytes show 1, 1025 shows 2, 0 shows 0, and 2048 shows 2.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(list.rows[i].subItems.value(0), QString::fromLatin1(cases[i].second)) << cases[i].first;
}

TEST_F(ViewFill, ACategoryTotalIsComputedOnceAndThenStored)
{
    // Nothing is cached yet for category 2.
    ASSERT_EQ(storedSize(2), 0);
    RecordingList list;
    // Listing the root's children works out each category's total.
    ASSERT_EQ(b.btToListView(1, list, false).value(), 4);
    // Top holds 1025 + 3000 + 14 bytes below it: 4039 bytes, 4 KB.
    EXPECT_EQ(storedSize(2), 4039);
    EXPECT_EQ(list.rows[0].subItems.value(0), QStringLiteral("4"));
    // An empty category stays 0 and is worked out again next time; nothing is stored for it.
    EXPECT_EQ(storedSize(7), 0);

    // From now on the stored total is shown, even when the items below change.
    addItem(b, 50, 2, QStringLiteral("late"), QStringLiteral("txt"), textOf(9000));
    ASSERT_EQ(b.btToListView(1, list, false).value(), 4);
    EXPECT_EQ(list.rows[0].subItems.value(0), QStringLiteral("4"));
    EXPECT_EQ(storedSize(2), 4039);
}

TEST_F(ViewFill, ListKeepAndFailures)
{
    RecordingList list;
    // Category 3 holds just item 6.
    ASSERT_EQ(b.btToListView(3, list, false).value(), 1);
    // keep appends after the rows already there and counts what it added.
    ASSERT_EQ(b.btToListView(7, list, true).value(), 0);
    ASSERT_EQ(b.btToListView(9, list, true).value(), 1);
    EXPECT_EQ(list.keys(), (QStringList{"6id", "10id"}));
    // The tag follows the last parent filled.
    EXPECT_EQ(list.tag, QStringLiteral("9"));

    // A record already in the list ends the filling: 0, tag not set, list enabled again.
    RecordingList twice;
    ASSERT_EQ(b.btToListView(9, twice, false).value(), 1);
    twice.tag = QStringLiteral("before");
    // The fill stopped at 10, which was already listed, so only a partial value of 0 comes back.
    EXPECT_EQ(b.btToListView(9, twice, true).partialValue(), 0);
    EXPECT_EQ(twice.tag, QStringLiteral("before"));
    EXPECT_TRUE(twice.enabled);

    // No library open: nothing is touched.
    b.closeDB();
    RecordingList untouched;
    untouched.rows.push_back(viewsinks::ListRow{QStringLiteral("keep"), {}, {}, {}, {}, {}, {}});
    EXPECT_EQ(b.btToListView(2, untouched, false).value(), 0);
    EXPECT_EQ(b.FilesToListView(2, untouched, false).value(), 0);
    EXPECT_EQ(untouched.keys(), QStringList{"keep"});
    EXPECT_EQ(untouched.tag, QStringLiteral("untouched"));
    EXPECT_FALSE(untouched.wasDisabled);
}

// After closeDB, every fill answers 0.
TEST_F(ViewFill, FilesListShowsOnlyItemsWithoutTheCompressionColumn)
{
    RecordingList list;
    // Category 3 is left out; only items 4 and 5 are listed.
    ASSERT_EQ(b.FilesToListView(2, list, false).value(), 2);
    EXPECT_EQ(list.keys(), (QStringList{"4id", "5id"}));
    // Only size, format and date are shown.
    EXPECT_EQ(list.rows[1].subItems.size(), 3);
    EXPECT_EQ(list.rows[1].tag, QStringLiteral("nr"));
    EXPECT_EQ(list.tag, QStringLiteral("2"));
    // Unlike btToListView, this fill does not disable the list.
    EXPECT_FALSE(list.wasDisabled);
}

TEST_F(ViewFill, OutlineListsEachCategoryAmongItsParentsChildrenAndAsItsOwnBlock)
{
    const QString expected = QStringLiteral("Top\r\n"
                                            "        Sub\r\n"
                                            "        t1\r\n"
                                            "        big\r\n"
                                            "        Sub\r\n"
                                            "                deep\r\n");
    // Each child is listed eight spaces deeper than its parent's line. After the children, every
    // child category gets its own block at its own indent, with its children eight spaces further
    // in.
    EXPECT_EQ(b.listLX(2, 0).value(), expected);
    EXPECT_EQ(b.listLX(10, 0).value(), QStringLiteral("empty\r\n"));
    // The second argument is a starting indent in spaces; a negative one counts as none.
    EXPECT_EQ(b.listLX(10, 4).value(), QStringLiteral("    empty\r\n"));
    EXPECT_EQ(b.listLX(10, -5).value(), QStringLiteral("empty\r\n"));

    // A damaged file where Sub is also Top's parent: each block is written once and the walk ends.
    exec(b, QStringLiteral("UPDATE tree SET pid=3 WHERE id=2"));
    // Listing from 3, its children are 2 (now Top) and 6, in id order. Top's block follows with
    // its children, and Sub's block is not written a second time.
    const QString looped = b.listLX(3, 0).value();
    EXPECT_EQ(looped, QStringLiteral("Sub\r\n"
                                     "        Top\r\n"
                                     "        deep\r\n"
                                     "        Top\r\n"
                                     "                Sub\r\n"
                                     "                t1\r\n"
                                     "                big\r\n"));
}

TEST_F(ViewFill, CategoryComboEndsWithTheWholeLibrary)
{
    RecordingCombo combo;
    // Five categories plus the whole-library entry.
    EXPECT_EQ(b.lxToCombo2(combo).value(), 6);
    ASSERT_EQ(combo.entries.size(), 6);
    // Every category but the root, in the engine's order, each with its id; then the whole library.
    QMap<int, QString> categories;
    // The engine's order is not fixed, so the first five entries are compared as an id-to-title
    // map.
    for (int i = 0; i < 5; ++i)
        categories.insert(combo.entries[i].second.toInt(), combo.entries[i].first);
    const QMap<int, QString> expected{{2, "Top"}, {3, "Sub"}, {7, "Other"}, {9, "Third"}, {10, "empty"}};
    EXPECT_EQ(categories, expected);
    EXPECT_EQ(combo.entries[5].first, QStringLiteral("全部内容"));
    EXPECT_EQ(combo.entries[5].second, QVariant(0));
    // The first entry is selected.
    EXPECT_EQ(combo.shown, 0);

    RecordingCombo children;
    // lxToCombo lists the three children of 2, and the item big carries an invalid QVariant as its
    // data.
    EXPECT_EQ(b.lxToCombo(2, children).value(), 3);
    EXPECT_EQ(children.entries.value(2).first, QStringLiteral("big"));
    EXPECT_FALSE(children.entries.value(2).second.isValid());

    // Only the root: the combo is left as it was.
    exec(b, QStringLiteral("DELETE FROM tree WHERE id<>1"));
    RecordingCombo kept;
    kept.entries.append({QStringLiteral("old"), 5});
    // With nothing to offer, it answers 0 and leaves the old entry in place.
    EXPECT_EQ(b.lxToCombo2(kept).value(), 0);
    EXPECT_EQ(kept.entries.size(), 1);
}

// A protected category not opened in this run is offered (choosing it asks its password); the categories
// inside it, to any depth, are not, until it is opened. A closed root leaves only the whole library.
TEST_F(ViewFill, CategoryComboLeavesOutWhatLiesInsideAClosedCategory)
{
    addCategory(b, 11, 3, QStringLiteral("Deeper"));
    // The titles are sorted because the engine's order is not fixed.
    const auto listed = [this] {
        RecordingCombo combo;
        EXPECT_FALSE(b.lxToCombo2(combo).isFailed());
        QStringList titles;
        for (const auto &entry : combo.entries)
            titles << entry.first;
        titles.sort();
        return titles;
    };
    qint32 top = 2;
    ASSERT_TRUE(b.putPasswd(QStringLiteral("口令"), top));
    // Given the password while protecting it: forget that, as a library opened afresh would.
    b.closeDB();
    ASSERT_TRUE(b.openDB(dir.filePath(QStringLiteral("lib.mdb"))));
    // Top is offered, but Sub and Deeper, which lie inside it, are not.
    EXPECT_EQ(listed(), (QStringList{"Other", "Third", "Top", "empty", "全部内容"}));
    // Marking 2 as checked brings back everything inside it.
    b.setPasswdCheckOK(2);
    EXPECT_EQ(listed(), (QStringList{"Deeper", "Other", "Sub", "Third", "Top", "empty", "全部内容"}));

    qint32 root = 1;
    ASSERT_TRUE(b.putPasswd(QStringLiteral("根口令"), root));
    b.closeDB();
    ASSERT_TRUE(b.openDB(dir.filePath(QStringLiteral("lib.mdb"))));
    // With the root protected, no category is offered.
    EXPECT_EQ(listed(), QStringList{"全部内容"});
}

TEST_F(ViewFill, PicturesGoToTheBoxByStretchMode)
{
    struct Case
    {
        int mode;
        int width, height;
        bool keepAspect;
    };
    // Modes 1 and 2 use the box's inner 120 by 80, keeping the aspect or not; modes 3 and 4 pass
    // -1 for both sides, first without and then with the aspect.
    const Case cases[] = {{1, 120, 80, true}, {2, 120, 80, false}, {3, -1, -1, false}, {4, -1, -1, true}};
    for (const Case &c : cases) {
        RecordingPicture box;
        ASSERT_TRUE(b.showpic(6, box, 0x00C0FFEE, c.mode)) << c.mode;
        ASSERT_EQ(box.calls.size(), 1u) << c.mode;
        EXPECT_EQ(box.calls[0].bytes, QByteArray("\xFF\xD8 not really", 14));
        EXPECT_EQ(box.calls[0].width, c.width) << c.mode;
        EXPECT_EQ(box.calls[0].height, c.height) << c.mode;
        EXPECT_EQ(box.calls[0].keepAspect, c.keepAspect) << c.mode;
        EXPECT_EQ(box.calls[0].back, 0x00C0FFEE);
    }
    RecordingPicture box;
    // An unknown mode answers true but draws nothing.
    EXPECT_TRUE(b.showpic(6, box, 0, 7));
    EXPECT_TRUE(box.calls.empty());
    // A category has no content; a damaged content is not shown.
    EXPECT_FALSE(b.showpic(2, box, 0, 1));
    // Changing the stored checksum makes the content fail its check.
    exec(b, QStringLiteral("UPDATE nr SET crc=crc+1 WHERE id=6"));
    EXPECT_FALSE(b.showpic(6, box, 0, 1));
    EXPECT_TRUE(box.calls.empty());
}

TEST_F(ViewFill, LoadImgHandsTheBytesToBeDecoded)
{
    RecordingPicture box;
    EXPECT_TRUE(b.loadImg(6, box));
    // All 14 stored bytes reach the sink.
    EXPECT_EQ(box.loaded.size(), 14);
    EXPECT_FALSE(b.loadImg(4, box)); // text is no picture
    EXPECT_FALSE(b.loadImg(99, box));
}

TEST_F(ViewFill, CursorsHandedInAreFilledFromTheSameWay)
{
    // An object that opened nothing itself, working on another object's cursors.
    ctreebook borrower;
    // borrower reads b's tree and content cursors and registers its own 16-pixel list, a different
    // list object but also in fill mode 3.
    borrower.setMyRS(b.myRS());
    borrower.setNrRS(b.nrRS());
    borrower.addImgList(16, control(1), QString(), 3);
    borrower.setUseImgSize(16);

    RecordingTree own, borrowed;
    EXPECT_FALSE(b.book2TVWzlx(own, 0, viewsinks::noColour).isFailed());
    EXPECT_FALSE(borrower.book2TVWzlx(borrowed, 0, viewsinks::noColour).isFailed());
    for (const char *key : {"1id", "2id", "3id"}) {
        // Each fill must add the same number of nodes, with the same keys, images and colours, in
        // the same order.
        EXPECT_EQ(b.book2TVWsub(own, QString::fromLatin1(key), true, viewsinks::noColour).value(),
                  borrower.book2TVWsub(borrowed, QString::fromLatin1(key), true, viewsinks::noColour).value());
    }
    ASSERT_EQ(own.nodes.size(), borrowed.nodes.size());
    for (size_t i = 0; i < own.nodes.size(); ++i) {
        EXPECT_EQ(own.nodes[i].node.key, borrowed.nodes[i].node.key);
        EXPECT_EQ(own.nodes[i].node.image, borrowed.nodes[i].node.image);
        EXPECT_EQ(own.nodes[i].node.foreColour, borrowed.nodes[i].node.foreColour);
    }

    RecordingList ownList, borrowedList;
    ASSERT_EQ(b.btToListView(2, ownList, false).value(), 3);
    ASSERT_EQ(borrower.btToListView(2, borrowedList, false).value(), 3);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ownList.rows[i].subItems, borrowedList.rows[i].subItems) << i;
    // The listLX text is the same on borrowed cursors too.
    EXPECT_EQ(b.listLX(1, 0).value(), borrower.listLX(1, 0).value());
}

TEST_F(ViewFill, DateColumnReadsTheStoredWallClockTime)
{
    struct Case
    {
        QVariant stored; // tree.dt: days since 1899-12-30, the fraction the time of day
        const char *shown;
    };
    // Minutes are written with two digits, while hours and days are not padded; a null date shows
    // as the start of the day count.
    const Case cases[] = {
        {QVariant(), "1899/12/30 0:00"},
        {0.0, "1899/12/30 0:00"},
        {-1.25, "1899/12/29 6:00"},      // before the epoch the fraction still counts forward
        {1.9999999999, "1900/1/1 0:00"}, // rounds up into the next day
        {38781.379861111, "2006/3/5 9:07"},
        {45383.5, "2024/4/1 12:00"},
        // The minute as a clock writes it: 18:03, never 18:3 (which reads as half past six).
        {45383.7520833334, "2024/4/1 18:03"},
        {45383.5409722223, "2024/4/1 12:59"},
    };
    // A borrower checks the same date formatting on borrowed cursors.
    ctreebook borrower;
    borrower.setMyRS(b.myRS());
    borrower.setNrRS(b.nrRS());
    qint32 id = 200;
    for (const Case &c : cases) {
        // Rows from 200 onward go under category 7, one per case, in id order.
        addTreeRow(b, id, 7, QStringLiteral("d%1").arg(id), false, 0);
        exec(b, QStringLiteral("UPDATE tree SET dt=? WHERE id=?"), {c.stored, id});
        ++id;
    }
    RecordingList list, borrowedList;
    ASSERT_EQ(b.btToListView(7, list, false).value(), qint32(std::size(cases)));
    ASSERT_EQ(borrower.btToListView(7, borrowedList, false).value(), qint32(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(list.rows[i].subItems.value(2), QString::fromLatin1(cases[i].shown)) << i;
        EXPECT_EQ(borrowedList.rows[i].subItems.value(2), QString::fromLatin1(cases[i].shown)) << i;
    }
}
