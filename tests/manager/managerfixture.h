#pragma once
// The manager's window tests: a program folder and libraries in a temporary folder, a scripted user for the
// modal prompts, and helpers that click the library tree as a person would.
#include "common/MessageBox.h"
#include "manager/FormZelvaneManager.h"
#include "manager/ModUIMain.h"
#include "platform/apppath.h"
#include "platform/pump.h"
#include "store/ctreebook.h"
#include "ui/LibraryTreeSink.h"

#include "libraryfixture.h"
#include "modaluser.h"
#include "tempdir.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <functional>
#include <memory>

namespace managerfixture {
using namespace libraryfixture;

inline QTreeWidgetItem *node(FormZelvaneManager &w, qint32 id)
{
    return LibraryTreeSink::of(w.tvw1)->itemByKey(ctreebook::recordKey(id));
}

inline void click(FormZelvaneManager &w, QTreeWidgetItem *item)
{
    ASSERT_NE(item, nullptr);
    w.tvw1->scrollToItem(item);
    QTest::mouseClick(w.tvw1->viewport(), Qt::LeftButton, {}, w.tvw1->visualItemRect(item).center());
}

inline void doubleClick(FormZelvaneManager &w, QTreeWidgetItem *item)
{
    ASSERT_NE(item, nullptr);
    w.tvw1->scrollToItem(item);
    const QPoint at = w.tvw1->visualItemRect(item).center();
    QTest::mouseClick(w.tvw1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.tvw1->viewport(), Qt::LeftButton, {}, at);
}

// A program folder of its own for each test, the process prepared as the program prepares it.
class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_appDir.isValid());
        ASSERT_TRUE(m_data.isValid());
        platform::setAppPath(m_appDir.path());
        ModUI::prepareProcess();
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
    std::unique_ptr<FormZelvaneManager> start(const QString &commandLine, QWidget *splash = nullptr)
    {
        auto w = std::make_unique<FormZelvaneManager>();
        w->resize(1000, 700);
        w->show();
        w->formLoad(commandLine, splash);
        QApplication::processEvents();
        return w;
    }

    // Runs the window's named command, which must exist and be enabled.
    static void trigger(FormZelvaneManager &w, const QString &name)
    {
        QAction *action = w.findChild<QAction *>(name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        ASSERT_TRUE(action->isEnabled()) << name.toStdString();
        action->trigger();
        QApplication::processEvents();
    }

    QString dataPath(const QString &name) const { return m_data.filePath(name); }
    QString appFile(const QString &name) const { return platform::appPath() + name; }

    testsupport::TempDir m_appDir;
    testsupport::TempDir m_data;
};

// Puts the default handling of SIGTERM, SIGHUP and SIGINT back when a test that sent them ends: the window put its own.
struct DefaultSignalsAfter
{
    DefaultSignalsAfter() = default;
    DefaultSignalsAfter(const DefaultSignalsAfter &) = delete;
    DefaultSignalsAfter &operator=(const DefaultSignalsAfter &) = delete;
    ~DefaultSignalsAfter()
    {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
    }
};

// Every record title below pid, depth first, read by an object of the test's own.
inline void titlesBelow(ctreebook &b, qint32 pid, QStringList &out)
{
    std::vector<qint32> ids;
    const readResult<qint32> listed = b.getSubID(pid, ids);
    EXPECT_FALSE(listed.isFailed()) << listed.reason().toStdString();
    for (qint32 i = 1; i <= listed.value() && i < qint32(ids.size()); ++i) {
        out << b.BTByID(ids[size_t(i)]);
        titlesBelow(b, ids[size_t(i)], out);
    }
}

inline QStringList titlesBelow(const QString &path, qint32 pid = 1)
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path)) << path.toStdString();
    QStringList out;
    titlesBelow(b, pid, out);
    return out;
}
} // namespace managerfixture
