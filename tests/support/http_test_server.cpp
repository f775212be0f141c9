/*
 * A local HTTP/1.1 server for tests, built on Qt sockets, that listens on a loopback port chosen
 * by the system. It reads each connection's request head, records it, and answers with the
 * response set for the exact target, else for its path without the query, else a 404. An answer
 * can be sent at once, delayed, never sent, replaced by an abort, trickled in timed pieces that
 * may stall, or held until release. Each answer ends by closing the connection. Every map except
 * the partial-request buffers is read and written under one mutex.
 */
#include "tests/support/http_test_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <stdexcept>

namespace zelvane::test {

namespace {

// Any status not listed gets the placeholder phrase "Status"; the numeric code is still sent
// exactly as given.
std::string reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Strips only spaces and tabs from both ends, e.g. "  a b\t" gives "a b"; empty or all-blank text
// gives an empty string.
std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

struct HttpTestServer::Impl {
    // Each timer tick sends up to pieceBytes more body bytes, but never past stallAfterBytes in
    // total; setTrickle raises a pieceBytes of 0 to 1.
    struct Trickle {
        std::size_t pieceBytes = 1;
        std::chrono::milliseconds interval{0};
        std::size_t stallAfterBytes = 0;
    };

    // A connection whose answer waits for release. holdKey is the key that matched in holds (the
    // full target or just its path), and release compares against it. The QPointer becomes null if
    // the socket dies meanwhile.
    struct Held {
        QPointer<QTcpSocket> socket;
        std::string holdKey;
        Response response;
        std::optional<std::size_t> sentBodyBytes; // absent: not even the head went out
    };

    mutable std::mutex mutex;
    std::map<std::string, Response> responses;
    std::map<std::string, Trickle> trickles;
    std::map<std::string, std::optional<std::size_t>> holds;
    std::vector<Held> held;
    std::vector<Request> seen;
    // Bytes received so far on each socket until the blank line that ends the head arrives. These
    // are touched only from socket signal handlers, never under the mutex.
    std::map<QTcpSocket*, std::string> buffers;
    std::atomic<int> connections{0};
    // Last, so that it and its sockets go first when the server is destroyed.
    QTcpServer server;

    // Returns a copy so the caller can use it after the lock drops. For example, "/a?x=1" first
    // tries "/a?x=1", then "/a", and otherwise yields 404 with body "not found".
    Response answerFor(const std::string& target)
    {
        std::lock_guard lock(mutex);
        if (auto it = responses.find(target); it != responses.end()) {
            return it->second;
        }
        const auto path = target.substr(0, target.find('?'));
        if (auto it = responses.find(path); it != responses.end()) {
            return it->second;
        }
        Response missing;
        missing.status = 404;
        missing.body = "not found";
        return missing;
    }

    // Adds a Content-Length from the body size only when no header of that name is present
    // (compared case-insensitively). A given length is sent as is, even if it differs from the
    // body. "Connection: close" matches the disconnect that follows every answer.
    static std::string headOf(const Response& response)
    {
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
        const bool lengthGiven = std::any_of(response.headers.begin(), response.headers.end(), [](const auto& header) {
            return QByteArray::fromStdString(header.first).toLower() == "content-length";
        });
        if (!lengthGiven) {
            head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        }
        head += "Connection: close\r\n";
        for (const auto& [name, value] : response.headers) {
            head += name + ": " + value + "\r\n";
        }
        head += "\r\n";
        return head;
    }

    // The head goes out at once. The body goes out on a timer parented to the socket, so the timer
    // dies with it. The shared counter carries progress across ticks. For example, with a body of
    // 10, pieces of 4 and a stall at 6, the ticks send bytes 0 to 4, then 4 to 6, then the timer
    // stops and the socket stays open.
    static void sendTrickling(QTcpSocket* socket, const Response& response, const Trickle& trickle)
    {
        const std::string head = headOf(response);
        socket->write(head.data(), static_cast<qint64>(head.size()));
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<std::size_t>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, response, trickle]() {
            const std::size_t end = std::min({*sent + trickle.pieceBytes, response.body.size(), trickle.stallAfterBytes});
            if (end > *sent) {
                socket->write(response.body.data() + *sent, static_cast<qint64>(end - *sent));
                *sent = end;
            }
            // The connection closes only after the whole body has gone. A stall stops the timer
            // but leaves the client waiting on an open socket.
            if (*sent == response.body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            } else if (*sent >= trickle.stallAfterBytes) {
                timer->stop();
            }
        });
        timer->start(trickle.interval);
    }

