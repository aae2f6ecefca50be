#pragma once
// A file dropped from another program on a program's picture pane through the X server's drag and drop, for the
// tests run by support/realscreen.sh: the pane refuses the open library's own -shm file in a box, and the drop
// must have been answered before that box comes; SIGTERM with the box up (as a logout sends it) must then end
// the program cleanly, exit code 0 and its settings saved. Each run starts the built program anew.
#include "platform/IniFile.h"
#include "store/ctreebook.h"

#include "libraryfixture.h"
#include "programrun.h"
#include "xdnddrag.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace testsupport {
struct RealDropProgram
{
    const char *program;    // its file name, as installed
    QString built;          // where the build put it
    const char *settings;   // its settings file
    const char *libraryKey; // the key of section 系统设置 that keeps the open library
    QString work;           // where its folders are made
};

// How many runs: ZELVANE_DROP_RUNS, else a few.
inline int realDropRuns()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ZELVANE_DROP_RUNS", &ok);
    return ok && n > 0 ? n : 3;
}

// Runs the drop and the signal realDropRuns() times and says the counts on the output.
inline void dropOnPicturePaneThenSignal(const RealDropProgram &p)
{
    const int runs = realDropRuns();
    int clean = 0;
    int answeredFirst = 0;
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE(std::string(p.program) + " run " + std::to_string(run));
        QTemporaryDir dir(p.work + QStringLiteral("/real-drop-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        ProgramRun program(p.built, dir.path(), QString::fromUtf8(p.program));
        ASSERT_TRUE(program.installed());
        const QString lib = dir.filePath(QStringLiteral("books/图库.mdb"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(lib).absolutePath()));
        qint32 picture = 0;
        {
            ctreebook book;
            ASSERT_TRUE(book.createBookMDB(lib));
            ASSERT_TRUE(book.openDB(lib));
            const qint32 category = book.insertPathBT(QStringLiteral("图片"), 1, 0);
            QByteArray png = libraryfixture::pngBytes();
            picture = book.insertOrUpdateBin(category, QStringLiteral("故宫"), png, static_cast<qint32>(png.size()),
                                             QStringLiteral("png"), 32);
            ASSERT_GT(picture, 0);
            book.closeDB();
        }
        // The program starts on the picture: the pane is up.
        const QString ini = dir.filePath(QString::fromUtf8(p.settings));
        ASSERT_TRUE(platform::IniFile::writeString(ini, QStringLiteral("图库"), QStringLiteral("currBookID"),
                                                   ctreebook::recordKey(picture)));
        program.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.environment().insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("report"));
        ASSERT_TRUE(program.start({lib})) << program.errorString().toStdString();
        ASSERT_TRUE(program.waitForOutput("title=")) << program.output().constData();

        XdndDrag drag;
        ASSERT_TRUE(drag.connected());
        uint32_t window = 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (window = drag.windowOf(program.processId())) != 0; }, 60000))
            << "the program's window never took drops";
        // The file the pane refuses: a file of the library the program has open.
        const QString held = lib + QStringLiteral("-shm");
        QPoint at;
        ASSERT_TRUE(drag.offerUntilTaken(window, {held}, 12, &at)) << "no point of the window took the file";
        drag.drop();
        ASSERT_TRUE(program.waitForOutput("modal=")) << program.output().constData();
        // The box is up, and the drop's end reached its source: the box did not hold the drop.
        const bool answered = drag.finished(30000);
        EXPECT_TRUE(answered) << "the drop was not answered while the box was up";
        answeredFirst += answered ? 1 : 0;
        EXPECT_TRUE(program.output().contains(QStringLiteral("modal=提示信息\n").toUtf8()))
            << program.output().constData();
        EXPECT_GE(drag.dataRequests(), 1);

        program.signal(SIGTERM);
        program.finish();
        const ::testing::AssertionResult ended = program.endedCleanly();
        EXPECT_TRUE(ended);
        // The settings were saved by the close.
        const bool saved = platform::IniFile::readString(ini, QStringLiteral("系统设置"),
                                                         QString::fromUtf8(p.libraryKey), QString()) == lib;
        EXPECT_TRUE(saved);
        clean += ended && saved ? 1 : 0;
    }
    std::printf("real drop %s: %d of %d runs ended cleanly, %d answered the drop while its box was up\n", p.program,
                clean, runs, answeredFirst);
}
} // namespace testsupport
