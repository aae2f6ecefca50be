/*
 * Converts between QDateTime and the stored day count through local time: the whole part counts
 * days from kEpoch, and the fraction is the time of day counted forward from midnight, so its sign
 * follows the whole part's.
 */
#include "platform/db/oledate.h"

#include <cmath>

namespace dao {
namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
} // namespace

double toOleDate(const QDateTime &when)
{
    if (!when.isValid())
        return 0.0;
    const QDateTime local = when.toLocalTime();
    const qint64 days = kEpoch.daysTo(local.date());
    const double frac = local.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the integer part is negative and the fraction still adds time: -1.25 is 1899-12-29 06:00.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromOleDate(double days)
{
    // Non-finite or out-of-range counts read as the zero date.
    if (!std::isfinite(days) || days > 2958465.0 || days < -657434.0)
        return zeroDate();
    const double whole = std::trunc(days);
    const double frac = std::fabs(days - whole);
    qint64 ms = std::llround(frac * kMsPerDay);
    qint64 dayCount = static_cast<qint64>(whole);
    // Rounding can reach a full day: a fraction of 0.9999999999 gives 86400000 ms, which is
    // carried into the next day away from the epoch at midnight.
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        ms -= static_cast<qint64>(kMsPerDay);
        dayCount += days >= 0 ? 1 : -1;
    }
    return QDateTime(kEpoch.addDays(dayCount), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QDateTime zeroDate()
{
    return QDateTime(kEpoch, QTime(0, 0));
}
} // namespace dao
