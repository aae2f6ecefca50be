// The password commands: the library's own password, the selected category's, and clearing them all.
#include "manager/FormZelvaneManager.h"

#include "common/vbnum.h"
#include "store/libraryLocks.h"
#include "store/libraryRecords.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublic_passwords.h"

#include <QTreeWidget>

void FormZelvaneManager::menu_更改书库口令_Click()
{
    try {
        // A tree with no top-level item is taken as no library loaded.
        if (tvw1->topLevelItemCount() == 0) {
            showmsg(QStringLiteral("书库还没有装入!"), 0);
            return;
        }
        // Id 1 is the record that the clearing command below reads as the library root. An empty
        // prompt is passed here, while the category command builds its own prompt.
        showmsg(ModPublic::passwordChangeText(ModPublic::changePasswordOutcome(*m_cbook, 1, QString())), 0);
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("口令更改失败：") + QString::fromUtf8(e.what()), 0);
    }
}

void FormZelvaneManager::menu_更改选定类型口令_Click()
{
    try {
        QTreeWidgetItem *node = tvw1->currentItem();
        if (!node || tvw1->topLevelItemCount() == 0) {
            showmsg(QStringLiteral("书库还没有装入或没有选定书类!"), 0);
            return;
        }
        // The node's key is kept as text in KeyRole and converted to the record id.
        const auto id = static_cast<int32_t>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
        // A kind that cannot be read is no "not a category": the user is told the disk's reason.
        const readResult<bool> category = libraryRecords(*m_cbook).isPathResult(id);
        if (category.isFailed()) {
            showmsg(QStringLiteral("不能确认口令: ") + category.reason(), 0);
            return;
        }
        // A result that neither failed nor is ok is treated like a record that is not a category.
        if (!category.ok() || !category.value()) {
            showmsg(QStringLiteral("非书类无口令!"), 0);
            return;
        }
        const QString prompt = QStringLiteral("请输入类型<") + node->text(0) + QStringLiteral(">口令: ");
        showmsg(ModPublic::passwordChangeText(ModPublic::changePasswordOutcome(*m_cbook, id, prompt)), 0);
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("口令更改失败：") + QString::fromUtf8(e.what()), 0);
    }
}

void FormZelvaneManager::menu_清除所有子类口令_Click()
{
    try {
        if (tvw1->topLevelItemCount() == 0)
            return;
        // The root's mark is read once: the stop and the question below both rest on this read, and a read that
        // failed decides nothing.
        qint32 root = 1;
        const readResult<QString> mark = libraryLocks(*m_cbook).getPasswdResult(root, true);
        if (mark.isFailed()) {
            showmsg(QStringLiteral("不能确认口令: ") + mark.reason(), 0);
            return;
        }
        // A mark of "ok" means the library has no password. Clearing category passwords needs one,
        // so the command stops here.
        if (mark.value() == QLatin1String("ok")) {
            showmsg(QStringLiteral("本书库无口令，请先设置书库口令，无书库口令不能更改子类口令！"), 0);
            return;
        }
        // The library password must be given before anything is cleared. A refusal or a cancel
        // only shows the step's own status text.
        if (const ModPublic::PasswordStep step =
                ModPublic::askPasswordFor(*m_cbook, root, QStringLiteral("请输入书库口令"));
            !step) {
            showmsg(step.statusText(), 0);
            return;
        }
        const writeOutcome cleared = libraryLocks(*m_cbook).unpasswordedAllPathOutcome();
        // When the outcome says the clearing may have been stored, the message adds that the
        // library cannot be used before it is reopened.
        showmsg(cleared.told(QStringLiteral("子类口令已全部被清除。"),
                             QStringLiteral("子类口令清除失败：") + cleared.reason(), QStringLiteral("子类口令"),
                             QStringLiteral("清除")) +
                    (cleared.mayHaveStood() ? QStringLiteral("重新打开之前书库不能使用。") : QString()),
                0);
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("子类口令清除失败：") + QString::fromUtf8(e.what()), 0);
    }
}
