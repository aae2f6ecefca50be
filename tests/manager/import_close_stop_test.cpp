// A close of the main window or a termination signal while the main window imports a folder or a list of files
// stops the import after its next commit: what it committed stays, its line says that count, and the window closes
// once the import has ended.
#include "managerfixture.h"

#include "manager/LibraryImport.h"
#include "support/testsupport.h"
#include "support/wmclose.h"
#include "ui/LongCommand.h"
#include "ui/ModUIStartup.h"

#include <QDir>
#include <QRegularExpression>

#include <csignal>

#include <signal.h>
#include <unistd.h>

using namespace managerfixture;

namespace {
class ImportCloseStop : public ManagerTest
{
protected:
    void TearDown() override
    {
        w.reset();
        ManagerTest::TearDown();
    }

    std::unique_ptr<FormZelvaneManager> w;
};

// 700 files; the close or signal comes at the 10th file's progress line. The folder import commits at 500 files
// at the latest and the file-list import at 200, so a stop at the next commit stores at least the 10 files before
// it and at most one batch more; an import that ran on would store all 700.
TEST_F(ImportCloseStop, ACloseOrASignalStopsAnImportAfterItsNextCommitWithTheCountItStored)
{
    DefaultSignalsAfter restore;
    enum class Intrusion { Close, CloseBox, Sigterm, Sighup };
    enum class Import { Folder, FileList };
    const struct
    {
        const char *name;
        Import import;
        Intrusion intrusion;
    } cases[] = {
        {"the folder import, the main window's close", Import::Folder, Intrusion::Close},
        {"the folder import, the main window's close box", Import::Folder, Intrusion::CloseBox},
        {"the folder import, SIGTERM", Import::Folder, Intrusion::Sigterm},
        {"the folder import, SIGHUP", Import::Folder, Intrusion::Sighup},
        {"the file-list import, the main window's close box", Import::FileList, Intrusion::CloseBox},
        {"the file-list import, SIGTERM", Import::FileList, Intrusion::Sigterm},
    };
    constexpr int kFiles = 700;
    constexpr int kIntrudeAt = 10;
    int run = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const QString tag = QStringLiteral("stop%1").arg(run++);
        ASSERT_TRUE(QDir().mkpath(dataPath(tag)));
        const Library lib = makeLibrary(dataPath(tag + QStringLiteral("/藏书.mdb")));
        const QString folder = dataPath(tag + QStringLiteral("/唐诗"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QStringList paths;
        for (int i = 0; i < kFiles; ++i) {
            paths << folder + QStringLiteral("/诗%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            testsupport::writeFile(paths.last(), QByteArray::number(i));
        }
        w = start(lib.path);
        ModUI::closeOnTerminationSignals(*w);
        QStringList lines;
        QObject::connect(LibraryImport::of(w.get()), &LibraryImport::statusLine,
                         [&lines](const QString &text) { lines << text; });

        // Each file's progress line, from the store (folder) or the window (file list), inside the command.
        int seen = 0;
        bool intruded = false;
        const auto onFileLine = [&](const QString &text) {
            if (!text.startsWith(QStringLiteral("正在导入文件")) && !text.startsWith(QStringLiteral("正在装入文件")))
                return;
            if (++seen != kIntrudeAt)
                return;
            intruded = true;
            switch (k.intrusion) {
            case Intrusion::Close:
                EXPECT_FALSE(w->close()) << "the main window closed inside the import";
                break;
            case Intrusion::CloseBox:
                testsupport::closeAsWindowManager(w.get());
                break;
            case Intrusion::Sigterm:
                ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
                break;
            case Intrusion::Sighup:
                ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
                break;
            }
        };
        QObject::connect(w->cbooks(), &ctreebook::showmsg,
                         [&](qintptr &, const QString &text, bool &) { onFileLine(text); });
        QObject::connect(LibraryImport::of(w.get()), &LibraryImport::statusLine, onFileLine);

        std::vector<qint32> beforeIds;
        const qint32 before = w->cbooks()->getSubID(lib.pictures, beforeIds).value();
        const bool whole =
            k.import == Import::Folder
                ? LibraryImport::of(w.get())->importFolderTree(ctreebook::recordKey(lib.pictures), folder, false, false)
                : LibraryImport::of(w.get())->importFileList(ctreebook::recordKey(lib.pictures), paths, kFiles, false);
        EXPECT_TRUE(intruded);
        EXPECT_FALSE(whole) << "the import ran to its end";
        EXPECT_FALSE(LongCommand::running());
        EXPECT_TRUE(w->isVisible()) << "the main window closed inside the import";

        // What the import committed is what its own line counts, and all of it stays.
        qint32 stored = 0;
        {
            ctreebook r;
            ASSERT_TRUE(r.openDBReadOnly(lib.path));
            std::vector<qint32> ids;
            if (k.import == Import::Folder) {
                const qint32 category = r.findPidBT(lib.pictures, QStringLiteral("唐诗"), QString()).value();
                ASSERT_GT(category, 0);
                stored = r.getSubID(category, ids).value();
            } else {
                stored = r.getSubID(lib.pictures, ids).value() - before;
            }
        }
        const int batch = k.import == Import::Folder ? 500 : 200;
        EXPECT_GE(stored, kIntrudeAt - 1) << "files committed before the stop were lost";
        EXPECT_LE(stored, kIntrudeAt + batch) << "the import went on past its next commit";
        ASSERT_FALSE(lines.isEmpty());
        const QString last = lines.last();
        EXPECT_TRUE(last.contains(QStringLiteral("导入已中止"))) << last.toStdString();
        const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("(\\d+) 个文件")).match(last);
        ASSERT_TRUE(count.hasMatch()) << last.toStdString();
        EXPECT_EQ(count.captured(1).toInt(), stored) << last.toStdString();

        // The close is carried out from the event loop, after the import.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !w->isVisible(); }, 5000))
            << "the main window did not close after the import";
        w.reset();
        expectSound(lib.path);
    }
}
} // namespace
