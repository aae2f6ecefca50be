// Filling the library from disk through the window: folder and file imports, drops on the library tree and
// moves of records inside it.
#include "filelistrows.h"
#include "filelistwait.h"
#include "managerfixture.h"

#include "manager/FilePane.h"
#include "manager/LibraryImport.h"
#include "platform/batchclock.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "support/testsupport.h"
#include "ui/LibraryNodeMime.h"
#include "ui/mListviewDefs.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <memory>
#include <vector>

using namespace managerfixture;

namespace {
class LibraryImportTest : public ManagerTest
{
protected:
    // A folder of the data area with the given files (name → content); sub-folders are made as needed.
    QString makeFolder(const QString &name, const std::vector<std::pair<QString, QByteArray>> &files)
    {
        const QString folder = dataPath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        for (const auto &[file, bytes] : files) {
            const QString path = folder + QLatin1Char('/') + file;
            QDir().mkpath(QFileInfo(path).absolutePath());
            testsupport::writeFile(path, bytes);
        }
        return folder;
    }

    // Records the status lines of the window's import commands from now on.
    void watch(FormZelvaneManager &w)
    {
        QObject::connect(LibraryImport::of(&w), &LibraryImport::statusLine,
                         [this](const QString &text) { m_lines << text; });
    }
    QString lastLine() const { return m_lines.isEmpty() ? QString() : m_lines.last(); }
    QStringList m_lines;

    static std::vector<qint32> children(ctreebook &b, qint32 pid)
    {
        std::vector<qint32> ids;
        const qint32 n = b.getSubID(pid, ids).value();
        return std::vector<qint32>(ids.begin() + 1, ids.begin() + 1 + n);
    }

    // Drops the data on the node as a drop from another program (or another part of the window) arrives.
    static void drop(FormZelvaneManager &w, QTreeWidgetItem *target, QMimeData *data)
    {
        ASSERT_NE(target, nullptr);
        w.tvw1->scrollToItem(target);
        const QPoint at = w.tvw1->visualItemRect(target).center();
        EXPECT_TRUE(w.tvw1->viewport()->acceptDrops());
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.tvw1->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.tvw1->viewport(), &move);
        QDropEvent ev(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.tvw1->viewport(), &ev);
        testsupport::runDropJobs();
        QApplication::processEvents();
    }
};

TEST_F(LibraryImportTest, ImportingAFolderTwiceReusesItsCategoryAndItemIds)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString folder = makeFolder(QStringLiteral("唐诗"), {{QStringLiteral("李白.txt"), "床前明月光"},
                                                               {QStringLiteral("杜甫.txt"), "国破山河在"},
                                                               {QStringLiteral("宋词/苏轼.txt"), "明月几时有"}});
    auto w = start(lib.path);
    watch(*w);
    click(*w, node(*w, lib.literature));
    LibraryImport *import = LibraryImport::of(w.get());

    ASSERT_TRUE(import->importFolderTree(ctreebook::recordKey(lib.literature), folder, false, false));
    EXPECT_EQ(lastLine(), QStringLiteral("共装入 3 个文件."));
    ctreebook &b = *w->cbooks();
    const qint32 cat = b.findPidPath(lib.literature, QStringLiteral("唐诗")).value();
    ASSERT_GT(cat, 0);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, cat)) << "the new category is selected";
    const std::vector<qint32> first = children(b, cat);
    const qint32 sub = b.findPidPath(cat, QStringLiteral("宋词")).value();
    const std::vector<qint32> firstSub = children(b, sub);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(firstSub.size(), 1u);

    testsupport::writeFile(folder + QStringLiteral("/李白.txt"), "举头望明月");
    ASSERT_TRUE(import->importFolderTree(ctreebook::recordKey(lib.literature), folder, false, false));
    EXPECT_EQ(b.findPidPath(lib.literature, QStringLiteral("唐诗")).value(), cat);
    EXPECT_EQ(children(b, cat), first);
    EXPECT_EQ(children(b, sub), firstSub);
    QByteArray text;
    b.getNR(b.findPidBT(cat, QStringLiteral("李白"), QStringLiteral("txt")).value(), text);
    EXPECT_EQ(platform::fromAnsi(text), QStringLiteral("举头望明月")) << "the item's content is replaced in place";
}

