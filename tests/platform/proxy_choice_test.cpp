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
        {"http://example.net/x", {{"http_proxy", "http://user@proxy.lan:3128/"}}, QNetworkProxy::HttpProxy,
         "proxy.lan", 3128},
        {"http://example.net/x", {{"http_proxy", "http://[fd00::1]:3128"}}, QNetworkProxy::HttpProxy, "fd00::1",
         3128},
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
        const EnvironmentProxy chosen = environmentProxy(QUrl(QString::fromUtf8(c.url)), [&c](const char* name) {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? std::nullopt : std::optional(found->second);
        });
        EXPECT_EQ(chosen.unusable, std::nullopt);
        const QNetworkProxy& proxy = chosen.proxy;
        EXPECT_EQ(proxy.type(), c.type);
        EXPECT_EQ(proxy.hostName().toStdString(), c.host);
        EXPECT_EQ(proxy.port(), c.port);
    }

    // Credentials go with the proxy; a SOCKS proxy that is not told to look
    // names up leaves that to this side.
    const QNetworkProxy socks = environmentProxy(QUrl(QStringLiteral("https://example.net/")), [](const char* name) {
        return std::string(name) == "all_proxy" ? std::optional<std::string>("socks5://me:se%40cret@s.lan:9050")
                                                : std::nullopt;
    }).proxy;
    EXPECT_EQ(socks.type(), QNetworkProxy::Socks5Proxy);
    EXPECT_EQ(socks.user(), QStringLiteral("me"));
    EXPECT_EQ(socks.password(), QStringLiteral("se@cret"));
    EXPECT_FALSE(socks.capabilities() & QNetworkProxy::HostNameLookupCapability);
}

// A variable set to something no proxy can be made of is named, with its
// value and why, whichever variable it is; the address is then reached
// neither through it nor directly. It is not passed over for the next
// variable either: it is the one the user set.
TEST(ProxyChoiceTest, AProxyThatCannotBeUsedIsNamed)
{
    const struct {
        const char* value;
        const char* why;
    } values[] = {
        {"https://proxy.lan:3128", "only http, socks5 and socks5h proxies are supported"},
        {"ftp://proxy.lan:21", "only http, socks5 and socks5h proxies are supported"},
        {"proxy.lan:notaport", "its port is not a number from 1 to 65535"},
        {"http://proxy.lan:99999", "its port is not a number from 1 to 65535"},
        {"proxy.lan:0", "its port is not a number from 1 to 65535"},
        {"socks5://[fd00::1]:port", "its port is not a number from 1 to 65535"},
        {"::::", "it names no host"},
        {"http://:3128", "it names no host"},
        {"http://proxy.lan\n:3128", "it holds a line break"},
        {"proxy.lan\u2028:3128", "it holds a line break"},
        {"http://proxy\x01.lan:3128", "it holds a control character"},
    };
    // Each variable, for an address it names the proxy for; the last one it
    // would otherwise fall back to names a usable proxy.
    const struct {
        const char* variable;
        const char* url;
    } variables[] = {
        {"https_proxy", "https://example.net/x"}, {"HTTPS_PROXY", "https://example.net/x"},
        {"http_proxy", "http://example.net/x"},   {"HTTP_PROXY", "http://example.net/x"},
        {"http_proxy", "https://example.net/x"},  {"all_proxy", "http://example.net/x"},
        {"ALL_PROXY", "https://example.net/x"},
    };
    for (const auto& variable : variables) {
        for (const auto& value : values) {
            SCOPED_TRACE(std::string(variable.variable) + " " + value.value + " for " + variable.url);
            const std::string name = variable.variable;
            const EnvironmentProxy chosen = environmentProxy(QUrl(QString::fromUtf8(variable.url)), [&](const char* asked) {
                if (name == asked) {
                    return std::optional<std::string>(value.value);
                }
                const bool fallsBack = name != "ALL_PROXY" && std::string(asked) == "ALL_PROXY";
                return fallsBack ? std::optional<std::string>("http://fallback.lan:3128") : std::nullopt;
            });
            ASSERT_TRUE(chosen.unusable.has_value());
            const std::string& told = *chosen.unusable;
            EXPECT_TRUE(told.starts_with(name + " \u201c")) << told;
            EXPECT_TRUE(told.ends_with(std::string("\u201d cannot be used: ") + value.why)) << told;
            EXPECT_EQ(told.find_first_of("\r\n"), std::string::npos) << "a status line is one line";
            EXPECT_EQ(told.find("\u2028"), std::string::npos);
        }
    }

    // The value as shown: its line break written out, a password hidden,
    // a long value cut.
    const auto toldFor = [](const std::string& value) {
        return environmentProxy(QUrl(QStringLiteral("https://example.net/")), [&value](const char* name) {
                   return std::string(name) == "https_proxy" ? std::optional(value) : std::nullopt;
               })
            .unusable.value_or("usable");
    };
    EXPECT_EQ(toldFor("https://proxy.lan:3128"),
              "https_proxy \u201chttps://proxy.lan:3128\u201d cannot be used: only http, socks5 and socks5h proxies "
              "are supported");
    EXPECT_EQ(toldFor("http://proxy.lan\n:3128"),
              "https_proxy \u201chttp://proxy.lan\\n:3128\u201d cannot be used: it holds a line break");
    EXPECT_EQ(toldFor("https://me:se%40cret@proxy.lan:3128"),
              "https_proxy \u201chttps://me:****@proxy.lan:3128\u201d cannot be used: only http, socks5 and socks5h "
              "proxies are supported");
    const std::string told = toldFor("https://" + std::string(500, 'p') + ".lan");
    EXPECT_NE(told.find("https://" + std::string(72, 'p') + "\u2026\u201d"), std::string::npos) << told;

    // Hosts no_proxy lists, and this machine, are reached directly as
    // before: no proxy would be used for them.
    for (const char* url : {"https://direct.example.net/x", "https://127.0.0.1:8443/x", "https://localhost/x"}) {
        SCOPED_TRACE(url);
        const EnvironmentProxy chosen = environmentProxy(QUrl(QString::fromUtf8(url)), [](const char* name) {
            const std::string asked = name;
            return asked == "https_proxy" ? std::optional<std::string>("https://proxy.lan:3128")
                   : asked == "no_proxy"  ? std::optional<std::string>(".example.net")
                                          : std::nullopt;
        });
        EXPECT_EQ(chosen.unusable, std::nullopt);
        EXPECT_EQ(chosen.proxy.type(), QNetworkProxy::NoProxy);
    }
}

