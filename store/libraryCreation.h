#pragma once
// A new empty library at a name the user chose, in the steps a window runs apart so that a disk that does not answer
// holds a wait and never the window: a look at the name (a file held here, its folder, a file there to replace),
// the window's question in between, and the making, with a connection of its own to the file it builds, which a
// worker may run. The library is built under a work name beside its final one, filled there where its maker asks
// (a personal library's categories, a library's type) and takes the name only once whole and on the disk: a
// failure or a stop before that removes the work file (only the one this run made) and leaves the name as it was.
// While it is made, dao::HeldFiles::Making keeps the process off its names.
#include "platform/db/HeldFiles.h"
#include "store/writeOutcome.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class runStop;

class libraryCreation
{
public:
    // The title width of a library made by an object that has none open.
    static constexpr int kTitleWidth = 70;

    struct Look
    {
        QString held;    // a file the engine holds here (or one being made): refused in a box
        QString refusal; // its folder is not there or not a folder, or the maker refuses it: refused with this reason
        bool replacing = false; // a file or a link stands at the name: the user is asked before it is replaced
    };
    // A name the maker refuses for a reason of its own (the file it reads what it fills in from): why, or "" when
    // the library may be made there. Asked by the look, on its worker, before any question.
    using Refusal = std::function<QString(const QString &dbName)>;
    // Looks at the disk. `making`, when given, is the reservation of the name the run holds: its own name is not
    // refused, and its folder becomes known to it.
    static Look look(const QString &dbName, const std::shared_ptr<dao::HeldFiles::Making> &making = {},
                     const Refusal &refuse = {});

    struct Plan
    {
        QString dbName;
        QString treeName;
        QString nrName;
        int btSize = kTitleWidth; // the width of the titles
        bool replacing = false;   // as the look found it, and the user agreed to
        std::shared_ptr<dao::HeldFiles::Making> making;
    };
    // Writes into the built work file (named by `work`) before it takes its name, on a connection of its own;
    // what it answers other than done fails the run. A long fill asks `stopAsked` between its steps and ends as
    // soon as it says yes, so that a stopped run removes its work file and lets its name go without waiting for it.
    using Fill = std::function<writeOutcome(const QString &work, const std::function<bool()> &stopAsked)>;

    struct Made
    {
        writeOutcome outcome; // done; failed, its reason the user's; may stand when only the folder's sync failed
        QString box;          // a refusal the window says in a box too (a file held or in use at the name)
        bool stopped = false; // stopped before the name was taken: nothing stands at it
    };
    // Builds, fills, syncs and puts the library at its name. `stopped` is asked between the steps and `stop`
    // (either may be absent) decides, right before the rename, whether the run may still take the name.
    static Made make(const Plan &plan, const Fill &fill = {}, const std::function<bool()> &stopped = {},
                     runStop *stop = nullptr);

    // Fills a new library with these top categories, in order (its root row written by its first open).
    static Fill withCategories(const QStringList &titles);
    // Makes a new library one of this type (a dictionary, a question bank).
    static Fill ofType(qint32 type);

    // The words of a stopped run.
    static QString stoppedWords() { return QStringLiteral("已中止"); }
};