    static void send(QTcpSocket* socket, const Response& response)
    {
        const std::string head = headOf(response);
        socket->write(head.data(), static_cast<qint64>(head.size()));
        socket->write(response.body.data(), static_cast<qint64>(response.body.size()));
        socket->disconnectFromHost();
    }

    // Accumulates bytes until the head is complete; any request body is never read. The first line
    // is split at its first two spaces into method and target. Later lines are split at the first
    // colon, the value is trimmed, and lines without a colon are dropped.
    void onReadable(QTcpSocket* socket)
    {
        auto& buffer = buffers[socket];
        buffer += socket->readAll().toStdString();
        const auto end = buffer.find("\r\n\r\n");
        if (end == std::string::npos) {
            return;
        }
        Request request;
        const std::string head = buffer.substr(0, end);
        buffers.erase(socket);
        std::size_t lineStart = 0;
        bool first = true;
        // The "<=" lets the final line, which has no trailing CRLF, be parsed. Each step skips the
        // two CRLF bytes.
        while (lineStart <= head.size()) {
            auto lineEnd = head.find("\r\n", lineStart);
            if (lineEnd == std::string::npos) {
                lineEnd = head.size();
            }
            const std::string line = head.substr(lineStart, lineEnd - lineStart);
            if (first) {
                const auto space1 = line.find(' ');
                const auto space2 = line.find(' ', space1 + 1);
                request.method = line.substr(0, space1);
                if (space1 != std::string::npos) {
                    // The target runs between the two spaces; with no second space it runs to the
                    // end of the line.
                    request.target = line.substr(space1 + 1, space2 == std::string::npos ? std::string::npos
                                                                                          : space2 - space1 - 1);
                }
                first = false;
            } else if (const auto colon = line.find(':'); colon != std::string::npos) {
                request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
            }
            lineStart = lineEnd + 2;
        }
        {
            std::lock_guard lock(mutex);
            seen.push_back(request);
        }
        const Response response = answerFor(request.target);
        std::optional<Trickle> trickle;
        {
            std::lock_guard lock(mutex);
            const auto path = request.target.substr(0, request.target.find('?'));
            auto hold = holds.find(request.target);
            if (hold == holds.end()) {
                hold = holds.find(path);
            }
            if (hold != holds.end()) {
                Held waiting{socket, hold->first, response, std::nullopt};
                if (const auto first = hold->second) {
                    const std::string head = headOf(response);
                    const std::size_t bytes = std::min(*first, response.body.size());
                    socket->write(head.data(), static_cast<qint64>(head.size()));
                    socket->write(response.body.data(), static_cast<qint64>(bytes));
                    waiting.sentBodyBytes = bytes;
                }
                held.push_back(std::move(waiting));
                return;
            }
            if (auto it = trickles.find(path); it != trickles.end()) {
                trickle = it->second;
            }
        }
        if (trickle) {
            sendTrickling(socket, response, *trickle);
            return;
        }
        // neverAnswer leaves the socket open and silent. closeWithoutAnswer resets the connection
        // without sending a byte.
        if (response.neverAnswer) {
            return;
        }
        if (response.closeWithoutAnswer) {
            socket->abort();
            return;
        }
        // The socket is the context object, so a delayed send is dropped if the socket is
        // destroyed first.
        if (response.delay.count() > 0) {
            QTimer::singleShot(response.delay, socket, [socket, response]() { send(socket, response); });
        } else {
            send(socket, response);
        }
    }
};

