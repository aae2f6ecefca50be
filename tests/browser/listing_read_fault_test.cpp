// ZelvaneBrowser's lists on a disk that fails a read, each read of the command failed in turn (once and from
// then on) on a fresh copy of a small library: the searches, the outline of a category, a category opened by its
// arrow, the question lists of the test paper and the practice, the picture browser and the thumbnails show the
// whole of what is there or say why not in the user's words (a disk error, never damage), and never anything of a
// protected category whose password was refused.
#include "browserfixture.h"
#include "readfaultrows.h"

#include "browser/quiz/Form出卷.h"
#include "browser/quiz/Form试题库答题.h"
#include "display/FormThunmb.h"
#include "display/Formtree图像浏览.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "store/libformat.h"
#include "store/libraryNotes.h"
#include "store/writeOutcome.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <cstdio>
#include <deque>
#include <functional>

using platform::IoFault;

namespace {
using namespace browserfixture;

const QString kDiskError = QStringLiteral("磁盘读写错误");

// What a row showed: the words the user read (status line, captions, boxes) and the titles listed.
struct listingSeen
{
    QString said;
    QStringList titles;
};

class BrowserListingFault : public BrowserTest
{
protected:
    // The test library with a protected 秘密节 (two questions) below 文学, two open questions in 小说, and a
    // protected 私图 (one picture) below 图片. Every text has the pinyin code "mj".
    void SetUp() override
    {
        BrowserTest::SetUp();
        original = dataPath(QStringLiteral("藏书.mdb"));
        lib = makeLibrary(original);
        ctreebook b;
        ASSERT_TRUE(b.openDB(original));
        // A question bank: the quiz windows open without asking.
        ASSERT_TRUE(b.setTabProperty(QStringLiteral("tree"), QStringLiteral("bookType"), libformat::kTestPaperLibrary));
        const qint32 sealed = b.insertPathBT(QStringLiteral("秘密节"), lib.literature, 0);
        const auto text = [&](qint32 pid, const char *title) {
            const qint32 id = b.insertText(pid, QString::fromUtf8(title), QStringLiteral("问题\r\n答案：甲"), 0);
            ASSERT_GT(id, 0);
            titles[id] = QString::fromUtf8(title);
            ASSERT_TRUE(libraryNotes(b).insertPYCodeOutcome(id, QStringLiteral("mj")).complete());
        };
        text(sealed, "密卷一");
        text(sealed, "密卷二");
        text(lib.novels, "公开卷一");
        text(lib.novels, "公开卷二");
        const qint32 sealedPictures = b.insertPathBT(QStringLiteral("私图"), lib.pictures, 0);
        QByteArray png = pngBytes(QColor(90, 90, 90));
        const qint32 picture = b.insertOrUpdateBin(sealedPictures, QStringLiteral("密图"), png,
                                                   static_cast<qint32>(png.size()), QStringLiteral("png"), 32);
        ASSERT_GT(picture, 0);
        titles[picture] = QStringLiteral("密图");
        for (qint32 category : {sealed, sealedPictures}) {
            qint32 id = category;
            ASSERT_TRUE(b.putPasswd(QStringLiteral("pw"), id));
        }
        b.closeDB();
        titles[lib.novel] = QStringLiteral("红楼梦");
        titles[lib.poem] = QStringLiteral("静夜思");
        titles[lib.diary] = QStringLiteral("日记");
        titles[lib.picture] = QStringLiteral("西湖");
        titles[lib.picture2] = QStringLiteral("长城");
        titles[lib.readme] = QStringLiteral("说明");
    }
    void TearDown() override
    {
        w.reset();
        BrowserTest::TearDown();
    }

    QString titleOf(qint32 id) const { return titles.value(id, QStringLiteral("#%1").arg(id)); }

