// ZelvaneManager under a real window manager (a virtual X server with openbox): the windows that restore a place
// after they are shown put their outer frame, title bar included, where the settings say, and save that same place
// again. Skipped where no X server or window manager is installed; CI runs offscreen.
#include "platform/IniFile.h"
#include "store/ctreebook.h"

#include "programrun.h"
#include "qtprint.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {
constexpr int kWmWaitMs = 30000;

// Runs a command to its end and answers its output.
QByteArray wmToolOutput(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return p.readAllStandardOutput();
}

// Polls until ready() answers true or the time is up.
template <typename Ready> bool wmWaitFor(Ready ready)
{
    const QDeadlineTimer deadline(kWmWaitMs);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// A virtual X server with a window manager on a display of its own, ended with the test.
class WindowManagerDisplay
{
public:
    ~WindowManagerDisplay()
    {
        for (QProcess *p : {&m_manager, &m_server})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
    }

    // False when a tool is missing; start() may still fail.
    static bool installed()
    {
        for (const char *tool : {"Xvfb", "openbox", "xwininfo", "xprop"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return false;
        return true;
    }

    bool start()
    {
        for (int n = 90; n < 140; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_display = QStringLiteral(":%1").arg(n);
            m_server.start(QStringLiteral("Xvfb"),
                           {m_display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x900x24"),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (!wmWaitFor([&] { return QFileInfo::exists(socket) || m_server.state() == QProcess::NotRunning; }) ||
                m_server.state() == QProcess::NotRunning)
                continue;
            m_env = QProcessEnvironment::systemEnvironment();
            m_env.insert(QStringLiteral("DISPLAY"), m_display);
            m_manager.setProcessEnvironment(m_env);
            m_manager.start(QStringLiteral("openbox"), {});
            return wmWaitFor([&] {
                return wmToolOutput(QStringLiteral("xprop"),
                                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, m_env)
                    .contains("window id");
            });
        }
        return false;
    }

    QString display() const { return m_display; }

    // The outer frame of the top-level window whose title holds `title`, as the X server has it now.
    std::optional<QRect> frameOf(const QString &title) const
    {
        const QString tree = QString::fromUtf8(
            wmToolOutput(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, m_env));
        // A line of the client window: its id, its size and place within the frame, then its place on the screen.
        static const QRegularExpression line(
            QStringLiteral(R"((0x[0-9a-f]+) .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+))"));
        static const QRegularExpression extents(QStringLiteral(R"(= (\d+), (\d+), (\d+), (\d+))"));
        for (const QString &row : tree.split(QLatin1Char('\n'))) {
            if (!row.contains(title))
                continue;
            const QRegularExpressionMatch m = line.match(row);
            if (!m.hasMatch() || (m.captured(4).toInt() == 0 && m.captured(5).toInt() == 0))
                continue; // not framed (yet)
            // The frame's left, right, top and bottom borders, as the window manager tells them.
            const QString told = QString::fromLatin1(
                wmToolOutput(QStringLiteral("xprop"),
                             {QStringLiteral("-id"), m.captured(1), QStringLiteral("_NET_FRAME_EXTENTS")}, m_env));
            const QRegularExpressionMatch e = extents.match(told);
            if (!e.hasMatch())
                continue;
            const int l = e.captured(1).toInt(), r = e.captured(2).toInt();
            const int t = e.captured(3).toInt(), b = e.captured(4).toInt();
            return QRect(m.captured(6).toInt() - l, m.captured(7).toInt() - t, m.captured(2).toInt() + l + r,
                         m.captured(3).toInt() + t + b);
        }
        return std::nullopt;
    }

    // The id of the framed top-level window whose title holds `title`, "" while there is none.
    QString clientOf(const QString &title) const
    {
        const QString tree = QString::fromUtf8(
            wmToolOutput(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, m_env));
        static const QRegularExpression line(
            QStringLiteral(R"((0x[0-9a-f]+) .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+))"));
        for (const QString &row : tree.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = line.match(row);
            if (row.contains(title) && m.hasMatch() && (m.captured(4).toInt() != 0 || m.captured(5).toInt() != 0))
                return m.captured(1);
        }
        return {};
    }

    // What `xprop` says of a property of a window (the root window for an empty id).
    QString propertyOf(const QString &id, const char *property) const
    {
        const QStringList where =
            id.isEmpty() ? QStringList{QStringLiteral("-root")} : QStringList{QStringLiteral("-id"), id};
        return QString::fromLatin1(
            wmToolOutput(QStringLiteral("xprop"), where + QStringList{QString::fromLatin1(property)}, m_env));
    }

    // The X server's lines of the windows whose title holds `title`, for a failure's message.
    std::string linesOf(const QString &title) const
    {
        const QString tree = QString::fromUtf8(
            wmToolOutput(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, m_env));
        QString lines;
        for (const QString &row : tree.split(QLatin1Char('\n')))
            if (row.contains(title))
                lines += row.trimmed() + QLatin1Char('\n');
        return lines.toStdString();
    }

private:
    QString m_display;
    QProcessEnvironment m_env;
    QProcess m_server;
    QProcess m_manager;
};
} // namespace

TEST(WindowManagerPlaces, WindowsPlacedAfterShowingPutTheirFrameWhereTheSettingsSay)
{
    if (!WindowManagerDisplay::installed())
        GTEST_SKIP() << "no X server with a window manager is installed";
    WindowManagerDisplay wm;
    if (!wm.start())
        GTEST_SKIP() << "the X server or the window manager did not start";

    struct Case
    {
        const char *command;
        const char *section;
        const char *title;
    };
    // The main window is placed after it is shown too, once the library is loaded.
    const Case cases[] = {{"", "系统设置", "Zelvane书库管理器"},
                          {"menu_书库对拷", "书库对拷窗口定位", "书库对拷"},
                          {"menu_处理相同内容", "重复处理窗口定位", "处理重复内容"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.section);
        QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/wm-places-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        const QString lib = dir.filePath(QStringLiteral("books/lib.mdb"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(lib).absolutePath()));
        {
            ctreebook book;
            ASSERT_TRUE(book.createBookMDB(lib));
        }
        // A place written by hand: the frame at (100, 120), 700 × 500 pixels.
        const QString ini = dir.filePath(QStringLiteral("ZelvaneManager.INI"));
        const QString section = QString::fromUtf8(c.section);
        const QRect wanted(100, 120, 700, 500);
        const std::pair<const char *, int> keys[] = {{"Maximised", 0},
                                                     {"Left", wanted.x() * 15},
                                                     {"Top", wanted.y() * 15},
                                                     {"Width", wanted.width() * 15},
                                                     {"Height", wanted.height() * 15}};
        for (const auto &[key, value] : keys)
            ASSERT_TRUE(platform::IniFile::writeString(ini, section, QString::fromLatin1(key), QString::number(value)));

        testsupport::ProgramRun program(QStringLiteral(ZELVANE_MANAGER_EXE), dir.path(),
                                        QStringLiteral("ZelvaneManager"));
        ASSERT_TRUE(program.installed());
        QProcessEnvironment &env = program.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), wm.display());
        env.insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("report"));
        if (*c.command)
            env.insert(QStringLiteral("ZELVANE_COMMAND_AFTER_LOAD"), QString::fromUtf8(c.command));
        ASSERT_TRUE(program.start({lib})) << program.errorString().toStdString();
        ASSERT_TRUE(program.waitForOutput(*c.command ? "command=" : "title=")) << program.output().constData();

        const QString title = QString::fromUtf8(c.title);
        std::optional<QRect> frame;
        wmWaitFor([&] {
            frame = wm.frameOf(title);
            return frame && *frame == wanted;
        });
        const std::string lines = wm.linesOf(title);
        program.signal(SIGTERM);
        program.finish();
        ASSERT_TRUE(program.endedCleanly());
        ASSERT_TRUE(frame.has_value()) << program.output().constData();
        EXPECT_EQ(*frame, wanted) << lines << program.output().constData();
        // What the window saves is the place it was given.
        EXPECT_EQ(testsupport::savedFrame(ini, section), wanted);
    }
}