TEST_F(LibraryImportTest, FolderMenusTakeTheFilePanesFolderAndAsTopGoesUnderTheRoot)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString folder = makeFolder(QStringLiteral("资料"), {{QStringLiteral("甲.txt"), "甲"}});
    auto w = start(lib.path);
    watch(*w);
    auto *folderNode = new QTreeWidgetItem(w->tvw2);
    folderNode->setText(0, QStringLiteral("资料"));
    folderNode->setData(0, mListviewDefs::TagRole, folder + QLatin1Char('/'));
    w->tvw2->setCurrentItem(folderNode);
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.poems));

    w->findChild<QAction *>(QStringLiteral("menu_作为总目录导入书库"))->trigger();
    const qint32 top = w->cbooks()->findPidPath(1, QStringLiteral("资料")).value();
    EXPECT_GT(top, 0) << "as top category: under the root whatever node is selected";
    EXPECT_EQ(w->cbooks()->findPidPath(lib.poems, QStringLiteral("资料")).value(), 0);

    // The import reloaded the root's children: the category is opened again.
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.poems));
    w->findChild<QAction *>(QStringLiteral("menu_作为快捷方式导入到选定书类"))->trigger();
    const qint32 links = w->cbooks()->findPidPath(lib.poems, QStringLiteral("资料")).value();
    ASSERT_GT(links, 0);
    const qint32 item = w->cbooks()->findPidBT(links, QStringLiteral("甲"), QString()).value();
    EXPECT_EQ(w->cbooks()->gsByid(item), QStringLiteral("lnk"));
    QByteArray target;
    w->cbooks()->getNR(item, target);
    EXPECT_EQ(platform::fromAnsi(target), folder + QStringLiteral("/甲.txt"));
}

TEST_F(LibraryImportTest, AFileImportedTwiceGivesTwoItemsAndAnEmptyFileIsPassedOver)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString folder =
        makeFolder(QStringLiteral("文件"), {{QStringLiteral("笔记.txt"), "一些笔记"}, {QStringLiteral("空.txt"), ""}});
    auto w = start(lib.path);
    watch(*w);
    LibraryImport *import = LibraryImport::of(w.get());
    const QString key = ctreebook::recordKey(lib.pictures);
    const QStringList names{folder + QStringLiteral("/笔记.txt"), folder + QStringLiteral("/空.txt")};
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(import->importFileList(key, names, 2, false));
        // The empty file is not counted among those stored; the line says it was left out, and why.
        EXPECT_EQ(lastLine(), QStringLiteral("共 1 个文件装入成功, 未导入 1 项: <") + QChar(0x2068) + folder +
                                  QStringLiteral("/空.txt") + QChar(0x2069) + QStringLiteral("> 文件是空的."));
    }
    ctreebook &b = *w->cbooks();
    int notes = 0;
    for (qint32 id : children(b, lib.pictures)) {
        EXPECT_NE(b.BTByID(id), QStringLiteral("空"));
        notes += b.BTByID(id) == QStringLiteral("笔记");
    }
    EXPECT_EQ(notes, 2);
    // The last item is selected, its node under the category.
    ASSERT_NE(w->tvw1->currentItem(), nullptr);
    EXPECT_EQ(w->tvw1->currentItem()->text(0), QStringLiteral("笔记"));
    EXPECT_EQ(w->tvw1->currentItem()->parent(), node(*w, lib.pictures));
}

