// The merge tabs of both batch windows over a real library and real folders: texts joined in list order with
// numbered headers, entries that keep their own document through other searches and re-sorts, and a merged
// file that replaces its target only when it is whole.
#include "batchfixture.h"

#include "common/MessageBox.h"
#include "common/gui/CommonDialog.h"
#include "heldlocks.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "platform/db/Database.h"
#include "platform/iofault.h"
#include "smalltmpfs.h"
#include "store/storehooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>

#include <cerrno>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace batchfixture;
using namespace testsupport;

namespace {
// The row texts in list order, so a re-sort can be compared as a whole.
QStringList entries(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Clears first, so only the given rows are selected. Each position must be an existing row.
void selectEntries(QListWidget *list, std::initializer_list<int> positions)
{
    list->clearSelection();
    for (int p : positions)
        list->item(p)->setSelected(true);
}

// The store asks its questions through this answer while a test runs.
struct StoreAnswers
{
    // Every question the store asks is recorded in `asked` and answered with `answer`. The
    // destructor removes the hook, so later tests get no canned answers.
    explicit StoreAnswers(int answer)
    {
        // The hook writes into this instance's `asked` through `this`, so the instance must stay
        // in place while the hook is set.
        storehooks::setMessageBox([this, answer](const QString &prompt, int, const QString &) {
            asked << prompt;
            return answer;
        });
    }
    ~StoreAnswers() { storehooks::setMessageBox(nullptr); }
    QStringList asked;
};

// A fresh library in a temporary folder, holding one folder whose id is `root`, with the library
// window searching that folder.
struct LibraryMerge
{
    QTemporaryDir dir;
    // Members are destroyed in reverse order: the window first, then the book it points at, then
    // the folder holding the file.
    ctreebook book;
    Form批量修改书库 w;
    qint32 root = 0;

    LibraryMerge()
    {
        const QString path = dir.path() + QStringLiteral("/lib.mdb");
        EXPECT_TRUE(book.createBookMDB(path));
        EXPECT_TRUE(book.openDB(path));
        root = book.insertPathBT(u("书"), 1, 0);
        w.setCbook(&book);
        EXPECT_TRUE(w.addSource(root));
    }
    // Adds a text document under `root` and returns its id.
    qint32 text(const QString &title, const QString &content) { return book.insertText(root, title, content, 0); }
    // Command34 runs the merge tab's search. Selecting every row lets a merge take all entries.
    void search()
    {
        w.Command34->click();
        w.List1_0->selectAll();
    }
    // The text of the txt document with this title under `root`. `findNrBT` gives 0 when there is
    // none.
    QString merged(const QString &title)
    {
        return book.getTextNR(book.findNrBT(root, title, QStringLiteral("txt")).value());
    }
};
} // namespace

TEST(MergeLibrary, ChaptersAreJoinedWithNumberedHeadersExactly)
{
    LibraryMerge f;
    f.text(u("第一章"), u("天下大势"));
    f.text(u("第二章"), u("分久必合"));
    f.text(u("第三章"), u("合久必分"));
    // A picture in the same folder: the default search lists only the three texts, as the count of
    // 3 shows.
    QByteArray png = pngBytes();
    f.book.insertOrUpdateBin(f.root, u("图"), png, static_cast<qint32>(png.size()), u("png"), 32);
    f.search();
    EXPECT_EQ(entries(f.w.List1_0), (QStringList{u("第一章"), u("第二章"), u("第三章")}));
    EXPECT_EQ(f.w.statusText(), u("共搜索到 3 个文档。"));
    // The title is typed with spaces, and the status names it trimmed.
    f.w.Text30->setText(u("  全书 "));
    f.w.Command35->click();
    EXPECT_EQ(f.w.statusText(), u("选定文档被合并到<全书>。"));
    QByteArray stored;
    f.book.getNR(f.book.findNrBT(f.root, u("全书"), u("txt")).value(), stored);
    // Each entry gives a header "~~~《  n  》title", a blank line, its text and another blank line,
    // all stored in the ANSI code page.
    EXPECT_EQ(stored, platform::toAnsi(u("~~~《  1  》第一章\r\n\r\n天下大势\r\n\r\n"
                                         "~~~《  2  》第二章\r\n\r\n分久必合\r\n\r\n"
                                         "~~~《  3  》第三章\r\n\r\n合久必分\r\n\r\n")));

    // Without headers, and only the selected entries, numbered among themselves.
    f.w.Check15->setChecked(false);
    // Rows 0 and 2 give the first and third chapter, each followed by CRLF CRLF.
    selectEntries(f.w.List1_0, {0, 2});
    f.w.Text30->setText(u("选集"));
    f.w.Command35->click();
    EXPECT_EQ(f.merged(u("选集")), u("天下大势\r\n\r\n合久必分\r\n\r\n"));
}

TEST(MergeLibrary, MissingTitleOrSelectionIsReportedAndStoresNothing)
{
    LibraryMerge f;
    f.text(u("甲"), u("一"));
    f.search();
    // No title yet, so the title is reported even though rows are selected.
    f.w.Command35->click();
    EXPECT_EQ(f.w.statusText(), u("请先指定要保存文档名称。"));
    f.w.Text30->setText(u("合"));
    f.w.List1_0->clearSelection();
    f.w.Command35->click();
    EXPECT_EQ(f.w.statusText(), u("没有取到合适内容。"));
    // Neither failure stores a document: the lookup finds id 0.
    EXPECT_EQ(f.book.findNrBT(f.root, u("合"), u("txt")).value(), 0);
}

TEST(MergeLibrary, EntriesKeepTheirDocumentsThroughOtherSearchesAndReSorts)
{
    LibraryMerge f;
    f.text(u("第2章"), u("二"));
    f.text(u("同名"), u("甲本"));
    f.text(u("第10章"), u("十"));
    f.text(u("同名"), u("乙本"));
    f.text(u("第1章"), u("一"));
    // Command34 fills the merge list with all five documents, two of them titled 同名.
    f.w.Command34->click();
    // A search on another tab fills that tab's own rows.
    f.w.Text31->setText(u("*"));
    // Command38 is another tab's search. Its rows land in `lvws[13]`, and the merge list must not
    // lose its documents to it.
    f.w.Command38->click();
    ASSERT_EQ(f.w.lvws[13]->topLevelItemCount(), 5);
    pick(f.w.Combo1[0], u("数字顺序"));
    // Entries without digits count as 0 and come first.
    EXPECT_EQ(entries(f.w.List1_0), (QStringList{u("同名"), u("同名"), u("第1章"), u("第2章"), u("第10章")}));
    EXPECT_TRUE(f.w.Combo1[0]->isEnabled());
    f.w.List1_0->selectAll();
    f.w.Check15->setChecked(false);
    f.w.Text30->setText(u("合集"));
    f.w.Command35->click();
    // Each 同名 text appears exactly once, so the two same-titled entries stand for two different
    // documents, not twice the first one found by title.
    const QString merged = f.merged(u("合集"));
    EXPECT_EQ(merged.count(u("甲本")), 1) << merged.toStdString();
    EXPECT_EQ(merged.count(u("乙本")), 1) << merged.toStdString();
    // In number order the chapters come as 1, 2, 10, so their texts end as 一, 二, 十.
    EXPECT_TRUE(merged.endsWith(u("一\r\n\r\n二\r\n\r\n十\r\n\r\n")));

    pick(f.w.Combo1[0], u("汉字顺序"));
    // By character codes: "0" comes before "章".
    EXPECT_EQ(entries(f.w.List1_0).mid(2), (QStringList{u("第10章"), u("第1章"), u("第2章")}));
}

TEST(MergeLibrary, MergingIntoASourcesTitleKeepsTheResultAndDeletesTheOthers)
{
    LibraryMerge f;
    const qint32 a = f.text(u("甲"), u("一"));
    const qint32 b = f.text(u("乙"), u("二"));
    const qint32 other = f.text(u("丙"), u("三"));
    f.search();
    selectEntries(f.w.List1_0, {0, 1});
    f.w.Text30->setText(u("甲"));
    // Check9 deletes the merged sources once the merge is stored.
    f.w.Check9->setChecked(true);
    {
        // Declined: nothing changes and no merge is reported.
        StoreAnswers no(storehooks::vbNo);
        // A known status text shows whether the merge reported anything.
        f.w.showStatus(QStringLiteral("before"));
        f.w.Command35->click();
        // 甲 already exists, so the store asks to overwrite. On No, both sources keep their titles
        // and texts.
        EXPECT_EQ(no.asked, QStringList{u("主题已经存在，要覆盖吗？")});
        EXPECT_EQ(f.w.statusText(), QStringLiteral("before"));
        EXPECT_EQ(f.book.getTextNR(a), u("一"));
        EXPECT_EQ(f.book.BTByID(b), u("乙"));
    }
    // Yes stays in force to the end of the test.
    StoreAnswers yes(storehooks::vbYes);
    f.w.Command35->click();
    EXPECT_EQ(f.w.statusText(), u("选定文档被合并到<甲>。"));
    // 甲 keeps its id and now holds the merged text, with itself as the first part.
    EXPECT_EQ(f.book.getTextNR(a), u("~~~《  1  》甲\r\n\r\n一\r\n\r\n~~~《  2  》乙\r\n\r\n二\r\n\r\n"));
    // An empty title shows 乙 was deleted. 丙 was not selected and keeps its text.
    EXPECT_TRUE(f.book.BTByID(b).isEmpty());
    EXPECT_EQ(f.book.getTextNR(other), u("三"));
    // The deleted document is still listed, but a second merge takes only what is still there.
    EXPECT_EQ(f.w.List1_0->count(), 3);
    selectEntries(f.w.List1_0, {1});
    f.w.Check9->setChecked(false);
    f.w.Text30->setText(u("再合"));
    f.w.Command35->click();
    EXPECT_EQ(f.w.statusText(), u("没有取到合适内容。"));
}

TEST(MergeLibrary, DeletingSourcesKeepsEveryDocumentWhoseContentIsNotInTheMergedText)
{
    LibraryMerge f;
    const qint32 good = f.text(u("1好"), u("正文"));
    const qint32 bad = f.text(u("2坏"), u("读不出来的正文"));
    QByteArray png = pngBytes();
    const qint32 picture =
        f.book.insertOrUpdateBin(f.root, u("3图"), png, static_cast<qint32>(png.size()), u("png"), 32);
    // The length is given as 12, so the bytes from the zero byte onward are kept.
    QByteArray binary("\x00\x01\x02\xff binary", 12);
    const qint32 sheet =
        f.book.insertOrUpdateBin(f.root, u("4表"), binary, static_cast<qint32>(binary.size()), u("xls"), 32);
    QByteArray html("<html><body><p>page</p></body></html>");
    const qint32 page =
        f.book.insertOrUpdateBin(f.root, u("5页"), html, static_cast<qint32>(html.size()), u("htm"), 32);
    // The check sum no longer matches: the content reads as damaged.
    f.book.myDB().Execute(QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = ?"), {bad});
    // A `*` filter widens the search, so the picture, the sheet and the page are listed too: five
    // entries.
    f.w.Text29->setText(QStringLiteral("*"));
    f.search();
    ASSERT_EQ(f.w.List1_0->count(), 5);
    f.w.Text30->setText(u("合集"));
    f.w.Check15->setChecked(false);
    f.w.Check9->setChecked(true);
    const int boxes = MessageBox::shownCount();
    // Answers the box that lists the kept entries.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    f.w.Command35->click();

    // Each entry left out still adds its empty part and CRLF CRLF. 正文, then three empty parts,
    // then page: eight CRLF before "page".
    EXPECT_EQ(f.merged(u("合集")), u("正文\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\npage\r\n\r\n"));
    // Only the two whose content went in are gone; the others keep their bytes.
    EXPECT_TRUE(f.book.BTByID(good).isEmpty());
    EXPECT_TRUE(f.book.BTByID(page).isEmpty());
    EXPECT_EQ(f.book.BTByID(bad), u("2坏"));
    // (The writer leaves the bytes it was given in stored form: compare with fresh copies.)
    QByteArray stored;
    EXPECT_GT(f.book.getNR(picture, stored), 0);
    EXPECT_EQ(stored, pngBytes());
    EXPECT_GT(f.book.getNR(sheet, stored), 0);
    EXPECT_EQ(stored, QByteArray("\x00\x01\x02\xff binary", 12));
    // With the check sum restored, the kept document reads back whole.
    f.book.myDB().Execute(QStringLiteral("UPDATE nr SET crc = crc - 1 WHERE id = ?"), {bad});
    EXPECT_EQ(f.book.getTextNR(bad), u("读不出来的正文"));
    // And the user is told which stayed and why.
    EXPECT_EQ(f.w.statusText(), u("选定文档被合并到<合集>。3 项内容未并入，已保留在原处。"));
    ASSERT_EQ(MessageBox::shownCount(), boxes + 1);
    const QString told = MessageBox::lastText();
    EXPECT_TRUE(told.contains(u("2坏: 内容已损坏或无法读取"))) << told.toStdString();
    EXPECT_TRUE(told.contains(u("3图: 不是文本或网页"))) << told.toStdString();
    EXPECT_TRUE(told.contains(u("4表: 不是文本或网页"))) << told.toStdString();
    EXPECT_FALSE(told.contains(u("1好"))) << told.toStdString();
}

namespace {
// A folder 小说 holding 1.txt to 5.txt, each "第n段" in the ANSI code page, with the file window set
// to it.
struct FileMerge
{
    QTemporaryDir dir;
    QString src;
    Form批量处理文件 w;

    FileMerge()
    {
        src = dir.path() + u("/小说");
        for (int i = 1; i <= 5; ++i)
            writeFile(src + QStringLiteral("/%1.txt").arg(i), platform::toAnsi(u("第%1段").arg(i)));
        w.setPath(src);
    }
    // The full path of a file inside 小说.
    QString path(const QString &name) const { return src + QLatin1Char('/') + name; }
};
} // namespace

TEST(MergeFiles, SelectedEntriesAreNumberedByTheirPlaceInTheList)
{
    FileMerge f;
    // UTF-8 text comes out in the ANSI code page.
    writeFile(f.path(u("2.txt")), u("第2段：中文").toUtf8());
    f.w.Command34->click();
    EXPECT_EQ(f.w.statusText(), u("共搜索到 5 个文件。"));
    // The default target is the folder's name plus .txt, placed beside the folder.
    EXPECT_EQ(f.w.Text30->text(), f.dir.path() + u("/小说.txt"));
    selectEntries(f.w.List1_0, {1, 3});
    f.w.Command35->click();
    const QString target = f.dir.path() + u("/小说.txt");
    EXPECT_EQ(f.w.statusText(), u("选定文件被合并到<") + target + u(">。"));
    // Rows 1 and 3 get headers 2 and 4, titled with the file's base name. A file merge ends with
    // one more CRLF than a library merge.
    EXPECT_EQ(readFile(target), platform::toAnsi(u("~~~《  2  》2\r\n\r\n第2段：中文\r\n\r\n"
                                                   "~~~《  4  》4\r\n\r\n第4段\r\n\r\n\r\n")));

    // A web page gives its plain text.
    writeFile(f.path(u("6.htm")), "<html><body><p>page text</p></body></html>");
    // With `*` the page 6.htm is listed as the sixth row.
    f.w.Text29->setText(QStringLiteral("*"));
    f.w.Text30->setText(f.path(u("页.txt")));
    f.w.Check15->setChecked(false);
    f.w.Command34->click();
    ASSERT_EQ(f.w.List1_0->count(), 6);
    selectEntries(f.w.List1_0, {5});
    f.w.Command35->click();
    // Trimmed because the plain text is surrounded by line ends.
    EXPECT_EQ(readFile(f.path(u("页.txt"))).trimmed(), QByteArray("page text"));

    // A name already typed is kept by the next search.
    f.w.Text30->setText(f.path(u("out.txt")));
    // A search only fills in the default name when none has been typed.
    f.w.Command34->click();
    EXPECT_EQ(f.w.Text30->text(), f.path(u("out.txt")));
}

TEST(MergeFiles, TheNameIsChosenInASaveDialogThatLeavesTheQuestionToTheMerge)
{
    FileMerge f;
    f.w.Text30->setText(f.path(u("1.txt")));
    // Queues the name the next file dialog returns.
    CommonDialog::setNextFileName(f.path(u("合并.txt")));
    f.w.Command37->click();
    EXPECT_EQ(f.w.Text30->text(), f.path(u("合并.txt")));
    const CommonDialog::FileRequest asked = CommonDialog::lastFileRequest();
    EXPECT_EQ(asked.title, u("请指定一个保存数据文件名。"));
    // A save dialog. Whether to overwrite is left to the merge, which asks itself.
    EXPECT_FALSE(asked.open);
    // It starts at the file already named.
    EXPECT_TRUE(asked.folder.startsWith(f.src)) << asked.folder.toStdString();
    EXPECT_TRUE(asked.fileName.startsWith(u("1"))) << asked.fileName.toStdString();
    // Cancelled: the name stays.
    CommonDialog::setNextFileName(QString());
    f.w.Command37->click();
    EXPECT_EQ(f.w.Text30->text(), f.path(u("合并.txt")));
}

TEST(MergeFiles, AnExistingTargetIsReplacedWholeAfterYesOnly)
{
    FileMerge f;
    f.w.Command34->click();
    selectEntries(f.w.List1_0, {0, 1});
    f.w.Check15->setChecked(false);
    // The target is one of the merged files.
    const QString target = f.path(u("1.txt"));
    f.w.Text30->setText(target);
    const QByteArray before = readFile(target);
    // On No, the file and the status line stay as they were.
    MessageBox::setNextAnswer(MessageBox::vbNo);
    f.w.showStatus(QStringLiteral("before"));
    f.w.Command35->click();
    EXPECT_EQ(MessageBox::lastText(), u("文件已经存在，要覆盖吗？"));
    EXPECT_EQ(MessageBox::lastCaption(), u("提示"));
    EXPECT_EQ(readFile(target), before);
    EXPECT_EQ(f.w.statusText(), QStringLiteral("before"));

    // Read-only target: after Yes the merge makes it writable and replaces it.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup);
    MessageBox::setNextAnswer(MessageBox::vbYes);
    f.w.Command35->click();
    // Files 1 and 2 without headers, with the file merge's extra final CRLF.
    EXPECT_EQ(readFile(target), platform::toAnsi(u("第1段\r\n\r\n第2段\r\n\r\n\r\n")));
    EXPECT_EQ(f.w.statusText(), u("选定文件被合并到<") + target + u(">。"));
}

TEST(MergeFiles, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    FileMerge f;
    f.w.Command34->click();
    f.w.List1_0->selectAll();
    const QString target = f.path(u("3.txt"));
    f.w.Text30->setText(target);
    const QByteArray before = readFile(target);
    // Files may grow to 16 bytes only while the merge writes: the write fails part way.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    MessageBox::setNextAnswer(MessageBox::vbYes);
    f.w.Command35->click();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // The old target is still there byte for byte after the failed write.
    EXPECT_EQ(readFile(target), before);
    // The reason follows the name.
    EXPECT_TRUE(f.w.statusText().startsWith(u("文件合并: 不能写入<") + target + u(">: ")));
    // Longer than the message with an empty reason, so a reason was given.
    EXPECT_GT(f.w.statusText().size(), (u("文件合并: 不能写入<") + target + u(">: 。")).size());

    // A target in a missing folder fails with the same prefix.
    f.w.Text30->setText(f.dir.path() + u("/无此目录/合.txt"));
    f.w.Command35->click();
    EXPECT_TRUE(f.w.statusText().startsWith(u("文件合并: 不能写入<")));
}

TEST(MergeFiles, ReSortsOrderByNumbersAndByTimesOnlyWhenEveryFileIsThere)
{
    FileMerge f;
    writeFile(f.path(u("第10章.txt")), "x");
    writeFile(f.path(u("第2章.txt")), "x");
    // The filter "TXT" still lists the .txt files: all seven are sorted below.
    f.w.Text29->setText(u("TXT"));
    f.w.Command34->click();
    // Starting a day back, each file gets a time one minute after the one before, so the time
    // order is strictly the written order.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    // Written in the order 5, 4, … 1, then the chapters.
    QStringList byTime;
    for (const QString &name :
         {u("5.txt"), u("4.txt"), u("3.txt"), u("2.txt"), u("1.txt"), u("第10章.txt"), u("第2章.txt")}) {
        QFile file(f.path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(base.addSecs(60 * byTime.size()), QFileDevice::FileModificationTime));
        byTime << f.path(name);
    }
    pick(f.w.Combo1[0], u("修改时间顺序"));
    EXPECT_EQ(entries(f.w.List1_0), byTime);
    pick(f.w.Combo1[0], u("数字顺序"));
    // Numbers are taken from the names: 第2章 counts as 2 and 第10章 as 10, which comes last.
    EXPECT_EQ(entries(f.w.List1_0),
              (QStringList{f.path(u("1.txt")), f.path(u("2.txt")), f.path(u("第2章.txt")), f.path(u("3.txt")),
                           f.path(u("4.txt")), f.path(u("5.txt")), f.path(u("第10章.txt"))}));
    const QStringList numeric = entries(f.w.List1_0);
    // With 4.txt gone, the time sort is not applied and the list keeps its number order.
    QFile::remove(f.path(u("4.txt")));
    pick(f.w.Combo1[0], u("修改时间顺序"));
    EXPECT_EQ(entries(f.w.List1_0), numeric);

    f.w.show();
    f.w.SSTab1->setCurrentIndex(13);
    selectEntries(f.w.List1_0, {0, 2});
    saveScreenshot(&f.w, QStringLiteral("batch_file_merge_tab"));
}

TEST(MergeLibrary, TabLooksRight)
{
    LibraryMerge f;
    f.text(u("第一章"), u("一"));
    f.text(u("第二章"), u("二"));
    f.search();
    f.w.Text30->setText(u("全书"));
    f.w.show();
    f.w.SSTab1->setCurrentIndex(13);
    saveScreenshot(&f.w, QStringLiteral("batch_library_merge_tab"));
    // Tooltip text of the merge button.
    EXPECT_EQ(f.w.Command35->toolTip(), u("在书库中将选定文档合并到指定新文档"));
}

TEST(MergeTabs, ADoubleClickOpensTheEntrysOwnDocumentOrFile)
{
    // Documents open from temporary files under the program folder.
    QTemporaryDir app;
    // Documents are opened from temporary files under the program folder, so the program folder is
    // set to a temporary one. Both overrides are cleared at the end.
    platform::setAppPath(app.path() + QLatin1Char('/'));
    QList<QUrl> opened;
    // Records each URL instead of opening it, and reports success.
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    const auto doubleClick = [](QListWidget *list, int row) {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };

    LibraryMerge lib;
    lib.text(u("同名"), u("甲本"));
    lib.text(u("同名"), u("乙本"));
    lib.search();
    // Both titles are 同名. Row 1 must open 乙本's document, not the first match by title.
    pick(lib.w.Combo1[0], u("字符串顺序"));
    lib.w.show();
    lib.w.SSTab1->setCurrentIndex(13);
    doubleClick(lib.w.List1_0, 1);
    ASSERT_EQ(opened.size(), 1);
    // The temporary file holds the text in the ANSI code page.
    EXPECT_EQ(readFile(opened[0].toLocalFile()), platform::toAnsi(u("乙本")));

    FileMerge files;
    files.w.Command34->click();
    files.w.show();
    files.w.SSTab1->setCurrentIndex(13);
    doubleClick(files.w.List1_0, 2);
    ASSERT_EQ(opened.size(), 2);
    // A file entry opens the file itself: row 2 is 3.txt.
    EXPECT_EQ(opened[1].toLocalFile(), files.path(u("3.txt")));
    platform::DesktopOpener::setOpener(nullptr);
    platform::setAppPath(QString());
}

// A read-only target on a read-only disk: it cannot be made writable, and the window says that, not a later
// failure to write, and writes nothing.
TEST(MergeFiles, ATargetThatCannotBeMadeWritableIsNamedWithTheReason)
{
    testsupport::SmallTmpfs fs(256);
    // An empty path means no file system could be mounted, and the test is skipped.
    if (fs.path().isEmpty())
        GTEST_SKIP() << "cannot mount a file system here";
    FileMerge f;
    f.w.Command34->click();
    f.w.List1_0->selectAll();
    const QString target = fs.path() + u("/合并.txt");
    writeFile(target, "old");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup));
    // Remounting read-only after making the file read-only means the merge cannot change its mode,
    // which fails with EROFS.
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(fs.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    f.w.Text30->setText(target);
    MessageBox::setNextAnswer(MessageBox::vbYes);
    f.w.Command35->click();
    EXPECT_EQ(f.w.statusText(),
              u("文件合并: 不能把<") + target + u(">改为可写: ") + platform::IoFault::reason(EROFS) + u("。"));
    EXPECT_EQ(readFile(target), QByteArray("old"));
}

// A target typed as a file an open library holds (its index, its journal to come, the library by a hard link) is
// refused in the status line before any question, and nothing is written to it, nor its mode changed.
TEST(MergeFiles, ATargetAnOpenLibraryHoldsIsRefusedBeforeTheQuestion)
{
    FileMerge f;
    const QString library = QDir(f.dir.path()).canonicalPath() + u("/书库.mdb");
    // The library stays open in this process for the whole test. The insert at the end shows it
    // still works.
    dao::Database db = dao::Database::CreateDatabase(library, QString());
    db.Execute(QStringLiteral("CREATE TABLE t(x)"));
    const QString hardLink = QDir(f.dir.path()).canonicalPath() + u("/硬链接.mdb");
    // A second name for the same library file.
    ASSERT_EQ(::link(QFile::encodeName(library).constData(), QFile::encodeName(hardLink).constData()), 0);
    QTest::mouseClick(f.w.Command34, Qt::LeftButton);
    selectEntries(f.w.List1_0, {0, 1});
    // The index, a journal that may not exist yet, and the hard link.
    for (const QString &target : {library + u("-shm"), library + u("-journal"), hardLink}) {
        SCOPED_TRACE(target.toStdString());
        struct stat before = {};
        // Records whether the target exists, and its inode and mode, to show afterwards that it
        // was neither replaced nor changed.
        const bool there = ::lstat(QFile::encodeName(target).constData(), &before) == 0;
        const int boxes = MessageBox::shownCount();
        f.w.Text30->setText(target);
        QTest::mouseClick(f.w.Command35, Qt::LeftButton);
        // Refused before the overwrite question, so no box is shown.
        EXPECT_EQ(MessageBox::shownCount(), boxes) << "a question was asked";
        EXPECT_TRUE(f.w.statusText().contains(u("本程序打开着的书库"))) << f.w.statusText().toStdString();
        struct stat after = {};
        EXPECT_EQ(::lstat(QFile::encodeName(target).constData(), &after) == 0, there);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    // The last status, for the hard link, names it.
    EXPECT_TRUE(f.w.statusText().contains(u("硬链接")));
    // An empty string: none of the library's locks went missing.
    EXPECT_EQ(testsupport::libraryLocksMissing(library), QString());
    db.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
}
