#include "browser/ModRestTime.h"

#include "browser/FormtimeFix.h"

#include "common/SettingKeys.h"
#include "common/Settings.h"
#include "common/vbnum.h"
#include "ui/ModPublicMain.h"
#include "ui/SettingsSections.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace ModRestTime {
namespace {
int32_t g_readSeconds = kDefaultReadSeconds;
int32_t g_restSeconds = kDefaultRestSeconds;
std::function<QDateTime()> g_clock;

int32_t g_restFlag = 1;
int32_t g_theDay = 0;
QDateTime g_firstStartToday;
double g_timeToday = 0;
QDateTime g_segmentStart;
QDateTime g_segmentEnd;
bool g_serving = false;
int g_batchDepth = 0;
QString g_failure;

namespace keys = settings::keys;

QString read(const settings::Entry &entry)
{
    return Settings::program().text(entry);
}

void write(const settings::Entry &entry, const QString &value)
{
    Settings::program().setText(entry, value);
}

QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

QString dateTimeText(const QDateTime &t)
{
    return t.toString(QString::fromLatin1(kDateTimeForm));
}

int32_t integerPart(const QString &text)
{
    const double v = std::trunc(vb::Val(text));
    return std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<int32_t>(v) : 0;
}

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    if (!from.isValid() || !to.isValid())
        return 0;
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

QString exceptionText(const std::exception &e)
{
    return QStringLiteral("休息提醒: ") + QString::fromLocal8Bit(e.what());
}

// The reminder's own writes of one step reach the file together. They run from timer ticks only, never inside
// the main window's gathered save (which does not let events run), and a step inside another step joins it.
// A step the file did not take is kept for the main window to tell.
class Batch
{
public:
    Batch() { ++g_batchDepth; }
    ~Batch()
    {
        // The reminder's state is in the file at once: a program that is killed owes its rest at the next start.
        if (--g_batchDepth == 0)
            ModPublic::saveProgramSettings(
                [](const QString &why) { g_failure = QStringLiteral("休息提醒的记录未能写入: ") + why; });
    }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;
};

int32_t effectiveSegment()
{
    return g_readSeconds > 0 ? g_readSeconds : kDefaultReadSeconds;
}

// The rest window for owed seconds; afterwards a new segment, and the file says no rest is owed.
void serveRest(QWidget *parent, double owed)
{
    g_serving = true;
    int result = QDialog::Accepted;
    try {
        QPointer<FormtimeFix> window = new FormtimeFix(owed, parent);
        result = window->exec();
        delete window.data();
    } catch (const std::exception &e) {
        // A rest window that could not be shown is no rest served: it stays owed.
        result = QDialog::Rejected;
        g_failure = exceptionText(e);
    }
    g_serving = false;
    // Only a rest served to its end is over; one cut short by the end of the program stays owed in the file and
    // comes first at the next start.
    if (result != QDialog::Accepted)
        return;
    Batch batch;
    startSegment();
    g_restFlag = 0;
    write(keys::illegalEnd, QStringLiteral("0"));
    write(keys::restOwed, QStringLiteral("0"));
}
} // namespace

int32_t readSeconds()
{
    return g_readSeconds;
}

void setReadSeconds(int32_t seconds)
{
    g_readSeconds = seconds;
}

int32_t restSeconds()
{
    return g_restSeconds;
}

void setRestSeconds(int32_t seconds)
{
    g_restSeconds = seconds;
}

int32_t restSecondsOf(double seconds)
{
    const double whole = std::nearbyint(seconds);
    return whole == 0 || std::isnan(whole) ? kDefaultRestSeconds : keys::restLength.nearestWhole(whole);
}

int32_t readSecondsOf(double seconds)
{
    const double whole = std::nearbyint(seconds);
    return !(whole > 0) ? kDefaultReadSeconds : keys::segmentLength.nearestWhole(whole);
}

