/*
 * Runs the delaying relay. The constructor binds a listener to a kernel-chosen loopback port and
 * detaches an accept thread. For each client, that thread connects to the target port and detaches
 * one pump thread per direction. Every thread holds the shared State, so the counters, the delay
 * and the stop flag outlive the relay object. Each Link is shared by its two pumps and closes both
 * sockets once the last holder drops it.
 */
#include "relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using State = DelayRelay::State;

// Turns off Nagle's algorithm so small protocol packets are forwarded at once and not held back,
// which would add latency beyond delayMs.
void noDelay(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Both sockets of one relayed connection; closed when both directions end.
struct Link {
    int client = -1;
    int server = -1;
    std::atomic<int> lastSender{0};   // 0 nobody yet, 1 client, 2 server
    ~Link()
    {
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
    }
};

// send may write only part of the data, so this loops until every byte is out. EINTR retries, an
// error or a zero-byte send returns false, and MSG_NOSIGNAL keeps a closed peer from raising
// SIGPIPE.
bool sendAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

// Each recv is followed by one sleep of delayMs, so a request and its answer add at least twice
// the delay. When the loop ends, both half-closes let the other pump and the peers see end of
// stream, while the sockets themselves close with the Link.
void pump(std::shared_ptr<State> state, std::shared_ptr<Link> link, bool fromClient)
{
    const int in = fromClient ? link->client : link->server;
    const int out = fromClient ? link->server : link->client;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(in, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // For client, client, server, client: exchange returns 0 (count 1), then 1 (no count), the
        // server stores 2, then exchange returns 2 (count 2).
        if (fromClient) {
            if (link->lastSender.exchange(1) != 1) ++state->roundTrips;
        } else {
            link->lastSender.store(2);
        }
        if (state->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(state->delayMs));
        if (!sendAll(out, buffer, n)) break;
    }
    ::shutdown(out, SHUT_WR);
    ::shutdown(in, SHUT_RD);
}

void acceptLoop(std::shared_ptr<State> state, int listener)
{
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        // Closing the listener in the destructor makes accept fail, which ends this thread.
        if (client < 0) {
            if (errno == EINTR) continue;
            return;   // the listener was closed
        }
        if (state->stopping) {
            ::close(client);
            return;
        }
        auto link = std::make_shared<Link>();
        link->client = client;
        link->server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(uint16_t(state->targetPort));
        // Dropping the link here lets its destructor close the client socket, and the server
        // socket if one was made.
        if (link->server < 0 || ::connect(link->server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            continue;   // the client sees its connection closed
        noDelay(link->client);
        noDelay(link->server);
        std::thread(pump, state, link, true).detach();
        std::thread(pump, state, link, false).detach();
    }
}

} // namespace

// Binding port 0 lets the kernel pick a free port, and getsockname reads it back into address.
DelayRelay::DelayRelay(int targetPort, int delayMs)
    : state_(std::make_shared<State>())
{
    state_->targetPort = targetPort;
    state_->delayMs = delayMs;
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(listener_, 16) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("cannot listen on a loopback port for the relay");
    }
    port_ = ntohs(address.sin_port);
    std::thread(acceptLoop, state_, listener_).detach();
}

// stopping is set before the shutdown, so a connection accepted in between is closed and not
// relayed.
DelayRelay::~DelayRelay()
{
    // Connections still open end with the process; no new ones are taken.
    state_->stopping = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
}
