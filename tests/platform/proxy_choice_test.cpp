#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QUrl>

#include <map>
#include <string>

#include "platform/proxy_choice.h"

namespace zelvane::platform {
namespace {

// The proxy the environment names, by the variables a desktop session sets.
TEST(ProxyChoiceTest, TheEnvironmentNamesTheProxy)
{
    using Variables = std::map<std::string, std::string>;
    const struct Case {
        const char* url;
        Variables variables;
        QNetworkProxy::ProxyType type;
        const char* host;
        int port;
    } cases[] = {
        {"http://example.net/x", {}, QNetworkProxy::NoProxy, "", 0},
        {"http://example.net/x", {{"http_proxy", "http://proxy.lan:3128"}}, QNetworkProxy::HttpProxy, "proxy.lan",
         3128},
        {"http://example.net/x", {{"HTTP_PROXY", "proxy.lan:3128"}}, QNetworkProxy::HttpProxy, "proxy.lan", 3128},
        {"http://example.net/x", {{"http_proxy", "proxy.lan"}}, QNetworkProxy::HttpProxy, "proxy.lan", 8080},
        {"http://example.net/x", {{"http_proxy", "  "}, {"all_proxy", "socks5h://s.lan"}},
         QNetworkProxy::Socks5Proxy, "s.lan", 1080},
        {"https://example.net/x", {{"https_proxy", "http://tls.lan:8443"}, {"http_proxy", "http://plain.lan:80"}},
         QNetworkProxy::HttpProxy, "tls.lan", 8443},
        {"https://example.net/x", {{"http_proxy", "http://plain.lan:80"}}, QNetworkProxy::HttpProxy, "plain.lan", 80},
        {"http://example.net/x", {{"https_proxy", "http://tls.lan:8443"}}, QNetworkProxy::NoProxy, "", 0},
        {"https://example.net/x", {{"https_proxy", "ftp://odd.lan:21"}}, QNetworkProxy::NoProxy, "", 0},
        // Hosts no_proxy lists, and this machine, are reached directly.
        {"http://celestrak.example.net/x", {{"http_proxy", "proxy.lan:1"}, {"no_proxy", "localhost, .example.net"}},
         QNetworkProxy::NoProxy, "", 0},
        {"http://example.net/x", {{"http_proxy", "proxy.lan:1"}, {"NO_PROXY", "example.net"}},
         QNetworkProxy::NoProxy, "", 0},
        {"http://notexample.net/x", {{"http_proxy", "proxy.lan:1"}, {"no_proxy", "example.net"}},
         QNetworkProxy::HttpProxy, "proxy.lan", 1},
        {"http://example.net/x", {{"http_proxy", "proxy.lan:1"}, {"no_proxy", "*"}}, QNetworkProxy::NoProxy, "", 0},
        {"http://10.0.0.7/x", {{"http_proxy", "proxy.lan:1"}, {"no_proxy", "10.0.0.7"}}, QNetworkProxy::NoProxy, "", 0},
        {"http://127.0.0.1:8080/x", {{"http_proxy", "proxy.lan:1"}}, QNetworkProxy::NoProxy, "", 0},
        {"http://[::1]:8080/x", {{"http_proxy", "proxy.lan:1"}}, QNetworkProxy::NoProxy, "", 0},
        {"http://localhost/x", {{"http_proxy", "proxy.lan:1"}}, QNetworkProxy::NoProxy, "", 0},
        {"file:///tmp/x.tle", {{"http_proxy", "proxy.lan:1"}, {"all_proxy", "proxy.lan:2"}}, QNetworkProxy::NoProxy,
         "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QNetworkProxy proxy = environmentProxy(QUrl(QString::fromUtf8(c.url)), [&c](const char* name) {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? std::nullopt : std::optional(found->second);
        });
        EXPECT_EQ(proxy.type(), c.type);
        EXPECT_EQ(proxy.hostName().toStdString(), c.host);
        EXPECT_EQ(proxy.port(), c.port);
    }

    // Credentials go with the proxy; a SOCKS proxy that is not told to look
    // names up leaves that to this side.
    const QNetworkProxy socks = environmentProxy(QUrl(QStringLiteral("https://example.net/")), [](const char* name) {
        return std::string(name) == "all_proxy" ? std::optional<std::string>("socks5://me:se%40cret@s.lan:9050")
                                                : std::nullopt;
    });
    EXPECT_EQ(socks.type(), QNetworkProxy::Socks5Proxy);
    EXPECT_EQ(socks.user(), QStringLiteral("me"));
    EXPECT_EQ(socks.password(), QStringLiteral("se@cret"));
    EXPECT_FALSE(socks.capabilities() & QNetworkProxy::HostNameLookupCapability);
}

} // namespace
} // namespace zelvane::platform
