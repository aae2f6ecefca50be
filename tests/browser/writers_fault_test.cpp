// The browser's writes to the open library on a disk that fails: bookmarks added, renamed and deleted, items
// marked read, text notes saved from the notes editor (also when it closes). After each failure the window
// says so with the reason, shows only what is stored, the library holds what it held, and it stays sound.
#include "browserfixture.h"

#include "common/gui/InputBox.h"
#include "display/FormNote.h"
#include "platform/iofault.h"
#include "store/libverify.h"
#include "support/powercut.h"
#include "support/testsupport.h"

#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>

#include <functional>

namespace {
using namespace browserfixture;
using platform::IoFault;

// A planned fault: the operation, the count `nth` and the errno that IoFaultScope is armed with.
struct faultCase
{
    IoFault::Op op;
    int nth;
    int error;
};

// There are three write plans and two sync plans. Each writer must be reached by at least three of
// them.
const QList<faultCase> kPlans = {
    {IoFault::Write, 1, ENOSPC}, {IoFault::Write, 2, ENOSPC}, {IoFault::Write, 1, EIO},
    {IoFault::Sync, 1, ENOSPC},  {IoFault::Sync, 1, EIO},
};

// Builds the trace label, e.g. {Write, 1, ENOSPC} for "add bookmark" gives "add bookmark at write
// 1 ENOSPC". Any error other than ENOSPC is labelled EIO.
QString nameOf(const char *writer, const faultCase &c)
{
    // Indexed by the numeric value of c.op.
    static const char *const ops[] = {"write", "sync", "truncate", "rename"};
    return QStringLiteral("%1 at %2 %3 %4")
        .arg(QString::fromUtf8(writer), QString::fromLatin1(ops[c.op]))
        .arg(c.nth)
        .arg(c.error == ENOSPC ? "ENOSPC" : "EIO");
}

// The rows the browser writes, in one text.
QString rowsOf(const QString &path)
{
    // Opens its own read-only connection, separate from the window's. A library that will not open
    // yields a marker text, so comparing before and after still works.
    ctreebook b;
    if (!b.openDBReadOnly(path))
        return QStringLiteral("<cannot open>");
    QString out;
    // Three sorted group_concat results joined by '|': tree id:readed, bookmark name:bookID, and
    // note id:Note2 with NULL written as empty. An example result is "1:0,2:1|甲:5|7:批注|".
    for (const QString &sql :
         {QStringLiteral("SELECT group_concat(id||':'||readed, ',') FROM (SELECT id, readed FROM tree ORDER BY id)"),
          QStringLiteral("SELECT group_concat(bookmarkName||':'||bookID, ',') FROM (SELECT * FROM bookmark ORDER BY "
                         "bookmarkName)"),
          QStringLiteral("SELECT group_concat(id||':'||coalesce(Note2,''), ',') FROM note")})
        out += b.myDB().OpenRecordset(sql).value(0).toString() + QLatin1Char('|');
    b.closeDB();
    return out;
}

class BrowserWritersFault : public BrowserTest
{
protected:
    // Disarms the fault first so that the cleanup's own writes succeed. A changed note is closed
    // with the save question pre-answered No.
    void TearDown() override
    {
        IoFault::disarm();
        FormNote &editor = FormNote::instance();
        if (editor.isVisible()) {
            if (editor.changed())
                MessageBox::setNextAnswer(MessageBox::vbNo);
            editor.close();
        }
        BrowserTest::TearDown();
    }

