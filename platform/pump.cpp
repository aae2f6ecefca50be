#include "platform/pump.h"

#include <QCoreApplication>

namespace platform {
void pumpMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}
} // namespace platform