// A password never reaches the told reason, whatever shape the value has:
// without a scheme, with "://", '/', ':' or '@' in the password, '@' in odd
// places or percent-encoded, a line break or control character inside, or
// long enough to be cut. Every password here holds "cret".
TEST(ProxyChoiceTest, APasswordIsNeverTold)
{
    const std::string longPassword = "secret" + std::string(100, 'x');
    const std::string values[] = {
        "user:secret@127.0.0.1:18080/x://y",
        "user:secret@proxy.lan:99999",
        "ftp://user:secret@proxy.lan:21",
        "https://user:pa://secret@proxy.lan",
        "user:pa://secret@proxy.lan:3128",
        "user:se/cret@proxy.lan:3128",
        "user:se?cret@proxy.lan:3128",
        "user:se#cret@proxy.lan:3128",
        "http://user:se@cret@proxy.lan:0",
        "http://user:secret@@proxy.lan:0",
        "http://us@er:secret@proxy.lan:0",
        "http://user:se:cret@proxy.lan:0",
        "http://:secret@proxy.lan:0",
        "http://user:se%40cret@proxy.lan:0",
        "http://user%3Asecret@proxy.lan:0",
        "http://us%65r:secret@proxy.lan:0",
        "http://user:secret%40proxy.lan",
        "http://user:secret\uFF20proxy.lan",
        "ftp://user:secret@proxy.lan/a@b",
        "HTTPS://USER:secret@proxy.lan",
        "//user:secret@proxy.lan:0",
        "http:user:secret@proxy.lan:0",
        "http://\u00fcser:secret@proxy.lan:0",
        "socks5://user:secret@[fd00::1]:port",
        "socks5h://user:secret@proxy.lan\n:1080",
        "http://user:se\ncret@proxy.lan",
        "http://user:se\x01" "cret@proxy.lan",
        "http://user:" + longPassword + "@proxy.lan:0",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        const EnvironmentProxy chosen = environmentProxy(QUrl(QStringLiteral("http://example.net/x")),
                                                         [&value](const char* name) {
                                                             return std::string(name) == "http_proxy"
                                                                        ? std::optional(value)
                                                                        : std::nullopt;
                                                         });
        ASSERT_TRUE(chosen.unusable.has_value());
        const std::string& told = *chosen.unusable;
        EXPECT_TRUE(told.starts_with("http_proxy \u201c")) << told;
        EXPECT_NE(told.find("\u201d cannot be used: "), std::string::npos) << told;
        EXPECT_EQ(told.find("cret"), std::string::npos) << told;
    }

    // What is not the password stays to be seen.
    const auto toldFor = [](const std::string& value) {
        return environmentProxy(QUrl(QStringLiteral("http://example.net/")), [&value](const char* name) {
                   return std::string(name) == "http_proxy" ? std::optional(value) : std::nullopt;
               })
            .unusable.value_or("usable");
    };
    EXPECT_EQ(toldFor("user:secret@127.0.0.1:18080/x://y"),
              "http_proxy \u201cuser:****@127.0.0.1:18080/x://y\u201d cannot be used: only http, socks5 and "
              "socks5h proxies are supported");
    EXPECT_EQ(toldFor("http://us%65r:secret@proxy.lan:0"),
              "http_proxy \u201chttp://****@proxy.lan:0\u201d cannot be used: its port is not a number from 1 "
              "to 65535");
    EXPECT_EQ(toldFor("http://user@proxy.lan:0"),
              "http_proxy \u201chttp://user@proxy.lan:0\u201d cannot be used: its port is not a number from 1 "
              "to 65535");
}

} // namespace
} // namespace zelvane::platform
