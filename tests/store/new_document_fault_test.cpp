// A new document (an empty text, or an office document holding its empty document) is one write: with each write
// and each sync below the library failed in turn, and at every state a power cut could leave, the item stands with
// its content or not at all, the library checks clean, and what the writer answered matches the file: done only
// when it stands, failed only when it does not.
#include "crashcopy.h"
#include "libfixture.h"
#include "powercut.h"

#include "platform/iofault.h"
#include "store/libverify.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

using namespace libfixture;

namespace {
constexpr qint32 ndShelf = 2;

struct ndDocument
{
    const char *format;
    QByteArray content;
};

// What a library holds of the document titled `title` under the shelf: nothing, or all of it. A row without its
// content, or content that is not what was written, fails the test.
enum class ndHeld { absent, whole, broken };

ndHeld ndHeldIn(ctreebook &b, const QString &title, const ndDocument &doc)
{
    const qint64 rows =
        count(b, QStringLiteral("SELECT count(*) FROM tree WHERE pid = ? AND bt = ?"), {ndShelf, title});
    if (rows == 0)
        return ndHeld::absent;
    if (rows != 1)
        return ndHeld::broken;
    dao::Snapshot s = b.myDB().OpenRecordset(
        QStringLiteral("SELECT t.id, n.gs, n.size FROM tree t JOIN nr n ON n.id = t.id WHERE t.pid = ? AND t.bt = ?"),
        {ndShelf, title});
    if (s.Eof() || s.value(1).toString() != QLatin1String(doc.format) || s.value(2).toLongLong() != doc.content.size())
        return ndHeld::broken;
    return contentOf(b, s.value(0).toInt()) == doc.content ? ndHeld::whole : ndHeld::broken;
}

const char *ndNameOf(writeOutcome::kind k)
{
    return k == writeOutcome::done ? "done" : k == writeOutcome::failed ? "failed" : "in doubt";
}

class NewDocumentFault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("lib.mdb"));
        {
            ctreebook maker;
            ASSERT_TRUE(maker.createBookMDB(path));
        }
        ASSERT_TRUE(b.openDB(path));
        addCategory(b, ndShelf, 1, QStringLiteral("书架"));
    }

    // The library as a crash now leaves it, checked whole; what it holds of the document.
    ndHeld crashCopyHolds(const QString &title, const ndDocument &doc, int run)
    {
        const QString copy =
            testsupport::libraryAsACrashLeavesIt(path, dir.filePath(QStringLiteral("crash%1/lib.mdb").arg(run)));
        ctreebook after;
        EXPECT_TRUE(after.openDB(copy));
        const libverify::report r = libverify::check(after);
        EXPECT_EQ(r.problems(), 0) << r.lines.join(u'\n').toStdString();
        EXPECT_EQ(r.withoutContent, 0);
        ++verified;
        lastCopy = copy;
        return ndHeldIn(after, title, doc);
    }

    QTemporaryDir dir;
    QString path;
    QString lastCopy;
    ctreebook b;
    int verified = 0;
};
} // namespace

