#pragma once
// A delaying TCP relay on 127.0.0.1 standing in for a slow link: each
// accepted connection is forwarded to a loopback port by one blocking thread
// per direction (recv, sleep, sendall). It counts round trips: a round trip
// begins whenever the client sends after the server has answered (or first).
#include <atomic>
#include <memory>

class DelayRelay {
public:
    // Listens on a free loopback port; throws std::runtime_error on failure.
    DelayRelay(int targetPort, int delayMs);
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    int port() const { return port_; }
    long long roundTrips() const { return state_->roundTrips.load(); }

    struct State {
        std::atomic<long long> roundTrips{0};
        std::atomic<bool> stopping{false};
        int targetPort = 0;
        int delayMs = 0;
    };

private:
    std::shared_ptr<State> state_;
    int listener_ = -1;
    int port_ = 0;
};