    static void addMark(FormZelvaneBrowser &w, const QString &name)
    {
        // The InputBox answer is queued before the menu action asks for it.
        InputBox::setNextAnswer(name);
        trigger(w, QStringLiteral("menu_加入书签"));
    }
    // Sorted, so that comparisons do not depend on the order the view lists its items.
    static QStringList listed(FormZelvaneBrowser &w)
    {
        QStringList names;
        for (int i = 0; i < w.ListView3->topLevelItemCount(); ++i)
            names << w.ListView3->topLevelItem(i)->text(0);
        names.sort();
        return names;
    }
    // After the marks are added, 书签定位 is triggered; the rename and delete cases then pick their
    // items from ListView3.
    static void showMarks(FormZelvaneBrowser &w, const QStringList &names)
    {
        for (const QString &name : names)
            addMark(w, name);
        trigger(w, QStringLiteral("menu_书签定位"));
    }
    // Typing into rt1 leaves the editor with unsaved text, which the note cases check through
    // changed().
    static FormNote &openNotes(FormZelvaneBrowser &w, const QString &typed)
    {
        trigger(w, QStringLiteral("menu_注解编辑"));
        FormNote &editor = FormNote::instance();
        editor.rt1->setFocus();
        testsupport::typeText(editor.rt1, typed);
        return editor;
    }
};

// One writer under test. It is run once against every plan in kPlans, each time on a fresh
// library.
struct writerCase
{
    const char *name;
    // Brings the window to the point of the write (outside the fault).
    std::function<void(FormZelvaneBrowser &, const Library &)> prepare;
    // The user's action that writes.
    std::function<void(FormZelvaneBrowser &, const Library &)> act;
    // What the user is told, after the failure (the reason is checked as well).
    std::function<QString(FormZelvaneBrowser &)> told;
    // The window shows no more than is stored.
    std::function<void(FormZelvaneBrowser &, const Library &)> shows;
};
} // namespace

