/*
 * Keeps the last raised error as a number, a source and a description, which lastNumber,
 * lastSource and lastDescription return until the next raise or clear. raise maps each code to its
 * text, which is empty for an unknown code.
 */
#include "ui/ModSubclassError.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ModSubclassError {
namespace {
int32_t g_number = 0;
QString g_source;
QString g_description;

QString textOf(int32_t code)
{
    switch (code) {
    case cannotSubclass:
        return QStringLiteral("不能 subclass 窗口");
    case alreadyAttached:
        return QStringLiteral("信息已被其他类处理");
    case notAWindow:
        return QStringLiteral("窗口不合法");
    case foreignWindow:
        return QStringLiteral("不能修改外部窗口");
    case tooManyTimers:
        return QStringLiteral("每个类不能超过10个时钟");
    case cannotCreateTimer:
        return QStringLiteral("不能创建系统时钟");
    case 5:
        return QStringLiteral("Invalid procedure call or argument");
    default:
        return QString();
    }
}
} // namespace

void raise(int32_t code)
{
    if (code > 1000) {
        // Codes above 1000 are offset by objectErrorBase. Adding them as unsigned values lets the
        // sum wrap instead of overflowing a signed int, and the result is then cast back.
        g_number = static_cast<int32_t>(static_cast<uint32_t>(objectErrorBase) + static_cast<uint32_t>(code));
        // Without an application object the source is just ".WindowProc".
        const QString exe = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                                : QString();
        g_source = exe + QStringLiteral(".WindowProc");
    } else {
        g_number = code;
        g_source.clear();
    }
    g_description = textOf(code);
}

int32_t lastNumber()
{
    return g_number;
}
QString lastSource()
{
    return g_source;
}
QString lastDescription()
{
    return g_description;
}
void clear()
{
    g_number = 0;
    g_source.clear();
    g_description.clear();
}
} // namespace ModSubclassError
