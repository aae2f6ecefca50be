#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

namespace testsupport {
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    const QString dir = QStringLiteral(ZELVANE_SHOTS);
    QDir().mkpath(dir);
    const QString path = dir + '/' + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

QString fixture(const QString &relative)
{
    return QStringLiteral(ZELVANE_FIXTURES) + '/' + relative;
}

FailingDevice::FailingDevice(qint64 limit) : m_limit(limit)
{}

qint64 FailingDevice::writeData(const char *data, qint64 len)
{
    const qint64 room = m_limit - m_data.size();
    if (room <= 0)
        return -1;
    const qint64 n = qMin(room, len);
    m_data.append(data, n);
    return n;
}
} // namespace testsupport
