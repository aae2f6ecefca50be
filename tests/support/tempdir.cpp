#include "tempdir.h"

#include <QFile>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace testsupport {
TempDir::~TempDir()
{
    if (!isValid() || !autoRemove())
        return;
    // By its bytes, so every name goes whatever its encoding.
    const std::filesystem::path top(QFile::encodeName(path()).toStdString());
    std::error_code failed;
    std::filesystem::remove_all(top, failed);
    if (failed) // A test's own leftover: said on the test's output, as nothing else can act on it.
        std::fprintf(stderr, "could not remove the temporary folder %s: %s\n", top.c_str(), failed.message().c_str());
}
} // namespace testsupport