TEST_F(NewDocumentFault, EachWriteAndSyncFailedInTurnLeavesTheDocumentWholeOrAbsentAndSaysWhich)
{
    const ndDocument documents[] = {{"txt", QByteArray()}, {"doc", textOf(9000, "an empty document of its kind ")}};
    const struct
    {
        platform::IoFault::Op op;
        int error;
        const char *name;
    } faults[] = {{platform::IoFault::Write, ENOSPC, "write"}, {platform::IoFault::Sync, EIO, "sync"}};
    int run = 0;
    int inDoubtStanding = 0, inDoubtAbsent = 0;
    for (const ndDocument &doc : documents) {
        for (const auto &f : faults) {
            SCOPED_TRACE(testing::Message() << doc.format << ", " << f.name);
            int calls = 0;
            {
                platform::IoFaultScope counting({f.op, 0, 0, true, dir.path()});
                qint32 id = 0;
                const QString title = QStringLiteral("文档%1").arg(++run);
                ASSERT_TRUE(
                    b.insertNRBTOutcome(title, ndShelf, QLatin1String(doc.format), 0, id, doc.content).complete());
                calls = platform::IoFault::seen();
                EXPECT_EQ(ndHeldIn(b, title, doc), ndHeld::whole);
            }
            ASSERT_GT(calls, 0);
            for (int nth = 1; nth <= calls; ++nth) {
                for (const bool sticky : {false, true}) {
                    SCOPED_TRACE(testing::Message() << f.name << ' ' << nth << (sticky ? " and every later" : ""));
                    const QString title = QStringLiteral("文档%1").arg(++run);
                    qint32 id = 0;
                    writeOutcome made;
                    {
                        platform::IoFaultScope scope({f.op, nth, f.error, sticky, dir.path()});
                        made = b.insertNRBTOutcome(title, ndShelf, QLatin1String(doc.format), 0, id, doc.content);
                        EXPECT_TRUE(platform::IoFault::fired());
                    }
                    const ndHeld copy = crashCopyHolds(title, doc, run);
                    EXPECT_NE(copy, ndHeld::broken);
                    // The file as the next open finds it: whole or absent, and as the crash copy unless in doubt
                    // (a close after a failed sync may still drop what the log held).
                    b.closeDB();
                    ASSERT_TRUE(b.openDB(path));
                    const ndHeld reopened = ndHeldIn(b, title, doc);
                    EXPECT_NE(reopened, ndHeld::broken);
                    if (!made.mayHaveStood()) {
                        EXPECT_EQ(reopened, copy);
                    }
                    switch (made.outcome()) {
                    case writeOutcome::done:
                        EXPECT_EQ(copy, ndHeld::whole);
                        EXPECT_GT(id, 0);
                        break;
                    case writeOutcome::failed:
                        EXPECT_EQ(copy, ndHeld::absent);
                        EXPECT_FALSE(made.reason().isEmpty());
                        break;
                    case writeOutcome::mayStand:
                        EXPECT_EQ(id, 0) << "an id handed out for a document in doubt";
                        EXPECT_FALSE(made.reason().isEmpty());
                        (copy == ndHeld::whole ? inDoubtStanding : inDoubtAbsent) += 1;
                        break;
                    }
                    std::cout << "新建文档 " << doc.format << " " << f.name << " " << nth << (sticky ? "+" : " ")
                              << " -> " << ndNameOf(made.outcome()) << ", crash copy "
                              << (copy == ndHeld::whole    ? "whole"
                                  : copy == ndHeld::absent ? "absent"
                                                           : "BROKEN")
                              << (made.complete() ? "" : ": " + made.reason().toStdString()) << '\n';
                }
            }
        }
    }
    EXPECT_GT(inDoubtStanding, 0) << "a failed sync of the commit leaves the document standing, said in doubt";
    std::cout << "新建文档 fault runs " << run << ", crash copies verified " << verified << '\n';
#ifdef ZELVANE_BENCH_EXE
    // The store's driver agrees on the last crash copy.
    QProcess p;
    p.start(QStringLiteral(ZELVANE_BENCH_EXE), {QStringLiteral("verify"), lastCopy});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString() << p.readAllStandardError().toStdString();
#endif
}

TEST_F(NewDocumentFault, EveryStateAPowerCutLeavesHoldsTheDocumentWholeOrNotAtAll)
{
    const ndDocument documents[] = {{"txt", QByteArray()}, {"xls", textOf(7000, "cells ")}};
    int run = 0;
    for (const ndDocument &doc : documents) {
        SCOPED_TRACE(doc.format);
        const QString title = QStringLiteral("新文档%1").arg(++run);
        testsupport::PowerCutRecorder recorder(dir.path());
        qint32 id = 0;
        const writeOutcome made = b.insertNRBTOutcome(title, ndShelf, QLatin1String(doc.format), 0, id, doc.content);
        ASSERT_TRUE(made.complete());
        recorder.mark(QStringLiteral("done"));
        recorder.stop();
        int states = 0, standing = 0;
        for (const testsupport::CutState &s : recorder.cutStates()) {
            SCOPED_TRACE(s.describe().toStdString());
            QTemporaryDir cut;
            s.writeTo(cut.path());
            ctreebook after;
            ASSERT_TRUE(after.openDB(cut.filePath(QStringLiteral("lib.mdb"))));
            const libverify::report r = libverify::check(after);
            EXPECT_EQ(r.problems(), 0) << r.lines.join(u'\n').toStdString();
            const ndHeld held = ndHeldIn(after, title, doc);
            EXPECT_NE(held, ndHeld::broken);
            if (s.passed(QStringLiteral("done"))) {
                EXPECT_EQ(held, ndHeld::whole);
            }
            ++states;
            standing += held == ndHeld::whole ? 1 : 0;
        }
        EXPECT_GT(states, standing) << "some state is before the commit";
        EXPECT_GT(standing, 0);
        std::cout << "新建文档 " << doc.format << " power-cut states " << states << ", whole in " << standing
                  << ", absent in " << states - standing << ", none broken\n";
    }
}
