// Feeds arbitrary bytes to the shortcut and internet-shortcut readers. Besides memory errors (the sanitizers),
// it checks that whatever the reader accepts is written back and read again to the same fields.
#include "fuzztarget.h"

#include "platform/InternetShortcut.h"
#include "platform/ShellLink.h"

FUZZ_TARGET(shelllink)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    platform::ShellLink link;
    if (link.parse(bytes)) {
        const QByteArray again = link.serialize();
        if (!again.isEmpty()) {
            platform::ShellLink back;
            if (!back.parse(again) || back.targetPath != link.targetPath ||
                back.workingDirectory != link.workingDirectory || back.arguments != link.arguments ||
                back.description != link.description || back.relativePath != link.relativePath ||
                back.iconLocation != link.iconLocation || back.iconIndex != link.iconIndex ||
                back.showCommand != link.showCommand || back.hotKey != link.hotKey)
                __builtin_trap();
        }
    }

    platform::InternetShortcut shortcut;
    if (shortcut.parse(bytes)) {
        const QByteArray again = shortcut.serialize();
        platform::InternetShortcut back;
        if (!again.isEmpty() && (!back.parse(again) || back.url != shortcut.url))
            __builtin_trap();
    }
    return 0;
}
