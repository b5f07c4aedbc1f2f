#include <pthread.h>
#include <signal.h>

#include "stop_signal.h"

namespace qh {
namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void holdStopRequests() {
    // SIGINT and SIGTERM are blocked in every thread: the threads created
    // later inherit the mask.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t stop = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
}

void releaseStopRequests() {
    sigset_t stop = stopSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
}

void waitForStopRequest() {
    sigset_t stop = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    int sig = 0;
    while (::sigwait(&stop, &sig) != 0) {
    }
}

}  // namespace qh
