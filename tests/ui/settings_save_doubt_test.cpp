// A save of the program's settings whose file took its name but whose folder could not be synced: the values
// stand in the file, and what the user is told is that it cannot be said whether they stay, never that the save
// failed. A save that failed before the name changed is said as failed.
#include "common/Settings.h"
#include "platform/iofault.h"
#include "testsupport.h"
#include "ui/SettingsSections.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SettingsSaveDoubt, AFolderSyncThatFailsIsToldInDoubtAndADataSyncAsFailed)
{
    struct Case
    {
        int nth; // the file's data is synced first, then its folder
        bool stands;
    };
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.nth);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ZelvaneManager.ini"));
        testsupport::writeFile(file, "[old]\r\nkey=old\r\n");
        Settings::program().load(file);
        Settings::program().setValue(QStringLiteral("new"), QStringLiteral("key"), QStringLiteral("new"));
        QString told;
        {
            platform::IoFaultScope scope({platform::IoFault::Sync, c.nth, EIO, false, dir.path()});
            EXPECT_FALSE(ModPublic::saveProgramSettings([&told](const QString &t) { told = t; }));
            ASSERT_TRUE(platform::IoFault::fired());
        }
        if (c.stands) {
            EXPECT_EQ(told, QStringLiteral("磁盘读写错误，设置<") + file +
                                QStringLiteral(">是否已保存不能确定，请重新打开程序查看。"));
            EXPECT_TRUE(testsupport::readFile(file).contains("key=new"));
        } else {
            EXPECT_EQ(told, QStringLiteral("设置未能保存到 ") + file + QStringLiteral("：磁盘读写错误"));
            EXPECT_EQ(testsupport::readFile(file), "[old]\r\nkey=old\r\n");
        }
        // The values stay to be saved: the next save puts them on disk, and says nothing.
        EXPECT_TRUE(ModPublic::saveProgramSettings([&told](const QString &t) { told = t; }));
        EXPECT_TRUE(testsupport::readFile(file).contains("key=new"));
    }
}
