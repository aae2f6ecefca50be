#pragma once
// A mount of the test's own that never answers comes over the folder of a library being made, as the command
// reaches its disk: with the start of the window's nth disk job (the looks before the making: the folder proposed,
// an old file, the name), or as the making itself starts (0). The hooks go at done() or at the end; the mount goes
// at release() or at the end, after them.
#include "diskwait.h"
#include "hangingmount.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/LibraryCreateWait.h"

#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

class MakingMount
{
public:
    MakingMount(const QString &folder, int lookJob) : m_folder(folder)
    {
        if (lookJob)
            FilePaneDiskJob::setBeforeWork([this, lookJob] {
                if (++m_jobs == lookJob)
                    mountNow();
            });
        else
            LibraryCreateWait::setBeforeMaking([this] { mountNow(); });
    }
    ~MakingMount() { done(); }
    MakingMount(const MakingMount &) = delete;
    MakingMount &operator=(const MakingMount &) = delete;

    void done()
    {
        LibraryCreateWait::setBeforeMaking({});
        FilePaneDiskJob::setBeforeWork({});
    }
    // 1 mounted, -1 this process may not mount (why()), 0 the command never came to it.
    int mounted() const { return m_mounted; }
    QString why() const { return m_mount.why(); }
    void release() { m_mount.release(); }

private:
    void mountNow() { m_mounted = m_mount.mount(m_folder) ? 1 : -1; }

    QString m_folder;
    testsupport::HangingMount m_mount;
    std::atomic<int> m_mounted{0};
    std::atomic<int> m_jobs{0};
};

// What every stopped making must have shown: the wait seen, saying `waits` with its seconds, and a window that
// turned (its longest stall printed for the figures).
inline void expectWaitedVisibly(const diskwait::WhenWaitShows &stopper, const diskwait::StallMeter &meter,
                                const QString &waits, const char *what)
{
    EXPECT_TRUE(stopper.seen()) << what;
    EXPECT_TRUE(stopper.said().startsWith(waits) && stopper.said().endsWith(QStringLiteral(" 秒）")))
        << stopper.said().toStdString();
    std::printf("[ stall ] %s on a hung mount: longest %lld ms, said \"%s\"\n", what,
                static_cast<long long>(meter.longest()), qPrintable(stopper.said()));
    EXPECT_LT(meter.longest(), 1000);
}
