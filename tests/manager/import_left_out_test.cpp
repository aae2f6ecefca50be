// What a drop or an import onto the library tree takes and what its closing line says: a dropped name in the
// ANSI code page is the file it names, a drop that stores nothing never counts a success, and what the library
// left out (a pipe, a link to a folder, a category still closed) is counted in the closing line.
#include "managerfixture.h"

#include "manager/LibraryImport.h"
#include "platform/codepage.h"
#include "support/testsupport.h"
#include "ui/mListviewDefs.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace managerfixture;

namespace {
// "新章" as a system that writes names in the ANSI code page writes it: D0 C2 D5 C2, not UTF-8.
QByteArray leftOutAnsiName(const QString &name)
{
    return platform::toAnsi(name);
}

void leftOutWriteBytes(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

// A file manager's drop: its URL list holds the names' own bytes, percent-escaped.
std::unique_ptr<QMimeData> leftOutUriList(const std::vector<QByteArray> &paths)
{
    QByteArray list;
    for (const QByteArray &path : paths)
        list += "file://" + path.toPercentEncoding("/") + "\r\n";
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/uri-list"), list);
    return data;
}

class ImportLeftOut : public ManagerTest
{
protected:
    void watch(FormZelvaneManager &w)
    {
        QObject::connect(LibraryImport::of(&w), &LibraryImport::statusLine,
                         [this](const QString &text) { m_lines << text; });
    }
    QString lastLine() const { return m_lines.isEmpty() ? QString() : m_lines.last(); }

    // Drops the data on the record's node as the platform delivers a drag from another program.
    static Qt::DropAction dropOn(FormZelvaneManager &w, qint32 id, const QMimeData &data)
    {
        QTreeWidgetItem *target = node(w, id);
        EXPECT_NE(target, nullptr);
        if (!target)
            return Qt::IgnoreAction;
        w.tvw1->scrollToItem(target);
        const Qt::DropAction done =
            testsupport::deliverDrop(w.tvw1->viewport(), w.tvw1->visualItemRect(target).center(), &data);
        QApplication::processEvents();
        return done;
    }

    static QStringList below(ctreebook &b, qint32 pid)
    {
        QStringList titles;
        titlesBelow(b, pid, titles);
        return titles;
    }

    QStringList m_lines;
};

// A folder or a file whose name is in the ANSI code page, dropped from a file manager, imports as the folder
// import (目录操作) takes the same folder: the category and items keep their Chinese titles and the count is
// true. A dropped URL that names nothing stores nothing and says so, never "共 0 个文件装入成功.".
TEST_F(ImportLeftOut, ADropOfNamesInTheAnsiCodePageImportsWhatTheyName)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QByteArray base = QFile::encodeName(dataPath(QStringLiteral("拖放")));
    ASSERT_EQ(::mkdir(base.constData(), 0755), 0);
    const QByteArray chapter = base + '/' + leftOutAnsiName(QStringLiteral("新章"));
    ASSERT_EQ(::mkdir(chapter.constData(), 0755), 0);
    leftOutWriteBytes(chapter + '/' + leftOutAnsiName(QStringLiteral("第一节.txt")), "first");
    leftOutWriteBytes(chapter + '/' + QFile::encodeName(QStringLiteral("第二节.txt")), "second");
    const QByteArray loose = base + '/' + leftOutAnsiName(QStringLiteral("文稿.txt"));
    leftOutWriteBytes(loose, "loose page");
    const QByteArray missing = base + '/' + leftOutAnsiName(QStringLiteral("没有.txt"));
    // How the window names them: each name read as a listing reads it.
    const QString shownBase = dataPath(QStringLiteral("拖放"));

    auto w = start(lib.path);
    watch(*w);
    ctreebook &b = *w->cbooks();

    // The folder: on 文学 by a drop, on 诗词 by the folder menu; both give one category of the same titles.
    EXPECT_EQ(dropOn(*w, lib.literature, *leftOutUriList({chapter})), Qt::CopyAction);
    EXPECT_EQ(lastLine(), QStringLiteral("共装入 2 个文件.")) << m_lines.join(QLatin1Char('|')).toStdString();
    const qint32 dropped = b.findPidPath(lib.literature, QStringLiteral("新章")).value();
    ASSERT_GT(dropped, 0) << "no category of the folder's name";
    EXPECT_EQ(below(b, dropped), (QStringList{QStringLiteral("第一节"), QStringLiteral("第二节")}));
    auto *folderNode = new QTreeWidgetItem(w->tvw2);
    folderNode->setData(0, mListviewDefs::TagRole, shownBase + QStringLiteral("/新章/"));
    w->tvw2->setCurrentItem(folderNode);
    click(*w, node(*w, lib.poems));
    trigger(*w, QStringLiteral("menu_导入选定目录到当前书类"));
    EXPECT_EQ(lastLine(), QStringLiteral("共装入 2 个文件."));
    const qint32 imported = b.findPidPath(lib.poems, QStringLiteral("新章")).value();
    ASSERT_GT(imported, 0);
    EXPECT_EQ(below(b, dropped), below(b, imported));
    testsupport::saveScreenshot(w.get(), QStringLiteral("manager_ansi_folder_dropped"));

    // The file: one item of its Chinese title holding its bytes.
    EXPECT_EQ(dropOn(*w, lib.pictures, *leftOutUriList({loose})), Qt::CopyAction);
    EXPECT_EQ(lastLine(), QStringLiteral("共 1 个文件装入成功."));
    const qint32 page = b.findPidBT(lib.pictures, QStringLiteral("文稿"), QStringLiteral("txt")).value();
    ASSERT_GT(page, 0);
    EXPECT_EQ(b.getTextNR(page), QStringLiteral("loose page"));

    // A name that is not there.
    const QStringList before = below(b, lib.pictures);
    EXPECT_EQ(dropOn(*w, lib.pictures, *leftOutUriList({missing})), Qt::CopyAction);
    const QString none = QStringLiteral("没有文件装入, 未导入 1 项: <") + QChar(0x2068) + shownBase +
                         QStringLiteral("/没有.txt") + QChar(0x2069) + QStringLiteral("> 无法打开 (");
    EXPECT_TRUE(lastLine().startsWith(none)) << lastLine().toStdString();
    EXPECT_EQ(below(b, lib.pictures), before);
    EXPECT_FALSE(m_lines.contains(QStringLiteral("共 0 个文件装入成功.")));
}

// What the library leaves out is counted in the closing line, by kind when there are several.
TEST_F(ImportLeftOut, TheClosingLineCountsPipesAndLinksLeftOut)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString folder = dataPath(QStringLiteral("杂物"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/真目录")));
    testsupport::writeFile(folder + QStringLiteral("/甲.txt"), "jia");
    const QString pipe = folder + QStringLiteral("/管道");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/真目录"), folder + QStringLiteral("/链接")));
    const QString lone = dataPath(QStringLiteral("单个管道"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(lone).constData(), 0644), 0);

    struct Case
    {
        const char *name;
        std::vector<QString> dropped;
        QString closing;
    };
    const Case cases[] = {
        {"a folder with a pipe and a link to a folder",
         {folder},
         QStringLiteral("共装入 1 个文件, 未导入 2 项: 管道 1 个 (<") + QChar(0x2068) + folder +
             QStringLiteral("/管道") + QChar(0x2069) + QStringLiteral(">), 目录的链接 1 个 (<") + QChar(0x2068) +
             folder + QStringLiteral("/链接") + QChar(0x2069) + QStringLiteral(">).")},
        {"a file and a pipe",
         {folder + QStringLiteral("/甲.txt"), lone},
         QStringLiteral("共 1 个文件装入成功, 未导入 1 项: <") + QChar(0x2068) + lone + QChar(0x2069) +
             QStringLiteral("> 不是普通文件.")},
        {"only a pipe",
         {lone},
         QStringLiteral("没有文件装入, 未导入 1 项: <") + QChar(0x2068) + lone + QChar(0x2069) +
             QStringLiteral("> 不是普通文件.")},
    };
    auto w = start(lib.path);
    watch(*w);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QByteArray> paths;
        for (const QString &p : c.dropped)
            paths.push_back(QFile::encodeName(p));
        dropOn(*w, lib.pictures, *leftOutUriList(paths));
        EXPECT_EQ(lastLine(), c.closing) << m_lines.join(QLatin1Char('|')).toStdString();
    }
    testsupport::saveScreenshot(w.get(), QStringLiteral("manager_import_left_out"));
}

// 文学/第一章 holds two closed categories, 秘密节 and 机密. A folder 第一章 with 秘密节 and 普通 is dropped on 文学:
// 秘密节 is asked for, and while its prompt is up 普通 is renamed 机密. The import leaves the closed 机密 out,
// writing nothing into it, and its closing line says so.
TEST_F(ImportLeftOut, AClosedCategoryTheImportMetUnaskedIsCountedInItsClosingLine)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    qint32 chapter = 0, hidden = 0, closed = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        chapter = b.insertPathBT(QStringLiteral("第一章"), lib.literature, 0);
        hidden = b.insertPathBT(QStringLiteral("秘密节"), chapter, 0);
        closed = b.insertPathBT(QStringLiteral("机密"), chapter, 0);
        ASSERT_GT(b.insertText(closed, QStringLiteral("旧"), QStringLiteral("old"), 0), 0);
        for (qint32 id : {hidden, closed})
            ASSERT_TRUE(b.putPasswd(kSecretPassword, id));
        b.closeDB();
    }
    const QString folder = dataPath(QStringLiteral("第一章"));
    testsupport::writeFile(folder + QStringLiteral("/公开.txt"), "public");
    testsupport::writeFile(folder + QStringLiteral("/秘密节/秘.txt"), "secret");
    testsupport::writeFile(folder + QStringLiteral("/普通/普.txt"), "plain");

    auto w = start(lib.path);
    watch(*w);
    QString prompt;
    {
        User user({typePassword(kSecretPassword, [&](QDialog *d) {
            prompt = d->findChild<QLabel *>(QStringLiteral("Label2"))->text();
            EXPECT_TRUE(QDir(folder).rename(QStringLiteral("普通"), QStringLiteral("机密")));
        })});
        dropOn(*w, lib.literature, *leftOutUriList({QFile::encodeName(folder)}));
        EXPECT_EQ(user.played(), 1);
        EXPECT_EQ(user.unexpected(), 0);
    }
    EXPECT_EQ(prompt, QStringLiteral("请输入类型<秘密节>口令: "));
    EXPECT_EQ(lastLine(), QStringLiteral("共装入 2 个文件, 未导入 1 项: <") + QChar(0x2068) + folder +
                              QStringLiteral("/机密") + QChar(0x2069) + QStringLiteral("> 带口令的类型未打开."));
    ctreebook check;
    ASSERT_TRUE(check.openDBReadOnly(lib.path));
    EXPECT_EQ(below(check, closed), QStringList{QStringLiteral("旧")}) << "written into a closed category";
    EXPECT_EQ(below(check, hidden), QStringList{QStringLiteral("秘")});
    check.closeDB();
    testsupport::saveScreenshot(w.get(), QStringLiteral("manager_import_closed_left_out"));
}
} // namespace