// Port 0 lets the system pick a free port; a failed listen throws. The handlers capture the raw
// Impl pointer, and each is tied to the server or socket as context, so it stops with them. Every
// accepted connection is counted, even one that never sends a request.
HttpTestServer::HttpTestServer() : impl_(std::make_unique<Impl>())
{
    if (!impl_->server.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("test HTTP server cannot listen");
    }
    Impl* impl = impl_.get();
    QObject::connect(&impl_->server, &QTcpServer::newConnection, &impl_->server, [impl]() {
        while (QTcpSocket* socket = impl->server.nextPendingConnection()) {
            ++impl->connections;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [impl, socket]() { impl->onReadable(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [impl, socket]() {
                impl->buffers.erase(socket);
                socket->deleteLater();
            });
        }
    });
}

// Signals are disconnected before the abort, so the disconnected handler does not erase buffers or
// schedule a deleteLater on a socket that is deleted right here, while Impl still exists.
HttpTestServer::~HttpTestServer()
{
    impl_->server.close();
    for (QTcpSocket* socket : impl_->server.findChildren<QTcpSocket*>()) {
        socket->disconnect();
        socket->abort();
        delete socket;
    }
}

std::uint16_t HttpTestServer::port() const
{
    return impl_->server.serverPort();
}

std::string HttpTestServer::url(const std::string& target) const
{
    return "http://127.0.0.1:" + std::to_string(port()) + target;
}

void HttpTestServer::setResponse(const std::string& target, Response response)
{
    std::lock_guard lock(impl_->mutex);
    impl_->responses[target] = std::move(response);
}

void HttpTestServer::setResponse(const std::string& target, int status, std::string body)
{
    Response response;
    response.status = status;
    response.body = std::move(body);
    setResponse(target, std::move(response));
}

void HttpTestServer::setTrickle(const std::string& target, std::size_t pieceBytes, std::chrono::milliseconds interval,
                                std::size_t stallAfterBytes)
{
    std::lock_guard lock(impl_->mutex);
    impl_->trickles[target] = Impl::Trickle{pieceBytes == 0 ? 1 : pieceBytes, interval, stallAfterBytes};
}

// Only requests whose head completes after this call are held. An absent byte count holds back the
// head as well.
void HttpTestServer::hold(const std::string& target, std::optional<std::size_t> firstBodyBytes)
{
    std::lock_guard lock(impl_->mutex);
    impl_->holds[target] = firstBodyBytes;
}

// Removes the hold so later requests are answered normally. Matching entries are moved out under
// the lock, keeping the others in order, and written after it drops. Sockets already gone are
// skipped. Partly sent answers get their remaining bytes and then close.
void HttpTestServer::release(const std::string& target)
{
    std::vector<Impl::Held> releasing;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->holds.erase(target);
        auto& held = impl_->held;
        const auto mine = std::stable_partition(held.begin(), held.end(),
                                                [&](const Impl::Held& h) { return h.holdKey != target; });
        releasing.assign(std::make_move_iterator(mine), std::make_move_iterator(held.end()));
        held.erase(mine, held.end());
    }
    for (const auto& h : releasing) {
        if (!h.socket) {
            continue;
        }
        if (!h.sentBodyBytes) {
            Impl::send(h.socket, h.response);
            continue;
        }
        const std::string& body = h.response.body;
        h.socket->write(body.data() + *h.sentBodyBytes, static_cast<qint64>(body.size() - *h.sentBodyBytes));
        h.socket->disconnectFromHost();
    }
}

// Only entries whose socket still exists are counted.
int HttpTestServer::heldCount(const std::string& target) const
{
    std::lock_guard lock(impl_->mutex);
    return static_cast<int>(std::count_if(impl_->held.begin(), impl_->held.end(), [&](const Impl::Held& h) {
        return h.holdKey == target && h.socket;
    }));
}

// With no body, headOf sends Content-Length: 0 beside the Location header.
HttpTestServer::Response HttpTestServer::redirect(const std::string& location, int status)
{
    Response response;
    response.status = status;
    response.headers.emplace_back("Location", location);
    return response;
}

// Compares the full target, query included, unlike the answer lookup, which falls back to the
// path.
int HttpTestServer::requestCount(const std::string& target) const
{
    std::lock_guard lock(impl_->mutex);
    int count = 0;
    for (const auto& request : impl_->seen) {
        count += request.target == target ? 1 : 0;
    }
    return count;
}

int HttpTestServer::connectionCount() const { return impl_->connections; }

int HttpTestServer::totalRequests() const
{
    std::lock_guard lock(impl_->mutex);
    return static_cast<int>(impl_->seen.size());
}

std::vector<HttpTestServer::Request> HttpTestServer::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->seen;
}

// Binds port 0, reads the port the system gave, and closes, so nothing is listening on that port
// when it returns.
std::uint16_t HttpTestServer::unusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("cannot find a free port");
    }
    const auto port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace zelvane::test
