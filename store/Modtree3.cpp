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
    entries.assign(21, typeCompressEntry{});
    const QStringList names = compressTypeNames();
    for (int i = 0; i < names.size(); ++i) {
        entries[i].type = names[i];
        // A step that fails is passed over: the entry keeps its type and the flag 0.
        const std::optional<int32_t> flag = readFlag ? vb::CLng(readFlag(names[i])) : std::nullopt;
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
    const auto &entries = table();
    for (int i = 0; i < tableCount() && i < static_cast<int>(entries.size()); ++i) {
        if (entries[i].type == type)
            return entries[i].flag;
    }
    return -1;
}

bool isCompressType(const QString &format)
{
    if (everyFormat())
        return Modtree2::isCompressType(format);
    int a = getTypeCompress(format);
    if (a == -1)
        a = getTypeCompress(QStringLiteral("其它"));
    return a != 0;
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
