// The rest reminder when the settings file does not take its records: the main window says so, and the file
// keeps what it held (a rest owed stays owed).
#include "browserfixture.h"

#include "browser/ModRestTime.h"
#include "ui/SettingsSections.h"

#include <QDir>

namespace {
using namespace browserfixture;

const QString kRestSection = QStringLiteral("prgControl");

class RestReminderFault : public RestClockTest
{
protected:
    void TearDown() override
    {
        QDir(iniFile() + QStringLiteral(".lock")).removeRecursively();
        RestClockTest::TearDown();
    }
};
} // namespace

TEST_F(RestReminderFault, ARecordTheFileRefusesIsToldAndTheFileKeepsItsState)
{
    // A negative rest owed is put right in the file at the next check: the reminder's own write.
    setIni(kRestSection, QStringLiteral("illegalEndFlag"), QStringLiteral("1"));
    setIni(kRestSection, QStringLiteral("restTimeNead"), QStringLiteral("-5"));
    auto w = start();
    EXPECT_FALSE(w->panelText(1).contains(QStringLiteral("休息提醒")));
    // Nothing can take the file's lock: every save of it fails, as on a disk that refuses it.
    ASSERT_TRUE(QDir().mkpath(iniFile() + QStringLiteral(".lock")));
    w->timer1Tick();
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("休息提醒的记录未能写入"))) << w->panelText(1).toStdString();
    EXPECT_TRUE(w->panelText(1).contains(iniFile())) << w->panelText(1).toStdString();
    EXPECT_EQ(ini(kRestSection, QStringLiteral("illegalEndFlag")), QStringLiteral("1"));
    EXPECT_EQ(ini(kRestSection, QStringLiteral("restTimeNead")), QStringLiteral("-5"));

    QDir(iniFile() + QStringLiteral(".lock")).removeRecursively();
    w->statusMsg(QString(), 1);
    w->timer1Tick();
    EXPECT_TRUE(w->panelText(1).isEmpty()) << w->panelText(1).toStdString();
    // The refused record is still waiting and goes with the next save.
    EXPECT_TRUE(ModPublic::saveProgramSettings());
    EXPECT_EQ(ini(kRestSection, QStringLiteral("restTimeNead")), QStringLiteral("0"));
    closeWindow(w);
}
