/*
 * Holds the program's single random sequence and its wallpaper slot table, each a function-local
 * static made on first use. initGlobals seeds the sequence from the time of day and fills the slot
 * table. Until then the slot count is 0, so the slot lookups and key builders answer nothing.
 * Every random integer comes from rnd, which draws from a 64-bit Mersenne Twister.
 */
#include "ui/ModPublicInit.h"

#include "common/ModPublic.h"

#include <QImageReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {
struct SlotTable
{
    int32_t count = 0;
    std::array<ModPublic::WallpaperSlot, 10> entries; // slot 0 unused
};

SlotTable &slotTable()
{
    static SlotTable table;
    return table;
}

// The seed is kept beside the engine so randomSeed can report it; the engine starts as
// seedRandom(0) would leave it.
struct Generator
{
    int32_t seed = 0;
    std::mt19937_64 engine{0};
};

Generator &generator()
{
    static Generator g;
    return g;
}

const char *const kSlotNames[10] = {"",
                                    "文本浏览窗口",
                                    "全屏幕文本",
                                    "文件列表窗口",
                                    "书籍列表窗口",
                                    "查找列表窗口",
                                    "标签列表窗口",
                                    "缩略图列表窗口",
                                    "菜单",
                                    "状态栏"};

int32_t roundEven(double v)
{
    return static_cast<int32_t>(std::nearbyint(v)); // the default rounding mode rounds ties to even
}
} // namespace

namespace ModPublic {
void initGlobals()
{
    seedRandom(randomSeedFor(QTime::currentTime()));
    // A stored picture whose header claims a huge size is refused instead of decoded (megabytes).
    QImageReader::setAllocationLimit(256);
    resetFileTypeTable();
    SlotTable &t = slotTable();
    t.count = 9;
    for (int i = 0; i <= 9; ++i)
        t.entries[i] = WallpaperSlot{QString::fromUtf8(kSlotNames[i]), 0, 0};
}

int32_t wallpaperSlotCount()
{
    return slotTable().count;
}

WallpaperSlot *wallpaperSlots(int slot)
{
    SlotTable &t = slotTable();
    if (slot < 1 || slot > t.count)
        return nullptr;
    return &t.entries[slot];
}

QString wallpaperUseKey(int slot)
{
    const WallpaperSlot *s = wallpaperSlots(slot);
    return s ? QStringLiteral("使用") + s->name + QStringLiteral("背景墙纸") : QString();
}

QString wallpaperIdKey(int slot)
{
    const WallpaperSlot *s = wallpaperSlots(slot);
    return s ? s->name + QStringLiteral("背景墙纸ID") : QString();
}

int32_t randomSeedFor(const QTime &time)
{
    const int seconds = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : 0;
    // Example: noon is 43200 seconds, half a day, so 0.5 × 123456789 = 61728394.5, which rounds to
    // the even 61728394.
    return roundEven(seconds / 86400.0 * 123456789.0);
}

int32_t randomSeed()
{
    return generator().seed;
}

void seedRandom(int32_t seed)
{
    Generator &g = generator();
    g.seed = seed;
    // Going through uint32_t keeps a negative seed to its 32 bits: -1 seeds 4294967295, not a
    // sign-extended 64-bit value.
    g.engine.seed(static_cast<uint64_t>(static_cast<uint32_t>(seed)));
}

double rnd()
{
    // The top 53 bits of a draw are scaled by 2^-53, giving a double from 0 up to but not
    // including 1.
    return static_cast<double>(generator().engine() >> 11) * 0x1.0p-53;
}

int32_t randomInRange(int32_t low, int32_t high)
{
    const int64_t span = int64_t(high) - int64_t(low) + 1;
    if (span > INT32_MAX || span < INT32_MIN)
        return roundEven((double(low) + double(high)) / 2.0);
    const double v = rnd() * double(span) + double(low);
    int64_t r = static_cast<int64_t>(std::nearbyint(v));
    // When high is below low, span is 0 or less and both clamps run in turn, so the answer is
    // high: low 5 and high 3 draw 4 or 5, which is raised to 5 and then lowered to 3.
    if (r < low)
        r = low;
    if (r > high)
        r = high;
    return static_cast<int32_t>(r);
}

int32_t nextIndex(int16_t mode, int32_t &index, int32_t low, int32_t high)
{
    // std::clamp needs low ≤ high, so a reversed range leaves index as given.
    if (low <= high)
        index = std::clamp(index, low, high);
    int32_t next;
    if (mode == 1)
        next = index >= high ? low : index + 1;
    else if (mode == -1)
        next = index <= low ? high : index - 1;
    else
        next = randomInRange(low, high);
    index = next;
    return next;
}
} // namespace ModPublic