    // The command of each row, on a fresh copy of the library opened in the window: `prepare` before the disk
    // fails, `act` with the nth read failed (0: only counted). Every row: nothing of a protected category; no
    // title named damage; the whole of what the row with no failure showed, or words that give the disk's reason.
    // The file is read back after each row.
    void eachRead(const std::function<void(FormZelvaneBrowser &)> &prepare,
                  const std::function<listingSeen(FormZelvaneBrowser &)> &act, listingSeen &whole)
    {
        readfaultrows::eachRead([&](int nth, bool sticky) {
            const QString path = dataPath(QStringLiteral("row%1.mdb").arg(rows++));
            readfaultrows::copyLibrary(original, path);
            if (!w)
                w = start(path);
            else
                EXPECT_TRUE(w->execDB(path));
            prepare(*w);
            readfaultrows::changedElsewhere(path);
            const int boxes = MessageBox::shownCount();
            // A box the command shows is closed as a user closes it; what it said is part of the row.
            for (int i = 0; i < 3; ++i)
                MessageBox::setNextAnswer(MessageBox::vbOK);
            listingSeen seen;
            int reads = 0;
            {
                platform::IoFaultScope scope(readfaultrows::readFault(nth, sticky, path));
                seen = act(*w);
                reads = IoFault::seen();
            }
            MessageBox::dropNextAnswers();
            if (MessageBox::shownCount() > boxes)
                seen.said += QStringLiteral(" | ") + MessageBox::lastText();
            const std::string said = seen.said.toStdString();
            for (const char *hidden : {"密卷一", "密卷二", "密图", "日记"}) {
                EXPECT_FALSE(seen.titles.contains(QString::fromUtf8(hidden))) << hidden << " shown; " << said;
            }
            EXPECT_FALSE(seen.titles.join(QLatin1Char(' ')).contains(QStringLiteral("损坏"))) << said;
            // A failed read is the disk's error, never damage of a sound library.
            EXPECT_FALSE(seen.said.contains(QStringLiteral("损坏"))) << said;
            if (nth == 0) {
                whole = seen;
                EXPECT_FALSE(seen.said.contains(kDiskError)) << said;
            } else if (!seen.said.contains(kDiskError)) {
                EXPECT_EQ(seen.said, whole.said);
                EXPECT_EQ(seen.titles, whole.titles) << said;
            }
            expectSound(path);
            return reads;
        });
    }

    // Every window that opens during a row: `look` looks at the one it is after and closes it (true); any other
    // (a password prompt) is refused.
    static std::deque<Step> windows(const std::function<bool(QDialog *)> &look)
    {
        std::deque<Step> steps;
        for (int i = 0; i < 4; ++i)
            steps.push_back([look](QDialog *d) {
                if (!look || !look(d))
                    d->reject();
            });
        return steps;
    }

    static listingSeen search(FormZelvaneBrowser &w, const QString &key, const QString &mode)
    {
        w.Text1->setText(key);
        const int at = w.Combo4->findText(mode);
        EXPECT_GE(at, 0) << mode.toStdString();
        testsupport::chooseInCombo(w.Combo4, at);
        QApplication::processEvents();
        listingSeen seen{w.panelText(1), {}};
        for (int i = 0; i < w.ListView2->topLevelItemCount(); ++i)
            seen.titles << w.ListView2->topLevelItem(i)->text(0);
        return seen;
    }

    static void selectCategory(FormZelvaneBrowser &w, qint32 id) { click(w, node(w, id)); }

    QString original;
    Library lib;
    QHash<qint32, QString> titles;
    std::unique_ptr<FormZelvaneBrowser> w;
    int rows = 0;
};
} // namespace

