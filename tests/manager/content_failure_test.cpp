// An item the desktop takes no program for: the main window says so in its first panel, where the item's path
// would otherwise cover it, and the log keeps the line.
#include "managerfixture.h"

#include "common/MessageBox.h"
#include "common/ModUI.h"
#include "platform/DesktopOpener.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "testsupport.h"

#include <QUrl>

using namespace managerfixture;

TEST_F(ManagerTest, AnItemNoProgramTakesIsReportedInTheFirstPanelAndTheLog)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("lib.mdb")));
    qint32 id = 0;
    {
        ctreebook book;
        ASSERT_TRUE(book.openDB(lib.path));
        QByteArray bytes("bytes of a kind no viewer shows");
        id = book.insertOrUpdateBin(lib.literature, QStringLiteral("表格"), bytes, static_cast<qint32>(bytes.size()),
                                    QStringLiteral("xyz"), 0);
        ASSERT_GT(id, 0);
        book.closeDB();
    }
    QList<QUrl> offered;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        offered << url;
        return false;
    });
    auto w = start(lib.path);
    w->gotoBookID(id, false);
    doubleClick(*w, node(*w, id));
    platform::DesktopOpener::setOpener({});

    ASSERT_EQ(offered.size(), 1);
    const QString failure =
        QStringLiteral("文件<") + offered[0].toLocalFile() + QStringLiteral(">不能打开: 桌面的启动程序没有启动");
    EXPECT_EQ(w->panelText(1), failure);
    const QString log = platform::fromAnsi(testsupport::readFile(appFile(QStringLiteral("zelvm_log.txt"))));
    EXPECT_TRUE(log.contains(QStringLiteral("showfile出错：") + failure + QStringLiteral("\r\n"))) << log.toStdString();
    w->close();
}

// Whichever read of a double click on a text the disk fails, the pane shows the text or the first panel says why,
// and the clock's ticks (in the last panel) leave that line alone.
TEST_F(ManagerTest, AnItemThatCannotBeReadSaysWhyInTheFirstPanelPastTheClock)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("lib.mdb")));
    auto w = start(lib.path);
    w->gotoBookID(lib.poem, false);
    doubleClick(*w, node(*w, lib.poem));
    const QString poem = w->rt1->toPlainText();
    const QString whole = w->panelText(1);
    ASSERT_EQ(whole, QStringLiteral("文学/诗词/静夜思(txt/1K)"));
    const auto openPoem = [&](const platform::IoFault::Plan &plan) {
        doubleClick(*w, node(*w, lib.readme));
        libraryfixture::writeElsewhere(lib.path);
        testsupport::User boxes;
        platform::IoFaultScope scope(plan);
        doubleClick(*w, node(*w, lib.poem));
        return platform::IoFault::seen();
    };
    const int reads = openPoem({platform::IoFault::Read, 0, EIO, false, m_data.path()});
    ASSERT_GT(reads, 0);
    int told = 0;
    for (int k = 1; k <= reads; ++k) {
        SCOPED_TRACE(k);
        const int boxes = MessageBox::shownCount();
        openPoem({platform::IoFault::Read, k, EIO, true, m_data.path()});
        // The clock ticks as it does every second.
        w->showmsg(QString(), 3);
        w->Timer1->start(0);
        QTest::qWait(20);
        w->Timer1->start(1000);
        ASSERT_FALSE(w->panelText(3).isEmpty()) << "the clock did not tick";
        const QString said = w->panelText(1);
        if (said == whole) {
            EXPECT_EQ(w->rt1->toPlainText(), poem);
            continue;
        }
        // A lock on the way that cannot be read is said in its box, and the line says the same cause: never a
        // wrong password.
        if (MessageBox::shownCount() > boxes) {
            EXPECT_EQ(MessageBox::lastText(), QStringLiteral("不能确认口令: 磁盘读写错误"));
            EXPECT_EQ(said, MessageBox::lastText());
        } else {
            EXPECT_TRUE(said.contains(QStringLiteral("磁盘读写错误"))) << said.toStdString();
        }
        ++told;
    }
    EXPECT_GT(told, 0) << "no failed read reached the item";
    w->close();
}
