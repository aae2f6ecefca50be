#include "wmclose.h"

#include <QWidget>
#include <QWindow>

// Qt's window-system entry for a close, as the Qt GUI library exports it; its header is not installed here.
class QWindowSystemInterface
{
public:
    struct SynchronousDelivery;
    template <typename Delivery> static bool handleCloseEvent(QWindow *window);
};

namespace testsupport {
void closeAsWindowManager(QWidget *window)
{
    QWindow *handle = window ? window->window()->windowHandle() : nullptr;
    if (handle)
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(handle);
}
} // namespace testsupport
