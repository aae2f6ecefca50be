// The manager's search kinds for a dictionary whose library type cannot be read: the failure is said, not
// taken for an ordinary library.
#include "managerfixture.h"

#include "platform/iofault.h"
#include "store/libformat.h"

#include <QComboBox>

using namespace managerfixture;
using platform::IoFault;

namespace {
class DictionaryTypeFault : public ManagerTest
{
};
} // namespace

TEST_F(DictionaryTypeFault, SearchKindsSayTheTypeCouldNotBeRead)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        ASSERT_TRUE(b.setLibraryType(libformat::kDictionaryLibrary));
        b.closeDB();
    }
    auto w = start(lib.path);
    const QString pinyin = QStringLiteral("查找拼音码");
    ASSERT_NE(w->Combo4->findText(pinyin), -1);
    {
        // Another program's write makes the next read go to the disk.
        ctreebook other;
        ASSERT_TRUE(other.openDB(lib.path));
        ASSERT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
        other.closeDB();
    }
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, m_data.path()});
        w->fillSearchKinds();
        EXPECT_TRUE(IoFault::fired());
    }
    EXPECT_EQ(w->panelText(1), QStringLiteral("获取数据错误: 磁盘读写错误"));
    EXPECT_EQ(w->Combo4->findText(pinyin), -1);
    w->fillSearchKinds();
    EXPECT_NE(w->Combo4->findText(pinyin), -1);
}
