/*
 * Turns the text and JSON that describe an outgoing call into checked values, without network
 * access or stored state. A target is either all digits, a Call ID that needs the call server, or
 * an address that parseDirectTarget splits into URL, password and pin. JSON from the other side is
 * read leniently: missing or mistyped members count as not given, and numbers are clamped before
 * they reach the call configuration.
 */
#include "call/client_target.h"

#include <QUrlQuery>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "state/input_state.h"

namespace brv::call {

namespace {

// Returns 0 for what is missing, not a number or not positive, and callers read 0 as "not given".
// The test is written as a negation so that NaN fails it too, and the cap comes before the cast
// because converting a double beyond int's range is undefined.
int number(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  if (!(v > 0)) return 0;
  return v > 1e6 ? 1000000 : static_cast<int>(v);
}

std::string text(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Clears the lowest bit, so 1081 becomes 1080.
int even(int v) { return v & ~1; }

// A pin written as 64 hex digits or as the base64 of 32 bytes; empty when
// it is neither.
QByteArray decodePin(const QString& value) {
  const QByteArray raw = value.toLatin1();
  // The two forms cannot be confused: 32 bytes take 44 characters in base64, and 64 characters of
  // base64 decode to more than 32 bytes.
  if (raw.size() == 64) {
    const bool hex = std::all_of(raw.begin(), raw.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (hex) return QByteArray::fromHex(raw);
  }
  // Without the abort option Qt skips invalid characters, and a mistyped pin could still decode to
  // something.
  auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
  if (decoded && decoded.decoded.size() == 32) return decoded.decoded;
  return {};
}

}  // namespace

bool isCallId(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

DirectTarget parseDirectTarget(const CallSource& call) {
  DirectTarget out;
  QString text = QString::fromStdString(call.connectId).trimmed();
  if (text.isEmpty()) return out;
  // Without a scheme, "host:8089" would be read as scheme "host" with path "8089".
  if (!text.contains(QStringLiteral("://"))) text.prepend(QStringLiteral("https://"));
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return out;
  QByteArray pin;
  // Any fragment other than a well-formed pin rejects the whole target, so a misspelt "sha256="
  // does not lead to a call without the pin check.
  if (url.hasFragment()) {
    const QString fragment = url.fragment(QUrl::FullyDecoded);
    if (!fragment.startsWith(QStringLiteral("sha256="))) return out;
    pin = decodePin(fragment.mid(7));
    if (pin.isEmpty()) return out;
  }
  QString host = url.host(QUrl::FullyDecoded);
  // QUrl returns an IPv6 host without brackets; they go back on so the port stays separable:
  // "fd00::5" with port 9000 gives "[fd00::5]:9000".
  if (host.contains(':')) host = '[' + host + ']';
  out.address = host + ':' + QString::number(url.port(kDefaultCallPort));
  out.password = !call.connectPassword.empty()
                     ? call.connectPassword
                     : QUrlQuery(url).queryItemValue(QStringLiteral("pw"), QUrl::FullyDecoded)
                           .toStdString();
  out.pin = pin;
  out.url = QUrl(QStringLiteral("https://") + out.address + QStringLiteral("/call/join"));
  if (!out.url.isValid()) out = DirectTarget{};
  return out;
}

std::string clientTarget(const InputState& input) {
  if (!input.source.call) return {};
  // The line break keeps the parts apart, so that moving a character from ID to password still
  // changes the key. The result contains the password in plain text.
  return input.source.call->connectId + "\n" + input.source.call->connectPassword;
}

CallConfig clientConfig(const InputState& input, const nlohmann::json& video) {
  CallConfig config = callConfig(input.source.call ? &*input.source.call : nullptr);
  config.guestKbps = 0;
  if (!video.is_object()) return config;
  const int width = number(video, "width"), height = number(video, "height");
  // A size counts only when both sides are given. A request for 5000 by 1081 gives 3840 by 1080;
  // each side is clamped by itself, so the aspect ratio can change.
  if (width > 0 && height > 0) {
    config.returnWidth = even(std::clamp(width, 160, 3840));
    config.returnHeight = even(std::clamp(height, 90, 2160));
  }
  if (const int fps = number(video, "fps"); fps > 0) config.returnFps = std::clamp(fps, 1, 60);
  if (const int kbps = number(video, "maxKbps"); kbps > 0)
    config.returnKbps = std::clamp(kbps, 50, 20000);
  return config;
}

std::vector<IceServer> iceServersOfLookup(const nlohmann::json& reply) {
  std::vector<IceServer> out;
  if (!reply.is_object()) return out;
  auto list = reply.find("iceServers");
  if (list == reply.end() || !list->is_array()) return out;
  for (const auto& element : *list) {
    if (!element.is_object()) continue;
    auto urls = element.find("urls");
    if (urls == element.end()) continue;
    const std::string user = text(element, "username"), credential = text(element, "credential");
    // Each URL becomes its own entry with the same credentials, so an element with three URLs
    // gives three servers.
    if (urls->is_string()) out.push_back({urls->get<std::string>(), user, credential});
    else if (urls->is_array())
      for (const auto& u : *urls)
        if (u.is_string()) out.push_back({u.get<std::string>(), user, credential});
  }
  return out;
}

std::vector<IceServer> iceServersOfPoll(const nlohmann::json& ice) {
  std::vector<IceServer> out;
  if (!ice.is_array()) return out;
  for (const auto& element : ice)
    if (element.is_object())
      out.push_back({text(element, "url"), text(element, "username"), text(element, "credential")});
  return out;
}

QString groupedCallId(const QString& id) {
  if (id.size() != 9) return id;
  return id.left(3) + ' ' + id.mid(3, 3) + ' ' + id.mid(6);
}

std::string dialledOnly(const std::string& sdp, const QUrl& url) {
  // The spaces around host and port force whole-field matches, so port 808 does not match 8089.
  // The URL must name its port, as parseDirectTarget's result does; otherwise -1 is searched for
  // and every candidate is dropped.
  const std::string needle =
      " " + url.host().toStdString() + " " + std::to_string(url.port(-1)) + " typ ";
  std::string out;
  std::size_t at = 0;
  while (at < sdp.size()) {
    std::size_t end = sdp.find('\n', at);
    // The end lies past the line break, so kept lines are copied with their endings, and a last
    // line without one is still handled.
    end = end == std::string::npos ? sdp.size() : end + 1;
    const std::string line = sdp.substr(at, end - at);
    if (line.rfind("a=candidate:", 0) != 0 || line.find(needle) != std::string::npos) out += line;
    at = end;
  }
  return out;
}

std::string targetProblem(const CallSource& call, const QString& serverUrl) {
  if (call.connectId.empty())
    return "Enter the Call ID or the address (IP:port) of the Brivane to connect to";
  if (!isCallId(call.connectId)) {
    if (parseDirectTarget(call).url.isEmpty()) return "Not an address: " + call.connectId;
    return {};
  }
  // Only a Call ID gets this far; an address can be dialled without the call server.
  if (serverUrl.isEmpty()) return "Turn on the Brivane Call server (Settings ▸ Web Controller)";
  return {};
}

}  // namespace brv::call
