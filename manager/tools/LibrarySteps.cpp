/*
 * Builds the status sentences for a deletion that did not happen, and passes the below-root
 * deletion to the library's tree editor.
 */
#include "manager/tools/LibrarySteps.h"

#include "store/libraryTreeEditor.h"

namespace LibrarySteps {
QString notDeleted(const QString &title)
{
    return QStringLiteral("已取消删除<") + title + QStringLiteral(">。");
}

QString lockedNotDeleted(const QString &title)
{
    return QStringLiteral("<") + title + QStringLiteral(">受密码保护，没有删除。");
}

// Returns the editor's outcome unchanged, adding no checks of its own.
writeOutcome deleteBelowRoot(ctreebook &book)
{
    return libraryTreeEditor(book).deleteBelowRoot();
}
} // namespace LibrarySteps
