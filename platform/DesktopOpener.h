#pragma once
// Opening a file with the desktop's program for its type. No command string is ever built: the file goes to
// the desktop as a file URL. Tests put a recording opener in place, so nothing is launched.
#include <QUrl>

#include <functional>

namespace platform {
class DesktopOpener
{
public:
    // Answers true when the desktop accepted the file.
    using Opener = std::function<bool(const QUrl &)>;

    static bool openFile(const QString &path);
    // True for a file the desktop may run rather than show: a launcher, a script, a Java archive or program
    // descriptor, a Linux or Windows program, known by its extension (case-insensitive) or by its first bytes.
    // Every caller that hands a file to openFile asks the user first for these.
    static bool isProgram(const QString &path);
    // A web or mail address (http, https, ftp, mailto) for the desktop's browser or mail program. Any other
    // scheme, file: included, is refused here: local files go through openFile and its callers' checks.
    static bool openUrl(const QUrl &url);
    // Replaces the desktop for this process; an empty opener brings the desktop back.
    static void setOpener(Opener opener);
};
} // namespace platform
