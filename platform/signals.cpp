#include "platform/signals.h"
#include "platform/forms.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Time that a program asked to end gets to close its form and connections.
constexpr std::chrono::milliseconds kGrace(600);

volatile sig_atomic_t requestedSignal = 0;
int loopPipe[2] = {-1, -1};       // wakes the message loop
int watchdogPipe[2] = {-1, -1};   // starts the grace period

void onSignal(int signal)
{
    const int savedErrno = errno;
    if (!requestedSignal) requestedSignal = signal;
    const char byte = char(signal);
    // Non-blocking: a full pipe already holds a request.
    if (::write(loopPipe[1], &byte, 1) < 0) {}
    if (::write(watchdogPipe[1], &byte, 1) < 0) {}
    errno = savedErrno;
}

// Waits for a signal, gives the program its grace period, then ends it by
// the signal's default action.
void watchdog()
{
    char byte;
    for (;;) {
        const ssize_t n = ::read(watchdogPipe[0], &byte, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
    std::this_thread::sleep_for(kGrace);
    const int signal = requestedSignal ? int(requestedSignal) : SIGTERM;
    ::signal(signal, SIG_DFL);
    ::kill(::getpid(), signal);
    ::_exit(128 + signal);
}

bool makePipe(int (&fds)[2])
{
    // The handler must never block on a full pipe.
    return ::pipe2(fds, O_CLOEXEC) == 0 && ::fcntl(fds[1], F_SETFL, O_NONBLOCK) == 0;
}

void install(int signal)
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

namespace termination {

void closeOnSignals(Application& app)
{
    if (loopPipe[0] >= 0) return;
    if (!makePipe(loopPipe) || !makePipe(watchdogPipe) || ::fcntl(loopPipe[0], F_SETFL, O_NONBLOCK) != 0)
        throw Exception(QStringLiteral("Cannot create the signal pipes: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    auto* notifier = new QSocketNotifier(loopPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char bytes[16];
        while (::read(loopPipe[0], bytes, sizeof bytes) > 0) {}
        // As closing the main form from its title bar; termination also
        // ends a modal form that is showing.
        if (QPointer<Form> main = app.MainForm) main->close();
        app.Terminate();
    });
    std::thread(watchdog).detach();
    install(SIGTERM);
    install(SIGINT);
}

bool requested() { return requestedSignal != 0; }

} // namespace termination
