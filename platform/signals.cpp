#include "platform/signals.h"
#include "platform/forms.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Time that the user-interface thread gets to notice a signal. Only a
// database call or an event handler that does not return takes longer.
constexpr std::chrono::milliseconds kStuck(2000);
// Time that closing gets once the user-interface thread has taken it up:
// the form closes, the connections detach and the engine shuts down.
constexpr std::chrono::seconds kTeardown(60);

volatile sig_atomic_t requestedSignal = 0;
int loopPipe[2] = {-1, -1};       // wakes the message loop
int watchdogPipe[2] = {-1, -1};   // starts the watchdog

// Never destroyed: the watchdog may still wait on them while the program
// exits.
struct Deadline {
    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point when = Clock::time_point::max();
};
Deadline& deadline = *new Deadline;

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

// Moves the deadline on to `when`, never back.
void extendDeadline(Clock::time_point when)
{
    {
        const std::lock_guard lock(deadline.mutex);
        if (deadline.when == Clock::time_point::max() || deadline.when < when) deadline.when = when;
    }
    deadline.changed.notify_all();
}

// Waits for a signal, then for the deadline, which the user-interface
// thread moves on while it works; at the deadline the program ends by the
// signal's default action.
void watchdog()
{
    char byte;
    for (;;) {
        const ssize_t n = ::read(watchdogPipe[0], &byte, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
    {
        std::unique_lock lock(deadline.mutex);
        // The user-interface thread may have seen the signal already.
        if (deadline.when == Clock::time_point::max()) deadline.when = Clock::now() + kStuck;
        while (Clock::now() < deadline.when) deadline.changed.wait_until(lock, deadline.when);
    }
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
        // The message loop turns: closing runs to its end.
        extendDeadline(Clock::now() + kTeardown);
        // As closing the main form from its title bar; termination also
        // ends a modal form that is showing.
        if (QPointer<Form> main = app.MainForm) main->close();
        app.Terminate();
    });
    std::thread(watchdog).detach();
    install(SIGTERM);
    install(SIGINT);
}

bool requested()
{
    if (!requestedSignal) return false;
    // Asked from the user-interface thread, which is not stuck: the work it
    // abandons now gets the time to unwind.
    extendDeadline(Clock::now() + kStuck);
    return true;
}

} // namespace termination
