#pragma once

// An HTTP proxy on 127.0.0.1 that asks for Basic credentials: a request
// without the right Proxy-Authorization gets 407 with a challenge, on a
// connection kept open for the answer to it; one with them gets the body,
// as if from the host it names, and the connection closes, or a redirect
// set for its path. Told to, it answers an authorised request with the
// host's own challenge (401, the same realm) instead. Runs on the thread
// that made it, while that thread runs its event loop.

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <string>
#include <vector>

namespace zelvane::test {

class AuthenticatingProxy {
public:
    // One request as the proxy saw it.
    struct Request {
        std::string line;               // "GET http://host:port/path HTTP/1.1"
        std::string proxyAuthorization; // empty when none came
        std::string authorization;      // meant for the host; empty when none came
    };

    AuthenticatingProxy(const QByteArray& user, const QByteArray& password, QByteArray body)
        : expected_("Basic " + (user + ':' + password).toBase64()), body_(std::move(body))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                adopt(socket);
            }
        });
    }

    ~AuthenticatingProxy()
    {
        for (auto& socket : sockets_) {
            if (socket) {
                socket->disconnect();
                delete socket.data();
            }
        }
    }

    AuthenticatingProxy(const AuthenticatingProxy&) = delete;
    AuthenticatingProxy& operator=(const AuthenticatingProxy&) = delete;

    std::string port() const { return std::to_string(server_.serverPort()); }
    // An authorised request for the path is redirected to the location.
    void redirect(const QByteArray& path, const QByteArray& location) { redirects_[path] = location; }
    // From now on an authorised request is challenged by the host.
    void challengeAsTheHost() { hostChallenges_ = true; }
    const std::vector<Request>& requests() const { return requests_; }

private:
    void adopt(QTcpSocket* socket)
    {
        socket->setParent(nullptr);
        sockets_.emplace_back(socket);
        auto* buffer = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            for (qsizetype end = buffer->indexOf("\r\n\r\n"); end >= 0; end = buffer->indexOf("\r\n\r\n")) {
                const QByteArray head = buffer->left(end);
                buffer->remove(0, end + 4);
                answer(socket, head);
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void answer(QTcpSocket* socket, const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray line = lines.value(0).trimmed();
        QByteArray proxyAuthorization;
        QByteArray authorization;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& field = lines[i];
            const qsizetype colon = field.indexOf(':');
            const QByteArray name = field.left(colon).trimmed().toLower();
            const QByteArray value = field.mid(colon + 1).trimmed();
            if (name == "proxy-authorization") {
                proxyAuthorization = value;
            } else if (name == "authorization") {
                authorization = value;
            }
        }
        requests_.push_back({line.toStdString(), proxyAuthorization.toStdString(), authorization.toStdString()});
        const QByteArray target = line.split(' ').value(1);
        const QByteArray path = target.mid(target.indexOf('/', target.indexOf("//") + 2));
        if (proxyAuthorization != expected_) {
            socket->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
                          "Content-Length: 0\r\n\r\n");
        } else if (const auto found = redirects_.find(path); found != redirects_.end()) {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + found->second + "\r\nContent-Length: 0\r\n\r\n");
        } else if (hostChallenges_ && authorization.isEmpty()) {
            socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
                          "Content-Length: 0\r\n\r\n");
        } else {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body_.size()) +
                          "\r\nConnection: close\r\n\r\n" + body_);
            socket->disconnectFromHost();
        }
    }

    QTcpServer server_;
    QByteArray expected_;
    QByteArray body_;
    std::map<QByteArray, QByteArray> redirects_;
    bool hostChallenges_ = false;
    std::vector<QPointer<QTcpSocket>> sockets_;
    std::vector<Request> requests_;
};

} // namespace zelvane::test
