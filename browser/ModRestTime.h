#pragma once
// The rest reminder: after every reading segment the reader gets a rest window that cannot be closed before
// the rest is over. It also counts how long the program has run today and since the last rest, and resumes an
// interrupted rest at the next start. Its state lives in memory and in the section "prgControl" of the settings
// file; the main window's timer drives it through restCheck.
//
// Every time it reads comes from one clock, which tests replace. Date-times are kept in the file as
// "yyyy-MM-dd HH:mm:ss" in local time, numbers in plain decimal form.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace ModRestTime {
inline constexpr int32_t kDefaultReadSeconds = 2400;
inline constexpr int32_t kDefaultRestSeconds = 360;
inline constexpr const char *kDateTimeForm = "yyyy-MM-dd HH:mm:ss";

// The two lengths in seconds: a reading segment and the rest after it. The settings dialog changes them; they
// take effect at the next segment start and the next rest.
int32_t readSeconds();
void setReadSeconds(int32_t seconds);
int32_t restSeconds();
void setRestSeconds(int32_t seconds);
// The lengths a number gives, alike from the settings dialog and from the file, so that what the dialog took
// comes back at the next start: a rest of 0 is the default, a reading time of 0 or less too; any other is the
// nearest length the key's range allows, taken before any cast.
int32_t restSecondsOf(double seconds);
int32_t readSecondsOf(double seconds);

// The clock; an empty function brings the system clock back.
QDateTime now();
void setClock(std::function<QDateTime()> clock);

// Reads the program's settings from iniPath, loads the reminder's state and starts the first segment.
void restInit(const QString &iniPath);
// The lengths (restSecondsOf, readSecondsOf) and the rest flag from the file; a missing flag is 1.
void loadRestSettings();
// Finds whether today is a new day for the counters (another day of the month, or a first start dated on
// another day) and loads or resets the first start and the time today.
void dayRollover();
// A new segment from now.
void startSegment();
// The check of the main window's timer: serves an owed or a due rest in the rest window, modal over parent.
// Does nothing while a rest is being served.
void restCheck(QWidget *parent);
// The lengths, the flag and today's total into the file (inside the main window's gathered save).
void saveRestSettings();
// Why the reminder's last record did not reach the file (or its last step stopped), once; "" when nothing
// failed since the last call.
QString takeFailure();

bool serving();

// "HH:MM:SS" of a number of seconds, rounded to the second, the hours wrapping at 24; negative counts as 0.
QString clockText(double seconds);
// Today's running time: time today before this segment plus the segment so far.
QString todayTimeText();
// The segment so far.
QString sessionTimeText();
// The minutes in the rest window's title: the rest length / 60 rounded to the nearest, halves to the even one.
int restMinutes(double restSeconds);

// State, for the rest window and for readers of the code's behaviour.
int32_t restFlag();
double timeToday();
int32_t theDay();
QDateTime firstStartToday();
QDateTime segmentStart();
QDateTime segmentEnd();
// Seconds from the segment start to now.
double segmentSeconds();
// The rest window's tick: today's total and the rest still owed reach the file in one write.
void writeRestProgress(double remaining);
} // namespace ModRestTime
