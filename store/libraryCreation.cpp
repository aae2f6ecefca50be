#include "store/libraryCreation.h"

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/durablebatch.h"
#include "platform/filesync.h"
#include "platform/iofault.h"
#include "platform/renamenoreplace.h"
#include "store/openLibrary.h"
#include "store/runStop.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

#include <cerrno>
#include <sys/stat.h>

libraryCreation::Look libraryCreation::look(const QString &dbName,
                                            const std::shared_ptr<dao::HeldFiles::Making> &making,
                                            const Refusal &refuse)
{
    Look l;
    std::optional<dao::HeldFiles::Maker> maker;
    if (making)
        maker.emplace(*making);
    // A file the engine holds here (the open library by any name, its log, index, journal or waiters' file) is
    // refused with what it is, before any question: it is never offered for replacing.
    l.held = dao::HeldFiles::writeRefusal(dbName);
    if (!l.held.isEmpty())
        return l;
    if (refuse) {
        l.refusal = refuse(dbName);
        if (!l.refusal.isEmpty())
            return l;
    }
    const QFileInfo fi(dbName);
    // A folder that is not there is said as such, by its own name: never as a work file that cannot be made.
    const QString folder = fi.absolutePath();
    struct stat folderState
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &folderState) != 0) {
        const int e = errno;
        l.refusal = e == ENOENT ? QStringLiteral("文件夹 <%1> 不存在").arg(folder)
                                : QStringLiteral("文件夹 <%1> 不能打开: %2").arg(folder, platform::IoFault::reason(e));
        return l;
    }
    if (!S_ISDIR(folderState.st_mode)) {
        l.refusal = QStringLiteral("<%1> 不是文件夹").arg(folder);
        return l;
    }
    if (making)
        making->knowFolder(folderState.st_dev, folderState.st_ino);
    l.replacing = fi.exists() || fi.isSymLink();
    return l;
}

libraryCreation::Made libraryCreation::make(const Plan &plan, const Fill &fill, const std::function<bool()> &stopped,
                                            runStop *stop)
{
    Made made;
    std::optional<dao::HeldFiles::Maker> maker;
    if (plan.making)
        maker.emplace(*plan.making);
    const QString &dbName = plan.dbName;
    const auto fail = [&made](const QString &why) {
        made.outcome = writeOutcome::of(0, true, why);
        return made;
    };
    const std::function<bool()> stopAsked = [&] { return (stop && stop->asked()) || (stopped && stopped()); };
    const auto stoppedHere = [&made] {
        made.stopped = true;
        made.outcome = writeOutcome::of(0, true, stoppedWords());
        return made;
    };
    // What a cut left of an earlier try is removed first.
    platform::DurableBatch::removeStaleParts(QFileInfo(dbName).absolutePath());
    if (stopAsked())
        return stoppedHere();
    const QString hidden = openLibrary::freeHiddenName(dbName);
    if (hidden.isEmpty())
        return fail(QStringLiteral("<%1> 无法建立").arg(dbName));
    // The work file is this run's own from here (its creation fails on any file there): a failure or a stop
    // removes it, and nothing else.
    const auto dropped = [&hidden](Made answer) {
        openLibrary::dropWorkFile(hidden);
        return answer;
    };
    {
        openLibrary builder;
        builder.m_btSize = plan.btSize;
        // Built without waiting for the disk at each step: nobody sees the file before it is synced whole.
        if (!builder.createBookFile(hidden, plan.treeName, plan.nrName, false)) {
            // The work file's name is this program's own: the user reads the name they gave.
            QString why = builder.lastError();
            why.replace(hidden, dbName);
            return dropped(fail(why));
        }
    }
    if (stopAsked())
        return dropped(stoppedHere());
    if (fill) {
        const writeOutcome filled = fill(hidden, stopAsked);
        // A fill that ended on the stop answers it as stopped, whatever it says of its half-filled file.
        if (!filled.complete() && stopAsked())
            return dropped(stoppedHere());
        if (!filled.complete()) {
            QString why = filled.reason();
            why.replace(hidden, dbName);
            return dropped(fail(why));
        }
        if (stopAsked())
            return dropped(stoppedHere());
    }
    // What the closing could not copy back from the log would not follow the rename.
    if (QFileInfo::exists(hidden + QStringLiteral("-wal")) || QFileInfo::exists(hidden + QStringLiteral("-journal")))
        return dropped(fail(QStringLiteral("书库的日志文件没有清除")));
    if (const int e = platform::syncFile(hidden))
        return dropped(fail(QStringLiteral("<%1> 无法写入磁盘: %2").arg(dbName, platform::IoFault::reason(e))));
    // The point of no return: a stop from now on no longer keeps the name from the library.
    if ((stopped && stopped()) || (stop && !stop->pass()))
        return dropped(stoppedHere());
    if (plan.replacing) {
        // Replacing a library that is open here or in another program would lose it silently under them.
        try {
            dao::Database::replaceDatabaseFile(dbName, hidden);
        } catch (const dao::Error &e) {
            openLibrary::dropWorkFile(hidden);
            // One the engine came to hold since the question is refused in its own words.
            if (e.code() == dao::ErrorCode::HeldHere || !dao::HeldFiles::writeRefusal(dbName).isEmpty())
                made.box = e.description();
            else
                made.box = dbName + (e.code() == dao::ErrorCode::Busy ? QStringLiteral(" 正在使用, 不能覆盖.")
                                                                      : QStringLiteral(" 不能删除, 不能覆盖."));
            return fail(e.description());
        }
        made.outcome = writeOutcome::of(1, false);
        return made;
    }
    if (const int e = platform::renameNoReplace(hidden, dbName)) {
        const QString held = dao::HeldFiles::writeRefusal(dbName);
        return dropped(fail(!held.isEmpty() ? held
                            : e == EEXIST
                                ? QStringLiteral("<%1> 已存在").arg(dbName)
                                : QStringLiteral("<%1> 无法建立: %2").arg(dbName, platform::IoFault::reason(e))));
    }
    // The file is whole under its name; only the name may not survive a crash.
    if (const int e = platform::syncFolderOf(dbName)) {
        made.outcome = writeOutcome::unknown(1, platform::IoFault::reason(e));
        return made;
    }
    made.outcome = writeOutcome::of(1, false);
    return made;
}

libraryCreation::Fill libraryCreation::withCategories(const QStringList &titles)
{
    return [titles](const QString &work, const std::function<bool()> &) {
        openLibrary lib;
        writeOutcome made = lib.outcomeOfLastError(lib.openDB(work), 1, QStringLiteral("书库无法打开"));
        for (const QString &title : titles) {
            if (!made.complete())
                break;
            qint32 id = 0;
            made = lib.insertPathBTOutcome(title, 1, 32, id);
        }
        lib.closeDB();
        return made;
    };
}

libraryCreation::Fill libraryCreation::ofType(qint32 type)
{
    return [type](const QString &work, const std::function<bool()> &) {
        openLibrary lib;
        writeOutcome typed = lib.outcomeOfLastError(lib.openDB(work), 1, QStringLiteral("书库无法打开"));
        if (typed.complete())
            typed = lib.setLibraryTypeOutcome(type);
        lib.closeDB();
        return typed;
    };
}
