#pragma once
// What an import does while it waits for its sources' disk, and an export for its target's: the reads, listings,
// looks and writes happen on workers, and the calling thread waits for them taking turns. A window gives one that
// runs its messages at each turn, shows the wait with its seconds and a stop, and says who stopped it; without one
// the work simply waits.
#include <QString>

class importDiskWait
{
public:
    virtual ~importDiskWait() = default;
    // A turn of one wait, about every 20 ms while it lasts: `what` is waited for since waitedMs. False once the
    // wait was stopped: the import then ends with what it committed.
    virtual bool waiting(const QString &what, qint64 waitedMs) = 0;
    // The wait the turns were for is over (ended, or stopped).
    virtual void waited() = 0;
    // Why the import ended, for its closing line, once a turn said stop: who stopped it.
    virtual QString stoppedBy() const = 0;
};
