// The text tabs of both batch windows over a real library and real files: replace rules typed or kept in
// rule files, blank-line removal, and the leading blank lines of library documents.
#include "batchfixture.h"

#include "common/MessageBox.h"
#include "common/gui/CommonDialog.h"
#include "platform/codepage.h"
#include "platform/iofault.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace batchfixture;
using namespace testsupport;

namespace {
QByteArray ansi(const QString &s)
{
    return platform::toAnsi(s);
}

void click(QWidget &w, const char *button)
{
    QTest::mouseClick(w.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
}

QPlainTextEdit *ruleBox(QWidget &w)
{
    return w.findChild<QPlainTextEdit *>(QStringLiteral("Text26"));
}

struct TextLibraryWindow
{
    QTemporaryDir dir;
    ctreebook book;
    Form批量修改书库 w;
    StatusLog log{w};
    qint32 src = 0;

    TextLibraryWindow()
    {
        EXPECT_TRUE(book.createBookMDB(dir.filePath(QStringLiteral("lib.mdb"))));
        EXPECT_TRUE(book.openDB(dir.filePath(QStringLiteral("lib.mdb"))));
        src = book.insertPathBT(QStringLiteral("源"), 1, 0);
        w.setCbook(&book);
        EXPECT_TRUE(w.addSource(src));
    }
    qint32 text(const QString &title, const QString &content, qint32 parent = 0)
    {
        return book.insertText(parent ? parent : src, title, content, 0);
    }
    QByteArray stored(qint32 id)
    {
        QByteArray bytes;
        book.getNR(id, bytes);
        return bytes;
    }
    QTreeWidget *list(int i) { return w.lvws[static_cast<size_t>(i)]; }
};

struct TextFileWindow
{
    QTemporaryDir dir;
    Form批量处理文件 w;
    StatusLog log{w};

    TextFileWindow() { w.setPath(dir.path()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path(name)).path());
        writeFile(path(name), bytes);
    }
    QTreeWidget *list(int i) { return w.lvws[static_cast<size_t>(i)]; }
};
} // namespace

