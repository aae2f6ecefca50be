/*
 * Runs the password change for either the selected category node or the library's root record, and
 * turns the outcome into the status message the window shows. Both commands build a prompt naming
 * the target and pass it with the record id to changePasswordOutcome; passwordChangeText words the
 * result.
 */
#include "ui/PasswordCommands.h"

#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "store/libraryRecords.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublic_passwords.h"

#include <QTreeWidget>

namespace ModPublic {
namespace {
const QString kNothing = QStringLiteral("书库还没有装入或没有选定书类!");

QString outcome(const PasswordChange &change)
{
    return passwordChangeText(change);
}
} // namespace

QString changeSelectedCategoryPassword(ctreebook &book, QTreeWidget *tree)
{
    QTreeWidgetItem *node = tree ? tree->currentItem() : nullptr;
    if (!node)
        return kNothing;
    // The node's key text becomes the record id. A key that Val reads as 0 or less counts as no
    // category, and the store is not asked.
    const auto id = static_cast<int32_t>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
    const readResult<bool> category = id > 0 ? libraryRecords(book).isPathResult(id) : readResult<bool>::none(false);
    // A kind that cannot be read is no "not a category": the user is told the disk's reason.
    if (category.isFailed())
        return QStringLiteral("不能确认口令: ") + category.reason();
    if (!category.ok() || !category.value())
        return QStringLiteral("非书类无口令!");
    return outcome(
        changePasswordOutcome(book, id, QStringLiteral("请输入类型<") + node->text(0) + QStringLiteral(">口令: ")));
}

QString changeLibraryPasswordCommand(ctreebook &book, QTreeWidget *tree, const QString &libraryPath)
{
    // An empty tree means no library is loaded, which gets the same message as a missing
    // selection.
    if (!tree || tree->topLevelItemCount() == 0)
        return kNothing;
    return outcome(changePasswordOutcome(book, 1,
                                         QStringLiteral("请输入书库<") +
                                             clsFilePath().getFileTitleName(libraryPath, false) +
                                             QStringLiteral(">口令: ")));
}
} // namespace ModPublic
