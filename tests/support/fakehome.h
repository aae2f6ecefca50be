#pragma once
// A home folder of the test's own for the life of the object: what the programs take from the user's home (the
// documents folder, the settings folder below it) is then the test's, and the real one is put back after.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace testsupport {
class FakeHome
{
public:
    explicit FakeHome(const QString &home) : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    }
    ~FakeHome()
    {
        qputenv("HOME", m_home);
        if (m_config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_config);
    }
    FakeHome(const FakeHome &) = delete;
    FakeHome &operator=(const FakeHome &) = delete;

private:
    const QByteArray m_home;
    const QByteArray m_config;
};
} // namespace testsupport
