// TerminationSignals on POSIX systems: a self-pipe written by the handler and read on the event loop.
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "cli/TerminationSignals.h"

namespace kiboro {

namespace {

// Global because a signal handler receives no object. A g_pipe[0] of -1 means that no instance is
// installed.
int g_pipe[2] = {-1, -1};
struct sigaction g_previousInt;
struct sigaction g_previousTerm;

extern "C" void OnTerminationSignal(int signalNumber) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe; a full pipe already holds a pending signal, so a lost byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals() {
    // An instance that never installed must not touch the handlers or the pipe, which may be
    // another's.
    if (!Installed_) return;
    ::sigaction(SIGINT, &g_previousInt, nullptr);
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    delete Notifier_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

core::MaybeError TerminationSignals::Install() {
    if (Installed_ || g_pipe[0] >= 0) return core::Error{"The signal handlers are already installed."};
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and the loop in Drain
    // ends once the pipe is empty. The pipe comes before the handlers, so they never see -1.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return core::Error{std::string("Cannot create the signal pipe: ") + std::strerror(errno) + "."};
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &g_previousInt);
    ::sigaction(SIGTERM, &action, &g_previousTerm);
    Installed_ = true;
    Notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(Notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    return std::nullopt;
}

void TerminationSignals::Drain() {
    // One activation can stand for several bytes: SIGINT and then SIGTERM before the loop runs
    // give two Received calls.
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) emit Received(byte);
}

}  // namespace kiboro
