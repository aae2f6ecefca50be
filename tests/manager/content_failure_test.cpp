// An item the desktop takes no program for: the main window says so in its first panel, where the item's path
// would otherwise cover it, and the log keeps the line.
#include "managerfixture.h"

#include "common/ModUI.h"
#include "platform/DesktopOpener.h"
#include "platform/codepage.h"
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