TEST_F(BrowserWritersFault, EachWriteThatFailsSaysWhyAndKeepsWhatWasStored)
{
    using W = FormZelvaneBrowser;
    // The main window reports in panel 1, and the notes editor reports in its own status bar.
    auto panel = [](W &w) { return w.panelText(1); };
    auto editorStatus = [](W &) { return FormNote::instance().StatusBar1->currentMessage(); };
    // The colour that read nodes are drawn in; after a failed mark-read, no loaded node may carry
    // it.
    const QColor read(0, 255, 0);
    const QList<writerCase> writers = {
        {"add bookmark", [](W &w, const Library &lib) { ASSERT_TRUE(w.gotoBookID(lib.novel, true, true)); },
         [](W &w, const Library &) { addMark(w, QStringLiteral("新签")); }, panel,
         [](W &w, const Library &) { EXPECT_TRUE(w.panelText(1).startsWith(QStringLiteral("书签<新签>加入失败！"))); }},
        {"rename bookmark",
         [](W &w, const Library &lib) {
             ASSERT_TRUE(w.gotoBookID(lib.novel, true, true));
             showMarks(w, {QStringLiteral("甲")});
             w.ListView3->setCurrentItem(w.ListView3->topLevelItem(0));
         },
         [](W &w, const Library &) {
             InputBox::setNextAnswer(QStringLiteral("丙"));
             trigger(w, QStringLiteral("menu_标签改名"));
         },
         panel,
         [](W &w, const Library &) {
             EXPECT_TRUE(w.panelText(1).startsWith(QStringLiteral("标签改名失败。")));
             EXPECT_EQ(listed(w), QStringList{QStringLiteral("甲")});
         }},
        {"delete bookmarks",
         [](W &w, const Library &lib) {
             ASSERT_TRUE(w.gotoBookID(lib.novel, true, true));
             showMarks(w, {QStringLiteral("甲"), QStringLiteral("乙")});
             w.ListView3->selectAll();
         },
         [](W &w, const Library &) {
             MessageBox::setNextAnswer(MessageBox::vbYes);
             trigger(w, QStringLiteral("menu_删除选定"));
         },
         panel,
         [](W &w, const Library &) {
             // The message counts what was really removed: 0 of the 2 marks.
             EXPECT_TRUE(w.panelText(1).startsWith(QStringLiteral("共删除 0 个书签, 总共有 2 个书签。删除<")));
             // listed() sorts by code point, so 乙 comes before 甲.
             EXPECT_EQ(listed(w), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
         }},
        {"mark read", [](W &w, const Library &lib) { ASSERT_TRUE(w.gotoBookID(lib.literature, false, false)); },
         [](W &w, const Library &) { trigger(w, QStringLiteral("menu_标为已读")); }, panel,
         [read](W &w, const Library &lib) {
             EXPECT_TRUE(w.panelText(1).startsWith(QStringLiteral("标为已读失败")));
             // Loaded nodes only: the others take their colour from the library when they are loaded.
             for (qint32 id : {lib.literature, lib.novels, lib.poems})
                 if (QTreeWidgetItem *item = node(w, id)) {
                     EXPECT_NE(item->foreground(0).color(), read) << id;
                 }
         }},
        {"save text note",
         [](W &w, const Library &lib) {
             ASSERT_TRUE(w.gotoBookID(lib.novel, false, false));
             openNotes(w, QStringLiteral("批注"));
         },
         [](W &, const Library &) { QTest::mouseClick(FormNote::instance().Command5, Qt::LeftButton); }, editorStatus,
         [](W &, const Library &) {
             FormNote &editor = FormNote::instance();
             EXPECT_TRUE(editor.StatusBar1->currentMessage().startsWith(QStringLiteral("文本注解保存失败：")));
             // The text must stay marked as unsaved so that it can be saved again.
             EXPECT_TRUE(editor.changed()) << "the text is still unsaved";
         }},
        {"text note saved on closing",
         [](W &w, const Library &lib) {
             ASSERT_TRUE(w.gotoBookID(lib.novel, false, false));
             openNotes(w, QStringLiteral("批注"));
         },
         [](W &, const Library &) {
             // The answers are queued in the order the boxes appear: first the save question, then
             // the failure report.
             MessageBox::setNextAnswer(MessageBox::vbYes); // 要保存吗？
             MessageBox::setNextAnswer(MessageBox::vbOK);  // the failure
             QTest::mouseClick(FormNote::instance().Command6, Qt::LeftButton);
         },
         [](W &) { return MessageBox::lastText(); },
         [](W &, const Library &) {
             FormNote &editor = FormNote::instance();
             EXPECT_TRUE(MessageBox::lastText().startsWith(QStringLiteral("文本注解保存失败：")));
             // Closing must stop when the save fails.
             EXPECT_TRUE(editor.isVisible()) << "the typed text is not thrown away";
             EXPECT_EQ(editor.rt1->toPlainText(), QStringLiteral("批注"));
             EXPECT_TRUE(editor.changed());
         }},
    };

    // Numbers each run's library file (books1.mdb, books2.mdb, ...) so that no run sees another
    // run's faulted file.
    int n = 0;
    for (const writerCase &c : writers) {
        int fired = 0;
        for (const faultCase &plan : kPlans) {
            SCOPED_TRACE(nameOf(c.name, plan).toStdString());
            const Library lib = makeLibrary(dataPath(QStringLiteral("books%1.mdb").arg(++n)));
            auto w = start(lib.path);
            c.prepare(*w, lib);
            // This snapshot is taken after prepare, whose writes happen outside the fault, so they
            // count as stored.
            const QString before = rowsOf(lib.path);
            bool didFire = false;
            {
                // The fault is armed only around the action; fired() is read before the scope
                // ends.
                platform::IoFaultScope scope({plan.op, plan.nth, plan.error, true, m_data.path()});
                c.act(*w, lib);
                didFire = IoFault::fired();
            }
            // A failed sync may follow a commit that already landed. So only the message is
            // checked, and the stored rows and the window are not compared.
            if (didFire && plan.op == IoFault::Sync) {
                // A commit that failed at its sync may stand: the write is said to be unknown, never failed.
                ++fired;
                const QString told = c.told(*w);
                EXPECT_TRUE(told.contains(IoFault::reason(plan.error))) << told.toStdString();
                EXPECT_TRUE(told.contains(QStringLiteral("不能确定，请重新打开书库查看。"))) << told.toStdString();
                EXPECT_FALSE(told.contains(QStringLiteral("失败"))) << told.toStdString();
            } else if (didFire) {
                ++fired;
                EXPECT_TRUE(c.told(*w).contains(IoFault::reason(plan.error))) << c.told(*w).toStdString();
                c.shows(*w, lib);
                // What was stored before must read back unchanged after the failed write.
                EXPECT_EQ(rowsOf(lib.path), before) << "nothing of the failed write is kept, nothing is lost";
                // The screenshot is taken only for the first write plan.
                if (plan.nth == 1 && plan.op == IoFault::Write && plan.error == ENOSPC)
                    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_write_failed_") + QString::number(n));
            }
            // The editor is closed with No whether or not the fault fired, so the next run starts
            // with it hidden.
            FormNote &editor = FormNote::instance();
            if (editor.isVisible()) {
                MessageBox::setNextAnswer(MessageBox::vbNo);
                editor.close();
            }
            // Integrity and libverify are checked after every plan, including plans that never
            // fired.
            closeWindow(w);
            ctreebook check;
            ASSERT_TRUE(check.openDBReadOnly(lib.path));
            EXPECT_EQ(check.myDB().OpenRecordset(QStringLiteral("PRAGMA integrity_check")).value(0).toString(),
                      QStringLiteral("ok"));
            EXPECT_EQ(libverify::check(check).problems(), 0);
        }
        // Fewer than three firing plans would mean the action never reached its write.
        EXPECT_GE(fired, 3) << c.name << ": the plans reach its write";
    }
}

// With room again the same actions store what they were asked to.
TEST_F(BrowserWritersFault, AfterTheDiskHasRoomAgainTheNoteAndTheMarkAreStored)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    {
        // The same mark is added twice: the first attempt fails under the fault, and the second,
        // unfaulted, must store it.
        platform::IoFaultScope scope({IoFault::Write, 1, ENOSPC, true, m_data.path()});
        addMark(*w, QStringLiteral("签"));
    }
    addMark(*w, QStringLiteral("签"));
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("书签<签>指定到ID="))) << w->panelText(1).toStdString();
    // The stored bookmark must point at the node the window was on.
    EXPECT_EQ(w->cbook()->IDByBookmark(QStringLiteral("签")), lib.novel);

    FormNote &editor = openNotes(*w, QStringLiteral("批注"));
    {
        platform::IoFaultScope scope({IoFault::Write, 1, ENOSPC, true, m_data.path()});
        // The save fails under the fault, then the second click must store the text and clear
        // changed().
        QTest::mouseClick(editor.Command5, Qt::LeftButton);
    }
    testsupport::saveScreenshot(&editor, QStringLiteral("notes_editor_save_failed"));
    QTest::mouseClick(editor.Command5, Qt::LeftButton);
    EXPECT_EQ(editor.StatusBar1->currentMessage(), QStringLiteral("文本注解已保存。"));
    EXPECT_FALSE(editor.changed());
    EXPECT_EQ(w->cbook()->getNode2(lib.novel), QStringLiteral("批注"));
    // With the text saved, closing asks nothing and hides the editor.
    QTest::mouseClick(editor.Command6, Qt::LeftButton);
    EXPECT_FALSE(editor.isVisible());
    closeWindow(w);
}

