// A new library made in the steps a window runs on workers: a stop asked at any step before the rename puts nothing
// at the name and leaves nothing beside it (an old file there stays as it was); the stop decided against the
// rename is answered once; a fill that fails makes nothing; a filled library opens with what it was filled with.
// While it is made, its names are the run's own.
#include "libraryfixture.h"
#include "platform/db/HeldFiles.h"
#include "platform/durablebatch.h"
#include "store/ctreebook.h"
#include "store/libformat.h"
#include "store/libraryCreation.h"
#include "store/runStop.h"
#include "tempdir.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
QStringList creationEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

libraryCreation::Plan creationPlan(const QString &file, bool replacing)
{
    libraryCreation::Plan plan;
    plan.dbName = file;
    plan.treeName = QStringLiteral("tree");
    plan.nrName = QStringLiteral("nr");
    plan.replacing = replacing;
    return plan;
}
} // namespace

TEST(LibraryCreation, AStopBeforeTheRenameLeavesTheNameAsItWasAndNothingBesideIt)
{
    // The steps ask whether to stop: before the work file, after it is built, between the fill's rows (a fill that
    // ends on the stop answers a failure of its own, the run answers the stop), after its fill, and at the rename.
    for (const bool replacing : {false, true}) {
        for (int stopAt = 1; stopAt <= 5; ++stopAt) {
            SCOPED_TRACE(testing::Message() << (replacing ? "replacing" : "new") << ", stopped at ask " << stopAt);
            testsupport::TempDir dir;
            const QString file = dir.filePath(QStringLiteral("新书库.mdb"));
            QByteArray before;
            if (replacing) {
                libraryfixture::makeLibrary(file);
                before = testsupport::readFile(file);
            }
            const QStringList entries = creationEntries(dir.path());
            int asks = 0;
            bool filled = false;
            const libraryCreation::Made made = libraryCreation::make(
                creationPlan(file, replacing),
                [&filled](const QString &, const std::function<bool()> &stopAsked) {
                    filled = true;
                    return stopAsked() ? writeOutcome::of(0, true, QStringLiteral("转入中断"))
                                       : writeOutcome::of(1, false);
                },
                [&asks, stopAt] { return ++asks >= stopAt; });
            EXPECT_TRUE(made.stopped);
            EXPECT_FALSE(made.outcome.complete());
            EXPECT_FALSE(made.outcome.mayHaveStood());
            EXPECT_EQ(made.outcome.reason(), libraryCreation::stoppedWords());
            EXPECT_EQ(filled, stopAt > 2);
            EXPECT_EQ(creationEntries(dir.path()), entries);
            if (replacing) {
                EXPECT_EQ(testsupport::readFile(file), before);
            }
        }
    }
}

TEST(LibraryCreation, TheStopAndTheRenameAreDecidedOnce)
{
    runStop first;
    EXPECT_TRUE(first.ask());
    EXPECT_TRUE(first.asked());
    EXPECT_FALSE(first.pass()) << "a run stopped never takes the name";
    EXPECT_TRUE(first.ask());
    runStop late;
    EXPECT_TRUE(late.pass());
    EXPECT_FALSE(late.ask()) << "a stop after the rename cannot keep the file from its name";
    EXPECT_FALSE(late.asked());

    // A run whose stop was asked before it came to the rename makes nothing; one past it is done.
    testsupport::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("甲.mdb"));
    runStop stopped;
    ASSERT_TRUE(stopped.ask());
    EXPECT_TRUE(libraryCreation::make(creationPlan(file, false), {}, {}, &stopped).stopped);
    EXPECT_EQ(creationEntries(dir.path()), QStringList());
    runStop going;
    EXPECT_TRUE(libraryCreation::make(creationPlan(file, false), {}, {}, &going).outcome.complete());
    EXPECT_FALSE(going.ask());
    ctreebook b;
    EXPECT_TRUE(b.openDB(file));
}

TEST(LibraryCreation, AFillThatFailsMakesNothingAndAFilledLibraryOpensFilled)
{
    testsupport::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("个人.mdb"));
    const libraryCreation::Made refused =
        libraryCreation::make(creationPlan(file, false), [](const QString &, const std::function<bool()> &) {
            return writeOutcome::of(0, true, QStringLiteral("磁盘已满"));
        });
    EXPECT_FALSE(refused.outcome.complete());
    EXPECT_FALSE(refused.stopped);
    EXPECT_EQ(refused.outcome.reason(), QStringLiteral("磁盘已满"));
    EXPECT_EQ(creationEntries(dir.path()), QStringList());

    const QStringList titles = {QStringLiteral("我的文档"), QStringLiteral("我的照片")};
    ASSERT_TRUE(
        libraryCreation::make(creationPlan(file, false), libraryCreation::withCategories(titles)).outcome.complete());
    const QString typed = dir.filePath(QStringLiteral("词库.mdb"));
    ASSERT_TRUE(
        libraryCreation::make(creationPlan(typed, false), libraryCreation::ofType(libformat::kDictionaryLibrary))
            .outcome.complete());
    // The library and nothing else: no work file, no log left beside it.
    EXPECT_EQ(creationEntries(dir.path()), (QStringList{QStringLiteral("个人.mdb"), QStringLiteral("词库.mdb")}));
    ctreebook b;
    ASSERT_TRUE(b.openDB(file));
    std::vector<qint32> ids;
    ASSERT_EQ(b.getSubID(1, ids).value(), 2);
    EXPECT_EQ(b.BTByID(ids[1]), titles[0]);
    EXPECT_EQ(b.BTByID(ids[2]), titles[1]);
    b.closeDB();
    ASSERT_TRUE(b.openDB(typed));
    EXPECT_EQ(b.getTabPropertyResult(QStringLiteral("tree"), QStringLiteral("bookType")).value(),
              libformat::kDictionaryLibrary);
}

TEST(LibraryCreation, TheNameBeingMadeIsTheRunsOwn)
{
    testsupport::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("乙.mdb"));
    auto making = std::make_shared<dao::HeldFiles::Making>(file);
    // Anyone else is refused the name; the run looks at it and makes it.
    EXPECT_TRUE(libraryCreation::look(file).held.contains(QStringLiteral("正在建立")));
    ctreebook other;
    EXPECT_FALSE(other.createBookMDB(file));
    const libraryCreation::Look look = libraryCreation::look(file, making);
    EXPECT_TRUE(look.held.isEmpty()) << look.held.toStdString();
    EXPECT_FALSE(look.replacing);
    libraryCreation::Plan plan = creationPlan(file, false);
    plan.making = making;
    ASSERT_TRUE(libraryCreation::make(plan).outcome.complete());
    // Until the run's last copy of the reservation ends, not even the new library opens elsewhere.
    EXPECT_FALSE(other.openDB(file));
    plan.making.reset();
    making.reset();
    ctreebook later;
    EXPECT_TRUE(later.openDB(file)) << later.lastError().toStdString();
}