TEST_F(LibraryImportTest, FileMenuTakesNamesFromThePanesFolderAndAnItemTargetMeansItsCategory)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString folder = makeFolder(QStringLiteral("散文"), {{QStringLiteral("背影.txt"), "我与父亲不相见"},
                                                               {QStringLiteral("荷塘.txt"), "这几天心里颇不宁静"}});
    auto w = start(lib.path);
    watch(*w);
    auto *folderNode = new QTreeWidgetItem(w->tvw2);
    folderNode->setData(0, mListviewDefs::TagRole, folder);
    w->tvw2->setCurrentItem(folderNode);
    QApplication::processEvents();
    // The pane lists the folder; the user selects both files.
    w->filePane()->refreshFileList();
    filelistwait::untilListed(*w->filePane());
    for (const QString &name : {QStringLiteral("背影.txt"), QStringLiteral("荷塘.txt")}) {
        const QModelIndex row = filelistrows::rowOf(w->ListView1, name);
        ASSERT_TRUE(row.isValid()) << name.toStdString();
        w->ListView1->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The target is an item: 说明 under the root.
    w->tvw1->setCurrentItem(node(*w, lib.readme));
    w->findChild<QAction *>(QStringLiteral("menu_导入选定文件到当前书类"))->trigger();
    EXPECT_EQ(lastLine(), QStringLiteral("共 2 个文件装入成功.")) << m_lines.join(QLatin1Char('|')).toStdString();
    ctreebook &b = *w->cbooks();
    const qint32 back = b.findPidBT(1, QStringLiteral("背影"), QStringLiteral("txt")).value();
    EXPECT_GT(back, 0);
    EXPECT_GT(b.findPidBT(1, QStringLiteral("荷塘"), QStringLiteral("txt")).value(), 0);
    EXPECT_EQ(children(b, lib.readme).size(), 0u) << "nothing hangs below an item";

    // A folder import aimed at an item goes into the item's category as well.
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.poems));
    click(*w, node(*w, lib.poem));
    ASSERT_TRUE(LibraryImport::of(w.get())->importFolderTree(ctreebook::recordKey(lib.poem), folder, false, false));
    EXPECT_GT(b.findPidPath(lib.poems, QStringLiteral("散文")).value(), 0);
}

TEST_F(LibraryImportTest, AFileImportStopsWhenTheLibraryIsReplacedWhileMessagesRun)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const Library other = makeLibrary(dataPath(QStringLiteral("别的.mdb")));
    const QString folder =
        makeFolder(QStringLiteral("文件"),
                   {{QStringLiteral("一.txt"), "1"}, {QStringLiteral("二.txt"), "2"}, {QStringLiteral("三.txt"), "3"}});
    auto w = start(lib.path);
    watch(*w);
    const qint32 before = w->cbooks()->treeRecCount();
    // The user opens another library while the second file's line is shown.
    int lines = 0;
    QObject::connect(LibraryImport::of(w.get()), &LibraryImport::statusLine, [&](const QString &text) {
        if (text.startsWith(QStringLiteral("正在装入文件<")) && ++lines == 2)
            w->openLibrary(other.path);
    });
    QStringList names;
    for (const QString &n : {QStringLiteral("一.txt"), QStringLiteral("二.txt"), QStringLiteral("三.txt")})
        names << folder + QLatin1Char('/') + n;
    EXPECT_FALSE(LibraryImport::of(w.get())->importFileList(QStringLiteral("1id"), names, 3, false));
    EXPECT_TRUE(lastLine().startsWith(QStringLiteral("导入失败: "))) << lastLine().toStdString();
    EXPECT_EQ(w->currDB(), other.path);

    // Nothing went into the other library, and the first library is whole and holds what it reports.
    ctreebook b;
    ASSERT_TRUE(b.openDB(other.path));
    EXPECT_EQ(b.findPidBT(1, QStringLiteral("一"), QString()).value(), 0);
    b.closeDB();
    ASSERT_TRUE(b.openDB(lib.path));
    const qint32 after = b.treeRecCount();
    EXPECT_TRUE(
        lastLine().contains(QStringLiteral("已装入 ") + QString::number(after - before) + QStringLiteral(" 个")))
        << lastLine().toStdString();
    b.closeDB();
}