QDateTime now()
{
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

void setClock(std::function<QDateTime()> clock)
{
    g_clock = std::move(clock);
}

void restInit(const QString &iniPath)
{
    // The program's start: the settings are read from the file once, here.
    Settings::program().load(iniPath);
    g_serving = false;
    try {
        loadRestSettings();
        Batch batch;
        startSegment();
    } catch (const std::exception &e) {
        g_failure = exceptionText(e);
    }
}

void loadRestSettings()
{
    g_restSeconds = restSecondsOf(vb::Val(read(keys::restLength)));
    g_readSeconds = readSecondsOf(vb::Val(read(keys::segmentLength)));
    const QString flag = read(keys::illegalEnd);
    g_restFlag = flag.isEmpty() ? 1 : integerPart(flag);
}

void dayRollover()
{
    const QDateTime t = now();
    g_segmentStart = t;
    const int32_t day = integerPart(read(keys::dayNumber));
    const QString startText = read(keys::dayStart).trimmed();
    const QDateTime stored = QDateTime::fromString(startText, QString::fromLatin1(kDateTimeForm));
    // The day of the month alone would carry a count over from the same day of another month.
    const bool otherDate = !startText.isEmpty() && (!stored.isValid() || stored.date() != t.date());
    Batch batch;
    if (t.date().day() != day || otherDate) {
        g_theDay = t.date().day();
        g_firstStartToday = t;
        write(keys::dayStart, dateTimeText(t));
        g_timeToday = 0;
        write(keys::dayTotal, QStringLiteral("0"));
        write(keys::dayNumber, QString::number(g_theDay));
        return;
    }
    g_theDay = day;
    if (startText.isEmpty()) {
        g_firstStartToday = t;
        write(keys::dayStart, dateTimeText(t));
    } else {
        g_firstStartToday = stored;
    }
    const QString total = read(keys::dayTotal).trimmed();
    if (total.isEmpty()) {
        g_timeToday = secondsBetween(g_firstStartToday, t);
        write(keys::dayTotal, numberText(g_timeToday));
    } else {
        g_timeToday = vb::Val(total);
    }
}

void startSegment()
{
    try {
        dayRollover();
    } catch (const std::exception &e) {
        // The segment starts all the same: reading goes on, and the reason is told.
        g_failure = exceptionText(e);
    }
    g_segmentStart = now();
    g_segmentEnd = g_segmentStart.addSecs(effectiveSegment());
}

void restCheck(QWidget *parent)
{
    if (g_serving)
        return;
    try {
        if (integerPart(read(keys::illegalEnd)) != 0) {
            double owed = vb::Val(read(keys::restOwed));
            if (owed < 0) {
                Batch batch;
                write(keys::illegalEnd, QString::number(g_restFlag));
                write(keys::restOwed, QStringLiteral("0"));
                return;
            }
            if (owed > 0) {
                // A rest never owes more than a whole rest: a hand-edited number would keep the window for good.
                owed = std::min(owed, static_cast<double>(std::max(g_restSeconds, 0)));
                serveRest(parent, owed);
                return;
            }
        }
        if (now() > g_segmentEnd) {
            g_restFlag = 1;
            {
                // On disk before the rest window shows: a program killed during the rest owes it at the next start.
                Batch batch;
                write(keys::illegalEnd, QStringLiteral("1"));
            }
            serveRest(parent, g_restSeconds);
        }
    } catch (const std::exception &e) {
        g_serving = false;
        g_failure = exceptionText(e);
    }
}

void saveRestSettings()
{
    // Inside the main window's gathered save, which says so when the whole save fails.
    write(keys::restLength, QString::number(g_restSeconds));
    write(keys::segmentLength, QString::number(g_readSeconds));
    write(keys::illegalEnd, QString::number(g_restFlag));
    const double span = segmentSeconds();
    write(keys::dayTotal, numberText(g_timeToday + span));
    write(keys::segmentStart, dateTimeText(g_segmentStart));
    write(keys::segmentTotal, numberText(span));
}

QString takeFailure()
{
    return std::exchange(g_failure, QString());
}

bool serving()
{
    return g_serving;
}

QString clockText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const auto whole = static_cast<qint64>(std::fmod(std::nearbyint(seconds), 86400.0));
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString todayTimeText()
{
    return clockText(g_timeToday + segmentSeconds());
}

QString sessionTimeText()
{
    return clockText(segmentSeconds());
}

int restMinutes(double restSeconds)
{
    return static_cast<int>(std::nearbyint(restSeconds / 60.0));
}

int32_t restFlag()
{
    return g_restFlag;
}

double timeToday()
{
    return g_timeToday;
}

int32_t theDay()
{
    return g_theDay;
}

QDateTime firstStartToday()
{
    return g_firstStartToday;
}

QDateTime segmentStart()
{
    return g_segmentStart;
}

QDateTime segmentEnd()
{
    return g_segmentEnd;
}

double segmentSeconds()
{
    return secondsBetween(g_segmentStart, now());
}

void writeRestProgress(double remaining)
{
    Batch batch;
    write(keys::dayTotal, numberText(g_timeToday + segmentSeconds()));
    write(keys::restOwed, numberText(remaining));
}
} // namespace ModRestTime
