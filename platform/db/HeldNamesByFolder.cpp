#include "platform/db/HeldNamesByFolder.h"

#include "platform/codepage.h"
#include "platform/db/HeldFiles.h"
#include "platform/diskname.h"

#include <QFile>

namespace dao {

HeldNamesByFolder::Names &HeldNamesByFolder::namesIn(const QString &folder)
{
    auto it = m_folders.find(folder);
    if (it == m_folders.end()) {
        Names names;
        names.native = platform::pathOnDisk(folder.isEmpty() ? QStringLiteral("/") : folder);
        names.held = HeldFiles::heldNamesIn(names.native);
        it = m_folders.insert(folder, names);
    }
    return it.value();
}

QString HeldNamesByFolder::writeRefusal(const QString &folder, const QString &name)
{
    const Names &names = namesIn(folder);
    // The name as it may lie on disk: in UTF-8, or in the code page a name from an old archive has.
    if (names.held.isEmpty() ||
        (!names.held.contains(QFile::encodeName(name)) && !names.held.contains(platform::toAnsi(name)))) {
        // A library's log, index or journal name is refused by its form whoever holds the library: a string
        // test, and one look at the library's name only for such a name.
        return HeldFiles::formRefusal(folder + QLatin1Char('/') + name);
    }
    const QString path = folder + QLatin1Char('/') + name;
    const QString words = HeldFiles::writeRefusal(path);
    return words.isEmpty() ? HeldFiles::refusal(path) : words;
}

QString HeldNamesByFolder::refusal(const QString &path, bool moving)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : path.left(slash);
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    if (const QString held = writeRefusal(folder, name); !held.isEmpty() || !moving)
        return held;
    Names &names = namesIn(folder);
    if (!names.holdingKnown) {
        names.holding = HeldFiles::namesHoldingIn(names.native);
        names.holdingKnown = true;
    }
    if (!names.holding.isEmpty() &&
        (names.holding.contains(QFile::encodeName(name)) || names.holding.contains(platform::toAnsi(name))))
        return HeldFiles::folderRefusal(path);
    return QString();
}

QString HeldNamesByFolder::writeRefusal(const QString &path)
{
    return refusal(path, false);
}

QString HeldNamesByFolder::moveRefusal(const QString &path)
{
    return refusal(path, true);
}

} // namespace dao