TEST(TextLibrary, TheSearchListsTextDocumentsAndTheRulesApplyEachTimeTheyAreRun)
{
    TextLibraryWindow f;
    const qint32 a = f.text(QStringLiteral("a"), u("苹果和apple"));
    const qint32 sub = f.book.insertPathBT(QStringLiteral("sub"), f.src, 0);
    const qint32 b = f.text(QStringLiteral("b"), QStringLiteral("apple pie"), sub);
    QByteArray page("<p>apple</p>");
    f.book.insertOrUpdateBin(f.src, QStringLiteral("page"), page, static_cast<qint32>(page.size()),
                             QStringLiteral("htm"), 32);

    click(f.w, "Command17");
    EXPECT_EQ(column(f.list(11), 0), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(f.w.statusText(), u("共搜索到 2 个文档。"));
    f.w.findChild<QCheckBox *>(QStringLiteral("Check12"))->setChecked(false);
    click(f.w, "Command17");
    EXPECT_EQ(column(f.list(11), 0), QStringList{QStringLiteral("a")});
    f.w.findChild<QCheckBox *>(QStringLiteral("Check12"))->setChecked(true);
    click(f.w, "Command17");

    // Typed in the box: one rule a line.
    QTest::keyClicks(ruleBox(f.w), QStringLiteral("apple\\#/pear"));
    QTest::keyClick(ruleBox(f.w), Qt::Key_Return);
    // Chinese comes through the input method, as committed text.
    ruleBox(f.w)->insertPlainText(u("苹果\\#/苹果树"));
    selectAll(f.list(11));
    click(f.w, "Command32");
    EXPECT_EQ(f.w.statusText(), u("共替换 2 个文档."));
    EXPECT_EQ(f.stored(a), ansi(u("苹果树和pear")));
    EXPECT_EQ(f.stored(b), "pear pie");
    // The rows stay: a second run applies the rules again.
    ASSERT_EQ(f.list(11)->topLevelItemCount(), 2);
    click(f.w, "Command32");
    EXPECT_EQ(f.stored(a), ansi(u("苹果树树和pear")));

    // An empty box applies no rules, not those someone else left in the library object.
    f.book.setSrcRep(QStringLiteral("pie\\#/cake"));
    ruleBox(f.w)->clear();
    click(f.w, "Command32");
    EXPECT_EQ(f.stored(b), "pear pie");
}

TEST(TextLibrary, BlankLinesOfFourteenCharactersAtMostGoFromDocuments)
{
    TextLibraryWindow f;
    const QString twenty(20, QLatin1Char(' '));
    const qint32 id =
        f.text(QStringLiteral("t"), u("第一段\r\n\r\n   \r\n第二段\r\n") + twenty + u("\r\n　　\r\n第三段"));
    click(f.w, "Command17");
    selectAll(f.list(11));
    click(f.w, "Command50");
    EXPECT_EQ(f.w.statusText(), u("共替换 1 个文档."));
    EXPECT_EQ(f.stored(id), ansi(u("第一段\r\n第二段\r\n") + twenty + u("\r\n第三段\r\n")));
}

TEST(TextLibrary, LeadingBlankLinesGoAndOnlyFromTexts)
{
    TextLibraryWindow f;
    const qint32 lead = f.text(QStringLiteral("lead"), u("\r\n\r\n   第一行\r\n 第二行"));
    const qint32 tab = f.text(QStringLiteral("tab"), u("\r\n\t缩进"));
    const qint32 plain = f.text(QStringLiteral("plain"), u("正文"));
    QByteArray png = pngBytes();
    const QByteArray original = png;
    const qint32 pic = f.book.insertOrUpdateBin(f.src, QStringLiteral("pic"), png, static_cast<qint32>(png.size()),
                                                QStringLiteral("png"), 32);
    f.w.findChild<QLineEdit *>(QStringLiteral("Text37"))->setText(QString());
    click(f.w, "Command37");
    ASSERT_EQ(f.list(14)->topLevelItemCount(), 4);

    selectAll(f.list(14));
    click(f.w, "Command28");
    // The picture is refused and keeps its bytes; an unchanged text counts as done.
    EXPECT_EQ(f.w.statusText(), u("共更改 3 条记录。"));
    EXPECT_EQ(f.stored(lead), ansi(u("第一行\r\n 第二行")));
    EXPECT_EQ(f.stored(tab), ansi(u("\t缩进")));
    EXPECT_EQ(f.stored(plain), ansi(u("正文")));
    EXPECT_EQ(f.stored(pic), original);
    EXPECT_EQ(f.list(14)->topLevelItemCount(), 4);
    EXPECT_TRUE(f.log.texts.contains(u("处理... lead")));
}

TEST(TextFiles, RulesAndBlankLinesRewriteTheSelectedFiles)
{
    TextFileWindow f;
    const QString twenty(20, QLatin1Char(' '));
    f.write("a.txt", ansi(u("apple\r\n") + twenty + u("\r\n\r\n梨")));
    f.write("sub/b.txt", "\xEF\xBB\xBF" + QString(u("apple 苹果")).toUtf8());
    f.write("blank.txt", "  \r\n\r\n");
    f.write("c.md", "apple");

    click(f.w, "Command17");
    EXPECT_EQ(f.list(11)->topLevelItemCount(), 3);
    EXPECT_EQ(f.w.statusText(), u("共搜索到 3 个文件。"));
    ruleBox(f.w)->setPlainText(u("apple\\#/pear\n苹果\\#/梨"));
    selectRows(f.list(11), {0, 2});
    click(f.w, "Command32");
    EXPECT_EQ(f.w.statusText(), u("共替换 2 个文件."));
    EXPECT_EQ(readFile(f.path("sub/b.txt")), ansi(u("pear 梨\r\n")));
    EXPECT_EQ(readFile(f.path("c.md")), "apple");

    selectAll(f.list(11));
    click(f.w, "Command50");
    // A file of blank lines only is left as it was.
    EXPECT_EQ(f.w.statusText(), u("共替换 2 个文件."));
    // Blank lines go whatever their length; the file ends with one more CR LF.
    EXPECT_EQ(readFile(f.path("a.txt")), ansi(u("pear\r\n梨\r\n\r\n")));
    EXPECT_EQ(readFile(f.path("blank.txt")), "  \r\n\r\n");
}

TEST(TextFiles, TheHtmSearchOfAFolderThatIsNotThereFailsInsteadOfFindingNothing)
{
    TextFileWindow f;
    f.write("page.htm", "<p>page</p>");
    click(f.w, "Command15");
    EXPECT_EQ(f.w.statusText(), u("共搜索到文件 1 个."));
    ASSERT_EQ(f.list(10)->topLevelItemCount(), 1);

    const QString gone = f.path("gone");
    f.w.setPath(gone);
    click(f.w, "Command15");
    EXPECT_EQ(f.w.statusText(), u("搜索出错: 文件夹<") + gone + u(">不存在或不能读取"));
}

TEST(RuleFiles, SavingAsksBeforeReplacingAndLoadingFillsTheBox)
{
    for (bool library : {true, false}) {
        SCOPED_TRACE(library ? "library" : "files");
        QTemporaryDir dir;
        TextLibraryWindow lw;
        TextFileWindow fw;
        BatchFrame &w = library ? static_cast<BatchFrame &>(lw.w) : static_cast<BatchFrame &>(fw.w);
        const QString file = dir.filePath(QStringLiteral("rules.txt"));
        writeFile(file, "old\\#/rules\r\n");
        ruleBox(w)->setPlainText(u("甲\\#/乙\n丙\\#/丁"));

        // No keeps the old file.
        CommonDialog::setNextFileName(file);
        MessageBox::setNextAnswer(MessageBox::vbNo);
        const int asked = MessageBox::shownCount();
        click(w, "Command18");
        EXPECT_EQ(MessageBox::shownCount(), asked + 1);
        EXPECT_EQ(MessageBox::lastText(), u("文件存在，要覆盖吗？"));
        EXPECT_EQ(MessageBox::lastCaption(), u("提示"));
        EXPECT_EQ(CommonDialog::lastFileRequest().title, u("请选择要保存的查找替换串定义文件."));
        EXPECT_FALSE(CommonDialog::lastFileRequest().open);
        EXPECT_EQ(readFile(file), "old\\#/rules\r\n");

        // Yes replaces it, read-only too, in the ANSI code page with CR LF.
        QFile(file).setPermissions(QFileDevice::ReadOwner);
        CommonDialog::setNextFileName(file);
        MessageBox::setNextAnswer(MessageBox::vbYes);
        click(w, "Command18");
        EXPECT_EQ(readFile(file), ansi(u("甲\\#/乙\r\n丙\\#/丁\r\n")));

        // A write that cannot happen (into a folder that is not there) is said in the status bar.
        const QString nowhere = dir.filePath(QStringLiteral("missing/r.txt"));
        CommonDialog::setNextFileName(nowhere);
        click(w, "Command18");
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        EXPECT_EQ(w.statusText(), u("保存串定义出错: 无法写入文件<") + nowhere + u(">: 文件或文件夹不存在"));

        // A disk that fails each write, sync and rename in turn: not written is said with the cause and leaves
        // no file; a file whole at its name whose folder could not be synced is said in doubt, never unwritten.
        const QString fresh = dir.filePath(QStringLiteral("fresh.txt"));
        const auto saveFresh = [&] {
            QFile::remove(fresh);
            CommonDialog::setNextFileName(fresh);
            click(w, "Command18");
            return w.statusText();
        };
        for (const platform::IoFault::Op op :
             {platform::IoFault::Write, platform::IoFault::Sync, platform::IoFault::Rename}) {
            SCOPED_TRACE(testing::Message() << "operation " << op);
            int seen = 0;
            {
                platform::IoFaultScope counting({op, 0, 0, true, dir.path()});
                saveFresh();
                seen = platform::IoFault::seen();
            }
            ASSERT_GT(seen, 0);
            int inDoubt = 0;
            for (int nth = 1; nth <= seen; ++nth) {
                SCOPED_TRACE(nth);
                QString said;
                {
                    platform::IoFaultScope scope({op, nth, EIO, false, dir.path()});
                    said = saveFresh();
                }
                if (said ==
                    u("保存串定义: 磁盘读写错误，文件<") + fresh + u(">是否已保存不能确定，请重新打开目录查看。")) {
                    ++inDoubt;
                    EXPECT_EQ(readFile(fresh), ansi(u("甲\\#/乙\r\n丙\\#/丁\r\n")));
                } else {
                    EXPECT_EQ(said, u("保存串定义出错: 无法写入文件<") + fresh + u(">: 磁盘读写错误"));
                    EXPECT_FALSE(QFileInfo::exists(fresh));
                }
            }
            EXPECT_EQ(inDoubt > 0, op == platform::IoFault::Sync);
        }

        // Loading: the file's text, read in the ANSI code page, fills the box; the dialog starts at the last
        // file loaded.
        ruleBox(w)->clear();
        CommonDialog::setNextFileName(file);
        click(w, "Command19");
        EXPECT_EQ(ruleBox(w)->toPlainText(), u("甲\\#/乙\n丙\\#/丁\n"));
        EXPECT_EQ(CommonDialog::lastFileRequest().title, u("请选择查找替换串定义文件."));
        CommonDialog::setNextFileName(QString());
        click(w, "Command19");
        EXPECT_EQ(CommonDialog::lastFileRequest().folder, dir.path());
        EXPECT_EQ(ruleBox(w)->toPlainText(), u("甲\\#/乙\n丙\\#/丁\n"));
    }
}

TEST(TextLibrary, TheTabsAsTheyLook)
{
    TextLibraryWindow f;
    f.text(QStringLiteral("第1章"), QStringLiteral("x"));
    f.w.show();
    f.w.SSTab1->setCurrentIndex(12);
    ruleBox(f.w)->setPlainText(u("甲\\#/乙\n丙\\#/丁"));
    click(f.w, "Command17");
    saveScreenshot(&f.w, QStringLiteral("batch_library_text_tab"));
    expectPageShows(f.w.SSTab1, 12, {u("第1章")});
    f.w.SSTab1->setCurrentIndex(15);
    click(f.w, "Command37");
    saveScreenshot(&f.w, QStringLiteral("batch_library_leading_blank_tab"));
    expectPageShows(f.w.SSTab1, 15, {u("第1章")});

    TextFileWindow g;
    g.write("a.txt", "x");
    g.w.show();
    g.w.SSTab1->setCurrentIndex(12);
    click(g.w, "Command17");
    saveScreenshot(&g.w, QStringLiteral("batch_files_text_tab"));
    expectPageShows(g.w.SSTab1, 12, {QStringLiteral("a.txt")});
}

// 除去空行 over files on a disk whose folder sync fails once: the text stood at its name, so it is counted once its
// folder is synced again with the run; when that fails too, the closing text says it is not made sure, never that
// the text was not converted.
TEST(TextFiles, ATextWhoseFolderSyncFailedIsCountedOrSaidNotMadeSure)
{
    for (const bool sticky : {false, true}) {
        SCOPED_TRACE(sticky ? "the disk keeps failing" : "one sync fails");
        TextFileWindow f;
        f.write("a.txt", "first\r\n\r\n\r\nline");
        click(f.w, "Command17");
        ASSERT_EQ(f.list(11)->topLevelItemCount(), 1);
        selectAll(f.list(11));
        {
            // The text's data is synced first, then its folder.
            platform::IoFaultScope scope({platform::IoFault::Sync, 2, EIO, sticky, f.dir.path()});
            click(f.w, "Command50");
            ASSERT_TRUE(platform::IoFault::fired());
        }
        EXPECT_EQ(readFile(f.path("a.txt")), "first\r\nline\r\n\r\n");
        EXPECT_EQ(f.w.statusText(), sticky ? u("出错中止: 磁盘读写错误。最后一批 1 "
                                               "项是否已保存不能确定，请重新打开目录查看。仍在列表中。共替换 0 个文件.")
                                           : u("共替换 1 个文件."));
    }
}
