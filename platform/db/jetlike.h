#pragma once
// The LIKE of the library queries: "*" any run, "?" one character, "#" one digit, "[abc]", "[a-z]" and
// "[!…]" one character in or not in a set; case-insensitive. An unbalanced "[" stands for itself.
#include <QString>

namespace dao
{
bool jetLike(const QString &value, const QString &pattern);
} // namespace dao
