// The manager's writes on a disk whose sync fails, each sync of the command in turn (once and from then on): a
// write that a copy of the files as a crash leaves them holds is said done or in doubt, never failed, not saved,
// cancelled or with nothing; and the in-doubt words are the one form every window uses.
#include "managerfixture.h"

#include "common/gui/CommonDialog.h"
#include "copywindowsteps.h"
#include "crashcopy.h"
#include "manager/LibraryFileCommands.h"
#include "manager/LibraryImport.h"
#include "manager/tools/Form书库对拷.h"
#include "platform/iofault.h"
#include "store/libformat.h"
#include "ui/LibraryNodeMime.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMimeData>
#include <QRegularExpression>

#include <vector>

using namespace managerfixture;
using platform::IoFault;

namespace {
// One command of the table: what it is run on, how, and how its write is seen in a library file.
struct MayStandCase
{
    const char *name;
    // The file the write goes into, in the run's folder ("" for the library the window opens there).
    const char *file;
    // Runs the command on the window opened on `lib`; answers what the window said.
    std::function<QString(FormZelvaneManager &w, const Library &lib, const QString &file)> run;
    // Whether the write is in the library at this path (a crash copy).
    std::function<bool(const QString &path, const Library &lib)> stands;
    // The words of the write in doubt ("*" stands for a count), and whether what was said is the command's words
    // of a write done.
    std::function<QString(const QString &file)> inDoubt;
    std::function<bool(const QString &said, FormZelvaneManager &w, const QString &file)> done;
};

// The number of the root's children in the library at path, -1 when it does not open as one.
int topCategoriesIn(const QString &path)
{
    if (!QFileInfo::exists(path))
        return -1;
    ctreebook b;
    if (!b.openDB(path))
        return -1;
    std::vector<qint32> ids;
    const readResult<qint32> n = b.getSubID(1, ids);
    b.closeDB();
    return n.isFailed() ? -1 : n.value();
}

qint32 libraryTypeIn(const QString &path)
{
    ctreebook b;
    if (!b.openDB(path))
        return -1;
    const qint32 type = b.getTabPropertyResult(QStringLiteral("tree"), QStringLiteral("bookType")).value();
    b.closeDB();
    return type;
}

qint32 parentIdIn(const QString &path, qint32 id)
{
    ctreebook b;
    if (!b.openDB(path))
        return -1;
    const qint32 pid = b.pidByIDResult(id).value();
    b.closeDB();
    return pid;
}

QString createdInDoubt(const QString &kind, const QString &file)
{
    return QStringLiteral("磁盘读写错误，") + kind + u'<' + file +
           QStringLiteral(">是否已建立不能确定，请重新打开书库查看。");
}

// Whether said is the words, a "*" in them standing for any count.
bool saysInDoubt(const QString &said, const QString &words)
{
    QString pattern;
    const QStringList parts = words.split(u'*');
    for (qsizetype i = 0; i < parts.size(); ++i)
        pattern += (i > 0 ? QStringLiteral("\\d+") : QString()) + QRegularExpression::escape(parts.at(i));
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(said).hasMatch();
}

// The copy window of the main window, opened by its command.
Form书库对拷 *copyWindowOf(FormZelvaneManager &w)
{
    if (auto *open = dynamic_cast<Form书库对拷 *>(w.findChild<QMainWindow *>(QStringLiteral("Form书库对拷"))))
        return open;
    QAction *action = w.findChild<QAction *>(QStringLiteral("menu_书库对拷"));
    EXPECT_NE(action, nullptr);
    action->trigger();
    QApplication::processEvents();
    return dynamic_cast<Form书库对拷 *>(w.findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
}

// One test per command of the table, so that the commands run as parts beside each other.
constexpr int kCommands = 8;
class WriteMayStandTest : public ManagerTest, public ::testing::WithParamInterface<int>
{
protected:
    // Runs the main window's command; answers its status line.
    static QString command(FormZelvaneManager &w, const char *name)
    {
        trigger(w, QString::fromUtf8(name));
        return w.panelText(1);
    }
    std::vector<MayStandCase> cases();
};

std::vector<MayStandCase> WriteMayStandTest::cases()
{
    const auto opensAsLibrary = [](const QString &path, const Library &) { return topCategoriesIn(path) >= 0; };
    return {
        {"建立新书库", "新书库.mdb",
         [](FormZelvaneManager &w, const Library &, const QString &) { return command(w, "menu_建立新书库"); },
         opensAsLibrary, [](const QString &file) { return createdInDoubt(QStringLiteral("书库"), file); },
         // Made, and opened unless the failing disk refused that: the status line goes on to the new library.
         [](const QString &said, FormZelvaneManager &w, const QString &file) {
             return said == QStringLiteral("书库<") + file + QStringLiteral(">建立成功!") || w.currDB() == file;
         }},
        // The command's write is the typed library, typed before it takes its name: made, typed, then opened.
        {"新建词库", "新词库.mdb",
         [](FormZelvaneManager &w, const Library &, const QString &) { return command(w, "menu_新建Zelvane词库"); },
         [](const QString &path, const Library &) { return libraryTypeIn(path) == libformat::kDictionaryLibrary; },
         [](const QString &file) { return createdInDoubt(QStringLiteral("词库"), file); },
         [](const QString &said, FormZelvaneManager &w, const QString &file) {
             return w.currDB() == file && !said.contains(QStringLiteral("失败"));
         }},
        {"新建个人资料库", "个人资料库.mdb",
         [](FormZelvaneManager &w, const Library &, const QString &) { return command(w, "menu_新建个人资料库"); },
         [](const QString &path, const Library &) {
             return topCategoriesIn(path) == LibraryFileCommands::personalCategories.size();
         },
         [](const QString &file) { return createdInDoubt(QStringLiteral("个人资料库"), file); },
         [](const QString &said, FormZelvaneManager &w, const QString &file) {
             return said == QStringLiteral("个人资料库<") + file + QStringLiteral(">建立成功!") || w.currDB() == file;
         }},
        {"设置为题库", "",
         [](FormZelvaneManager &w, const Library &, const QString &) { return command(w, "menu_setLibTestPaper"); },
         [](const QString &path, const Library &) { return libraryTypeIn(path) == libformat::kTestPaperLibrary; },
         [](const QString &file) {
             return QStringLiteral("磁盘读写错误，题库<") + file +
                    QStringLiteral(">的类型是否已设置不能确定，请重新打开书库查看。");
         },
         [](const QString &said, FormZelvaneManager &, const QString &file) {
             return said == QStringLiteral("题库<") + file + QStringLiteral(">设置成功!");
         }},
        {"拖动移动项目", "",
         [](FormZelvaneManager &w, const Library &lib, const QString &) {
             click(w, node(w, lib.literature));
             click(w, node(w, lib.novels));
             std::unique_ptr<QMimeData> data(LibraryNodeMime::make(lib.path, lib.novel));
             LibraryImport::of(&w)->dropOn(node(w, lib.readme), data.get(), true);
             return w.panelText(1);
         },
         [](const QString &path, const Library &lib) { return parentIdIn(path, lib.novel) == 1; },
         [](const QString &) {
             return QStringLiteral("磁盘读写错误，<红楼梦>是否已移动不能确定，请重新打开书库查看。");
         },
         [](const QString &said, FormZelvaneManager &, const QString &) {
             return said.startsWith(QStringLiteral("红楼梦 移动到 "));
         }},
        // The library opened in the run's folder is the pre-store library; the source lies outside it.
        {"当前选项存到预存库", "",
         [this](FormZelvaneManager &w, const Library &lib, const QString &) {
             click(w, node(w, lib.literature));
             click(w, node(w, lib.poems));
             command(w, "menu_将当前库设为预存库");
             static int sources = 0;
             const Library src = makeLibrary(dataPath(QStringLiteral("源%1.mdb").arg(++sources)));
             EXPECT_TRUE(w.openLibrary(src.path));
             click(w, node(w, src.literature));
             click(w, node(w, src.poems));
             return command(w, "menu_当前选项存到预存库");
         },
         [](const QString &path, const Library &lib) {
             ctreebook b;
             if (!b.openDB(path))
                 return false;
             const readResult<qint32> copied = b.findPidPath(lib.poems, QStringLiteral("诗词"));
             b.closeDB();
             return copied.ok() && copied.value() > 0;
         },
         [](const QString &) {
             return QStringLiteral("预存没有完成: 磁盘读写错误，已保存 * 条记录，最后一批 * 条记录是否已保存不能确定，"
                                   "请重新打开书库查看。");
         },
         [](const QString &said, FormZelvaneManager &, const QString &) {
             return said == QStringLiteral("共 2 条记录从 诗词 移动到 诗词");
         }},
        {"对拷窗口 建立新书库", "对拷新库.mdb",
         [](FormZelvaneManager &w, const Library &, const QString &) {
             Form书库对拷 *form = copyWindowOf(w);
             copywindowsteps::press(form, form->tvw1, 1);
             copywindowsteps::run(form, "menu_建立新书库");
             return form->panelText(1);
         },
         opensAsLibrary, [](const QString &file) { return createdInDoubt(QStringLiteral("书库"), file); },
         // Made and said so, then taken into the pane (whose own reading may fail on the disk).
         [](const QString &said, FormZelvaneManager &w, const QString &file) {
             return said == QStringLiteral("书库<") + file + QStringLiteral(">建立成功!") ||
                    copyWindowOf(w)->paneFile(1) == file || said == QStringLiteral("磁盘读写错误");
         }},
        {"对拷窗口 两库合并到新书库", "合并新库.mdb",
         [](FormZelvaneManager &w, const Library &, const QString &) {
             Form书库对拷 *form = copyWindowOf(w);
             copywindowsteps::press(form, form->tvw1, 1);
             copywindowsteps::run(form, "menu_两库合并到新书库");
             return form->panelText(1);
         },
         // Pane 2 comes back on the library it last showed: the merge holds at least pane 1's categories. Its
         // file made in doubt is 建立新书库's case.
         [](const QString &path, const Library &lib) { return topCategoriesIn(path) >= topCategoriesIn(lib.path); },
         [](const QString &file) {
             return QStringLiteral("合并没有完成: 磁盘读写错误。共 * 条记录合并到新书库 ") + file +
                    QStringLiteral("。最后一批 * 条记录是否已保存不能确定，请重新打开书库查看。");
         },
         [](const QString &said, FormZelvaneManager &, const QString &file) {
             return said.endsWith(QStringLiteral(" 条记录合并到新书库 ") + file);
         }},
    };
}
} // namespace

TEST_P(WriteMayStandTest, AWriteThatACrashCopyHoldsIsNeverSaidAsFailed)
{
    const std::vector<MayStandCase> table = cases();
    ASSERT_EQ(table.size(), static_cast<size_t>(kCommands)) << "every command of the table is a test of its own";
    int round = 0;
    {
        const MayStandCase &c = table[static_cast<size_t>(GetParam())];
        SCOPED_TRACE(c.name);
        // One run with the plan armed on the folder of the run: what the window said, whether the crash copy
        // holds the write, and the file written.
        const auto once = [&](IoFault::Plan plan, QString &said, bool &stands, QString &file) {
            const QString folder = dataPath(QStringLiteral("r%1").arg(++round));
            EXPECT_TRUE(QDir().mkpath(folder));
            const Library lib = makeLibrary(folder + QStringLiteral("/藏书.mdb"));
            // A box the failing disk brings after the write (opening the new library, say) is closed, as a
            // user would.
            testsupport::User user;
            auto w = start(lib.path);
            file = *c.file ? folder + u'/' + QString::fromUtf8(c.file) : lib.path;
            if (*c.file)
                CommonDialog::setNextFileName(file);
            w->showmsg(QString(), 0);
            plan.under = folder;
            int seen = 0;
            {
                platform::IoFaultScope scope(plan);
                said = c.run(*w, lib, file);
                seen = IoFault::seen();
            }
            const QString crashed = testsupport::libraryAsACrashLeavesIt(
                file, dataPath(QStringLiteral("crash%1/%2").arg(round).arg(QFileInfo(file).fileName())));
            stands = c.stands(crashed, lib);
            const bool done = c.done(said, *w, file);
            if (stands) {
                EXPECT_TRUE(saysInDoubt(said, c.inDoubt(file)) || done) << said.toStdString();
            }
            EXPECT_FALSE(said.isEmpty() && !done) << "a write is never said with nothing";
            return seen;
        };
        QString said, file;
        bool stands = false;
        const int syncs = once({IoFault::Sync, 0, 0, true, QString()}, said, stands, file);
        EXPECT_TRUE(stands) << "without a fault the write is made: " << said.toStdString();
        ASSERT_GT(syncs, 0);
        int inDoubtThatStands = 0;
        for (int n = 1; n <= syncs; ++n) {
            for (const bool sticky : {false, true}) {
                SCOPED_TRACE(testing::Message() << "sync " << n << (sticky ? " and every one after" : " alone"));
                once({IoFault::Sync, n, EIO, sticky, QString()}, said, stands, file);
                for (const char *never : {"失败", "没有保存", "取消"}) {
                    if (stands) {
                        EXPECT_FALSE(said.contains(QString::fromUtf8(never))) << said.toStdString();
                    }
                }
                inDoubtThatStands += saysInDoubt(said, c.inDoubt(file)) && stands ? 1 : 0;
            }
        }
        EXPECT_GT(inDoubtThatStands, 0) << "some failed sync leaves the write standing, and says it may";
    }
}

INSTANTIATE_TEST_SUITE_P(EachCommand, WriteMayStandTest, ::testing::Range(0, kCommands));
