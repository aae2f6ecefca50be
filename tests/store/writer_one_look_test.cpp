// Each writer of a single file asks the in-use question of another program's open library more than once (the
// name, the name a link leads to, the name again in the folder it opened, again before the rename): all of a
// writer's questions share one look at the other processes' open descriptors, whoever calls it.
#include "libraryholder.h"
#include "testsupport.h"

#include "common/ModUI.h"
#include "common/clsFilePath.h"
#include "platform/IniFile.h"
#include "platform/atomicfile.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/OpenElsewhere.h"
#include "platform/durablebatch.h"
#include "platform/writeopen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <unistd.h>

using testsupport::LibraryHolder;

// A closed library under the name (no lock shows it held, so only the look tells whether a program has it open),
// reached by its name and through a symbolic link: each writer looks at most once, and the writers that ask the
// in-use question of it look exactly once (a durable batch once per call: its add, its commit).
TEST(WriterOneLook, EachSingleFileWriterLooksAtTheOtherProcessesAtMostOnce)
{
    if (!LibraryHolder::available(LibraryHolder::Program::sqliteShell))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    // As in the programs, where the database layer installs its calls before its first connection.
    dao::HeldFiles::install();
    ASSERT_TRUE(dao::HeldFiles::installed());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString model = dir.filePath(QStringLiteral("model.db"));
    ASSERT_TRUE(LibraryHolder::makeLibrary(model, false));
    const QString source = dir.filePath(QStringLiteral("source.txt"));
    testsupport::writeFile(source, "x");
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> write;
        bool asks;    // asks the in-use question of the library it is given
        int most = 1; // looks at most
    };
    const std::vector<Case> cases = {
        {"the atomic writer (另存为, the document save-back)",
         [](const QString &p) { platform::writeFileAtomic(p, "新内容"); }, true},
        {"a settings write",
         [](const QString &p) {
             platform::IniFile::writeString(p, QStringLiteral("节"), QStringLiteral("键"), QStringLiteral("值"));
         },
         true},
        {"an open for writing",
         [](const QString &p) {
             const int fd = platform::openForWrite(p, O_WRONLY | O_APPEND, 0644);
             if (fd >= 0)
                 ::close(fd);
         },
         true},
        {"the question a writer asks before it writes", [](const QString &p) { platform::linkedWriteRefusal(p); },
         true},
        // A batch looks once for each file it adds and once for all it places: each call is a writer.
        {"a durable batch of one file",
         [](const QString &p) {
             platform::DurableBatch batch;
             const int before = dao::OpenElsewhere::looks();
             const bool added = batch.add(p, "新内容", QStringLiteral("一项"));
             EXPECT_LE(dao::OpenElsewhere::looks() - before, 1) << "the add";
             const int placing = dao::OpenElsewhere::looks();
             if (added)
                 batch.commit();
             EXPECT_LE(dao::OpenElsewhere::looks() - placing, 1) << "the commit";
         },
         true, 2},
        {"a text file saved", [](const QString &p) { clsFilePath().saveTxtFile(p, QStringLiteral("文字")); }, true},
        {"a line appended", [](const QString &p) { clsFilePath().appendToTxtFile(p, QStringLiteral("一行")); }, true},
        {"a file copied over it", [source](const QString &p) { clsFilePath().copyFile(source, p, true); }, true},
        {"a file deleted", [](const QString &p) { clsFilePath().delFile(p, true); }, true},
        {"a new empty file", [](const QString &p) { clsFilePath().createNullFile(p); }, true},
        {"the program's log",
         [](const QString &p) {
             ModUI::openLog(p);
             ModUI::closeLog();
         },
         true},
    };
    int n = 0;
    for (const bool throughLink : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (throughLink ? ", through a link" : ""));
            const QString lib = dir.filePath(QStringLiteral("库%1.db").arg(++n));
            ASSERT_TRUE(QFile::copy(model, lib));
            QString name = lib;
            if (throughLink) {
                name = dir.filePath(QStringLiteral("链接%1.db").arg(n));
                ASSERT_TRUE(QFile::link(lib, name));
            }
            const int before = dao::OpenElsewhere::looks();
            c.write(name);
            const int looks = dao::OpenElsewhere::looks() - before;
            EXPECT_LE(looks, c.most);
            if (c.asks) {
                EXPECT_GE(looks, 1);
            }
        }
    }
}
