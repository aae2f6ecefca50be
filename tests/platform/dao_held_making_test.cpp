// A library a worker is making is held by its names from the moment the window names it until its run's last
// worker ends: every door refuses the name, its work names and the companions of both, the engine opens none of
// them, and only the thread that makes it acts on them. Also through another path of its folder, once the worker
// knows the folder.
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/HeldFiles.h"
#include "platform/durablebatch.h"
#include "platform/renamenoreplace.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool engineOpens(const QString &path)
{
    try {
        dao::Database db = dao::Database::CreateDatabase(path, QString());
        db.Close();
        return true;
    } catch (const dao::Error &) {
        return false;
    }
}
} // namespace

TEST(DaoHeldMaking, TheNamesOfALibraryBeingMadeAreHeldUntilItsRunEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("新书库.mdb"));
    const QString part = platform::DurableBatch::partPath(file);
    const QStringList held = {file,
                              file + QStringLiteral("-wal"),
                              file + QStringLiteral("-shm"),
                              file + QStringLiteral("-journal"),
                              file + QStringLiteral(".waiters"),
                              part,
                              part + QStringLiteral("-2"),
                              part + QStringLiteral("-wal"),
                              dir.path() + QStringLiteral("/./新书库.mdb")};
    const QStringList free = {dir.filePath(QStringLiteral("新书库.mdbx")), dir.filePath(QStringLiteral("新书库")),
                              dir.filePath(QStringLiteral("别的.mdb"))};
    const QString other = dir.filePath(QStringLiteral("别的文件"));
    testsupport::writeFile(other, "x");
    {
        auto making = std::make_unique<dao::HeldFiles::Making>(file);
        for (const QString &name : held) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(dao::HeldFiles::holds(name));
            EXPECT_TRUE(dao::HeldFiles::writeRefusal(name).contains(QStringLiteral("正在建立的书库")))
                << dao::HeldFiles::writeRefusal(name).toStdString();
            EXPECT_FALSE(dao::HeldFiles::libraryOpenRefusal(name).isEmpty());
            EXPECT_TRUE(dao::HeldFiles::holdsMissingName(QFile::encodeName(name)));
        }
        for (const QString &name : free) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_FALSE(dao::HeldFiles::holds(name));
            EXPECT_EQ(dao::HeldFiles::writeRefusal(name), QString());
        }
        // Nothing else in the process puts a file at the name, nor opens it with the engine.
        EXPECT_EQ(platform::renameNoReplace(other, file), EBUSY);
        EXPECT_FALSE(engineOpens(file));
        EXPECT_FALSE(QFile::exists(file));

        // Reached through another path of its folder, the name is known once the worker knows the folder.
        const QString linked = dir.filePath(QStringLiteral("链接"));
        ASSERT_TRUE(QFile::link(dir.path(), linked));
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &st), 0);
        making->knowFolder(st.st_dev, st.st_ino);
        const int folder = ::open(QFile::encodeName(linked).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        EXPECT_TRUE(dao::HeldFiles::writeRefusalAt(folder, QFile::encodeName(QStringLiteral("新书库.mdb")),
                                                   QStringLiteral("新书库.mdb"))
                        .contains(QStringLiteral("正在建立的书库")));
        EXPECT_EQ(dao::HeldFiles::writeRefusalAt(folder, QFile::encodeName(QStringLiteral("别的.mdb")),
                                                 QStringLiteral("别的.mdb")),
                  QString());
        ::close(folder);

        // The thread that makes it acts on its names.
        {
            const dao::HeldFiles::Maker maker(*making);
            EXPECT_EQ(dao::HeldFiles::writeRefusal(file), QString());
            EXPECT_TRUE(engineOpens(part));
            EXPECT_EQ(platform::renameNoReplace(part, file), 0);
        }
        // The library made stays the run's own until the run ends.
        EXPECT_FALSE(dao::HeldFiles::libraryOpenRefusal(file).isEmpty());
        EXPECT_TRUE(dao::HeldFiles::writeRefusal(file).contains(QStringLiteral("正在建立的书库")));
    }
    for (const QString &name : held)
        EXPECT_FALSE(dao::HeldFiles::holds(name)) << name.toStdString();
    EXPECT_EQ(dao::HeldFiles::libraryOpenRefusal(file), QString());
    EXPECT_EQ(dao::HeldFiles::writeRefusal(file), QString());
}