// The About box and the password window have no minimise: the window manager neither offers the action nor
// draws its button, while they keep their title bar, their close action and the focus.
TEST(WindowManagerPlaces, TheAboutBoxAndThePasswordWindowOfferNoMinimise)
{
    if (!WindowManagerDisplay::installed())
        GTEST_SKIP() << "no X server with a window manager is installed";
    WindowManagerDisplay wm;
    if (!wm.start())
        GTEST_SKIP() << "the X server or the window manager did not start";
    const struct
    {
        const char *command;
        const char *title;
    } cases[] = {{"menu_关于本程序", "About ZelvaneManager"}, {"menu_更改书库口令", "更改口令"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/wm-minimise-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
        {
            ctreebook book;
            ASSERT_TRUE(book.createBookMDB(lib));
        }
        testsupport::ProgramRun program(QStringLiteral(ZELVANE_MANAGER_EXE), dir.path(),
                                        QStringLiteral("ZelvaneManager"));
        ASSERT_TRUE(program.installed());
        QProcessEnvironment &env = program.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), wm.display());
        env.insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("report"));
        env.insert(QStringLiteral("ZELVANE_COMMAND_AFTER_LOAD"), QString::fromUtf8(c.command));
        ASSERT_TRUE(program.start({lib})) << program.errorString().toStdString();
        // The password window is modal: the command's report comes only once it closes.
        ASSERT_TRUE(program.waitForOutput("title=")) << program.output().constData();
        const QString title = QString::fromUtf8(c.title);
        QString id;
        wmWaitFor([&] { return !(id = wm.clientOf(title)).isEmpty(); });
        QString actions, active;
        if (!id.isEmpty()) {
            // The window manager settles the window's actions and focus once it has framed it.
            wmWaitFor([&] {
                actions = wm.propertyOf(id, "_NET_WM_ALLOWED_ACTIONS");
                active = wm.propertyOf(QString(), "_NET_ACTIVE_WINDOW");
                return actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE")) && active.contains(id);
            });
        }
        const QString extents = id.isEmpty() ? QString() : wm.propertyOf(id, "_NET_FRAME_EXTENTS");
        const std::string lines = wm.linesOf(title);
        program.signal(SIGTERM);
        program.finish();
        ASSERT_FALSE(id.isEmpty()) << lines << program.output().constData();
        EXPECT_FALSE(actions.contains(QLatin1String("_NET_WM_ACTION_MINIMIZE"))) << actions.toStdString();
        EXPECT_FALSE(actions.contains(QLatin1String("_NET_WM_ACTION_MAXIMIZE"))) << actions.toStdString();
        EXPECT_TRUE(actions.contains(QLatin1String("_NET_WM_ACTION_MOVE"))) << actions.toStdString();
        EXPECT_TRUE(active.contains(id)) << "the window has the focus: " << active.toStdString();
        // A title bar above it: the frame's top is taller than its sides.
        static const QRegularExpression sides(QStringLiteral(R"(= (\d+), (\d+), (\d+), (\d+))"));
        const QRegularExpressionMatch e = sides.match(extents);
        ASSERT_TRUE(e.hasMatch()) << extents.toStdString();
        EXPECT_GT(e.captured(3).toInt(), e.captured(1).toInt() + 10) << extents.toStdString();
    }
}
