// The notes editor (in both programs) saving a note into a file whose disk stops answering once the name is chosen:
// the window turns, the wait says its seconds with 中止, Esc stops it, the save is said to be in doubt in the one
// shared wording, and the file is never left part-written.
#include "common/MessageBox.h"
#include "common/gui/CommonDialog.h"
#include "diskwait.h"
#include "display/FormNote.h"
#include "hangingmount.h"
#include "pickerfixture.h"
#include "testsupport.h"
#include "ui/FilePaneDiskJob.h"

#include <QDir>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>

#include <atomic>
#include <cstdio>

namespace {
class NoteSaveWait : public PickerLibrary
{
protected:
    void TearDown() override
    {
        FilePaneDiskJob::setBeforeWork({});
        if (editor().isVisible()) {
            if (editor().changed())
                MessageBox::setNextAnswer(MessageBox::vbNo);
            editor().close();
        }
        PickerLibrary::TearDown();
    }
    static FormNote &editor() { return FormNote::instance(); }
    static QString status() { return editor().StatusBar1->currentMessage(); }
};
} // namespace

TEST_F(NoteSaveWait, AHungTargetWaitsVisiblyAndEscLeavesTheSaveInDoubt)
{
    ASSERT_TRUE(book.insertNode1(poem, QByteArray("file note bytes"), QStringLiteral("doc")));
    editor().setCbook(&book);
    editor().setBookID(poem);
    editor().showNotes();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor()));
    editor().rt1->setPlainText(QStringLiteral("行一"));
    const QString folder = dir.filePath(QStringLiteral("hung"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct
    {
        const char *name;
        QString file;
        QPushButton *button;
        int hangsAt; // the disk job (1, 2…) the disk stops answering at: the file note looks before it writes
        const char *shot;
        QByteArray written; // what the save writes whole
    } cases[] = {
        {"the text note", folder + QStringLiteral("/note.txt"), editor().Command2, 1, "note-text-save-wait.png",
         QByteArray("\xD0\xD0\xD2\xBB\r\n")},
        {"the file note", folder + QStringLiteral("/note.doc"), editor().Command4, 2, "note-file-save-wait.png",
         QByteArray("file note bytes")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before("the user's own file");
        testsupport::writeFile(c.file, before);
        // The disk stops answering after the dialog has looked at the name: the mount comes as the save starts.
        testsupport::HangingMount mount;
        std::atomic<int> mounted{0}; // 1 mounted, -1 refused
        std::atomic<int> jobs{0};
        FilePaneDiskJob::setBeforeWork([&mount, &mounted, &jobs, folder, at = c.hangsAt] {
            if (++jobs == at)
                mounted = mount.mount(folder) ? 1 : -1;
        });
        CommonDialog::setNextFileName(c.file);
        const int asked = MessageBox::shownCount();
        // The file is there: the save dialog's "存在. 要覆盖吗?" is the one question.
        MessageBox::setNextAnswer(MessageBox::vbYes);
        diskwait::StallMeter meter;
        diskwait::WhenWaitShows stopper(
            &editor(), [] { return status(); },
            [&c](QPushButton *stop) {
                QDir().mkpath(QStringLiteral(ZELVANE_SHOTS));
                editor().grab().save(QStringLiteral(ZELVANE_SHOTS "/") + QString::fromLatin1(c.shot));
                diskwait::press(stop, diskwait::StopBy::esc, &editor());
            },
            1200);
        QTest::mouseClick(c.button, Qt::LeftButton);
        FilePaneDiskJob::setBeforeWork({});
        if (mounted < 0)
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        ASSERT_TRUE(stopper.seen());
        EXPECT_TRUE(stopper.said().startsWith(QStringLiteral("正在保存文件<") + c.file + QStringLiteral(">…（")))
            << stopper.said().toStdString();
        EXPECT_TRUE(stopper.said().endsWith(QStringLiteral(" 秒）"))) << stopper.said().toStdString();
        std::printf("[ stall ] note save on a hung mount, %s: longest %lld ms, said \"%s\"\n", c.name,
                    static_cast<long long>(meter.longest()), qPrintable(stopper.said()));
        EXPECT_LT(meter.longest(), 1000);
        EXPECT_TRUE(editor().isVisible());
        EXPECT_EQ(MessageBox::shownCount(), asked + 1);
        EXPECT_EQ(MessageBox::dropNextAnswers(), 0);
        EXPECT_EQ(status(), QStringLiteral("已中止，<%1>是否已保存不能确定，请重新打开目录查看。").arg(c.file));
        // The mount goes and the stuck write ends, either way: the file is the one that was there or the note
        // whole, never a part (which is why the stop said "in doubt").
        mount.release();
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        const QByteArray after = testsupport::readFile(c.file);
        EXPECT_TRUE(after == before || after == c.written) << after.toHex().toStdString();
    }
}
