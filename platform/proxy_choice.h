#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>

namespace zelvane::platform {

// Which proxy a request goes through.
//
// Qt's own reading of the desktop's proxy settings goes through libproxy,
// which answers from a thread of its own and crashes when the system
// refuses that thread (a process at its limit of tasks). What a Linux
// desktop hands a program is its environment's proxy variables, read here
// as curl and wget read them, so nothing of ours asks Qt's system
// configuration. A program that has set proxy rules of its own (an
// application proxy or proxy factory) has those followed instead.

// Reads one environment variable; absent when it is not set.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
std::optional<std::string> readProcessEnvironment(const char* name);

// What the environment says of one address.
struct EnvironmentProxy {
    // The proxy to go through; NoProxy when the host is reached directly.
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
    // Set when the variable that names the proxy holds something no proxy
    // can be made of: why, for the user, naming the variable and its value
    // (on one line, any password hidden). The address is then reached
    // neither through a proxy nor directly, and `proxy` means nothing: a
    // user behind a proxy they must use would otherwise hear only that
    // the host was not found, and one who set a proxy on purpose would
    // go direct without a word.
    std::optional<std::string> unusable;
};

// The proxy the environment names for the address: http_proxy for http,
// https_proxy for https, either falling back to http_proxy and then
// all_proxy (each also in capitals); the first of them that is set decides.
// A host that no_proxy lists ("*" lists all; "example.net" and
// ".example.net" list the domain and every host in it) and this machine are
// reached directly, whatever the proxy. A value without a scheme is an HTTP
// proxy; "socks5://" and "socks5h://" are SOCKS proxies (the second looks
// names up itself). Any other scheme (https:// among them, which Qt cannot
// use), a port that is not one, a value that names no host or holds a line
// break cannot be used.
EnvironmentProxy environmentProxy(const QUrl& url, const EnvironmentReader& read = readProcessEnvironment);

// The proxies a request tries, in order: the program's own rules when it
// has set any, otherwise the environment's. Where the environment names a
// proxy that cannot be used, the one proxy listed is one no transfer can go
// through, so that the request fails rather than going direct.
QList<QNetworkProxy> proxiesFor(const QNetworkProxyQuery& query);

// Why a request to the address cannot go out under the rules in force (the
// environment names a proxy for it that cannot be used); absent when it can.
std::optional<std::string> unusableProxy(const QUrl& url);

// True when a request to the address goes to its host straight, not
// through a proxy.
bool goesDirect(const QUrl& url);

// The Proxy-Authorization value (Basic, from the proxy's own user and
// password) that a plain http request to the address carries when it goes
// through an HTTP proxy that has a user; absent otherwise. An https
// request goes through the proxy's tunnel, whose set-up Qt answers for
// itself, and what it carries reaches the host.
std::optional<QByteArray> proxyAuthorization(const QUrl& url);

// A network access manager's proxy factory that chooses by proxiesFor().
class ProxyChoice : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;
};

} // namespace zelvane::platform
