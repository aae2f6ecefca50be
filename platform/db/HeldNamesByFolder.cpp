#include "platform/db/HeldNamesByFolder.h"

#include "platform/codepage.h"
#include "platform/db/HeldFiles.h"
#include "platform/diskname.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

#include <utility>

namespace dao {

namespace {
// Whether `name` is in `list` as it may lie on disk: in UTF-8, or in the code page a name from an old archive has.
bool heldListed(const QList<QByteArray> &list, QStringView name)
{
    if (list.isEmpty())
        return false;
    const QString text = name.toString();
    return list.contains(QFile::encodeName(text)) || list.contains(platform::toAnsi(text));
}

QString heldPathOf(QStringView folder, QStringView name)
{
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(QLatin1Char('/')).append(name);
    return path;
}

// Whether a regular file may stand at `name` in the folder `folderNative` names, for the in-use question to ask
// about. A missing name (the new name of most renames) costs one stat here, where the question's own look would
// walk the path component by component for a name in a code page.
bool fileMayStand(const QByteArray &folderNative, QStringView name)
{
    const QString text = name.toString();
    const QByteArray utf8 = QFile::encodeName(text);
    QByteArray native = folderNative;
    native.append('/').append(utf8);
    struct stat st = {};
    if (::stat(native.constData(), &st) == 0)
        return S_ISREG(st.st_mode);
    if (errno != ENOENT)
        return true; // the question itself says why it cannot tell
    // A name from an old archive may lie on disk in its code page.
    return platform::toAnsi(text) != utf8;
}

// A path split at its last '/': the folder ("." for a bare name) and the name.
std::pair<QStringView, QStringView> splitHeldPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QStringView(u"."), QStringView(path)};
    return {QStringView(path).left(slash), QStringView(path).mid(slash + 1)};
}
} // namespace

HeldNamesByFolder::Names &HeldNamesByFolder::namesIn(QStringView folder)
{
    if (m_last && folder == m_lastFolder)
        return *m_last;
    m_lastFolder = folder.toString();
    auto it = m_folders.find(m_lastFolder);
    if (it == m_folders.end()) {
        Names names;
        names.native = platform::pathOnDisk(m_lastFolder.isEmpty() ? QStringLiteral("/") : m_lastFolder);
        names.held = HeldFiles::heldNamesIn(names.native);
        it = m_folders.insert(m_lastFolder, names);
    }
    // An insert may move every entry: the pointer is taken after it, and only namesIn inserts.
    m_last = &it.value();
    return *m_last;
}

QString HeldNamesByFolder::refusal(QStringView folder, QStringView name, bool moving)
{
    Names &names = namesIn(folder);
    if (heldListed(names.held, name)) {
        const QString path = heldPathOf(folder, name);
        const QString words = HeldFiles::writeRefusal(path);
        return words.isEmpty() ? HeldFiles::refusal(path) : words;
    }
    // A library's log, index or journal name is refused by its form whoever holds the library: a string test,
    // and one look at the library's name only for such a name.
    if (HeldFiles::hasCompanionForm(name))
        if (QString words = HeldFiles::formRefusal(heldPathOf(folder, name)); !words.isEmpty())
            return words;
    // A library another program has open, or of which that cannot be told: inUseRefusal's question, which looks
    // no further than a stat for a missing name and a header read for a file that is no library; the other
    // processes' descriptors are looked at once for the run (an OpenElsewhere::Scope of the caller).
    if (fileMayStand(names.native, name))
        if (QString words = HeldFiles::inUseRefusal(heldPathOf(folder, name)); !words.isEmpty())
            return words;
    if (!moving)
        return QString();
    if (!names.holdingKnown) {
        names.holding = HeldFiles::namesHoldingIn(names.native);
        names.holdingKnown = true;
    }
    return heldListed(names.holding, name) ? HeldFiles::folderRefusal(heldPathOf(folder, name)) : QString();
}

QString HeldNamesByFolder::writeRefusal(QStringView folder, QStringView name)
{
    return refusal(folder, name, false);
}

QString HeldNamesByFolder::writeRefusal(const QString &path)
{
    const auto [folder, name] = splitHeldPath(path);
    return refusal(folder, name, false);
}

QString HeldNamesByFolder::moveRefusal(const QString &path)
{
    const auto [folder, name] = splitHeldPath(path);
    return refusal(folder, name, true);
}

} // namespace dao
