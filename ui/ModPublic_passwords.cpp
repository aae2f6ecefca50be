#include "ui/ModPublic_passwords.h"

#include "store/ctreebook.h"
#include "ui/Form更改口令.h"
#include "ui/Formps.h"

#include <QFileInfo>

namespace ModPublic {
namespace {
const QString kNoPassword = QStringLiteral("ok");

QString libraryFileName(ctreebook &book)
{
    return QFileInfo(book.myDBName()).fileName();
}
} // namespace

bool checkPassword(ctreebook &book, int32_t id, const QString &title)
{
    qint32 cid = id;
    const QString stored = book.getPasswd(cid, false);
    if (stored == kNoPassword)
        return true;
    Formps dialog;
    dialog.setTitle(title.isEmpty() ? QStringLiteral("请输入书库 ") + libraryFileName(book) + QStringLiteral(" 口令")
                                    : title);
    dialog.exec();
    const QString typed = dialog.passwd();
    dialog.setPasswd(QString());
    // An empty entry never opens anything, not even a category whose stored password is missing.
    if (typed.isEmpty() || !book.verifyPasswd(cid, typed))
        return false;
    book.setPasswdCheckOK(cid);
    return true;
}

bool changePassword(ctreebook &book, int32_t id, const QString &title)
{
    qint32 cid = id == 0 ? 1 : id;
    if (!book.isPath(cid))
        return false;
    // A category protected without a usable stored password is changed with an empty old password, as
    // before: that is the way to give it a password again.
    const QString stored = book.getPasswd(cid, true);
    const bool protectedNow = stored != kNoPassword && !stored.isEmpty();
    Form更改口令 dialog;
    if (protectedNow)
        dialog.setOldPassCheck([&book, cid](const QString &typed) { return book.verifyPasswd(cid, typed); });
    else
        dialog.setOldPassCheck([](const QString &typed) { return typed.isEmpty(); });
    dialog.setTitle(title.isEmpty() ? QStringLiteral("更改书库 ") + libraryFileName(book) + QStringLiteral(" 口令")
                                    : title);
    dialog.exec();
    if (dialog.cancelled())
        return false;
    const QString fresh = dialog.newpass();
    return book.putPasswd(fresh.isEmpty() ? kNoPassword : fresh, cid);
}

bool unlockPathTo(ctreebook &book, int32_t id)
{
    for (qint32 cid : book.lockedCategoriesAbove(id)) {
        const QString prompt =
            cid == 1 ? QString() : QStringLiteral("请输入类型<") + book.BTByID(cid) + QStringLiteral(">口令: ");
        if (!checkPassword(book, cid, prompt))
            return false;
    }
    return true;
}
} // namespace ModPublic
