// A folder that went away under the program (a disk pulled out and lazily unmounted, a folder removed by another
// program) is said with its name and the cause, never shown as an empty one: a click on it in the file pane, and
// an import that meets it.
#include "filelistwait.h"
#include "filepanewindow.h"
#include "foldertreewait.h"
#include "managerfixture.h"

#include "manager/LibraryImport.h"
#include "platform/iofault.h"
#include "store/orderedWork.h"
#include "support/testsupport.h"
#include "ui/mListviewDefs.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

using namespace managerfixture;

namespace {
QTreeWidgetItem *goneFolderChild(QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

// A disk of the test's own (a memory file system) mounted over a folder, lazily unmounted as a pulled-out stick
// is: its folders go from under the paths the program holds.
class StickMount
{
public:
    bool mount(const QString &at)
    {
        m_at = QFile::encodeName(at);
        if (::mount("zelvane-stick", m_at.constData(), "tmpfs", 0, "size=1m") != 0) {
            m_why = QString::fromLocal8Bit(std::strerror(errno));
            m_at.clear();
            return false;
        }
        return true;
    }
    void pull()
    {
        if (!m_at.isEmpty())
            ::umount2(m_at.constData(), MNT_DETACH);
        m_at.clear();
    }
    ~StickMount() { pull(); }
    QString why() const { return m_why; }

private:
    QByteArray m_at;
    QString m_why;
};

// The pane's controls on a folder with a stick mounted in it.
class GoneFolderPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        ASSERT_TRUE(QDir().mkpath(root + "/stick"));
        w.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    }
    void fillStick()
    {
        testsupport::writeFile(root + "/stick/书/a.txt", "a");
        testsupport::writeFile(root + "/stick/书/下/b.txt", "b");
        w.pane->fillFolderTree(root);
        foldertree::waitForFolderTree(*w.pane);
    }
    // A left click on the node, as the user gives it, and the listings it starts.
    void clickOn(QTreeWidgetItem *item)
    {
        ASSERT_NE(item, nullptr);
        w.tree->scrollToItem(item);
        QTest::mouseClick(w.tree->viewport(), Qt::LeftButton, {}, w.tree->visualItemRect(item).center());
        QApplication::processEvents();
        filelistwait::untilListed(*w.pane);
        foldertree::waitForFolderTree(*w.pane);
    }
    // The node of a folder below the root, opened down to it by clicks.
    QTreeWidgetItem *openDown(const QStringList &names)
    {
        QTreeWidgetItem *at = w.tree->topLevelItem(0);
        for (const QString &name : names) {
            clickOn(at);
            at->setExpanded(true);
            foldertree::waitForFolderTree(*w.pane);
            at = goneFolderChild(at, name);
            if (!at)
                return nullptr;
        }
        return at;
    }

    QTemporaryDir dir;
    QString root;
    FilePaneControls w;
};
} // namespace

// A folder shown in the tree that is gone when the user clicks it (removed by another program, or its disk pulled
// out) is said with its name and cause in panel 1 and on the list, never listed as "0个文件, 0个子目录.".
TEST_F(GoneFolderPane, AClickOnAFolderThatWentAwaySaysSoWithItsName)
{
    struct Case
    {
        const char *name;
        bool stick; // the stick pulled out, else the folder removed
    };
    for (const Case c : {Case{"removed by another program", false}, Case{"disk pulled out (lazy unmount)", true}}) {
        SCOPED_TRACE(c.name);
        StickMount stick;
        if (c.stick && !stick.mount(root + "/stick"))
            GTEST_SKIP() << "no mount of the test's own: " << stick.why().toStdString();
        fillStick();
        QTreeWidgetItem *below = openDown({QStringLiteral("stick"), QStringLiteral("书"), QStringLiteral("下")});
        ASSERT_NE(below, nullptr);
        const QString gone = below->data(0, mListviewDefs::TagRole).toString();
        if (c.stick)
            stick.pull();
        else
            ASSERT_TRUE(QDir(root + "/stick/书").removeRecursively());
        w.lines.clear();
        clickOn(below);
        const QString said = w.lines.join(QLatin1Char('|'));
        EXPECT_FALSE(said.contains(QStringLiteral("0个文件, 0个子目录"))) << said.toStdString();
        EXPECT_TRUE(w.lines.value(w.lines.size() - 1).contains(QDir::cleanPath(gone)) &&
                    w.lines.value(w.lines.size() - 1).contains(platform::IoFault::reason(ENOENT)))
            << said.toStdString();
        EXPECT_TRUE(w.names().isEmpty());
        w.tree->clear();
    }
}

