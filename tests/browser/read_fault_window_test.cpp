// The reader's window on a disk that fails a read: a category or an item that cannot be read says so in the
// status bar, and never shows as an empty category or a missing item.
#include "browserfixture.h"

#include "platform/iofault.h"

using platform::IoFault;

namespace {
using namespace browserfixture;

class ReadFaultWindow : public BrowserTest
{
protected:
    // Another program's write makes the window's library object read the file afresh at its next read.
    static void changedElsewhere(const QString &path)
    {
        ctreebook other;
        ASSERT_TRUE(other.openDB(path));
        ASSERT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
        other.closeDB();
    }
};

TEST_F(ReadFaultWindow, UnreadableCategoryAndItemSaySoInsteadOfLookingEmpty)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    changedElsewhere(lib.path);
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, m_data.path()});
        click(*w, node(*w, lib.literature));
        EXPECT_TRUE(IoFault::fired());
        EXPECT_EQ(w->panelText(1), QStringLiteral("不能读取<文学>: 磁盘读写错误"));
        EXPECT_FALSE(w->ListView1->isVisible()) << "no empty list stands for the category";
    }
    // The disk reads again: the same click shows the category.
    click(*w, node(*w, lib.readme));
    click(*w, node(*w, lib.literature));
    EXPECT_TRUE(w->ListView1->isVisible());
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(w->panelText(1), QStringLiteral("文学/2个(1K)"));

    click(*w, node(*w, lib.poems));
    changedElsewhere(lib.path);
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, m_data.path()});
        click(*w, node(*w, lib.poem));
        EXPECT_EQ(w->panelText(2), QStringLiteral("获取数据错误: 磁盘读写错误"));
    }
    click(*w, node(*w, lib.readme));
    click(*w, node(*w, lib.poem));
    EXPECT_EQ(w->panelText(1), QStringLiteral("文学/诗词/静夜思(txt/1K)"));
}
} // namespace
