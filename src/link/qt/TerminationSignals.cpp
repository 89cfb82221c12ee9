#include "link/qt/TerminationSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace calvex {

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : onSignal_(std::move(onSignal)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_.data()) != 0) {
        fds_ = {-1, -1};
        return;  // without the pair the signals keep their default actions
    }
    writeFd_ = fds_[1];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        std::array<char, 64> drained{};
        while (::read(fds_[0], drained.data(), drained.size()) > 0) {
        }
        if (onSignal_) onSignal_();
    });
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        startedIgnored_[sig] = (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN;
        struct sigaction action {};
        action.sa_sigaction = &TerminationSignals::handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_SIGINFO;
        if (::sigaction(sig, &action, nullptr) == 0) installed_.push_back(sig);
    }
}

TerminationSignals::~TerminationSignals() {
    for (const int sig : installed_) {
        std::signal(sig, startedIgnored_[sig] != 0 ? SIG_IGN : SIG_DFL);
    }
    notifier_.reset();
    for (const int fd : fds_) {
        if (fd >= 0) ::close(fd);
    }
}

// Nothing here but write(), which is safe in a signal handler; errno is kept for the code the
// signal interrupted. A full pair drops the byte: a close is under way already.
void TerminationSignals::handler(int sig, siginfo_t* info, void* /*context*/) {
    // The terminal's signal to a program started with it ignored (SI_KERNEL: a hangup, Ctrl+C
    // for the script in front) keeps being ignored.
    if (sig > 0 && sig < NSIG && startedIgnored_[sig] != 0 &&
        (info == nullptr || info->si_code == SI_KERNEL)) {
        return;
    }
    const int savedErrno = errno;
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(writeFd_, &byte, 1);
    errno = savedErrno;
}

}  // namespace calvex
