#pragma once
#include <QTemporaryDir>

namespace testsupport {
// A temporary folder that is removed whole at the end, names in the ANSI code page included: QTemporaryDir reads
// names as UTF-8 and leaves behind what it cannot decode, so a test that makes such names would fill /tmp run by run.
class TempDir : public QTemporaryDir
{
public:
    using QTemporaryDir::QTemporaryDir;
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
};
} // namespace testsupport