namespace {
class GoneFolderImport : public ManagerTest
{
};
} // namespace

// Folders and a file that go away while an import runs (the disk pulled out after its first file): the closing line
// names them, says the cause, and that the folders went away; no category stands for a folder that was not read.
TEST_F(GoneFolderImport, AnImportWhoseFoldersWentAwayNamesThemAndTheCause)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString top = dataPath(QStringLiteral("书"));
    testsupport::writeFile(top + QStringLiteral("/a.txt"), "a");
    testsupport::writeFile(top + QStringLiteral("/b.txt"), "b");
    for (const char *sub : {"甲", "乙", "丙", "丁"})
        testsupport::writeFile(top + QLatin1Char('/') + QString::fromUtf8(sub) + QStringLiteral("/x.txt"), "x");
    auto w = start(lib.path);
    QStringList lines;
    QObject::connect(LibraryImport::of(w.get()), &LibraryImport::statusLine,
                     [&lines](const QString &text) { lines << text; });
    // The import reads each folder as it reaches it, so that what goes away after the first file is met.
    orderedWork::setThreadCount(1);
    bool pulled = false;
    QObject::connect(w->cbooks(), &ctreebook::showmsg, [&](qintptr &, const QString &line, bool &) {
        if (pulled || !line.startsWith(QStringLiteral("正在导入文件: ")))
            return;
        pulled = true;
        const QString first = line.mid(QStringLiteral("正在导入文件: ").size());
        for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")})
            if (!first.endsWith(QLatin1Char('/') + name))
                QFile::remove(top + QLatin1Char('/') + name);
        for (const char *sub : {"甲", "乙", "丙", "丁"})
            QDir(top + QLatin1Char('/') + QString::fromUtf8(sub)).removeRecursively();
    });
    click(*w, node(*w, lib.literature));
    LibraryImport::of(w.get())->importFolderTree(ctreebook::recordKey(lib.literature), top, false, false);
    orderedWork::setThreadCount(0);
    ASSERT_TRUE(pulled);
    const QString closing = lines.value(lines.size() - 1);
    const QString cause = platform::IoFault::reason(ENOENT);
    EXPECT_TRUE(closing.startsWith(QStringLiteral("共装入 1 个文件, 未导入 5 项: 无法打开 1 个 (<")))
        << closing.toStdString();
    EXPECT_TRUE(closing.contains(QStringLiteral("无法读取目录 4 个 (<"))) << closing.toStdString();
    EXPECT_TRUE(closing.contains(QStringLiteral(" 等: ") + cause + QLatin1Char(')'))) << closing.toStdString();
    EXPECT_TRUE(closing.contains(QChar(0x2068) + top + QStringLiteral("/甲") + QChar(0x2069)) ||
                closing.contains(QChar(0x2068) + top + QStringLiteral("/乙") + QChar(0x2069)))
        << closing.toStdString();
    EXPECT_TRUE(closing.contains(QStringLiteral("磁盘可能已被移除"))) << closing.toStdString();
    const qint32 category = w->cbooks()->findPidPath(lib.literature, QStringLiteral("书")).value();
    ASSERT_GT(category, 0);
    EXPECT_EQ(w->cbooks()->findPidPath(category, QStringLiteral("甲")).value(), 0)
        << "no category for a folder that was not read";
}
