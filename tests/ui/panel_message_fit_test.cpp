// A status message too wide for its panel: only the path or name it holds is cut, never the message's words,
// which could then say the opposite.
#include "ui/Moddrawback.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {
const QString kEllipsis(QChar(0x2026));

TEST(PanelMessageFit, OnlyThePathOrNameIsCutAndTheWordsStayWhole)
{
    const QFontMetrics fm(QApplication::font());
    const QString docx = QStringLiteral("我的资料/文档/读书计划与书目清单(docx/12K)  没有能打开<docx>文件的程序");
    const QString deleting = QStringLiteral("正在删除<我的资料/文档/读书计划与书目清单> ......");
    const QString copying = QStringLiteral("已复制 /home/读者/书库/我的资料.mdb 到 /media/备份/很长的文件夹名字/书库/"
                                           "我的资料.mdb");
    const QString spaced = QStringLiteral("找不到<我的 很长的 书名 第一卷 上册>, 已跳过");
    struct Case
    {
        const char *name;
        QString text;
        QStringList kept;   // whole in what is shown
        QString startsWith; // what is shown starts so
        QString endsWith;   // and ends so
        int spare;          // room: the kept words' width and this many pixels more
    };
    const Case cases[] = {
        {"the path before the words", docx, {QStringLiteral("  没有能打开<docx>文件的程序")}, "我的", "程序", 80},
        {"the name between brackets",
         deleting,
         {QStringLiteral("正在删除<"), QStringLiteral("> ......")},
         "正在删除<",
         "> ......",
         40},
        {"the longer of two paths",
         copying,
         {QStringLiteral("已复制 /home/读者/书库/我的资料.mdb 到 ")},
         "已复制",
         "资料.mdb",
         120},
        {"a name with spaces",
         spaced,
         {QStringLiteral("找不到<"), QStringLiteral(">, 已跳过")},
         "找不到<",
         "已跳过",
         30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int words = 0;
        for (const QString &k : c.kept)
            words += fm.horizontalAdvance(k);
        const int room = words + c.spare;
        ASSERT_GT(fm.horizontalAdvance(c.text), room);
        const QString shown = Moddrawback::fitMessage(c.text, fm, room);
        EXPECT_LE(fm.horizontalAdvance(shown), room) << shown.toStdString();
        EXPECT_TRUE(shown.contains(kEllipsis)) << shown.toStdString();
        for (const QString &k : c.kept)
            EXPECT_TRUE(shown.contains(k)) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(c.startsWith)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.endsWith)) << shown.toStdString();
    }
}

TEST(PanelMessageFit, ATextThatFitsIsShownWholeAndWordsTooWideLoseTheirEnd)
{
    const QFontMetrics fm(QApplication::font());
    const QString text = QStringLiteral("读取书库文件时出错，书库没有打开，请检查文件是否存在");
    EXPECT_EQ(Moddrawback::fitMessage(text, fm, fm.horizontalAdvance(text)), text);
    EXPECT_EQ(Moddrawback::fitMessage(text, fm, 0), text) << "a panel not laid out yet cuts nothing";
    // No path and no name: the start of the message stays readable.
    const int room = fm.horizontalAdvance(text) / 2;
    const QString shown = Moddrawback::fitMessage(text, fm, room);
    EXPECT_LE(fm.horizontalAdvance(shown), room);
    EXPECT_TRUE(shown.endsWith(kEllipsis));
    EXPECT_TRUE(text.startsWith(shown.chopped(1)));
}
} // namespace
