// Damaged libraries opened in the real window: the window lives, the healthy records are listed, and the
// damage is said.
#include "managerfixture.h"

#include "platform/db/Database.h"

using namespace managerfixture;

namespace {
class DamagedOpen : public ManagerTest
{
protected:
    // Every status line the library object sends the window while f runs.
    QStringList linesDuring(FormZelvaneManager &w, const std::function<void()> &f)
    {
        QStringList lines;
        auto c = QObject::connect(w.cbooks(), &ctreebook::showmsg,
                                  [&lines](qintptr &, const QString &text, bool &) { lines.append(text); });
        f();
        QObject::disconnect(c);
        return lines;
    }
};

TEST_F(DamagedOpen, AChainOfSixtyThousandCategoriesOpensAndIsReportedAsDamage)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("深.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        // 60,000 categories, each under the one before, hanging from the root.
        b.myDB().Execute(QStringLiteral("INSERT INTO tree(id, pid, bt, path, size, attr) "
                                        "WITH RECURSIVE c(i) AS (SELECT 100000 UNION ALL SELECT i + 1 FROM c "
                                        "WHERE i < 159999) SELECT i, CASE WHEN i = 100000 THEN 1 ELSE i - 1 END, "
                                        "'L' || i, 1, 0, 16 FROM c"));
        b.closeDB();
    }
    auto w = start(lib.path);
    ASSERT_EQ(w->currDB(), lib.path);
    EXPECT_NE(node(*w, lib.literature), nullptr) << "the healthy categories are listed";
    EXPECT_NE(node(*w, 100000), nullptr) << "the chain's top is listed too";
    // Opening summed the root once and stored the sum; forgotten again, the next click sums it anew.
    w->cbooks()->changeSize(1, 0);
    const QStringList said = linesDuring(*w, [&] { click(*w, node(*w, 1)); });
    EXPECT_FALSE(said.filter(QStringLiteral("超过 10000 层")).isEmpty()) << said.join('\n').toStdString();
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    doubleClick(*w, node(*w, lib.novel));
    EXPECT_EQ(w->rt1->toPlainText(), QString(kNovelText).replace("\r\n", "\n")) << "the window still works";
}

TEST_F(DamagedOpen, ADamagedItemIsNamedAndItsSiblingsStillShow)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("坏.mdb")));
    damageContent(lib.path, lib.novel);
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    ASSERT_NE(node(*w, lib.novel), nullptr) << "a damaged content still has its record listed";
    doubleClick(*w, node(*w, lib.novel));
    EXPECT_NE(w->rt1->toPlainText(), QString(kNovelText).replace("\r\n", "\n"));
    EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("内容已损坏"))) << w->panelText(1).toStdString();
    doubleClick(*w, node(*w, lib.readme));
    EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("这是一个测试书库。"));
}
} // namespace
