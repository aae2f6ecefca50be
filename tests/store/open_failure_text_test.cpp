// A library that cannot be opened is named by its cause in the user's words (a failing disk, a damaged file or one
// that is no library), with the engine's own text at most as the detail after them.
#include "libfixture.h"

#include "platform/iofault.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

namespace {
// A new library of a few items at path.
void openFailureMakeLibrary(const QString &path)
{
    ctreebook maker;
    ASSERT_TRUE(maker.createBookMDB(path));
    ctreebook b;
    ASSERT_TRUE(b.openDB(path));
    libfixture::addCategory(b, 2, 1, QStringLiteral("文学"));
    for (int i = 0; i < 20; ++i)
        libfixture::addItem(b, 10 + i, 2, QStringLiteral("书%1").arg(i), QStringLiteral("txt"),
                            QByteArray(3000, char('a' + i)));
    b.closeDB();
}
} // namespace

TEST(OpenFailureText, EachCommonCauseIsSaidInTheUsersWords)
{
    const struct
    {
        const char *name;
        // Makes the cause at path; what it answers is kept until the open is over (a lock, a fault).
        std::function<std::shared_ptr<void>(const QString &path)> make;
        QString said; // how the text starts
    } cases[] = {
        {"not a library",
         [](const QString &path) {
             testsupport::writeFile(path, QByteArray(8192, 'x'));
             return nullptr;
         },
         QStringLiteral("书库文件已损坏或不是书库文件（")},
        {"cut short",
         [](const QString &path) {
             openFailureMakeLibrary(path);
             QFile f(path);
             EXPECT_TRUE(f.resize(f.size() / 2));
             return nullptr;
         },
         QStringLiteral("书库文件已损坏或不是书库文件")},
        {"failing disk",
         [](const QString &path) {
             openFailureMakeLibrary(path);
             return std::make_shared<platform::IoFaultScope>(
                 platform::IoFault::Plan{platform::IoFault::Read, 1, EIO, true, path});
         },
         platform::IoFault::reason(EIO)},
        {"a journal left beside the library this program has open",
         [](const QString &path) {
             openFailureMakeLibrary(path);
             auto held = std::make_shared<ctreebook>();
             EXPECT_TRUE(held->openDB(path));
             testsupport::writeFile(path + QStringLiteral("-journal"), QByteArray(4096, 'j'));
             return held;
         },
         QStringLiteral("书库 <%1> 旁有一个遗留的回滚日志文件 <%1-journal>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lib.mdb"));
        QString error;
        {
            const std::shared_ptr<void> cause = c.make(path);
            ctreebook b;
            EXPECT_FALSE(b.openDB(path));
            error = b.lastError();
        }
        const QString said = c.said.contains(QLatin1String("%1")) ? c.said.arg(path) : c.said;
        EXPECT_TRUE(error.startsWith(said)) << error.toStdString();
        // The engine's English never leads the text.
        EXPECT_FALSE(error.isEmpty() || (error.at(0).unicode() < 0x80 && error.at(0) != QLatin1Char('<')))
            << error.toStdString();
    }
}