TEST_F(LibraryImportTest, AFolderImportWhoseLibraryIsReplacedSaysHowManyFilesItsOwnLibraryHolds)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const Library other = makeLibrary(dataPath(QStringLiteral("别的.mdb")));
    std::vector<std::pair<QString, QByteArray>> files;
    for (int i = 0; i < 700; ++i)
        files.emplace_back(QStringLiteral("书%1.txt").arg(i, 3, 10, QLatin1Char('0')), QByteArray::number(i));
    const QString folder = makeFolder(QStringLiteral("唐诗"), files);
    auto w = start(lib.path);
    watch(*w);
    // The user opens another library once the import is past its first batch: a batch ends at 500 files at
    // the latest, so at the 600th file one has been committed however fast the machine is.
    int lines = 0;
    QObject::connect(w->cbooks(), &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) {
        if (text.startsWith(QStringLiteral("正在导入文件")) && ++lines == 600)
            w->openLibrary(other.path);
    });
    EXPECT_FALSE(LibraryImport::of(w.get())->importFolderTree(QStringLiteral("1id"), folder, false, false));
    EXPECT_EQ(w->currDB(), other.path);

    ctreebook b;
    ASSERT_TRUE(b.openDBReadOnly(lib.path));
    const qint32 category = b.findPidBT(1, QStringLiteral("唐诗"), QString()).value();
    ASSERT_GT(category, 0);
    const auto stored = static_cast<qint32>(children(b, category).size());
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 700);
    EXPECT_EQ(lastLine(), QStringLiteral("导入没有完成: 书库已更换, 共装入 ") + QString::number(stored) +
                              QStringLiteral(" 个文件."));
    b.closeDB();
    ASSERT_TRUE(b.openDBReadOnly(other.path));
    EXPECT_EQ(b.findPidBT(1, QStringLiteral("唐诗"), QString()).value(), 0)
        << "the import went on in the other library";
}

TEST_F(LibraryImportTest, AFolderNameLongerThanTheTitleWidthImports)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString longName = QString(80, QChar(u'长'));
    const QString folder = makeFolder(longName, {{QStringLiteral("文.txt"), "内容"}});
    auto w = start(lib.path);
    watch(*w);
    ASSERT_TRUE(LibraryImport::of(w.get())->importFolderTree(QStringLiteral("1id"), folder, false, false));
    EXPECT_EQ(lastLine(), QStringLiteral("共装入 1 个文件."));
    const qint32 cat = w->cbooks()->findPidPath(1, longName.left(w->cbooks()->btSize())).value();
    ASSERT_GT(cat, 0);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, cat));
}

TEST_F(LibraryImportTest, ImportingIntoAProtectedCategoryNotOpenedAsksForItsPassword)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString folder = makeFolder(QStringLiteral("机密"), {{QStringLiteral("甲.txt"), "甲"}});
    auto w = start(lib.path);
    watch(*w);
    LibraryImport *import = LibraryImport::of(w.get());
    {
        User user({cancelPrompt(), cancelPrompt()});
        EXPECT_FALSE(import->importFolderTree(ctreebook::recordKey(lib.secret), folder, false, false));
        EXPECT_FALSE(
            import->importFileList(ctreebook::recordKey(lib.secret), {folder + QStringLiteral("/甲.txt")}, 1, false));
        EXPECT_EQ(user.played(), 2);
    }
    EXPECT_EQ(children(*w->cbooks(), lib.secret).size(), 1u);
    {
        User user({typePassword(kSecretPassword)});
        EXPECT_TRUE(import->importFolderTree(ctreebook::recordKey(lib.secret), folder, false, false));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_GT(w->cbooks()->findPidPath(lib.secret, QStringLiteral("机密")).value(), 0);
}

