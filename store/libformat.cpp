/*
 * Keeps the two identity values in function-local statics, which start at their defaults on first
 * use; setIdentity overwrites both, and the getters return copies.
 */
#include "store/libformat.h"

namespace libformat {
namespace {
QString &user()
{
    static QString v = QStringLiteral("zelvUser");
    return v;
}
QString &password()
{
    static QString v = QStringLiteral("qomyHeirloom");
    return v;
}
} // namespace

QString identUser()
{
    return user();
}

QString identPassword()
{
    return password();
}

void setIdentity(const QString &u, const QString &p)
{
    user() = u;
    password() = p;
}
} // namespace libformat
