#include "ui/LibraryOpenLook.h"

#include "platform/db/SharedMapping.h"
#include "platform/fileexists.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/ModPublicLists.h"
#include "ui/RecentLibraries.h"

std::optional<LibraryOpenLook> LibraryOpenLook::waitFor(QWidget *host, QWidget *area,
                                                        std::function<void(const QString &)> say, const QString &path,
                                                        bool remembered)
{
    const auto lookAt = [path, remembered] {
        LibraryOpenLook l;
        // Its name made whole looks at the file (a stat), never opening it: a descriptor of ours closed on an
        // open library would drop the engine's locks.
        if (remembered) {
            l.remembered = ModPublic::rememberedLibrary(path);
            if (l.remembered.isEmpty())
                return l;
        }
        l.file = RecentLibraries::libraryPathOf(remembered ? l.remembered : path);
        if (!l.file.isEmpty() && platform::isExistingFile(l.file))
            l.refusal = dao::SharedMapping::refusal(l.file);
        return l;
    };
    // A disk that answers answers at once: then no message runs before the library opens, as a window placed
    // just before (maximised, say) must not meet the window manager's answers half-way. Only a look that takes
    // longer is waited for in the wait, which lets messages run.
    FilePaneDiskJob wait(host, area, std::move(say));
    return wait.runAtOnceOrWait<LibraryOpenLook>(QStringLiteral("正在查看书库<%1>…").arg(path), lookAt);
}