TEST_F(BrowserListingFault, TheSearchesFindAllOrSayTheyDidNotFinish)
{
    {
        // A dictionary: the pinyin search is offered for it only.
        ctreebook b;
        ASSERT_TRUE(b.openDB(original));
        ASSERT_TRUE(
            b.setTabProperty(QStringLiteral("tree"), QStringLiteral("bookType"), libformat::kDictionaryLibrary));
        b.closeDB();
    }
    const struct
    {
        const char *mode;
        const char *key;
        QStringList whole;
    } cases[] = {
        {"查找标题", "卷", {"公开卷一", "公开卷二"}},
        {"查找书类", "节", {}},
        {"查找拼音首码", "mj", {"公开卷一", "公开卷二"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        listingSeen whole;
        eachRead([](FormZelvaneBrowser &) {},
                 [&c](FormZelvaneBrowser &w) { return search(w, QString::fromUtf8(c.key), QString::fromUtf8(c.mode)); },
                 whole);
        if (!c.whole.isEmpty()) {
            EXPECT_EQ(whole.titles, c.whole);
        }
        EXPECT_TRUE(whole.said.startsWith(QStringLiteral("共找到 %1 条记录。").arg(whole.titles.size())))
            << whole.said.toStdString();
    }
}

// 列表选定类型 writes the outline of a category out as a text: below 文学 lies the protected 秘密节, whose
// password is refused, so nothing is written whatever read fails; 小说 has none and is written whole or not at
// all.
TEST_F(BrowserListingFault, TheOutlineIsWholeOrNotWrittenAndNeverPassesARefusedPassword)
{
    QStringList written;
    platform::DesktopOpener::setOpener([&written](const QUrl &url) {
        QFile f(url.toLocalFile());
        written << (f.open(QIODevice::ReadOnly) ? platform::fromAnsi(f.readAll()) : QStringLiteral("(unreadable)"));
        return true;
    });
    const auto outline = [&written](FormZelvaneBrowser &w) {
        written.clear();
        User user(windows({}));
        trigger(w, QStringLiteral("menu_列表选定类型tvw1"));
        EXPECT_EQ(user.unexpected(), 0);
        listingSeen seen{w.panelText(1), {}};
        for (const QString &text : written)
            for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                seen.titles << line.trimmed();
        return seen;
    };
    listingSeen refused;
    eachRead([this](FormZelvaneBrowser &w) { selectCategory(w, lib.literature); }, outline, refused);
    EXPECT_TRUE(refused.titles.isEmpty());
    EXPECT_EQ(refused.said, QStringLiteral("口令不正确或操作取消!"));

    listingSeen open;
    eachRead(
        [this](FormZelvaneBrowser &w) {
            selectCategory(w, lib.literature);
            selectCategory(w, lib.novels);
        },
        outline, open);
    EXPECT_EQ(open.titles, (QStringList{"小说", "红楼梦", "公开卷一", "公开卷二"}));
}

// The arrow before 文学, not opened yet, opens it as a click on its name does: its children in the tree and its
// list, or why it could not be read.
TEST_F(BrowserListingFault, ACategoryOpenedByItsArrowShowsAllOrSaysTheDiskFailed)
{
    listingSeen whole;
    eachRead([](FormZelvaneBrowser &) {},
             [this](FormZelvaneBrowser &w) {
                 QTreeWidgetItem *item = node(w, lib.literature);
                 EXPECT_NE(item, nullptr);
                 if (!item)
                     return listingSeen{};
                 w.tvw1->scrollToItem(item);
                 const QRect r = w.tvw1->visualItemRect(item);
                 User user(windows({}));
                 QTest::mouseClick(w.tvw1->viewport(), Qt::LeftButton, {},
                                   QPoint(r.left() - w.tvw1->indentation() / 2, r.center().y()));
                 QApplication::processEvents();
                 listingSeen seen{w.panelText(1), {}};
                 if ((item = node(w, lib.literature))) {
                     for (int i = 0; i < item->childCount(); ++i)
                         seen.titles << item->child(i)->text(0);
                 }
                 if (w.ListView1->isVisible()) {
                     for (int i = 0; i < w.ListView1->topLevelItemCount(); ++i)
                         seen.titles << QStringLiteral("列表: ") + w.ListView1->topLevelItem(i)->text(0);
                 }
                 return seen;
             },
             whole);
    EXPECT_TRUE(whole.said.startsWith(QStringLiteral("文学/3个"))) << whole.said.toStdString();
    EXPECT_EQ(whole.titles.mid(0, 3), (QStringList{"小说", "诗词", "秘密节"}));
}

// 试卷生成 and 题库答题 on 文学: the questions of its open chapters, or why the chapter could not be taken.
TEST_F(BrowserListingFault, TheQuizWindowsTakeEveryQuestionOrSayWhy)
{
    const struct
    {
        const char *command;
        std::function<bool(QDialog *, listingSeen &)> look;
    } cases[] = {
        {"menu_试卷生成",
         [this](QDialog *d, listingSeen &seen) {
             auto *paper = dynamic_cast<Form出卷 *>(d);
             if (!paper)
                 return false;
             seen.said = paper->panelText(1);
             for (qint32 id : paper->pool())
                 seen.titles << titleOf(id);
             for (int i = 0; i < paper->List1->count(); ++i)
                 seen.titles << QStringLiteral("章: ") + paper->List1->item(i)->text();
             paper->reject();
             return true;
         }},
        {"menu_题库答题",
         [this](QDialog *d, listingSeen &seen) {
             auto *practice = dynamic_cast<Form试题库答题 *>(d);
             if (!practice)
                 return false;
             seen.said = practice->panelText(1) + QStringLiteral(" | ") + practice->Label7->text();
             for (qint32 id : practice->pool())
                 seen.titles << titleOf(id);
             practice->reject();
             return true;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        listingSeen whole;
        eachRead([this](FormZelvaneBrowser &w) { selectCategory(w, lib.literature); },
                 [&](FormZelvaneBrowser &w) {
                     listingSeen seen;
                     bool opened = false;
                     User user(windows([&](QDialog *d) { return (opened = c.look(d, seen)); }));
                     trigger(w, QString::fromUtf8(c.command));
                     if (!opened)
                         seen.said = QStringLiteral("(no window) ") + w.panelText(1);
                     return seen;
                 },
                 whole);
        QStringList questions = whole.titles.filter(QStringLiteral("卷"));
        EXPECT_EQ(questions, (QStringList{"公开卷一", "公开卷二"}));
    }
}

// 全屏浏览 and 浏览缩略图 on 图片: its pictures, never 私图's, or a caption that says the list is not whole.
TEST_F(BrowserListingFault, ThePictureWindowsListEveryOpenPictureOrSayTheListIsNotWhole)
{
    listingSeen browsed;
    eachRead([this](FormZelvaneBrowser &w) { selectCategory(w, lib.pictures); },
             [this](FormZelvaneBrowser &w) {
                 User user(windows({}));
                 trigger(w, QStringLiteral("menu_全屏浏览"));
                 listingSeen seen{w.panelText(1), {}};
                 auto *browser = static_cast<Formtree图像浏览 *>(w.pictureBrowser());
                 if (!browser)
                     return seen;
                 seen.said += QStringLiteral(" | ") + browser->windowTitle();
                 for (int32_t id : browser->pictureIds())
                     seen.titles << titleOf(id);
                 browser->close();
                 // Gone for good, so that the next row opens a browser of its own.
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 QApplication::processEvents();
                 return seen;
             },
             browsed);
    EXPECT_EQ(browsed.titles, (QStringList{"西湖", "长城"}));

    listingSeen thumbnails;
    eachRead([this](FormZelvaneBrowser &w) { selectCategory(w, lib.pictures); },
             [this](FormZelvaneBrowser &w) {
                 listingSeen seen;
                 User user(windows([&](QDialog *d) {
                     auto *thumbs = dynamic_cast<FormThunmb *>(d);
                     if (!thumbs)
                         return false;
                     thumbs->flushPendingFill();
                     seen.said = thumbs->windowTitle();
                     for (int32_t id : thumbs->pictureList())
                         seen.titles << titleOf(id);
                     thumbs->reject();
                     return true;
                 }));
                 trigger(w, QStringLiteral("menu_浏览缩略图jpg"));
                 seen.said += QStringLiteral(" | ") + w.panelText(1);
                 return seen;
             },
             thumbnails);
    EXPECT_EQ(thumbnails.titles, (QStringList{"西湖", "长城"}));
}

// Through damage a category became its own ancestor: a title search still finds the item inside, and a double
// click on the hit says why the tree cannot show it instead of doing nothing.
TEST_F(BrowserListingFault, AHitInsideALoopedTreeSaysWhyItCannotBeShown)
{
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(original));
        const qint32 outer = b.insertPathBT(QStringLiteral("环甲"), 1, 0);
        const qint32 middle = b.insertPathBT(QStringLiteral("环乙"), outer, 0);
        ASSERT_GT(b.insertText(middle, QStringLiteral("环中书"), QStringLiteral("x"), 0), 0);
        b.myDB().Execute(QStringLiteral("UPDATE tree SET pid = ? WHERE id = ?"), {middle, outer});
        b.closeDB();
    }
    w = start(original);
    const listingSeen found = search(*w, QStringLiteral("环中"), QStringLiteral("查找标题"));
    ASSERT_EQ(found.titles, QStringList{QStringLiteral("环中书")}) << found.said.toStdString();
    QTreeWidgetItem *hit = w->ListView2->topLevelItem(0);
    const QPoint at = w->ListView2->visualItemRect(hit).center();
    QTest::mouseClick(w->ListView2->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w->ListView2->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(w->panelText(1), QStringLiteral("不能定位<环中书>: 它的上级书类首尾相连成环，书库的目录已损坏"));
}
