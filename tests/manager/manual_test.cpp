// The shipped manual: made from its source, naming every command of the main window, and opened by 使用手册
// through the desktop's program for Word documents.
#include "managerfixture.h"
#include "manualcheck.h"
#include "platform/DesktopOpener.h"

namespace {
using namespace managerfixture;

class ManagerManual : public ManagerTest
{
};
} // namespace

TEST_F(ManagerManual, TheMadeManualNamesEveryMenuCommandAndOpensThroughTheDesktop)
{
    const QString doc = manualcheck::manualFolder() + QStringLiteral("ZelvaneManager使用手册.doc");
    EXPECT_TRUE(manualcheck::isWord97(doc)) << doc.toStdString();
    EXPECT_TRUE(manualcheck::isPdf(manualcheck::manualFolder() + QStringLiteral("ZelvaneManager使用手册.pdf")));

    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const QString manual = manualcheck::sourceText(QStringLiteral("manual.fodt"));
    ASSERT_FALSE(manual.isEmpty());
    const QStringList captions = manualcheck::menuCaptions(*w, {QStringLiteral("选择书库文件")});
    EXPECT_GT(captions.size(), 90);
    for (const QString &caption : captions)
        EXPECT_TRUE(manual.contains(caption)) << "the manual does not name " << caption.toStdString();
    // The tool windows and the batch windows' pages are described too.
    for (const char *word : {"复制选定对象", "移动选定对象", "删除选定对象", "处理多余内容", "开始搜索", "加入书库",
                             "更改后缀", "提取标题", "chm转htm", "解压文件", "删除起始空行", "文件合并"})
        EXPECT_TRUE(manual.contains(QString::fromUtf8(word))) << word;

    QStringList opened;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    const QString beside = appFile(QStringLiteral("ZelvaneManager使用手册.doc"));
    ASSERT_TRUE(QFile::copy(doc, beside));
    trigger(*w, QStringLiteral("menu_showMenual"));
    platform::DesktopOpener::setOpener({});
    EXPECT_EQ(opened, QStringList{beside});
    EXPECT_NE(w->panelText(1), QStringLiteral("手册没找到！"));
    w->close();
}
