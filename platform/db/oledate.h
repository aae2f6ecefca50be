#pragma once
// Date/Time values as the library files store them: days since 1899-12-30 in local time, the fraction
// being the time of day (for days before 1899-12-30 the fraction still counts forward from midnight).
#include <QDateTime>

namespace dao {
double toOleDate(const QDateTime &when);
QDateTime fromOleDate(double days);
// The zero date, 1899-12-30 00:00, which a missing date reads as.
QDateTime zeroDate();
} // namespace dao
