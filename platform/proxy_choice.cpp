#include "platform/proxy_choice.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>
#include <initializer_list>

namespace zelvane::platform {

namespace {

// As Qt's own rule: a request to this machine never goes through a proxy.
bool isThisMachine(const QString& host)
{
    if (host == QLatin1String("localhost") || host.startsWith(QLatin1String("localhost."))) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A variable that is set to something: its name and its value.
struct Setting {
    const char* name;
    QString text;
};

// The first of the variables that is set to something.
std::optional<Setting> firstSet(const EnvironmentReader& read, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (const auto value = read(name)) {
            const QString text = QString::fromStdString(*value).trimmed();
            if (!text.isEmpty()) {
                return Setting{name, text};
            }
        }
    }
    return std::nullopt;
}

bool isListed(const QString& list, const QString& host)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QString wanted = host.toLower();
    for (QString entry : list.split(separators, Qt::SkipEmptyParts)) {
        entry = entry.toLower();
        if (entry == QLatin1String("*")) {
            return true;
        }
        if (entry.startsWith(QLatin1String("*."))) {
            entry.remove(0, 1);
        }
        if (entry.startsWith(u'.')) {
            entry.remove(0, 1);
        }
        if (entry.endsWith(u'.')) {
            entry.chop(1);
        }
        if (!entry.isEmpty() && (wanted == entry || wanted.endsWith(u'.' + entry))) {
            return true;
        }
    }
    return false;
}

bool breaksTheLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool isControl(QChar c) { return c.category() == QChar::Other_Control; }

// The proxy a variable's value names, or why it names none.
struct Named {
    QNetworkProxy proxy;
    const char* unusable = nullptr;
};

Named proxyNamedBy(QString text)
{
    if (std::any_of(text.cbegin(), text.cend(), breaksTheLine)) {
        return {{}, "it holds a line break"};
    }
    if (std::any_of(text.cbegin(), text.cend(), isControl)) {
        return {{}, "it holds a control character"};
    }
    if (!text.contains(QLatin1String("://"))) {
        text.prepend(QLatin1String("http://"));
    }
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const QString scheme = text.left(schemeEnd).toLower();
    QNetworkProxy::ProxyType type = QNetworkProxy::HttpProxy;
    if (scheme == QLatin1String("http")) {
        type = QNetworkProxy::HttpProxy;
    } else if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h") ||
               scheme == QLatin1String("socks")) {
        type = QNetworkProxy::Socks5Proxy;
    } else {
        return {{}, "only http, socks5 and socks5h proxies are supported"};
    }

    // The port is looked at here: an address with a port that is none is
    // only "invalid" to QUrl.
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    QString authority = text.mid(schemeEnd + 3);
    if (const qsizetype end = authority.indexOf(authorityEnd); end >= 0) {
        authority.truncate(end);
    }
    authority.remove(0, authority.lastIndexOf(u'@') + 1);
    QString port;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close >= 0 && authority.mid(close + 1).startsWith(u':')) {
            port = authority.mid(close + 2);
        }
    } else if (authority.count(u':') == 1) {
        port = authority.section(u':', 1);
    }
    if (!port.isEmpty()) {
        const bool digits = port.size() <= 5 && std::all_of(port.cbegin(), port.cend(), [](QChar c) {
                                return c >= u'0' && c <= u'9';
                            });
        if (!digits || port.toInt() < 1 || port.toInt() > 65535) {
            return {{}, "its port is not a number from 1 to 65535"};
        }
    }

    const QUrl named(text);
    if (!named.isValid() || named.host().isEmpty()) {
        return {{}, "it names no host"};
    }
    QNetworkProxy proxy(type, named.host(),
                        static_cast<quint16>(named.port(type == QNetworkProxy::HttpProxy ? 8080 : 1080)));
    if (scheme != QLatin1String("http") && scheme != QLatin1String("socks5h")) {
        // The name is looked up here and the proxy given the address.
        proxy.setCapabilities(proxy.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
    }
    proxy.setUser(named.userName(QUrl::FullyDecoded));
    proxy.setPassword(named.password(QUrl::FullyDecoded));
    return {proxy, nullptr};
}

// A user name that can be shown as it is: nothing in it could be (part of)
// a password, encoded or not.
bool isPlainUserName(QStringView name)
{
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
               c == u'.' || c == u'_' || c == u'~';
    });
}

