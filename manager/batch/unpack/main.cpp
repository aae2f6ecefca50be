// zelvane-chm <file.chm> <folder>: unpacks one compiled help file into an empty folder for ZelvaneManager.
// It prints one line per refused entry ("skip<TAB>reason") and at most one "error<TAB>reason" line, and ends
// with a ChmUnpackExit code. The manager runs it under a time and memory limit and takes a crash, a limit or a
// non-zero code for a damaged file.
#include "manager/batch/unpack/ChmUnpack.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: zelvane-chm <file.chm> <folder>\n", stderr);
        return batch::kChmUsage;
    }
    QStringList skipped;
    QString error;
    const int code = batch::unpackChm(QFile::decodeName(argv[1]), QFile::decodeName(argv[2]), skipped, error);
    for (const QString &line : skipped)
        std::printf("skip\t%s\n", line.toUtf8().constData());
    if (code != batch::kChmUnpacked)
        std::printf("error\t%s\n", error.toUtf8().constData());
    std::fflush(stdout);
    return code;
}
