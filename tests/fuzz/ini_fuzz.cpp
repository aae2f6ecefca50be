// Settings files come from outside (copied between machines, edited by hand): the reader takes any bytes, and a
// write adds its key without changing a byte of what was there.
#include "fuzztarget.h"

#include "platform/IniFile.h"

#include <QFile>
#include <QHash>

FUZZ_TARGET(ini)
{
    static const QString path = QFile::decodeName(fuzz::scratchFolder()) + QStringLiteral("/fuzz.ini");
    const QByteArray before(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(before) != before.size())
            __builtin_trap();
    }
    using platform::IniFile;
    const QStringList sections = IniFile::sectionNames(path);
    QHash<QString, QString> values;
    for (const QString &section : sections.mid(0, 32)) {
        for (const QString &key : IniFile::keyNames(path, section).mid(0, 32))
            values.insert(section + QChar(0) + key, IniFile::readString(path, section, key, QString()));
    }

    const QString ownSection = QStringLiteral("zelvane fuzz 设置");
    // An input that already has this section, in any letter case, ends the run here, since the
    // write would then change that section instead of adding one.
    for (const QString &s : sections) {
        if (s.compare(ownSection, Qt::CaseInsensitive) == 0)
            return 0;
    }
    // A refused write ends the run quietly; only a write that was accepted has to meet the checks
    // below.
    if (!IniFile::writeString(path, ownSection, QStringLiteral("键"), QStringLiteral("值 1")))
        return 0;
    if (IniFile::readString(path, ownSection, QStringLiteral("键"), QString()) != QStringLiteral("值 1"))
        __builtin_trap();
    QFile f(path);
    // The new key may only be added after the old content: the original bytes must still be the
    // file's first bytes, unchanged.
    if (!f.open(QIODevice::ReadOnly) || !f.readAll().startsWith(before))
        __builtin_trap();
    // Each value read before the write must read the same afterwards, with the pair of names split
    // again at the NUL.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int cut = it.key().indexOf(QChar(0));
        if (IniFile::readString(path, it.key().left(cut), it.key().mid(cut + 1), QString()) != it.value())
            __builtin_trap();
    }
    return 0;
}
