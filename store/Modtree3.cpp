/*
 * Keeps one process-wide compress-by-type table in function-local statics. loadTypeCompress fills
 * it, setTypeCompress changes one flag, and lookups scan only the first tableCount() entries.
 * isCompressType checks the every-format switch first and then hands off to Modtree2; otherwise
 * the format's flag decides, else the flag of "其它".
 */
#include "store/Modtree3.h"

#include "common/vbnum.h"
#include "store/Modtree2.h"

#include <vector>

namespace Modtree3 {
namespace {
struct typeCompressEntry
{
    QString type;
    int16_t flag = 0;
};

std::vector<typeCompressEntry> &table()
{
    static std::vector<typeCompressEntry> entries;
    return entries;
}

int &tableCount()
{
    static int count = 0;
    return count;
}

bool &everyFormat()
{
    static bool value = false;
    return value;
}

// Bounded by both count and the vector's size, so a count larger than the vector never reads past
// it; on duplicate types the first match wins.
int modtree3FlagIn(const std::vector<typeCompressEntry> &entries, int count, const QString &type)
{
    for (int i = 0; i < count && i < static_cast<int>(entries.size()); ++i) {
        if (entries[i].type == type)
            return entries[i].flag;
    }
    return -1;
}

bool modtree3CompressIn(const std::vector<typeCompressEntry> &entries, int count, bool every, const QString &format)
{
    if (every)
        return Modtree2::isCompressType(format);
    int a = modtree3FlagIn(entries, count, format);
    // Example: "png" has no entry, so the flag of "其它" decides; with an empty table both lookups
    // give -1, which is not 0, so the answer is true.
    if (a == -1)
        a = modtree3FlagIn(entries, count, QStringLiteral("其它"));
    return a != 0;
}
} // namespace

QStringList compressTypeNames()
{
    return {QStringLiteral("txt"), QStringLiteral("doc"), QStringLiteral("exe"), QStringLiteral("pdf"),
            QStringLiteral("jpg"), QStringLiteral("rtf"), QStringLiteral("mp3"), QStringLiteral("rar"),
            QStringLiteral("zip"), QStringLiteral("7z"),  QStringLiteral("其它")};
}

void loadTypeCompress(const std::function<QString(const QString &type)> &readFlag)
{
    auto &entries = table();
    // 21 entries are made, but only the 11 named ones get types and the count becomes 11, so
    // lookups never reach the rest.
    entries.assign(21, typeCompressEntry{});
    const QStringList names = compressTypeNames();
    for (int i = 0; i < names.size(); ++i) {
        entries[i].type = names[i];
        // A step that fails is passed over: the entry keeps its type and the flag 0.
        const std::optional<int32_t> flag = readFlag ? vb::CLng(readFlag(names[i])) : std::nullopt;
        // A number outside the 16-bit range leaves the flag 0 instead of wrapping.
        if (flag && *flag >= INT16_MIN && *flag <= INT16_MAX)
            entries[i].flag = static_cast<int16_t>(*flag);
    }
    tableCount() = static_cast<int>(names.size());
}

void clearTypeCompress()
{
    table().clear();
    tableCount() = 0;
}

void setTypeCompress(const QString &type, int16_t flag)
{
    auto &entries = table();
    for (int i = 0; i < tableCount() && i < static_cast<int>(entries.size()); ++i) {
        if (entries[i].type == type) {
            entries[i].flag = flag;
            return;
        }
    }
}

int getTypeCompress(const QString &type)
{
    return modtree3FlagIn(table(), tableCount(), type);
}

bool isCompressType(const QString &format)
{
    return modtree3CompressIn(table(), tableCount(), everyFormat(), format);
}

std::function<bool(const QString &format)> compressRuleNow()
{
    // Copies the vector, the count and the switch into the lambda, so later loads or edits do not
    // change what the returned rule answers.
    return [entries = table(), count = tableCount(), every = everyFormat()](const QString &format) {
        return modtree3CompressIn(entries, count, every, format);
    };
}

void setCompressEveryFormat(bool value)
{
    everyFormat() = value;
}

bool compressEveryFormat()
{
    return everyFormat();
}
} // namespace Modtree3
