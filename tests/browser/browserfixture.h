#pragma once
// The browser's window tests: a program folder and libraries in a temporary folder, a scripted user for the
// modal prompts, and helpers that click the library tree as a person would.
#include "browser/FormZelvaneBrowser.h"
#include "browser/ModRestTime.h"
#include "browser/ModUIBrowser.h"
#include "common/MessageBox.h"
#include "common/cInifile.h"
#include "platform/DesktopOpener.h"
#include "platform/IniFile.h"
#include "platform/apppath.h"
#include "platform/pump.h"
#include "store/ctreebook.h"
#include "ui/CommandTimer.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicMain.h"

#include "libraryfixture.h"
#include "modaluser.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace browserfixture {
using namespace libraryfixture;

inline QTreeWidgetItem *node(FormZelvaneBrowser &w, qint32 id)
{
    return LibraryTreeSink::of(w.tvw1)->itemByKey(ctreebook::recordKey(id));
}

inline void click(FormZelvaneBrowser &w, QTreeWidgetItem *item)
{
    ASSERT_NE(item, nullptr);
    w.tvw1->scrollToItem(item);
    QTest::mouseClick(w.tvw1->viewport(), Qt::LeftButton, {}, w.tvw1->visualItemRect(item).center());
    QApplication::processEvents();
}

// A program folder of its own for each test, the process prepared as the program prepares it.
class BrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_appDir.isValid());
        ASSERT_TRUE(m_data.isValid());
        platform::setAppPath(m_appDir.path());
        ModUI::prepareBrowserProcess();
        m_pumpsBefore = platform::pumpsOutsideCommand();
    }
    void TearDown() override
    {
        // Messages run only inside a long command: anywhere else (a click, a clock, a load, a status line) a
        // pump would drop the input that arrives meanwhile.
        EXPECT_EQ(platform::pumpsOutsideCommand() - m_pumpsBefore, 0) << "pumps outside a long command";
        platform::setAppPath(QString());
    }
    int m_pumpsBefore = 0;

    // A shown main window after its load with this command line.
    std::unique_ptr<FormZelvaneBrowser> start(const QString &commandLine = QString())
    {
        auto w = std::make_unique<FormZelvaneBrowser>();
        w->show();
        w->formLoad(commandLine);
        // The window's own 2-second timers would fire whenever the machine is slow and redraw, rest or write the
        // clock in the middle of a test: tests call timer1Tick themselves, with the rest reminder's clock.
        w->Timer1->stop();
        w->clockTimer->stop();
        QApplication::processEvents();
        return w;
    }

    // Closes the window as its close box does (the settings are written) and lets it go.
    static void closeWindow(std::unique_ptr<FormZelvaneBrowser> &w)
    {
        w->close();
        QApplication::processEvents();
        w.reset();
    }

    static void trigger(FormZelvaneBrowser &w, const QString &name)
    {
        QAction *action = w.findChild<QAction *>(name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        ASSERT_TRUE(action->isEnabled()) << name.toStdString();
        action->trigger();
        QApplication::processEvents();
    }

    QString iniFile() const { return platform::appPath() + QStringLiteral("ZelvaneBrowser.ini"); }
    QString ini(const QString &section, const QString &key) const
    {
        return platform::IniFile::readString(iniFile(), section, key, QStringLiteral("<missing>"));
    }
    void setIni(const QString &section, const QString &key, const QString &value) const
    {
        ASSERT_TRUE(platform::IniFile::writeString(iniFile(), section, key, value));
    }
    QString dataPath(const QString &name) const { return m_data.filePath(name); }

    QTemporaryDir m_appDir;
    QTemporaryDir m_data;
};

// A fresh machine, where the desktop knows a program for no type at all: what the window hands to the
// desktop is kept in m_opened instead of being opened, and the launcher starts as m_launcherStarts says.
class NoDesktopProgramTest : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        platform::DesktopOpener::setOpener([this](const QUrl &url) {
            m_opened << url.toLocalFile();
            return m_launcherStarts;
        });
        platform::DesktopOpener::setProgramQuery([](const QString &) { return std::optional<QString>(QString()); });
    }
    void TearDown() override
    {
        platform::DesktopOpener::setOpener({});
        platform::DesktopOpener::setProgramQuery({});
        platform::DesktopOpener::setReporter({});
        BrowserTest::TearDown();
    }
    QStringList m_opened;
    bool m_launcherStarts = true;
};

// The rest reminder on a clock the test moves: 2026-03-10 09:00 at the start.
class RestClockTest : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        m_now = QDateTime(QDate(2026, 3, 10), QTime(9, 0, 0));
        ModRestTime::setClock([this] { return m_now; });
    }
    void TearDown() override
    {
        ModRestTime::setClock({});
        BrowserTest::TearDown();
    }
    void advance(int seconds) { m_now = m_now.addSecs(seconds); }

    QDateTime m_now;
};
} // namespace browserfixture
