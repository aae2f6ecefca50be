#pragma once
// Steps on a library shared by the windows that shape its tree.
#include "store/writeOutcome.h"

#include <QString>

#include <cstdint>

class ctreebook;

namespace LibrarySteps {
// Deletes everything below the root record, all or nothing. The root (id 1) stays: it is the library itself,
// with its title and password. The records deleted, or nothing with the reason.
writeOutcome deleteBelowRoot(ctreebook &book);
// What the status says when a deletion of `title` ends without deleting: the user said no, or a password
// was refused. Either replaces the "正在删除" shown while the question was up.
QString notDeleted(const QString &title);
QString lockedNotDeleted(const QString &title);
} // namespace LibrarySteps
