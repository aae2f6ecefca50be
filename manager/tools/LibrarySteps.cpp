#include "manager/tools/LibrarySteps.h"

#include "platform/db/Transaction.h"
#include "store/ctreebook.h"
#include "ui/ModPublic_passwords.h"

#include <QSet>

#include <deque>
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
    const qint32 n = book.getSubID(1, children);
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

bool unlockSubtree(ctreebook &book, int32_t id)
{
    // Parent links come from the file: a record met twice is not walked again.
    QSet<qint32> seen;
    std::deque<qint32> todo{id};
    while (!todo.empty()) {
        const qint32 at = todo.front();
        todo.pop_front();
        if (at <= 0 || seen.contains(at) || !book.isPath(at))
            continue;
        seen.insert(at);
        // The root's password opened the library itself.
        if (at != 1 && !ModPublic::checkPassword(
                           book, at, QStringLiteral("请输入类型<") + book.BTByID(at) + QStringLiteral(">口令: ")))
            return false;
        std::vector<qint32> children;
        const qint32 n = book.getSubID(at, children);
        for (qint32 i = 1; i <= n && i < static_cast<qint32>(children.size()); ++i)
            todo.push_back(children[static_cast<size_t>(i)]);
    }
    return true;
}
} // namespace LibrarySteps
