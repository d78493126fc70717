#include "app/remote_address.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "app/host_lookup.h"
#include "app/store.h"

namespace brv {

namespace {

std::mutex& portsMutex() {
  static std::mutex m;
  return m;
}

std::multiset<quint16>& ownPorts() {
  static std::multiset<quint16> ports;
  return ports;
}

// The port an address of the scheme reaches when it names none; -1 for a
// scheme without one.
int defaultPort(const QString& scheme) {
  static const std::map<QString, int> ports = {
      {"http", 80},   {"https", 443},  {"ws", 80},    {"wss", 443},    {"rtsp", 554},
      {"rtsps", 322}, {"rtmp", 1935},  {"rtmpt", 80}, {"rtmpe", 1935}, {"rtmps", 443},
      {"rtmpte", 80}, {"rtmpts", 443}, {"ftp", 21},   {"mmsh", 80},    {"mmst", 1755}};
  const auto it = ports.find(scheme);
  return it == ports.end() ? -1 : it->second;
}

// Schemes whose addresses name no machine.
bool namesNoMachine(const QString& scheme) {
  static const std::set<QString> schemes = {"about",  "data",   "blob",     "javascript",
                                            "mailto", "chrome", "devtools", "view-source"};
  return schemes.count(scheme) != 0;
}

bool isThisMachinesAddress(const QHostAddress& address) {
  QHostAddress a = address;
  bool mapped = false;
  const quint32 v4 = a.toIPv4Address(&mapped);
  if (mapped) a = QHostAddress(v4);
  // An IPv4-compatible form ("::127.0.0.1", "::", "::1" among them) is
  // judged as the IPv4 address in its last four bytes.
  if (a.protocol() == QAbstractSocket::IPv6Protocol) {
    const Q_IPV6ADDR bytes = a.toIPv6Address();
    bool compatible = true;
    for (int i = 0; i < 12; ++i) compatible = compatible && bytes[i] == 0;
    if (compatible) {
      const quint32 last = (quint32(bytes[12]) << 24) | (quint32(bytes[13]) << 16) |
                           (quint32(bytes[14]) << 8) | quint32(bytes[15]);
      if (a.isLoopback() || QHostAddress(last).isLoopback() || (last >> 24) == 0) return true;
    }
  }
  if (a.isLoopback() || a == QHostAddress(QHostAddress::AnyIPv4) ||
      a == QHostAddress(QHostAddress::AnyIPv6))
    return true;
  // 0.0.0.0/8 reaches this machine on Linux.
  if (a.protocol() == QAbstractSocket::IPv4Protocol && (a.toIPv4Address() >> 24) == 0) return true;
  for (const QHostAddress& own : QNetworkInterface::allAddresses())
    if (own.isEqual(a, QHostAddress::TolerantConversion)) return true;
  return false;
}

// Whether an entry of the setting ("localhost:3000", "127.0.0.1:8554",
// "[::1]:9000") allows `port` of this machine.
// Port 0, a host looked up before its port is known (an RTP destination
// set up before the server names its ports), is allowed by any entry.
bool listed(int port, const RemoteAddressRule& rule) {
  if (port < 0) return false;
  for (const std::string& entry : rule.localAddresses) {
    const QUrl parsed(QStringLiteral("//") + QString::fromStdString(entry).trimmed());
    if (parsed.isValid() && (parsed.port() == port || (port == 0 && parsed.port() > 0)) &&
        hostNamesThisMachine(parsed.host()))
      return true;
  }
  return false;
}

bool serverPort(int port, const RemoteAddressRule& rule) {
  if (port <= 0 || port > 65535) return false;
  {
    std::lock_guard<std::mutex> lock(portsMutex());
    if (ownPorts().count(static_cast<quint16>(port))) return true;
  }
  return std::find(rule.webPorts.begin(), rule.webPorts.end(), port) != rule.webPorts.end();
}

QString normalisedHost(const QString& host) {
  QString name = host.trimmed().toLower();
  if (name.startsWith('[') && name.endsWith(']')) name = name.mid(1, name.size() - 2);
  while (name.endsWith('.')) name.chop(1);
  return name;
}

// Whether the name is this machine's whatever it resolves to.
bool namesThisMachineByItself(const QString& name) {
  if (name.isEmpty() || name == "localhost" || name.endsWith(".localhost")) return true;
  const QString own = QHostInfo::localHostName().toLower();
  return !own.isEmpty() && (name == own || name == own + ".local" || name == own + ".localdomain");
}

// Empty when `port` of an address may be reached; `thisMachine` tells
// whether the address is this machine's.
QString portRefusal(bool thisMachine, int port, const RemoteAddressRule& rule) {
  if (!thisMachine) return {};
  if (serverPort(port, rule))
    return QStringLiteral("port %1 of this machine is one of the application's own servers")
        .arg(port);
  if (listed(port, rule)) return {};
  return QStringLiteral(
      "an address of this machine that the web settings' localAddresses do not list");
}

}  // namespace

void addOwnPort(quint16 port) {
  std::lock_guard<std::mutex> lock(portsMutex());
  ownPorts().insert(port);
}

void removeOwnPort(quint16 port) {
  std::lock_guard<std::mutex> lock(portsMutex());
  const auto it = ownPorts().find(port);
  if (it != ownPorts().end()) ownPorts().erase(it);
}

bool isOwnPort(int port) {
  if (port <= 0 || port > 65535) return false;
  {
    std::lock_guard<std::mutex> lock(portsMutex());
    if (ownPorts().count(static_cast<quint16>(port))) return true;
  }
  const WebSettings& web = Store::get().settings.web;
  return port == web.port || port == web.tcpPort || port == web.callPort;
}

QString localAddressEntryRefusal(const std::string& entry) {
  const QString text = QString::fromStdString(entry).trimmed();
  const QUrl parsed(QStringLiteral("//") + text, QUrl::StrictMode);
  const bool address = !text.isEmpty() && !text.contains(QChar(' ')) && parsed.isValid() &&
                       !parsed.host().isEmpty() && parsed.path().isEmpty() &&
                       parsed.userInfo().isEmpty() && !parsed.hasQuery() && !parsed.hasFragment();
  if (!address) return "\"" + text + "\" is not an address: give host:port, e.g. localhost:3000";
  if (parsed.port() < 1)
    return "\"" + text + "\" names no port: give host:port, e.g. localhost:3000";
  return {};
}

RemoteAddressRule currentRemoteAddressRule() {
  const WebSettings& web = Store::get().settings.web;
  return {web.localAddresses, {web.port, web.tcpPort, web.callPort}};
}

bool hostNamesThisMachine(const QString& host) {
  const QString name = normalisedHost(host);
  if (namesThisMachineByItself(name)) return true;
  QHostAddress address;
  if (address.setAddress(name)) return isThisMachinesAddress(address);
  // A name is this machine when any address it resolves to is: a program
  // that connects may take any of them. A name that does not resolve
  // reaches nothing the check could name; it stays allowed, as a camera
  // that is down must still be added. A name whose answer has not come in
  // time may be anything, this machine too: it counts as this machine.
  const std::optional<QList<QHostAddress>> resolved = lookUpHost(name);
  if (!resolved) return true;
  for (const QHostAddress& each : *resolved)
    if (isThisMachinesAddress(each)) return true;
  return false;
}

QString remoteAddressRefusal(const QString& address) {
  return remoteAddressRefusal(address, currentRemoteAddressRule());
}

QString remoteAddressRefusal(const QString& address, const RemoteAddressRule& rule) {
  QString text = address.trimmed();
  // A path is the file policy's to judge.
  if (text.isEmpty() || text.startsWith('/')) return {};
  // Programs split such an address at different places, so the host one
  // of them checks would not be the one another connects to.
  if (text.contains('\\')) return QStringLiteral("the address holds a backslash");
  static const QRegularExpression schemePattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
  const QRegularExpressionMatch match = schemePattern.match(text);
  QString scheme = match.hasMatch() ? match.captured(1).toLower() : QString();
  if (scheme == QLatin1String("file") || namesNoMachine(scheme)) return {};
  // Text without "://" is a web address to a browser ("localhost:8088/x",
  // "127.0.0.1:8088"), which puts "https://" in front.
  if (!text.contains(QLatin1String("://"))) {
    text = QStringLiteral("https://") + text;
    scheme = QStringLiteral("https");
  }
  const QUrl url(text, QUrl::TolerantMode);
  if (!url.isValid()) return QStringLiteral("not a valid address");
  if (!hostNamesThisMachine(url.host())) return {};
  return portRefusal(true, url.port(defaultPort(scheme)), rule);
}

ApprovedAddresses approvedAddresses(const QString& host, int port, const RemoteAddressRule& rule,
                                    int waitMs) {
  const QString name = normalisedHost(host);
  if (name.isEmpty()) return {{}, QStringLiteral("no host")};
  QHostAddress literal;
  if (literal.setAddress(name)) {
    if (QString why = portRefusal(isThisMachinesAddress(literal), port, rule); !why.isEmpty())
      return {{}, why};
    return {{literal}, {}};
  }
  const bool thisMachine = namesThisMachineByItself(name);
  const std::optional<QList<QHostAddress>> resolved = lookUpHost(name, waitMs);
  if (!resolved)
    return {{}, QStringLiteral("%1 gave no answer within %2 ms").arg(name).arg(waitMs)};
  if (resolved->isEmpty()) return {{}, QStringLiteral("%1 does not resolve").arg(name)};
  for (const QHostAddress& each : *resolved)
    if (QString why = portRefusal(thisMachine || isThisMachinesAddress(each), port, rule);
        !why.isEmpty())
      return {{}, QStringLiteral("%1 answers %2: %3").arg(name, each.toString(), why)};
  return {*resolved, {}};
}

bool redirectEntersThisMachine(const QString& from, const QString& to) {
  return remoteAddressRefusal(from).isEmpty() && !remoteAddressRefusal(to).isEmpty();
}

}  // namespace brv
