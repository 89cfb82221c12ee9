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
// background job) stays ignored. The default actions come back with the object's end.
class TerminationSignals {
  public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    static void handler(int sig);

    static inline volatile std::sig_atomic_t writeFd_ = -1;
    std::function<void()> onSignal_;
    std::array<int, 2> fds_{-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<int> installed_;
};

}  // namespace calvex
