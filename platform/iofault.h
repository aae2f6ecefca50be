#pragma once
// A seam under every file write of the library file layer (platform/db) and of the plain-file helpers (the
// atomic file, the durable batch, the no-replace rename), under every read of the library file layer and under the
// file pane tree's folder listings: a test arms it to make the Nth write, sync, truncation, rename, read or listing
// fail as a full or failing disk would. Nothing
// arms it outside tests; unarmed, a check costs one atomic load.
#include <QString>

class QFileDevice;

#include <cerrno>

namespace platform {
class IoFault
{
public:
    // List: the reading of a folder's entries for a view of folders (the file pane's tree), apart from Read so that
    // a plan over the library's reads never counts the listings a window makes meanwhile. Unlink: a clean-up's
    // removal of a name its own run made. Look: the look at one entry of a file pane's folder listing (its kind).
    enum Op { Write, Sync, Truncate, Rename, Read, List, Unlink, Look };
    struct Plan
    {
        Op op = Write;
        int nth = 0;        // the operation that fails, counted from 1; 0 only counts
        int error = ENOSPC; // ENOSPC or EIO
        bool sticky = true; // every later operation of that kind fails too, as on a disk that stays full
        QString under;      // only files whose path starts with this take part; "" every file
    };
    static void arm(const Plan &plan);
    static void disarm();
    // Operations of the plan's kind seen since it was armed (those under its path only).
    static int seen();
    // True once the plan made an operation fail.
    static bool fired();
    // Asked before an operation on `path`: 0 to do it, or the errno it must fail with.
    static int check(Op op, const QString &path);
    static int check(Op op, const char *path);

    // What the user is told about a failed file operation, in Chinese: "磁盘空间不足" for a full disk, a short
    // text for each errno a disk or a file name can give, and "系统错误 <number>" for any other.
    static QString reason(int error);
    // The same for an operation of a Qt file that just failed: Qt keeps only the system's English text, so the
    // reason comes from errno, which must still be the failed call's (ask at once); a full disk as Qt names it.
    static QString reasonOf(const QFileDevice &file);
};

// Arms a plan for the length of a scope.
class IoFaultScope
{
public:
    explicit IoFaultScope(const IoFault::Plan &plan) { IoFault::arm(plan); }
    ~IoFaultScope() { IoFault::disarm(); }
    IoFaultScope(const IoFaultScope &) = delete;
    IoFaultScope &operator=(const IoFaultScope &) = delete;
};
} // namespace platform