TEST_F(LibraryImportTest, ADropOfFoldersAndFilesImportsFoldersFirstThenTheFilesTogether)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString a = makeFolder(QStringLiteral("甲目录"), {{QStringLiteral("一.txt"), "1"}});
    const QString b =
        makeFolder(QStringLiteral("乙目录"), {{QStringLiteral("二.txt"), "2"}, {QStringLiteral("三.txt"), "3"}});
    const QString loose =
        makeFolder(QStringLiteral("散件"),
                   {{QStringLiteral("x.txt"), "x"}, {QStringLiteral("y.txt"), "y"}, {QStringLiteral("z.txt"), "z"}});
    auto w = start(lib.path);
    watch(*w);
    click(*w, node(*w, lib.pictures));
    auto data = std::make_unique<QMimeData>();
    // Files and folders interleaved, as a file manager hands them over.
    data->setUrls({QUrl::fromLocalFile(loose + QStringLiteral("/x.txt")), QUrl::fromLocalFile(a),
                   QUrl::fromLocalFile(loose + QStringLiteral("/y.txt")), QUrl::fromLocalFile(b),
                   QUrl::fromLocalFile(loose + QStringLiteral("/z.txt"))});
    drop(*w, node(*w, lib.pictures), data.get());

    // Each folder reports its count, then the three files one count together.
    const QStringList counts = m_lines.filter(QStringLiteral("共"));
    EXPECT_EQ(counts, (QStringList{QStringLiteral("共装入 1 个文件."), QStringLiteral("共装入 2 个文件."),
                                   QStringLiteral("共 3 个文件装入成功.")}));
    EXPECT_EQ(m_lines.filter(QStringLiteral("正在装入目录<")).size(), 2);
    ctreebook &bk = *w->cbooks();
    const qint32 ca = bk.findPidPath(lib.pictures, QStringLiteral("甲目录")).value();
    const qint32 cb = bk.findPidPath(lib.pictures, QStringLiteral("乙目录")).value();
    ASSERT_GT(ca, 0);
    ASSERT_GT(cb, 0);
    EXPECT_LT(ca, cb) << "folders in the order they came";
    EXPECT_EQ(children(bk, cb).size(), 2u);
    std::vector<qint32> files;
    for (const QString &t : {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")})
        files.push_back(bk.findPidBT(lib.pictures, t, QStringLiteral("txt")).value());
    EXPECT_GT(files[0], cb) << "the files come after both folders";
    EXPECT_LT(files[0], files[1]);
    EXPECT_LT(files[1], files[2]);
    testsupport::saveScreenshot(w.get(), QStringLiteral("library_import_drop"));
}

TEST_F(LibraryImportTest, ADroppedFolderPathTextImportsIt)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString folder = makeFolder(QStringLiteral("拖入"), {{QStringLiteral("甲.txt"), "甲"}});
    auto w = start(lib.path);
    watch(*w);
    auto data = std::make_unique<QMimeData>();
    data->setText(folder);
    drop(*w, node(*w, lib.pictures), data.get());
    EXPECT_GT(w->cbooks()->findPidPath(lib.pictures, QStringLiteral("拖入")).value(), 0);
    EXPECT_EQ(lastLine(), QStringLiteral("共装入 1 个文件."));
}

TEST_F(LibraryImportTest, MovesOntoItselfASiblingOrItsOwnSubtreeAreRefused)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    watch(*w);
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    LibraryImport *import = LibraryImport::of(w.get());
    ctreebook &b = *w->cbooks();

    struct Case
    {
        const char *what;
        qint32 dragged;
        qint32 target;
    };
    const Case refused[] = {
        {"onto itself", lib.literature, lib.literature},
        {"onto a sibling category", lib.literature, lib.pictures},
        {"onto a sibling item", lib.literature, lib.readme},
        {"onto its own sub-category", lib.literature, lib.novels},
        {"onto an item of its own subtree", lib.literature, lib.novel},
    };
    for (const Case &c : refused) {
        std::unique_ptr<QMimeData> data(LibraryNodeMime::make(lib.path, c.dragged));
        const qint32 before = b.pidByID(c.dragged);
        EXPECT_EQ(import->dropOn(node(*w, c.target), data.get(), true), Qt::IgnoreAction) << c.what;
        EXPECT_EQ(w->panelText(1), QStringLiteral("不能移动到自己同类或自己的子类！")) << c.what;
        EXPECT_EQ(b.pidByID(c.dragged), before) << c.what;
    }

    // An item dropped on an item of another category moves into that category.
    std::unique_ptr<QMimeData> data(LibraryNodeMime::make(lib.path, lib.novel));
    EXPECT_EQ(import->dropOn(node(*w, lib.readme), data.get(), true), Qt::CopyAction);
    EXPECT_EQ(b.pidByID(lib.novel), 1);
    EXPECT_EQ(w->panelText(1), QStringLiteral("红楼梦 移动到 ") + b.BTByID(1));
    ASSERT_NE(node(*w, lib.novel), nullptr);
    EXPECT_EQ(node(*w, lib.novel)->parent(), node(*w, 1));
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));

    // Moving into a protected category that was not opened would list its children: it asks first.
    std::unique_ptr<QMimeData> poem(LibraryNodeMime::make(lib.path, lib.poem));
    {
        User user({cancelPrompt()});
        EXPECT_EQ(import->dropOn(node(*w, lib.secret), poem.get(), true), Qt::IgnoreAction);
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(b.pidByID(lib.poem), lib.poems);
    EXPECT_EQ(node(*w, lib.diary), nullptr);
}

