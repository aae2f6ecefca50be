#include "manager/tools/LibrarySteps.h"

#include "platform/db/Transaction.h"
#include "store/ctreebook.h"
#include "store/readResult.h"

#include <vector>

namespace LibrarySteps {
QString notDeleted(const QString &title)
{
    return QStringLiteral("已取消删除<") + title + QStringLiteral(">。");
}

QString lockedNotDeleted(const QString &title)
{
    return QStringLiteral("<") + title + QStringLiteral(">受密码保护，没有删除。");
}

bool deleteBelowRoot(ctreebook &book)
{
    bool ok = true;
    dao::Transaction t(book.myDB());
    std::vector<qint32> children;
    const readResult<qint32> listed = book.getSubIDResult(1, children);
    // Children that could not be listed were not deleted: no "done" for them.
    if (listed.isFailed())
        return false;
    const qint32 n = listed.value();
    for (qint32 i = 1; i <= n && i < static_cast<qint32>(children.size()); ++i) {
        if (children[static_cast<size_t>(i)] > 0)
            ok = book.deletePath(children[static_cast<size_t>(i)]) && ok;
    }
    if (ok)
        t.commit();
    if (ok)
        book.changeSize(1, 0);
    return ok;
}
} // namespace LibrarySteps