// The note the editor reports saved is in the library after a power cut at once after the message.
TEST_F(BrowserWritersFault, ANoteReportedSavedSurvivesAPowerCut)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    FormNote &editor = openNotes(*w, QStringLiteral("批注"));
    // Records the writes to the data folder from here on, so the cut states cover the note's save.
    testsupport::PowerCutRecorder recorder(m_data.path());
    QTest::mouseClick(editor.Command5, Qt::LeftButton);
    ASSERT_EQ(editor.StatusBar1->currentMessage(), QStringLiteral("文本注解已保存。"));
    // The mark splits the recorded states: only those that passed it must hold the note.
    recorder.mark(QStringLiteral("saved"));
    recorder.stop();
    QTest::mouseClick(editor.Command6, Qt::LeftButton);
    closeWindow(w);
    int checked = 0;
    // Each cut state is written out to a temporary folder and opened as a library.
    for (const testsupport::CutState &s : recorder.cutStates()) {
        if (!s.passed(QStringLiteral("saved")))
            continue;
        SCOPED_TRACE(s.describe().toStdString());
        QTemporaryDir cut;
        s.writeTo(cut.path());
        ctreebook b;
        ASSERT_TRUE(b.openDBReadOnly(cut.filePath(QStringLiteral("books.mdb"))));
        EXPECT_EQ(b.getNode2(lib.novel), QStringLiteral("批注"));
        ++checked;
    }
    // At least one state after the mark must have been examined, or the loop proved nothing.
    EXPECT_GT(checked, 0);
}