TEST_F(LibraryImportTest, AnOutsideDropAfterAnInternalMoveMovesNothing)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    watch(*w);
    click(*w, node(*w, lib.literature));
    LibraryImport *import = LibraryImport::of(w.get());
    ctreebook &b = *w->cbooks();
    std::unique_ptr<QMimeData> inside(LibraryNodeMime::make(lib.path, lib.poems));
    ASSERT_EQ(import->dropOn(node(*w, lib.pictures), inside.get(), true), Qt::CopyAction);
    ASSERT_EQ(b.pidByID(lib.poems), lib.pictures);

    const qint32 records = b.treeRecCount();
    // Another program drops a node key as text, and one even forges our node format: neither comes from our
    // tree, so neither moves a record.
    auto text = std::make_unique<QMimeData>();
    text->setText(ctreebook::recordKey(lib.readme));
    drop(*w, node(*w, lib.secret), text.get());
    std::unique_ptr<QMimeData> forged(LibraryNodeMime::make(lib.path, lib.readme));
    drop(*w, node(*w, lib.secret), forged.get());
    EXPECT_EQ(b.pidByID(lib.readme), 1);
    EXPECT_EQ(b.treeRecCount(), records);

    // A node of another library never moves a record of this one.
    std::unique_ptr<QMimeData> foreign(LibraryNodeMime::make(dataPath(QStringLiteral("别的.mdb")), lib.readme));
    EXPECT_EQ(import->dropOn(node(*w, lib.pictures), foreign.get(), true), Qt::IgnoreAction);
    EXPECT_EQ(b.pidByID(lib.readme), 1);
}
} // namespace

// A disk that fails while files are imported: the line says why and how many files the library really holds.
TEST_F(LibraryImportTest, AFileImportOnAFailingDiskSaysWhyAndWhatWasStored)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString folder =
        makeFolder(QStringLiteral("文件"), {{QStringLiteral("一.txt"), "1"}, {QStringLiteral("二.txt"), "2"}});
    auto w = start(lib.path);
    watch(*w);
    const qint32 before = w->cbooks()->treeRecCount();
    const QStringList names{folder + QStringLiteral("/一.txt"), folder + QStringLiteral("/二.txt")};
    {
        platform::IoFaultScope scope({platform::IoFault::Write, 1, ENOSPC, true, QFileInfo(lib.path).absolutePath()});
        EXPECT_FALSE(LibraryImport::of(w.get())->importFileList(QStringLiteral("1id"), names, 2, false));
        EXPECT_TRUE(platform::IoFault::fired());
    }
    EXPECT_EQ(w->cbooks()->treeRecCount(), before);
    EXPECT_EQ(lastLine(), QStringLiteral("导入失败: 磁盘空间不足, 已装入 0 个文件."))
        << m_lines.join(QLatin1Char('|')).toStdString();
}

// An import into a closed category whose commit fails at its sync, the disk failing on through the close: the
// files of that batch may be in the file at the next open, so the line neither counts them nor gives them up,
// and what the file holds then agrees with it.
TEST_F(LibraryImportTest, AnImportWhoseSyncFailedSaysItsLastBatchIsUnknown)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    std::vector<std::pair<QString, QByteArray>> files;
    for (int i = 0; i < 33; ++i)
        files.emplace_back(QStringLiteral("篇%1.txt").arg(i), QByteArray("text ") + QByteArray::number(i));
    const QString folder = makeFolder(QStringLiteral("机密"), files);
    auto w = start(lib.path);
    watch(*w);
    // A batch ends at its count of files, never at its time: where it ends does not hang on the machine's speed.
    platform::setBatchClock([] { return qint64(0); });
    {
        User user({typePassword(kSecretPassword)});
        platform::IoFaultScope scope({platform::IoFault::Sync, 1, EIO, true, QFileInfo(lib.path).absolutePath()});
        EXPECT_FALSE(
            LibraryImport::of(w.get())->importFolderTree(ctreebook::recordKey(lib.secret), folder, false, false));
        EXPECT_EQ(user.played(), 1);
        EXPECT_TRUE(platform::IoFault::fired());
        w->close();
        w.reset();
    }
    const QString said = lastLine();
    EXPECT_TRUE(said.startsWith(QStringLiteral("导入没有完成: 磁盘读写错误, 共装入 "))) << said.toStdString();
    for (const char *wrong : {"失败", "没有保存", "取消"})
        EXPECT_FALSE(said.contains(QString::fromUtf8(wrong))) << said.toStdString();
    const QRegularExpressionMatch unknown =
        QRegularExpression(QStringLiteral(" 最后一批 (\\d+) 个文件是否已保存不能确定，请重新打开书库查看。$"))
            .match(said);
    ASSERT_TRUE(unknown.hasMatch()) << said.toStdString();
    const size_t inDoubt = unknown.captured(1).toUInt();
    // The batch clock stood still: the import's one batch held all 33 files.
    EXPECT_EQ(inDoubt, files.size());
    ctreebook b;
    ASSERT_TRUE(b.openDBReadOnly(lib.path));
    const qint32 category = b.findPidPath(lib.secret, QStringLiteral("机密")).value();
    const size_t stored = category > 0 ? children(b, category).size() : 0;
    EXPECT_TRUE(stored == 0 || stored == inDoubt) << stored;
}

