// 全屏/全窗显示 on an item it cannot show: a damaged content, or any read of the command failed by the disk (once
// and from then on). The view opens with the whole item or not at all, and the first panel says why, as the main
// pane does; a failed read is never "这种类型文档不能全窗口浏览。".
#include "common/MessageBox.h"
#include "display/FormMedia.h"
#include "managerfixture.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "support/testsupport.h"

using namespace managerfixture;

namespace {
const QString kNoFullWindow = QStringLiteral("这种类型文档不能全窗口浏览。");

// What one 全屏/全窗显示 did: the text its view showed (when it opened) and the first panel.
struct fullWindowSeen
{
    bool opened = false;
    QString file;
    QString said;
    int boxes = 0; // message boxes the command showed
};

class FullWindowReadFault : public ManagerTest
{
protected:
    fullWindowSeen showReadme(FormZelvaneManager &w, const platform::IoFault::Plan &plan, int *reads = nullptr)
    {
        fullWindowSeen seen;
        w.showmsg(QString(), 0);
        const int boxes = MessageBox::shownCount();
        // A message box is answered as closed; the view is looked at and closed.
        const auto answer = [&seen](QDialog *d) {
            if (auto *view = qobject_cast<FormMedia *>(d)) {
                seen.opened = true;
                seen.file = view->showFileName();
            }
            d->reject();
        };
        User user({answer, answer, answer});
        {
            platform::IoFaultScope scope(plan);
            trigger(w, "menu_全屏显示1");
            if (reads)
                *reads = platform::IoFault::seen();
        }
        seen.said = w.panelText(1);
        seen.boxes = MessageBox::shownCount() - boxes;
        EXPECT_EQ(user.unexpected(), 0);
        return seen;
    }
};
} // namespace

TEST_F(FullWindowReadFault, ADamagedItemIsNotShownAndThePanelSaysSo)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    libraryfixture::damageContent(lib.path, lib.readme);
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.readme, false));
    const fullWindowSeen seen = showReadme(*w, {platform::IoFault::Read, 0, EIO, false, m_data.path()});
    EXPECT_FALSE(seen.opened) << "an empty or damaged document was shown";
    EXPECT_TRUE(seen.said.contains(QStringLiteral("损坏"))) << seen.said.toStdString();
    EXPECT_TRUE(seen.said.contains(QStringLiteral("说明"))) << seen.said.toStdString();
    w->close();
}

TEST_F(FullWindowReadFault, AnUnreadableItemIsShownWholeOrThePanelSaysWhy)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.readme, false));
    const QString whole = QStringLiteral("这是一个测试书库。");
    int reads = 0;
    libraryfixture::writeElsewhere(lib.path);
    const fullWindowSeen clean = showReadme(*w, {platform::IoFault::Read, 0, EIO, false, m_data.path()}, &reads);
    ASSERT_TRUE(clean.opened);
    EXPECT_EQ(platform::fromAnsi(testsupport::readFile(clean.file)), whole);
    ASSERT_GT(reads, 0);
    int told = 0;
    for (int nth = 1; nth <= reads; ++nth) {
        for (const bool sticky : {false, true}) {
            SCOPED_TRACE(testing::Message() << "read " << nth << (sticky ? " and after" : " once"));
            libraryfixture::writeElsewhere(lib.path);
            const fullWindowSeen seen = showReadme(*w, {platform::IoFault::Read, nth, EIO, sticky, m_data.path()});
            const std::string said = seen.said.toStdString();
            EXPECT_NE(seen.said, kNoFullWindow);
            if (seen.opened) {
                EXPECT_EQ(platform::fromAnsi(testsupport::readFile(seen.file)), whole);
                continue;
            }
            ++told;
            if (seen.boxes > 0) {
                // A lock on the way that cannot be read is said in its box.
                EXPECT_EQ(MessageBox::lastText(), QStringLiteral("不能确认口令: 磁盘读写错误"));
            } else {
                EXPECT_TRUE(seen.said.contains(QStringLiteral("磁盘读写错误"))) << said;
            }
        }
    }
    EXPECT_GT(told, 0) << "no failed read reached the item";
    w->close();
}
