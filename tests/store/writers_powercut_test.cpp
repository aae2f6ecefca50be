// The single-record writers against a power cut: every state the disk could be left in opens as a sound
// library holding what it held before or the whole change, and once a writer answered true, the change.
#include "cutcheck.h"
#include "libfixture.h"

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
using WritersPowerCut = WriterLibraryTest;
} // namespace

TEST_F(WritersPowerCut, WhatAWriterAnsweredAsDoneSurvivesEveryCut)
{
    for (const writerCase &c : singleRecordWriters()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        ASSERT_TRUE(QFile::copy(lib, work.filePath(QStringLiteral("w.mdb"))));
        ctreebook b;
        ASSERT_TRUE(b.openDB(work.filePath(QStringLiteral("w.mdb"))));
        const QString before = snapshotOf(b);
        testsupport::PowerCutRecorder recorder(work.path());
        ASSERT_TRUE(c.write(b));
        recorder.mark(QStringLiteral("done"));
        recorder.stop();
        const QString after = snapshotOf(b);
        ASSERT_NE(after, before) << after.toStdString();
        b.closeDB();
        for (const testsupport::CutState &s : recorder.cutStates()) {
            SCOPED_TRACE(s.describe().toStdString());
            const std::optional<QString> rows = rowsAfterCut(s, "w.mdb");
            ASSERT_TRUE(rows.has_value());
            if (s.passed(QStringLiteral("done")))
                EXPECT_EQ(*rows, after);
            else
                EXPECT_TRUE(*rows == before || *rows == after) << rows->toStdString();
        }
    }
}