// The same for files imported by name: the batch that may stand is said in doubt, with no failure in front of it.
TEST_F(LibraryImportTest, AFileImportWhoseSyncFailedSaysItsLastBatchIsUnknownAndNotFailed)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString folder =
        makeFolder(QStringLiteral("文件"), {{QStringLiteral("一.txt"), "1"}, {QStringLiteral("二.txt"), "2"}});
    auto w = start(lib.path);
    watch(*w);
    const QStringList names{folder + QStringLiteral("/一.txt"), folder + QStringLiteral("/二.txt")};
    {
        platform::IoFaultScope scope({platform::IoFault::Sync, 1, EIO, true, QFileInfo(lib.path).absolutePath()});
        EXPECT_FALSE(LibraryImport::of(w.get())->importFileList(QStringLiteral("1id"), names, 2, false));
        EXPECT_TRUE(platform::IoFault::fired());
    }
    EXPECT_EQ(lastLine(), QStringLiteral("导入没有完成: 磁盘读写错误, 已装入 0 个文件. 最后一批 2 "
                                         "个文件是否已保存不能确定，请重新打开书库查看。"))
        << m_lines.join(QLatin1Char('|')).toStdString();
}

// After a folder import the tree shows the new category where it went: every category on the way down from the
// root is open and the category is selected in sight, whether those categories were open before or not.
TEST_F(LibraryImportTest, AfterAnImportTheTreeIsOpenDownToTheNewCategory)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString folder = makeFolder(QStringLiteral("唐诗"), {{QStringLiteral("李白.txt"), "床前明月光"},
                                                               {QStringLiteral("宋词/苏轼.txt"), "明月几时有"}});
    auto w = start(lib.path);
    watch(*w);
    auto *folderNode = new QTreeWidgetItem(w->tvw2);
    folderNode->setText(0, QStringLiteral("唐诗"));
    folderNode->setData(0, mListviewDefs::TagRole, folder + QLatin1Char('/'));
    w->tvw2->setCurrentItem(folderNode);
    for (const bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst);
        click(*w, node(*w, lib.literature));
        click(*w, node(*w, lib.poems));
        if (closedFirst) {
            // The user closes the categories on the way with their arrows.
            for (const qint32 id : {lib.poems, lib.literature, qint32(1)}) {
                QTreeWidgetItem *n = node(*w, id);
                const QRect r = w->tvw1->visualItemRect(n);
                QTest::mouseClick(w->tvw1->viewport(), Qt::LeftButton, {},
                                  QPoint(r.left() - w->tvw1->indentation() / 2, r.center().y()));
                QApplication::processEvents();
                ASSERT_FALSE(node(*w, id)->isExpanded()) << id;
            }
            w->tvw1->setCurrentItem(node(*w, lib.poems));
        }
        w->findChild<QAction *>(QStringLiteral("menu_导入选定目录到当前书类"))->trigger();
        const qint32 cat = w->cbooks()->findPidPath(lib.poems, QStringLiteral("唐诗")).value();
        ASSERT_GT(cat, 0);
        QTreeWidgetItem *made = node(*w, cat);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(w->tvw1->currentItem(), made);
        for (QTreeWidgetItem *up = made->parent(); up; up = up->parent())
            EXPECT_TRUE(up->isExpanded()) << up->text(0).toStdString();
        EXPECT_TRUE(w->tvw1->viewport()->rect().intersects(w->tvw1->visualItemRect(made)));
        testsupport::saveScreenshot(w.get(), closedFirst ? QStringLiteral("manager_import_opened_from_closed")
                                                         : QStringLiteral("manager_import_opened"));
    }

    // Just opened, nothing clicked: the folder as a top category shows under the open root.
    w.reset();
    w = start(lib.path);
    folderNode = new QTreeWidgetItem(w->tvw2);
    folderNode->setText(0, QStringLiteral("唐诗"));
    folderNode->setData(0, mListviewDefs::TagRole, folder + QLatin1Char('/'));
    w->tvw2->setCurrentItem(folderNode);
    w->findChild<QAction *>(QStringLiteral("menu_作为总目录导入书库"))->trigger();
    const qint32 top = w->cbooks()->findPidPath(1, QStringLiteral("唐诗")).value();
    ASSERT_GT(top, 0);
    ASSERT_NE(node(*w, top), nullptr);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, top));
    EXPECT_TRUE(node(*w, 1)->isExpanded());
    EXPECT_TRUE(w->tvw1->viewport()->rect().intersects(w->tvw1->visualItemRect(node(*w, top))));
}

