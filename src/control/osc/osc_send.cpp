// Where outgoing OSC goes when it is written as text: the feedback targets,
// host names looked up in the background, and the function OSCSend.
#include <QHostInfo>

#include "control/osc/osc_server.h"
#include "state/api_error.h"

namespace brv {

namespace {

// Turns host and port text into IPv4 destinations and hands encoded messages to sendTo. A literal
// address or a name already in hostCache is used at once, while another name starts a background
// lookup whose answer comes back to this object. Feedback targets are rebuilt as a whole after a
// successful answer, whereas single messages wait in pendingSends under their host name.
// sendCommand parses the text of OSCSend and goes either through send or straight to the resolved
// targets.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A base-10 port; 0 when the text is not a number that fits in 32 bits.
int portOf(const QString& text) {
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  return ok ? v : 0;
}

// Mapping localhost to a literal lets setAddress accept it, so it needs no lookup and cannot come
// back as an IPv6 address.
QString hostText(QString host) {
  host = host.trimmed();
  return host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host;
}

std::optional<QHostAddress> firstIPv4(const QHostInfo& info) {
  for (const QHostAddress& a : info.addresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol) return a;
  return std::nullopt;
}

}  // namespace

// Starts from an empty list on each run, so targetLookedUp can call it again without duplicating
// targets. Entries without a host, a colon or a port from 1 to 65535 are skipped silently.
void OscServer::resolveTargets() {
  resolvedTargets.clear();
  for (const std::string& target : config.targets) {
    const QString text = QString::fromStdString(target).trimmed();
    const qsizetype colon = text.lastIndexOf(':');
    if (colon <= 0) continue;
    const int port = portOf(text.mid(colon + 1));
    if (port < 1 || port > 65535) continue;
    const QString host = hostText(text.left(colon));
    QHostAddress literal;
    if (literal.setAddress(host)) {
      resolvedTargets.push_back({literal, static_cast<quint16>(port)});
    } else if (auto it = hostCache.find(host); it != hostCache.end()) {
      resolvedTargets.push_back({it->second, static_cast<quint16>(port)});
    } else {
      QHostInfo::lookupHost(host, this, [this, host](const QHostInfo& info) { targetLookedUp(host, info); });
    }
  }
}

void OscServer::targetLookedUp(const QString& host, const QHostInfo& info) {
  const auto address = firstIPv4(info);
  if (!address) return;
  // Cached before the rebuild; otherwise resolveTargets would miss the name and start another
  // lookup.
  hostCache[host] = *address;
  resolveTargets();
  lastSent.clear();
  lastRevision = -1;
}

void OscServer::send(const QString& rawHost, int port, const osc::Message& message) {
  const QString host = hostText(rawHost);
  QHostAddress literal;
  if (literal.setAddress(host)) {
    sendTo({literal, static_cast<quint16>(port)}, message, osc::encode(message), false);
    return;
  }
  if (auto it = hostCache.find(host); it != hostCache.end()) {
    sendTo({it->second, static_cast<quint16>(port)}, message, osc::encode(message), false);
    return;
  }
  std::vector<PendingSend>& waiting = pendingSends[host];
  waiting.push_back({static_cast<quint16>(port), message});
  // The first message for a host starts the lookup, and later ones join its list: three quick
  // sends to one name make one lookup.
  if (waiting.size() == 1)
    QHostInfo::lookupHost(host, this, [this, host](const QHostInfo& info) { pendingLookedUp(host, info); });
}

void OscServer::pendingLookedUp(const QString& host, const QHostInfo& info) {
  // Taking the list out of the map first means a later send to this host starts a new list and a
  // new lookup.
  auto node = pendingSends.extract(host);
  if (node.empty()) return;
  // The sockets speak IPv4: a name with IPv6 addresses only is not found.
  const auto address = firstIPv4(info);
  for (const PendingSend& p : node.mapped()) {
    if (!address)
      addError(host, QString::fromStdString(p.message.address), QStringLiteral("Host not found"));
  }
  if (!address) return;
  hostCache[host] = *address;
  for (const PendingSend& p : node.mapped())
    sendTo({*address, p.port}, p.message, osc::encode(p.message), false);
}

// Accepts "host:port /address arguments" or "/address arguments". In "desk:9000 /go 1" the first
// word gives host "desk" and port 9000, and "/go" is the address.
void OscServer::sendCommand(const std::string& value) {
  std::size_t i = 0;
  while (i < value.size() && isBlank(value[i])) ++i;
  if (i == value.size()) throw ApiError("OSCSend: Value must be \"host:port /address arguments\"");
  QString host;
  int port = 0;
  bool hasDest = false;
  if (value[i] != '/') {
    std::size_t end = i;
    while (end < value.size() && !isBlank(value[end])) ++end;
    const std::string word = value.substr(i, end - i);
    const std::size_t colon = word.rfind(':');
    if (colon == std::string::npos || colon == 0) throw ApiError("OSCSend: expected host:port before the address");
    const std::string portText = word.substr(colon + 1);
    port = portOf(QString::fromStdString(portText));
    if (port < 1 || port > 65535) throw ApiError("OSCSend: invalid port " + portText);
    host = QString::fromStdString(word.substr(0, colon));
    hasDest = true;
    i = end;
    while (i < value.size() && isBlank(value[i])) ++i;
    if (i == value.size()) throw ApiError("OSCSend: missing OSC address");
  }
  if (i == value.size() || value[i] != '/') throw ApiError("OSCSend: the OSC address must start with /");
  std::size_t end = i;
  while (end < value.size() && !isBlank(value[end])) ++end;
  osc::Message message;
  message.address = value.substr(i, end - i);
  // Skips just the one blank that ended the address; parseArgs receives the rest as it stands.
  if (end < value.size()) {
    std::string problem;
    message.args = osc::parseArgs(std::string_view(value).substr(end + 1), &problem);
    if (!problem.empty()) throw ApiError("OSCSend: " + problem);
  }
  if (hasDest) {
    send(host, port, message);
    return;
  }
  // Names still being looked up are not in this list, so the error also appears while no target
  // has resolved yet.
  if (resolvedTargets.empty()) throw ApiError("OSCSend: no host:port given and no feedback targets configured");
  const std::string bytes = osc::encode(message);
  for (const Dest& d : resolvedTargets) sendTo(d, message, bytes, false);
}

}  // namespace brv