// A value with any credentials in it hidden. The values shown are those no
// proxy could be made of, whose parts cannot be trusted to be where they
// belong (a password may hold '/', ':', "://" or '@', its '@' may be
// percent-encoded, the scheme may be missing), so nothing here asks how
// the value parses: what lies between the start of the authority and the
// last '@', in whatever form, is credentials, and of it only a plain user
// name before the first ':' is left to be seen.
QString withoutCredentials(QString text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QRegularExpressionMatch schemeMatch = scheme.match(text);
    const qsizetype start = schemeMatch.hasMatch() ? schemeMatch.capturedEnd() : 0;
    // '@' written out, percent-encoded, or as a look-alike that the host
    // name's processing would turn into one.
    static const QRegularExpression at(QStringLiteral("@|%40|\\x{FF20}|\\x{FE6B}"),
                                       QRegularExpression::CaseInsensitiveOption);
    qsizetype end = -1;
    for (auto found = at.globalMatch(text, start); found.hasNext();) {
        end = found.next().capturedStart();
    }
    if (end <= start) {
        return text;
    }
    const QStringView credentials = QStringView(text).sliced(start, end - start);
    const qsizetype colon = credentials.indexOf(u':');
    const QStringView user = colon < 0 ? credentials : credentials.first(colon);
    if (!isPlainUserName(user)) {
        text.replace(start, end - start, QStringLiteral("****"));
    } else if (colon >= 0) {
        text.replace(start + colon + 1, end - start - colon - 1, QStringLiteral("****"));
    }
    return text;
}

// A variable's value as the user is shown it: credentials hidden, on one
// line (a line break or other control character written out), and a value
// of unreasonable length cut short.
QString shown(const QString& value)
{
    const QString text = withoutCredentials(value);
    constexpr qsizetype kLongest = 80;
    QString line;
    for (const QChar c : text) {
        if (line.size() >= kLongest) {
            line += u'…';
            break;
        }
        if (c == u'\n') {
            line += QLatin1String("\\n");
        } else if (c == u'\r') {
            line += QLatin1String("\\r");
        } else if (c == u'\t') {
            line += QLatin1String("\\t");
        } else if (isControl(c) || breaksTheLine(c)) {
            line += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            line += c;
        }
    }
    return line;
}

} // namespace

std::optional<std::string> readProcessEnvironment(const char* name)
{
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    return qgetenv(name).toStdString();
}

EnvironmentProxy environmentProxy(const QUrl& url, const EnvironmentReader& read)
{
    const QString host = url.host();
    if (host.isEmpty() || isThisMachine(host)) {
        return {};
    }
    const QString scheme = url.scheme().toLower();
    std::optional<Setting> named;
    if (scheme == QLatin1String("http")) {
        named = firstSet(read, {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"});
    } else if (scheme == QLatin1String("https")) {
        named = firstSet(read, {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"});
    }
    if (!named) {
        return {};
    }
    if (const auto exempt = firstSet(read, {"no_proxy", "NO_PROXY"}); exempt && isListed(exempt->text, host)) {
        return {};
    }
    Named chosen = proxyNamedBy(named->text);
    if (chosen.unusable != nullptr) {
        return {QNetworkProxy(QNetworkProxy::NoProxy),
                std::string(named->name) + " “" + shown(named->text).toStdString() + "” cannot be used: " +
                    chosen.unusable};
    }
    return {std::move(chosen.proxy), std::nullopt};
}

QList<QNetworkProxy> proxiesFor(const QNetworkProxyQuery& query)
{
    if (!QNetworkProxyFactory::usesSystemConfiguration()) {
        // The program's own rules: asking for them never reaches the
        // system configuration.
        return QNetworkProxyFactory::proxyForQuery(query);
    }
    EnvironmentProxy chosen = environmentProxy(query.url());
    if (chosen.unusable) {
        // A caching proxy serves no HTTP transfer: Qt ends the request with
        // "no suitable proxy". (An empty list would send it direct.)
        return {QNetworkProxy(QNetworkProxy::FtpCachingProxy)};
    }
    return {chosen.proxy};
}

std::optional<std::string> unusableProxy(const QUrl& url)
{
    if (!QNetworkProxyFactory::usesSystemConfiguration()) {
        return std::nullopt;
    }
    return environmentProxy(url).unusable;
}

bool goesDirect(const QUrl& url)
{
    const QList<QNetworkProxy> proxies = proxiesFor(QNetworkProxyQuery(url));
    return proxies.isEmpty() || proxies.front().type() == QNetworkProxy::NoProxy;
}

std::optional<QByteArray> proxyAuthorization(const QUrl& url)
{
    if (url.scheme() != QLatin1String("http")) {
        return std::nullopt;
    }
    // The proxy Qt will go through: the first that takes plain requests,
    // unless one that only tunnels comes before it.
    for (const QNetworkProxy& proxy : proxiesFor(QNetworkProxyQuery(url))) {
        const bool takesPlainRequests =
            (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy) &&
            (proxy.capabilities() & QNetworkProxy::CachingCapability);
        if (takesPlainRequests) {
            if (proxy.user().isEmpty()) {
                return std::nullopt;
            }
            return "Basic " + (proxy.user() + u':' + proxy.password()).toUtf8().toBase64();
        }
        if (proxy.isTransparentProxy()) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QList<QNetworkProxy> ProxyChoice::queryProxy(const QNetworkProxyQuery& query) { return proxiesFor(query); }

} // namespace zelvane::platform