// An import into a category not opened in this run (a drop of a file or of a folder on its node): the category
// then shows its whole content with the new record, not the new record alone, before and after a click on it.
TEST_F(LibraryImportTest, AnImportIntoACategoryNotOpenedYetShowsItsWholeContent)
{
    struct Case
    {
        const char *what;
        bool folder;
    };
    const Case cases[] = {{"a file dropped", false}, {"a folder dropped", true}};
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Library lib = makeLibrary(dataPath(QStringLiteral("藏书%1.mdb").arg(++row)));
        QStringList titles{QStringLiteral("西湖"), QStringLiteral("长城")};
        {
            ctreebook b;
            ASSERT_TRUE(b.openDB(lib.path));
            // Eight items in all under 图片.
            for (int i = 3; i <= 8; ++i) {
                titles << QStringLiteral("第%1张").arg(i);
                ASSERT_GT(b.insertText(lib.pictures, titles.last(), QStringLiteral("说明"), 0), 0);
            }
            b.closeDB();
        }
        const QString folder =
            makeFolder(QStringLiteral("新到%1").arg(row), {{QStringLiteral("游记.txt"), "苏堤春晓"}});
        auto w = start(lib.path);
        watch(*w);
        QTreeWidgetItem *category = node(*w, lib.pictures);
        ASSERT_NE(category, nullptr);
        ASSERT_EQ(category->childCount(), 0) << "the category was opened already";
        auto data = std::make_unique<QMimeData>();
        const QString dropped = c.folder ? folder : folder + QStringLiteral("/游记.txt");
        data->setUrls({QUrl::fromLocalFile(dropped)});
        drop(*w, category, data.get());
        EXPECT_EQ(lastLine(), c.folder ? QStringLiteral("共装入 1 个文件.") : QStringLiteral("共 1 个文件装入成功."));
        const QString added = c.folder ? QStringLiteral("新到%1").arg(row) : QStringLiteral("游记");
        const auto shownUnder = [&w, &lib] {
            QStringList shown;
            if (QTreeWidgetItem *n = node(*w, lib.pictures))
                for (int i = 0; i < n->childCount(); ++i)
                    shown << n->child(i)->text(0);
            return shown;
        };
        QStringList expected = titles;
        expected << added;
        QStringList shown = shownUnder();
        shown.sort();
        expected.sort();
        EXPECT_EQ(shown, expected) << "after the import";
        if (c.folder)
            testsupport::saveScreenshot(w.get(), QStringLiteral("library_import_into_unopened_category"));
        // A click on the category shows the same.
        click(*w, node(*w, lib.pictures));
        shown = shownUnder();
        shown.sort();
        EXPECT_EQ(shown, expected) << "after a click on the category";
    }
}
