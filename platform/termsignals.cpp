#include "platform/termsignals.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {
// A signal handler may only write to a descriptor: the event loop reads the other end.
int g_pipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    const ssize_t n = ::write(g_pipe[0], &byte, 1);
    (void)n;
}
} // namespace

void onTerminationSignals(QObject *context, std::function<void()> handler)
{
    static QPointer<QSocketNotifier> notifier;
    static std::function<void()> current;
    current = std::move(handler);
    if (g_pipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
            return;
    }
    delete notifier.data();
    notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier.data(), &QSocketNotifier::activated, notifier.data(), [] {
        char buffer[16];
        while (::read(g_pipe[1], buffer, sizeof buffer) > 0) {
        }
        if (current)
            current();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    // Ctrl+C in the terminal that started the program asks it to end as politely as a kill does.
    ::sigaction(SIGINT, &action, nullptr);
}
} // namespace platform
