// Opening an item with the desktop's program through a temporary file of its own.
#include "libfixture.h"

#include "common/MessageBox.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
// Fixture for showShell; it uses its own library and app folder, captures each URL the desktop
// opener is given instead of opening it, and gathers showmsg texts in lines.
class ShowShell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.isValid());
        ASSERT_TRUE(lib.isValid());
        // The app path is set to a temporary folder so that the files written for opening land
        // below it and can be found by itemFolder.
        platform::setAppPath(app.path());
        platform::DesktopOpener::setOpener([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        // Category 2 is added after the library is opened, so every test can put items into it.
        libfixture::openNewLibrary(b, lib);
        QObject::connect(&b, &ctreebook::showmsg, [this](qintptr &, const QString &text, bool &) { lines << text; });
        libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    }
    void TearDown() override
    {
        // The opener lambda captures this, so it is removed in TearDown, together with the app
        // path, before the fixture is destroyed.
        b.closeDB();
        platform::DesktopOpener::setOpener(nullptr);
        platform::setAppPath(QString());
    }
    // Where an item's files are expected: the app path, then tmp, the process id and the item's
    // id, so two items never share a folder.
    QString itemFolder(qint32 id) const
    {
        return app.path() + QStringLiteral("/tmp/") + QString::number(QCoreApplication::applicationPid()) + '/' +
               QString::number(id);
    }
    QTemporaryDir app, lib;
    ctreebook b;
    QStringList opened, lines;
};
} // namespace

// Two items with the same title each get their own id folder, and each opened path holds that
// item's own bytes.
TEST_F(ShowShell, WritesTheContentIntoAFolderOfTheItemAndOpensIt)
{
    libfixture::addItem(b, 3, 2, QStringLiteral("same"), QStringLiteral("txt"), libfixture::textOf(900));
    libfixture::addItem(b, 4, 2, QStringLiteral("same"), QStringLiteral("txt"), "another item of that title");
    b.showShell(3, true);
    b.showShell(4, true);
    const QString first = itemFolder(3) + QStringLiteral("/same.txt");
    const QString second = itemFolder(4) + QStringLiteral("/same.txt");
    EXPECT_EQ(opened, (QStringList{first, second}));
    EXPECT_EQ(testsupport::readFile(first), libfixture::textOf(900));
    EXPECT_EQ(testsupport::readFile(second), QByteArray("another item of that title"));
    // Only the owner's and user's read and write bits may be set on the written file.
    EXPECT_EQ(QFileInfo(first).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // Opening it again reuses its name; without the title each call takes the next rotating name.
    b.showShell(3, true);
    EXPECT_EQ(opened.last(), first);
    // With false the title is not used: each call takes a new name with the checked prefix, so
    // opened[3] and opened[4], the two calls made with false, differ.
    b.showShell(3, false);
    b.showShell(3, false);
    EXPECT_TRUE(opened[3].startsWith(itemFolder(3) + QStringLiteral("/tmp43")));
    EXPECT_NE(opened[3], opened[4]);
}

// An item with no row (3), an empty one (4), a category holding a password (2) and an id that is
// not there (99) each give one "showShell: " line, open nothing and make no folder.
TEST_F(ShowShell, AnItemWithoutContentOpensNothing)
{
    libfixture::addTreeRow(b, 3, 2, QStringLiteral("no row"), false);
    libfixture::addTreeRow(b, 4, 2, QStringLiteral("empty"), false);
    libfixture::addContentRow(b, 4, QStringLiteral("txt"), QByteArray());
    qint32 category = 2;
    ASSERT_TRUE(b.putPasswd(QStringLiteral("secret"), category));
    for (qint32 id : {3, 4, 2, 99}) {
        SCOPED_TRACE(id);
        lines.clear();
        b.showShell(id, true);
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("showShell: ")));
        EXPECT_FALSE(QFileInfo::exists(itemFolder(id)));
    }
}

TEST_F(ShowShell, AProgramIsOpenedOnlyWhenTheUserAgrees)
{
    libfixture::addItem(b, 3, 2, QStringLiteral("run me"), QStringLiteral("sh"), "#!/bin/sh\necho hi\n");
    libfixture::addItem(b, 4, 2, QStringLiteral("no extension"), QString(),
                        QByteArray("\x7f"
                                   "ELF\x02\x01\x01",
                                   7));
    // The count of boxes shown is read before, so that exactly two questions can be checked for
    // the two refusals.
    const int asked = MessageBox::shownCount();
    // The answer is set before each call, because each item asks on its own.
    MessageBox::setNextAnswer(MessageBox::vbNo);
    b.showShell(3, true);
    MessageBox::setNextAnswer(MessageBox::vbNo);
    b.showShell(4, true);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(MessageBox::shownCount(), asked + 2);

    // After a yes the file is opened once, but showShell does not make it executable.
    MessageBox::setNextAnswer(MessageBox::vbYes);
    b.showShell(3, true);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_FALSE(QFileInfo(opened[0]).isExecutable()) << "nothing is made executable";
}

// A wrong crc stops the open before anything is written, so not even the item's folder is made.
TEST_F(ShowShell, DamagedContentIsReportedAndNotOpened)
{
    libfixture::addItem(b, 3, 2, QStringLiteral("hurt"), QStringLiteral("txt"), libfixture::textOf(600));
    libfixture::exec(b, QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = 3"));
    b.showShell(3, true);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(itemFolder(3)));
    // The reader's report, and the open's line naming the same cause.
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : std::as_const(lines))
        EXPECT_TRUE(line.contains(QStringLiteral("hurt"))) << line.toStdString();
    // showShellResult gives the failure that showShell only reports as a line, and its reason
    // names the item too.
    const readResult<QString> file = b.showShellResult(3, true);
    EXPECT_TRUE(file.isFailed());
    EXPECT_TRUE(file.reason().contains(QStringLiteral("hurt")));
}
