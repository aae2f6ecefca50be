#pragma once
// Helpers shared by the tests.
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <tuple>

class QMimeData;

class QComboBox;
class QWidget;

namespace testsupport {
// Writes `bytes` to `path`, creating folders; fails the current test when it cannot.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// The SHA-256 of the file's bytes; fails the current test when it cannot be read.
QByteArray fileDigest(const QString &path);
// Every (section, key, value) of a settings file, in the file's order.
using IniEntries = QList<std::tuple<QString, QString, QString>>;
IniEntries iniEntries(const QString &file);

// The part of the primary screen a window keeps to: its usable area, four pixels off each edge.
QRect placeArea();
// Shows the window that make() builds over a main window standing in the bottom right corner of placeArea(), so
// that a window centred over it reaches beyond the screen, and answers the window's outer frame once it lies in
// placeArea() or the wait is over.
QRect frameShownOverACornerWindow(const std::function<QWidget *(QWidget *parent)> &make);

// Saves a picture of the widget as <build>/screenshots/<name>.png so a person can look at it; answers the path.
QString saveScreenshot(QWidget *widget, const QString &name);

// A long text as the text panes get it: numbered lines of Chinese with ASCII, each ending in `extra` and CRLF,
// about `bytes` long in the code page.
QString numberedNovel(qsizetype bytes, const QString &extra = QString());
// The text with its line ends as the text panes count them: one character each.
QString oneCharLineEnds(QString text);

// A playable sound file: `ms` milliseconds of a quiet 440 Hz tone, 8 kHz mono 16-bit PCM in a WAV container.
QByteArray pcmWav(int ms);

// Chooses entry `index` of the box as a user does: a click opens the list, the arrow keys and Return choose the
// entry (the box then says `activated`, even for the entry already shown). Fails the current test when it cannot.
void chooseInCombo(QComboBox *combo, int index);
// The pixels the box's style gives the text of its entries: a wider entry is shown cut.
int comboTextRoom(const QComboBox *combo);

// Drags the data over the point of the widget and drops it there, as the platform delivers a drag (enter, move,
// drop, each offering a copy and a move), then lets the event loop run what the drop left to run after it
// (runDropJobs); the action the drop had, or IgnoreAction when it was refused.
Qt::DropAction deliverDrop(QWidget *target, const QPoint &at, const QMimeData *data);
// Runs what drops handled so far left for the event loop (their boxes, questions and commands), as the event
// loop runs it once the drop has returned; what those post in turn waits for the next turn.
void runDropJobs();

// Types `text` into the focused-to-be widget as an input method commits it (so Chinese text arrives as typed),
// replacing what a line edit holds.
void typeText(QWidget *widget, const QString &text);

// Path of a file under tests/fixtures.
QString fixture(const QString &relative);

// The pid of a process that has ended: one no running program has.
int endedPid();

// A device that accepts `limit` bytes and then fails every write: for writes that must survive faults.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 limit);
    QByteArray written() const { return m_data; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override;

private:
    qint64 m_limit;
    QByteArray m_data;
};
} // namespace testsupport
