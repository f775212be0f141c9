#pragma once

// A server for the measuring drivers: listens on 127.0.0.1 on a thread of
// its own (so that none of its work lands on the measured threads) and
// answers the given number of connections in turn. For each it reads the
// request head, lets `answer` send the whole answer, then closes.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelvane::bench {

class LoopbackServer {
public:
    // `answer(peer, index)` sends the answer to the index-th connection.
    LoopbackServer(int connections, std::function<void(int peer, int index)> answer)
        : answer_(std::move(answer))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, connections) != 0) {
            std::perror("server");
            std::exit(1);
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, connections] {
            for (int i = 0; i < connections && serve(i); ++i) {
            }
        });
    }

    ~LoopbackServer()
    {
        // A request that never connected leaves the thread in accept():
        // shutting the listener down wakes it with an error.
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string root() const { return "http://127.0.0.1:" + std::to_string(port_); }

    static bool sendAll(int peer, std::string_view data)
    {
        while (!data.empty()) {
            const ssize_t n = ::send(peer, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    // False when no connection came (the listener was shut down).
    bool serve(int index)
    {
        const int peer = ::accept(listener_, nullptr, nullptr);
        if (peer < 0) {
            return false;
        }
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::close(peer);
                return true;
            }
            head.append(buffer, static_cast<std::size_t>(got));
        }
        answer_(peer, index);
        ::shutdown(peer, SHUT_WR);
        while (::recv(peer, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(peer);
        return true;
    }

    std::function<void(int, int)> answer_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace zelvane::bench
