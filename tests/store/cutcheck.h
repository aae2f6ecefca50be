#pragma once
// Opening what a power cut left of a library: the rows of the library `name` in a state of the recorder's folder.
#include "powercut.h"
#include "writercases.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace libfixture {
// No value when the state has no file of that name; a failure of the current test (and "") when the file does
// not open as a sound library.
inline std::optional<QString> rowsAfterCut(const testsupport::CutState &state, const QByteArray &name)
{
    if (state.files.find(name) == state.files.end())
        return std::nullopt;
    QTemporaryDir cut;
    state.writeTo(cut.path());
    ctreebook b;
    if (!b.openDBReadOnly(cut.filePath(QString::fromUtf8(name)))) {
        ADD_FAILURE() << "does not open: " << b.lastError().toStdString();
        return QString();
    }
    EXPECT_EQ(b.myDB().OpenRecordset(QStringLiteral("PRAGMA integrity_check")).value(0).toString(),
              QStringLiteral("ok"));
    return snapshotOf(b);
}
} // namespace libfixture
