#include "manager/tools/LibrarySteps.h"

#include "platform/db/Error.h"
#include "platform/db/Transaction.h"
#include "store/ctreebook.h"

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

writeOutcome deleteBelowRoot(ctreebook &book)
{
    try {
        dao::Transaction t(book.myDB());
        std::vector<qint32> children;
        const qint32 n = book.getSubID(1, children);
        qint64 deleted = 0;
        for (qint32 i = 1; i <= n && i < static_cast<qint32>(children.size()); ++i) {
            if (children[static_cast<size_t>(i)] <= 0)
                continue;
            const writeOutcome gone = book.deletePathOutcome(children[static_cast<size_t>(i)]);
            // All or nothing: the transaction is not committed, every delete of the run is undone.
            if (!gone.complete())
                return writeOutcome::of(0, true, gone.reason());
            deleted += gone.count();
        }
        t.commit();
        // The root's cached byte total is only shown; a failure to reset it loses nothing.
        (void)book.changeSize(1, 0);
        return writeOutcome::of(deleted, false);
    } catch (const dao::Error &e) {
        return writeOutcome::of(0, true, e.description());
    }
}
} // namespace LibrarySteps
