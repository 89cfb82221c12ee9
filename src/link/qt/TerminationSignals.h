#pragma once

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace calvex {

// SIGTERM, SIGHUP and SIGINT (a service manager, logout, Ctrl+C) become a call of onSignal from
// the event loop: the handler only writes the signal's number into a socket pair, whose other
// end a QSocketNotifier watches. A signal the program was started with ignored (nohup, a
// script's background job) stays ignored when the terminal sends it (a hangup, Ctrl+C for the
// script in front), and is honoured when a process sends it by name (kill -INT): that is meant
// for this very program. The default actions come back with the object's end.
//
// Made as the program starts, so that a signal from its first moment is caught: what to do is
// set later (onSignal), and a signal that came before is handed to it once the event loop runs.
class TerminationSignals {
  public:
    explicit TerminationSignals(std::function<void()> onSignal = {});
    void onSignal(std::function<void()> f) { onSignal_ = std::move(f); }
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    static void handler(int sig, siginfo_t* info, void* context);

    static inline volatile std::sig_atomic_t writeFd_ = -1;
    // Per signal number: it was ignored when the program started.
    static inline volatile std::sig_atomic_t startedIgnored_[NSIG] = {};
    std::function<void()> onSignal_;
    std::array<int, 2> fds_{-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<int> installed_;
};

}  // namespace calvex
