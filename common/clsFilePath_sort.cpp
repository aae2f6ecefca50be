// File-name sorting. Every sort is the same exchange sort, kept as it is because the order it leaves equal keys
// in is part of the result (imports store files in this order): for keys 2, 2, 1 it gives 1, the second 2, then
// the first 2. Keys are computed once per entry and travel with it.
#include "common/clsFilePath.h"

#include "common/vbnum.h"
#include "platform/pump.h"

#include <QDateTime>
#include <QFileInfo>

#include <unicode/ucol.h>
#include <unicode/uscript.h>

#include <limits>
#include <memory>
#include <optional>

namespace {
// Runs the exchange sort over names(1 .. n). keyOf(name) answers the key or nothing, which ends the sort where it
// is met; an index beyond the array ends it too. Answers false when the sort ended early.
template <class Key, class KeyOf> bool exchangeSort(vb::Array1<QString> &names, int32_t n, KeyOf keyOf)
{
    const int ub = vb::ubound(names);
    std::vector<std::optional<Key>> keys(static_cast<size_t>(ub) + 1);
    auto keyAt = [&](int i) -> const std::optional<Key> & {
        if (!keys[i])
            keys[i] = keyOf(names[i]);
        return keys[i];
    };
    for (int i = 1; i <= n; ++i) {
        if (i > ub || !keyAt(i))
            return false;
        for (int j = i + 1; j <= n; ++j) {
            if (j > ub || !keyAt(j))
                return false;
            if (*keys[j] < *keys[i]) {
                std::swap(names[i], names[j]);
                std::swap(keys[i], keys[j]);
            }
        }
        platform::pumpMessages();
    }
    return true;
}

struct CollatorCloser
{
    void operator()(UCollator *c) const { ucol_close(c); }
};

// Chinese reading order (pinyin), Latin letters before Chinese characters; case and full or half width make no
// difference (both are third-level differences).
std::unique_ptr<UCollator, CollatorCloser> chineseCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorCloser> c(ucol_open("zh", &status));
    if (U_FAILURE(status) || !c)
        return nullptr;
    ucol_setStrength(c.get(), UCOL_SECONDARY);
    const int32_t order[] = {USCRIPT_LATIN, USCRIPT_HAN};
    ucol_setReorderCodes(c.get(), order, 2, &status);
    return U_FAILURE(status) ? nullptr : std::move(c);
}

QByteArray sortKey(const UCollator *c, const QString &text)
{
    const auto *u = reinterpret_cast<const UChar *>(text.utf16());
    const auto len = static_cast<int32_t>(text.size());
    QByteArray key(64, '\0');
    int32_t need = ucol_getSortKey(c, u, len, reinterpret_cast<uint8_t *>(key.data()), key.size());
    if (need > key.size()) {
        key.resize(need);
        need = ucol_getSortKey(c, u, len, reinterpret_cast<uint8_t *>(key.data()), key.size());
    }
    key.resize(need);
    return key;
}

// The last run of ASCII digits in the text as a number; 0 when there is none or it does not fit in 32 bits.
int32_t getLastNumber(const QString &title)
{
    auto isDigit = [](QChar c) { return c >= '0' && c <= '9'; };
    qsizetype end = title.size();
    while (end > 0 && !isDigit(title[end - 1]))
        --end;
    qsizetype start = end;
    while (start > 0 && isDigit(title[start - 1]))
        --start;
    if (start == end)
        return 0;
    int64_t v = 0;
    for (qsizetype i = start; i < end; ++i) {
        v = v * 10 + (title[i].unicode() - '0');
        if (v > std::numeric_limits<int32_t>::max())
            return 0;
    }
    return static_cast<int32_t>(v);
}

// Whole seconds; a file that cannot be read stands before every other.
qint64 fileTime(const QString &name, bool creation)
{
    const QFileInfo fi(name);
    if (!fi.exists())
        return std::numeric_limits<qint64>::min();
    QDateTime t = creation ? fi.birthTime() : fi.lastModified();
    if (!t.isValid()) // file systems that keep no creation time: the content's time is the nearest
        t = fi.lastModified();
    if (!t.isValid())
        return std::numeric_limits<qint64>::min();
    return t.toSecsSinceEpoch();
}

bool sortByDate(vb::Array1<QString> &names, int32_t n, bool creation)
{
    if (n < 0 || n > vb::ubound(names))
        return false;
    exchangeSort<qint64>(names, n, [creation](const QString &name) { return fileTime(name, creation); });
    return true;
}
} // namespace

void clsFilePath::sortfnamesByStr(vb::Array1<QString> &names, int32_t n)
{
    if (n < 1 || vb::ubound(names) < 1)
        return;
    const auto collator = chineseCollator();
    const int width = static_cast<int>(getFileTitleName(names[1], false).size()) + 6;
    exchangeSort<QByteArray>(names, n, [&](const QString &name) {
        const QString key = padRight(getFileTitleName(name, false), width);
        return collator ? sortKey(collator.get(), key) : key.toCaseFolded().toUtf8();
    });
}

void clsFilePath::sortfnamesByChnStr(vb::Array1<QString> &names, int32_t n)
{
    exchangeSort<QString>(names, n, [this](const QString &name) { return getFileTitleName(name, false); });
}

void clsFilePath::sortfnamesByNum(vb::Array1<QString> &names, int32_t n)
{
    exchangeSort<int32_t>(names, n,
                          [this](const QString &name) { return getLastNumber(getFileTitleName(name, false)); });
}

void clsFilePath::sortfnames3(vb::Array1<QString> &names, int32_t n, const QString &sep)
{
    exchangeSort<int32_t>(names, n, [&](const QString &name) {
        QString title = getFileTitleName(name, false);
        if (!sep.isEmpty())
            title.replace(sep, QStringLiteral("0"));
        return vb::CLng(title);
    });
}

bool clsFilePath::sortfnamesByCreateDate(vb::Array1<QString> &names, int32_t n)
{
    return sortByDate(names, n, true);
}

bool clsFilePath::sortfnamesByWriteDate(vb::Array1<QString> &names, int32_t n)
{
    return sortByDate(names, n, false);
}
