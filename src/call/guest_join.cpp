// Guests joining a host input: the join and hang-up routes, the choice of
// the input a password opens, and the answer that goes back once the
// session's local description is ready.
#include <QDebug>
#include "state/json_reader.h"
#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>
#include <QUrl>

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/remote_address.h"
#include "app/store.h"
#include "call/call_service.h"
#include "call/guest_source.h"
#include "call/offer_check.h"
#include "call/session.h"
#include "state/input_state.h"

namespace brv::call {

namespace {

using nlohmann::json;

// In microseconds, like nowUs(). With eight refusals at seconds 0 to 7, a ninth try at second 30
// gets 429; just after second 60 the first has expired, seven are left and this limit lets the
// peer through.
constexpr std::int64_t kRefusalWindowUs = 60000000;
constexpr std::size_t kRefusalsAllowed = 8;
// Guest addresses whose refusals are remembered at most.
constexpr std::size_t kRefusingPeersTracked = 4096;

// The offer of a guest elsewhere without the candidates that name this
// machine: the link would send its connectivity checks to them, and so to
// this machine's own services. A guest on this machine keeps its own. The
// link reads only address candidates; a name stays as it is.
std::string guestOffer(const std::string& offer, const QString& peer) {
  if (hostNamesThisMachine(peer)) return offer;
  return withoutCandidates(offer, [](const std::string& address, const std::string& port) {
    // Returning true drops the candidate. Text that is no IP literal is kept, and an IPv6 literal
    // needs brackets before a port can follow it in the URL.
    QHostAddress literal;
    if (!literal.setAddress(QString::fromStdString(address))) return false;
    const QString host = literal.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + literal.toString() + QLatin1Char(']')
                             : literal.toString();
    return !remoteAddressRefusal(QStringLiteral("udp://") + host + QLatin1Char(':') +
                                 QString::fromStdString(port))
                .isEmpty();
  });
}

bool isHost(const InputState& input) {
  return input.type == "VideoCall" &&
         !(input.source.call && input.source.call->tab == "Connect to Call");
}

std::string passwordOf(const InputState& input) {
  return input.source.call ? input.source.call->password : std::string();
}

// The display name: trimmed, at most 60 UTF-16 units, "Guest" when empty.
std::string displayName(const std::string& raw) {
  QString name = QString::fromStdString(raw);
  // The name becomes the input's title and a part of log lines: no line
  // breaks or other control characters.
  for (QChar& c : name)
    if (c.category() == QChar::Other_Control) c = QChar(' ');
  name = name.trimmed();
  if (name.size() > 60) {
    name.truncate(60);
    // Do not leave half of a surrogate pair behind.
    if (name.back().isHighSurrogate()) name.chop(1);
  }
  return name.isEmpty() ? std::string("Guest") : name.toStdString();
}

// The lambda shares ownership of the HTTP reply, which must outlive joinRoute() while the answer
// is prepared; a reply already sent is left alone.
std::function<void(int, const QByteArray&)> httpReply(std::shared_ptr<HttpReply> reply) {
  return [reply](int status, const QByteArray& body) {
    if (!reply->sent()) sendJson(*reply, status, body);
  };
}

}  // namespace

QByteArray errorJson(const std::string& text) {
  return QByteArray::fromStdString(
      json{{"error", text}, {"ok", false}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Lets a client send a password or name as a number: 1234 reads as "1234" and 12.7 as "12". Floats
// of magnitude 9e18 or more, booleans, nulls, arrays and objects read as empty, the same as an
// absent member.
std::string jsonField(const json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto it = object.find(name);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return it->dump();
  if (it->is_number_float()) {
    const double v = it->get<double>();
    return std::abs(v) < 9e18 ? std::to_string(static_cast<long long>(v)) : std::string();
  }
  return {};
}

bool samePassword(const std::string& a, const std::string& b) {
  // Equal-length digests, compared in constant time.
  unsigned char da[SHA256_DIGEST_LENGTH], db[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(a.data()), a.size(), da);
  SHA256(reinterpret_cast<const unsigned char*>(b.data()), b.size(), db);
  return CRYPTO_memcmp(da, db, sizeof da) == 0;
}

// Adds the addresses named by the guest's Host header to the first media section as extra
// candidates. An answer without a media section, or a call without addresses or a port, comes back
// unchanged.
std::string withHostCandidates(const std::string& answer, const QList<QString>& addresses,
                               int port) {
  if (addresses.isEmpty() || port <= 0 || answer.size() <= 2) return answer;
  const std::size_t first = answer.find("\nm=");
  if (first == std::string::npos) return answer;
  // The lines go before the section's own a=end-of-candidates, else before the next m= line, else
  // at the very end. An end marker found past `next` belongs to a later section and is not used.
  const std::size_t end = answer.find("a=end-of-candidates", first);
  const std::size_t next = answer.find("\nm=", first + 1);
  std::size_t at = answer.size();
  if (end != std::string::npos && (next == std::string::npos || end < next))
    at = end;
  else if (next != std::string::npos)
    at = next + 1;
  std::string lines;
  int n = 0;
  const std::string p = std::to_string(port);
  for (const QString& address : addresses) {
    const std::string a = address.toStdString();
    // The surrounding spaces make this an exact match, so port 80 does not count as present
    // because of 8080. Skipped addresses use up no number: the added ones run brv1, brv2 and so
    // on.
    if (answer.find(' ' + a + ' ' + p + " typ ") != std::string::npos) continue;
    lines += "a=candidate:brv" + std::to_string(++n) + " 1 UDP 1694498815 " + a + ' ' + p +
             " typ srflx raddr 0.0.0.0 rport 0\r\n";
  }
  std::string out = answer;
  // An answer that ends without a line break gets one before the new lines.
  if (at == out.size() && !out.empty() && out.back() != '\n' && !lines.empty()) out += "\r\n", at = out.size();
  out.insert(at, lines);
  return out;
}

void CallService::refuse(Reply& reply, int status, const std::string& text) {
  reply.answer(status, errorJson(text));
}

// joinGuest() has answered the request itself when it returns 0. Otherwise the reply stays open,
// and this route notes the host's addresses for answerGuest() to put in the answer.
void CallService::joinRoute(const HttpRequest& request, std::shared_ptr<HttpReply> reply) {
  const json body = brv::readJson(request.body.toStdString());
  if (body.is_discarded()) return sendJson(*reply, 400, errorJson("Bad request"));
  auto deferred = std::make_shared<Reply>();
  deferred->send = httpReply(reply);
  CallNet net;
  net.udpPort = server_.port();
  const std::uint64_t serial = joinGuest(body, request.peer, deferred, net);
  if (serial == 0) return;
  const QUrl url("https://" + QString::fromLatin1(request.headers.value("host")));
  CallEntry* entry = entryOf(serial);
  if (!entry || url.host().isEmpty()) return;
  entry->hostPort = url.port(443);
  QHostAddress literal;
  if (literal.setAddress(url.host())) {
    entry->hostAddresses = {literal.toString()};
    return;
  }
  // While this is set, answerGuest() holds the answer back. The lookup finishes later, when the
  // call may be gone or replaced, so the entry is found again by serial instead of through a kept
  // pointer. A failed lookup clears the flag too.
  entry->hostIsName = true;
  const QPointer<CallService> guard(this);
  QHostInfo::lookupHost(url.host(), this, [guard, serial](const QHostInfo& info) {
    if (!guard) return;
    CallEntry* e = guard->entryOf(serial);
    if (!e) return;
    e->hostIsName = false;
    for (const QHostAddress& a : info.addresses()) e->hostAddresses << a.toString();
  });
}

// A free input wins over a busy one. If A and B share a password and A has a call, B is returned;
// with both busy the first in production order is, and joinGuest() then ends its call.
const InputState* CallService::findHostInput(const std::string& password) const {
  // A host input without a password refuses every guest, and an empty
  // password opens nothing.
  if (password.empty()) return nullptr;
  const InputState* busy = nullptr;
  const InputState* chosen = nullptr;
  for (const InputState& input : std::as_const(Store::get().production.inputs)) {
    if (!isHost(input)) continue;
    const std::string own = passwordOf(input);
    // Every candidate is compared, so the time taken does not tell which
    // input matched.
    const bool match = !own.empty() && samePassword(own, password);
    if (!match) continue;
    if (!calls_.count(input.key)) {
      if (!chosen) chosen = &input;
    } else if (!busy) {
      busy = &input;
    }
  }
  return chosen ? chosen : busy;
}

// Returns the new call's serial, or 0 after answering with a refusal. The offer is checked before
// the counters, so a request without one neither tests a password nor counts as a guess.
std::uint64_t CallService::joinGuest(const json& body, const QString& peer,
                                     std::shared_ptr<Reply> reply, CallNet net) {
  if (shuttingDown_) return refuse(*reply, 503, "Brivane is shutting down"), 0;
  const std::string password = jsonField(body, "password");
  const std::string name = displayName(jsonField(body, "name"));
  const std::string offered = jsonField(body, "sdp");
  if (offered.empty()) return refuse(*reply, 400, "Missing offer"), 0;
  const std::int64_t now = nowUs();
  // Addresses that stopped guessing leave the map, and past its bound the
  // one that failed longest ago does, so it cannot grow without bound
  // however many addresses guess (the shared limit holds them all).
  for (auto it = failedJoins_.begin(); it != failedJoins_.end();) {
    // The joining peer's own entry survives even when old; the others left hold at least one
    // refusal. The min_element search below calls back() on each entry and runs only when the peer
    // has none, so it meets no empty queue.
    const bool old = it->second.empty() || now - it->second.back() > kRefusalWindowUs;
    it = old && it->first != peer ? failedJoins_.erase(it) : std::next(it);
  }
  if (failedJoins_.size() >= kRefusingPeersTracked && !failedJoins_.count(peer))
    failedJoins_.erase(std::min_element(
        failedJoins_.begin(), failedJoins_.end(),
        [](const auto& a, const auto& b) { return a.second.back() < b.second.back(); }));
  std::deque<std::int64_t>& refusals = failedJoins_[peer];
  while (!refusals.empty() && now - refusals.front() > kRefusalWindowUs) refusals.pop_front();
  const std::string guest = peer.toStdString();
  // A try refused here is not added to `refusals`, so asking again during the wait does not
  // prolong this window. The shared limiter is asked only when the peer's own window has room.
  if (refusals.size() >= kRefusalsAllowed || guesses_.admit(guest) > 0)
    return refuse(*reply, 429, "Too many attempts — try again in a minute"), 0;
  const InputState* input = findHostInput(password);
  if (!input) {
    // An empty password gets its own message, and is not counted, when some host input has no
    // password set. Otherwise it falls through and counts as a refusal.
    if (password.empty()) {
      for (const InputState& in : std::as_const(Store::get().production.inputs))
        if (isHost(in) && passwordOf(in).empty())
          return refuse(*reply, 403, "This call needs a password"), 0;
    }
    refusals.push_back(now);
    guesses_.recordFailure(guest);
    return refuse(*reply, 403, "Invalid password or no free Brivane Call input"), 0;
  }
  guesses_.recordSuccess(guest);
  // Copied before hangup(), so nothing below reads through `input` once that call has run.
  const std::string key = input->key;
  const std::string title = input->title;
  const std::optional<CallSource> settings = input->source.call;
  if (calls_.count(key)) hangup(key, Notify::Bye, true, true);
  CallEntry& entry = calls_[key] = CallEntry{};
  entry.startedUs = now;
  // Callbacks and timers carry this number, not the entry. A later join on the same input puts a
  // new serial in the slot, so entryOf() finds nothing for late events of the old call.
  const std::uint64_t serial = nextSerial_++;
  entry.serial = serial;
  entry.name = name;
  entry.config = callConfig(settings ? &*settings : nullptr);
  entry.bus = audioBus(entry.config.audioSource);
  entry.reply = reply;
  const QPointer<CallService> guard(this);
  Session::Events events;
  events.onGathered = [guard, serial] {
    postToService(guard, [serial](CallService* s) { s->answerGuest(serial); });
  };
  events.onState = [guard, serial](int state) {
    postToService(guard, [serial, state](CallService* s) { s->onSessionState(serial, state); });
  };
  events.onControl = [guard, serial](const std::string& text) {
    postToService(guard, [serial, text](CallService* s) { s->onSessionControl(serial, text); });
  };
  entry.session = Session::create(key, serial, entry.config, std::move(events), std::move(net));
  // Must precede the open job: delivery drops frames and audio whose serial is not the one bound
  // to the input.
  delivery::setActive(key, serial, false);
  qInfo().noquote() << "Brivane Call:" << QString::fromStdString(name) << "joining"
                    << QString::fromStdString(title) << "from" << peer;
  const std::string offer = guestOffer(offered, peer);
  // Opening runs as a job with its own copy of the session pointer. A failure is posted back to
  // the service, which sends the error as a 400 if the guest is still waiting, then ends the call.
  jobs_.post([session = entry.session, offer, guard, serial] {
    try {
      session->open(offer);
    } catch (const std::exception& e) {
      const std::string why = e.what();
      postToService(guard, [serial, why](CallService* s) {
        std::string key;
        CallEntry* e = s->entryOf(serial, &key);
        if (!e) return;
        qWarning().noquote() << "Brivane Call: unable to answer:" << QString::fromStdString(why);
        if (e->reply) s->refuse(*e->reply, 400, why);
        e->reply.reset();
        s->hangup(key, Notify::None, false, true);
      });
    }
  });
  // A second trigger besides onGathered: after 2.5 s the answer is tried even if gathering has not
  // reported. Once one trigger has answered, the other finds the reply gone and does nothing.
  QTimer::singleShot(2500, Qt::CoarseTimer, this, [guard, serial] {
    if (guard) guard->answerGuest(serial);
  });
  return serial;
}

void CallService::answerGuest(std::uint64_t serial) {
  std::string key;
  CallEntry* entry = entryOf(serial, &key);
  if (!entry || !entry->reply || entry->reply->done) return;
  const std::string answer = entry->session->answerSdp();
  const QPointer<CallService> guard(this);
  const auto again = [guard, serial](int ms) {
    QTimer::singleShot(ms, Qt::PreciseTimer, guard, [guard, serial] {
      if (guard) guard->answerGuest(serial);
    });
  };
  if (answer.empty()) return again(200);
  // An unresolved host name is awaited in 50 ms steps, up to 4 s after the join; then the answer
  // goes out without the looked-up addresses.
  if (entry->hostIsName && nowUs() - entry->startedUs <= 3999999) return again(50);
  const std::string sdp = withHostCandidates(answer, entry->hostAddresses, entry->hostPort);
  if (qEnvironmentVariableIsSet("BRV_CALL_DEBUG"))
    qInfo().noquote() << "Brivane Call: answer\n" + QString::fromStdString(redactSdp(sdp));
  json body = json::object();
  body["host"] = QHostInfo::localHostName().toStdString();
  body["id"] = std::to_string(serial);
  body["ok"] = true;
  body["sdp"] = sdp;
  body["settings"] = json::parse(guestSettingsJson(entry->config));
  entry->reply->answer(200, QByteArray::fromStdString(
                                body.dump(-1, ' ', false, json::error_handler_t::replace)));
  // From here on a late open failure finds no reply to refuse and only ends the call.
  entry->reply.reset();
  // The guest has 20 s from the answer to connect; the serial keeps this timer from ending a newer
  // call on the same input.
  QTimer::singleShot(20000, Qt::CoarseTimer, this, [guard, serial] {
    if (!guard) return;
    std::string k;
    CallEntry* e = guard->entryOf(serial, &k);
    if (!e || e->wasConnected) return;
    qWarning().noquote() << "Brivane Call: connection timeout";
    guard->hangup(k, Notify::None, false, true);
  });
}

void CallService::hangupRoute(const HttpRequest& request, std::shared_ptr<HttpReply> reply) {
  guestLeft(brv::readJson(request.body.toStdString()));
  sendJson(*reply, 200, "{}");
}

// With an id, the password must also match the input's present one. Without an id, the password
// has to lead findHostInput() to an input that has a call.
void CallService::guestLeft(const json& body) {
  if (shuttingDown_) return;
  std::string id, password;
  if (body.is_object()) {
    password = jsonField(body, "password");
    if (const auto it = body.find("id"); it != body.end())
      id = it->is_string() ? it->get<std::string>() : it->dump();
  }
  std::string key;
  if (!id.empty()) {
    std::uint64_t serial = 0;
    // Reads the leading digits only; an id that starts with anything else gives 0, which entryOf()
    // treats as no call.
    for (char c : id) {
      if (c < '0' || c > '9') break;
      serial = serial * 10 + static_cast<std::uint64_t>(c - '0');
    }
    CallEntry* entry = entryOf(serial, &key);
    const InputState* input = entry ? Store::get().input(key) : nullptr;
    const std::string own = input ? passwordOf(*input) : std::string();
    if (!entry || own.empty() || !samePassword(own, password)) return;
  } else {
    const InputState* input = findHostInput(password);
    if (!input || !calls_.count(input->key)) return;
    key = input->key;
  }
  if (calls_.at(key).client) return;
  qInfo().noquote() << "Brivane Call: guest left";
  hangup(key, Notify::None, false, false);
}

CallEntry* CallService::entryOf(std::uint64_t serial, std::string* key) {
  if (serial == 0) return nullptr;
  for (auto& [k, entry] : calls_)
    if (entry.serial == serial) {
      if (key) *key = k;
      return &entry;
    }
  return nullptr;
}

}  // namespace brv::call
