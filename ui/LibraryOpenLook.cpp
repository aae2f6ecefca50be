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
    FilePaneDiskJob wait(host, area, std::move(say));
    return wait.run<LibraryOpenLook>(QStringLiteral("正在查看书库<%1>…").arg(path), lookAt);
}
