/*
 * Runs the video calls: it serves the join and hang-up routes, starts outgoing calls and keeps one
 * entry per Video Call input in calls_, under the input's key. Store changes bring the entries in
 * line with the inputs, a one-second timer ends lost, silent and unanswered calls, and rendered
 * frames refresh the return targets. Peers that may still come back wait in lost_. Slow work runs
 * on jobs_ and returns through postToService(), which drops it once the service is gone or
 * shutting down. The free functions at the end forward to the current instance and have a fallback
 * without one.
 */
#include "call/call_service.h"
#include "state/json_reader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QSslCertificate>
#include <QSslKey>
#include <QNetworkReply>
#include <QUrl>
#include <chrono>
#include <nlohmann/json.hpp>

#include "app/paths.h"
#include "app/queued_call.h"
#include "app/registries/door_states.h"
#include "app/store.h"
#include "call/certificate.h"
#include "call/client_target.h"
#include "call/control_messages.h"
#include "call/lan_addresses.h"
#include "call/return_feed.h"
#include "call/session.h"
#include "engine/audio_engine.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/sources/source_manager.h"
#include "state/input_state.h"

namespace brv::call {

namespace {

// A reference to the pointer, so the getter, the setter and the destructor share one place. It
// does not own the service.
CallService*& current() {
  static CallService* service = nullptr;
  return service;
}

// A steady clock, so setting the system time neither ends calls early nor prolongs a grace time.
std::int64_t steadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Every byte outside the unreserved characters as %XX.
QString percentEncoded(const QString& text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

}  // namespace

CallService* CallService::instance() { return current(); }
void CallService::setInstance(CallService* service) { current() = service; }

CallService::CallService(Engine& engine, Options options, QObject* parent)
    : QObject(parent),
      nowUs(&steadyUs),
      engine_(engine),
      server_(this),
      returnFeed_(std::make_shared<ReturnFeed>()) {
  // Reads nowUs anew on each call, so a clock put in its place later also governs guesses_ and
  // keeps it in step with the call timeouts.
  guesses_.setClock(
      [this] { return std::chrono::steady_clock::time_point(std::chrono::microseconds(nowUs())); });
  // The hook outlives the service; it holds the feed, whose targets are
  // emptied when the service shuts down.
  if (Compositor* compositor = engine_.compositor())
    compositor->addFrameHook([feed = returnFeed_, compositor](long long, double fps) {
      // Takes steadyUs() directly because nowUs belongs to the service, which may be gone when
      // this hook runs.
      feed->onFrame(*compositor, fps, steadyUs());
    });
  // The targets follow the calls and their settings frame by frame.
  connect(&engine_, &Engine::frameRendered, this, [this] { updateReturnTargets(); });
  server_.route("/call/join", [this](const HttpRequest& request, std::shared_ptr<HttpReply> reply) {
    joinRoute(request, std::move(reply));
  });
  server_.route("/call/hangup",
                [this](const HttpRequest& request, std::shared_ptr<HttpReply> reply) {
                  hangupRoute(request, std::move(reply));
                });
  tickTimer_.setInterval(1000);
  connect(&tickTimer_, &QTimer::timeout, this, [this] { tick(); });
  tickTimer_.start();
  dialTimer_.setSingleShot(true);
  dialTimer_.setTimerType(Qt::PreciseTimer);
  connect(&dialTimer_, &QTimer::timeout, this, [this] { startClients(); });
  if (options.startServer) knownPeersPath = Paths::dataDir() + "/call-peers.json";
  if (options.startServer && options.cloud) {
    makeCloudClient();
    connect(&Store::get(), &Store::settingsChanged, this, [this] { applyCloud(); });
  }
  // Changes that touch only run-time state are left out, as they do not alter what the calls are
  // configured to do.
  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    if (!change.runTimeOnly()) storeChanged();
  });
  if (options.startServer) {
    connect(&Store::get(), &Store::settingsChanged, this, [this] { applySettings(false); });
    // Forced, so the server starts the first time even if the port equals the initial value of
    // port_. Later settings changes restart it only for a different port.
    applySettings(true);
  }
  storeChanged();
}

// Shuts down if that has not happened yet, and clears the instance pointer only if it still refers
// to this object, so a successor stays published.
CallService::~CallService() {
  shutdown();
  if (current() == this) current() = nullptr;
}

// Brings a result from a job back to the application's thread. It is queued on the application
// object because the service may be destroyed before its turn comes; the guard and the shutdown
// flag are tested when the work runs, not when it is posted. Without an application object the
// work is dropped.
void CallService::postToService(const QPointer<CallService>& guard,
                                std::function<void(CallService*)> work) {
  QObject* target = QCoreApplication::instance();
  if (!target) return;
  queueCall(target, [guard, work = std::move(work)] {
    if (guard && !guard->shuttingDown_) work(guard.data());
  });
}

// Builds the link a guest opens, with the address from the settings or else the first LAN address.
// There is none until the server has started, because url_ is empty up to then.
QString CallService::urlFor(const QString& password) const {
  if (url_.isEmpty()) return {};
  const WebSettings& web = Store::get().settings.web;
  QString address = QString::fromStdString(web.callAddress).trimmed();
  if (const qsizetype scheme = address.indexOf("://"); scheme >= 0) address = address.mid(scheme + 3);
  if (const qsizetype slash = address.indexOf('/'); slash >= 0) address = address.left(slash);
  if (address.isEmpty()) {
    const QList<QString> lan = lanAddresses();
    address = lan.isEmpty() ? QStringLiteral("127.0.0.1") : lan.first();
  }
  // More than one colon without brackets is taken as an IPv6 address. It needs the brackets, or
  // its last group could not be told from a port.
  if (address.count(':') > 1 && !address.startsWith('[')) address = '[' + address + ']';
  if (QUrl("https://" + address).port() < 0) address += ':' + QString::number(web.callPort);
  QString link = "https://" + address + "/call";
  // The password goes into the fragment, which browsers do not send to the server. Encoding keeps
  // characters such as '#' or '&' in it from being read as part of the link.
  if (!password.isEmpty()) link += "#pw=" + percentEncoded(password);
  return link;
}

void CallService::addChatLine(const QString& from, const QString& text, bool system) {
  chat_.push_back({QDateTime::currentMSecsSinceEpoch(), from, text, system});
  // Trims in blocks: the 501st line drops the oldest 100 and leaves 401, so the next 99 lines need
  // no trimming.
  if (chat_.size() > 500) chat_.erase(chat_.begin(), chat_.begin() + 100);
  ++chatVersion_;
}

void CallService::broadcastChat(const std::string& from, const std::string& text,
                                std::uint64_t exceptSerial) {
  const std::string message = chatMessage(from, text);
  for (auto& [key, entry] : calls_)
    if (entry.connected && entry.serial != exceptSerial && entry.session)
      entry.session->sendControl(message);
}

void CallService::sendChat(const QString& text, const QString& from) {
  const QString line = text.trimmed();
  if (line.isEmpty()) return;
  addChatLine(from, line, false);
  // Zero leaves nobody out, which relies on no call having the serial 0.
  broadcastChat(from.toStdString(), line.toStdString(), 0);
}

void CallService::clearChat() {
  chat_.clear();
  ++chatVersion_;
}

// Ends a call for good at the user's request. An outgoing call is also marked in hungUp_, and
// reconnectRequest() takes that mark away again.
void CallService::hangupCall(const std::string& key) {
  if (const auto it = calls_.find(key); it != calls_.end() && it->second.client) {
    inputStatus_[key] = "Hung up (Reconnect to call again)";
    hungUp_.insert(key);
  }
  hangup(key, Notify::Bye, false, false);
  // Needed for a peer that is only being waited for: it has no entry in calls_, so hangup()
  // returns early and the record in lost_ would remain.
  forgetLost(key, false);
}

std::vector<CallInfo> CallService::callInfos() const {
  std::vector<CallInfo> out;
  for (const auto& [key, entry] : calls_) {
    // A call without a session yet is listed with default counters instead of being left out.
    const PeerCounters c = entry.session ? entry.session->counters() : PeerCounters{};
    out.push_back({key, entry.connected, QString::fromStdString(entry.name), c.framesDecoded,
                   c.videoPackets, c.audioPackets, c.framesDamaged, c.audioPeak, c.sentFps,
                   c.rateNote});
  }
  return out;
}

std::string CallService::clientStatus(const std::string& key) const {
  const auto it = inputStatus_.find(key);
  return it == inputStatus_.end() ? std::string() : it->second;
}

// Compares the inputs with the running calls and corrects whatever differs. Calls whose role,
// target or input has changed are hung up quietly, other changes are applied to the running
// session. Corrections to the inputs themselves are collected and written in a single update at
// the end.
void CallService::storeChanged() {
  if (shuttingDown_) return;
  const ProductionState& production = Store::get().production;
  std::set<std::string> present;
  std::vector<std::string> noAudio, stale;
  for (const InputState& input : std::as_const(production.inputs)) {
    if (input.type != "VideoCall") continue;
    present.insert(input.key);
    if (!input.hasAudio) noAudio.push_back(input.key);
    const auto it = calls_.find(input.key);
    if (it == calls_.end()) {
      // The input claims to be connected, yet there is neither a call nor a peer being waited for.
      // Such a leftover flag is reset below.
      if (input.source.call && input.source.call->connected && !lost_.count(input.key))
        stale.push_back(input.key);
      continue;
    }
    CallEntry& entry = it->second;
    const bool client = input.source.call && input.source.call->tab == "Connect to Call";
    if (client != entry.client) {
      // Switching between hosting and calling out cannot be done on a running session, so it ends.
      // hangup() destroys the entry, and the loop must not touch it afterwards.
      hangup(input.key, Notify::Away, true, false);
      continue;
    }
    // A different target is a new call, so the attempt count, the retry time and the hung-up mark
    // of the old one are dropped with it.
    if (client && clientTarget(input) != entry.target) {
      hangup(input.key, Notify::Bye, true, false);
      attempts_.erase(input.key);
      nextAttemptUs_.erase(input.key);
      hungUp_.erase(input.key);
      continue;
    }
    // An outgoing call combines the input's settings with the last request of the called host, so
    // that request survives later edits of the input.
    const CallConfig config =
        client ? clientConfig(input, brv::readJson(entry.remoteSettings))
               : callConfig(input.source.call ? &*input.source.call : nullptr);
    if (config != entry.config) {
      entry.config = config;
      if (entry.session) entry.session->setConfig(config);
      const char bus = audioBus(config.audioSource);
      // The tap belongs to one bus and is reopened only when the bus changes. Before the
      // connection stands, storing the bus is enough, as connectionEstablished() opens the tap
      // from it.
      if (bus != entry.bus) {
        entry.bus = bus;
        if (entry.connected) openTap(input.key, entry);
      }
    }
  }
  // Collected first, because hangup() erases from calls_ and would invalidate the iterator of this
  // loop.
  std::vector<std::string> gone;
  for (const auto& [key, entry] : calls_)
    if (!present.count(key)) gone.push_back(key);
  for (const std::string& key : gone) hangup(key, Notify::Away, true, false);
  for (auto it = lost_.begin(); it != lost_.end();)
    it = present.count(it->first) ? std::next(it) : lost_.erase(it);
  for (auto it = inputStatus_.begin(); it != inputStatus_.end();)
    it = present.count(it->first) ? std::next(it) : inputStatus_.erase(it);
  for (auto* keys : {&hungUp_, &starting_})
    for (auto it = keys->begin(); it != keys->end();)
      it = present.count(*it) ? std::next(it) : keys->erase(it);
  updateReturnTargets();
  applyCloud();
  startClients();
  // The update below may lead back into this function through Store::changed. By then the flags
  // are corrected, so that pass ends here.
  if (noAudio.empty() && stale.empty()) return;
  Store::get().update(
      [&](ProductionState& p) {
        for (InputState& input : p.inputs) {
          if (std::find(noAudio.begin(), noAudio.end(), input.key) != noAudio.end())
            input.hasAudio = true;
          if (std::find(stale.begin(), stale.end(), input.key) != stale.end() && input.source.call) {
            // The title is reset only while it is still the guest's name; one the user has given
            // stays.
            if (input.title == input.source.call->guestName) input.title = "Brivane Call";
            input.source.call->connected = false;
            input.source.call->guestName.clear();
          }
        }
      },
      false);
}

// Restarts the call server for the current port. The address is cleared at once, so no link is
// handed out for a server that has stopped. The certificate is prepared as a job, and the server
// is started back on the application's thread.
void CallService::applySettings(bool force) {
  if (shuttingDown_) return;
  const int p = Store::get().settings.web.callPort;
  if (!force && p == port_) return;
  port_ = p;
  server_.stop();
  url_.clear();
  status_ = "starting";
  DoorStates::changed();
  const QPointer<CallService> guard(this);
  const QString dataDir = Paths::dataDir();
  const QList<QString> addresses = lanAddresses();
  jobs_.post([guard, dataDir, addresses, p] {
    CertPair pair;
    QString error;
    const bool ok = ensureCertificate(dataDir, addresses, pair, &error);
    postToService(guard, [pair, error, ok, addresses, p](CallService* service) {
      if (p != service->port_) return;  // a later port change took over
      QString why = error;
      bool started = false;
      if (ok) {
        const QSslCertificate certificate(pair.certPem, QSsl::Pem);
        // The key is read as RSA in PEM form, so ensureCertificate() has to deliver it that way.
        const QSslKey key(pair.keyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
        started = service->server_.start(static_cast<quint16>(p), certificate, key,
                                         Paths::resources() + "/call", &why);
      }
      if (started) {
        service->url_ = QStringLiteral("https://%1:%2/call")
                            .arg(addresses.isEmpty() ? QStringLiteral("127.0.0.1") : addresses.first())
                            .arg(p);
        service->status_ = service->url_;
        // callDirectAddress() appends this pin, derived from the certificate just put to use.
        service->keyPin_ = QString::fromLatin1(publicKeyPin(pair.certPem));
        qInfo().noquote() << "Brivane Call:" << service->url_;
      } else {
        service->status_ = "error: " + why;
        qWarning().noquote() << "Brivane Call: unable to start the call server on port" << p << "-"
                             << why;
      }
      DoorStates::changed();
    });
  });
}

// Runs once a second and ends what has timed out. Each pass first gathers the keys and acts on
// them afterwards, since hanging up changes calls_ and lost_ while they would still be iterated.
void CallService::tick() {
  if (shuttingDown_) return;
  const std::int64_t now = nowUs();
  std::vector<std::string> lostKeys, stalled, gone;
  for (auto& [key, entry] : calls_) {
    // Six seconds of interruption are allowed. The stamp returns to 0 when the connection
    // recovers, which is why 0 means not lost.
    if (entry.lostSinceUs != 0 && now - entry.lostSinceUs > 6000000) {
      lostKeys.push_back(key);
    } else if (entry.connected && entry.session) {
      const PeerCounters c = entry.session->counters();
      const std::uint64_t m = c.videoPackets + c.audioPackets;
      // Any change in the sum of video and audio packets counts as life, so sound alone keeps a
      // call up. A sum of 0 is never treated as a stall: a peer that has sent no media at all is
      // not hung up here.
      if (m != entry.mediaSeen) {
        entry.mediaSeen = m;
        entry.mediaChangedUs = now;
      } else if (m != 0 && now - entry.mediaChangedUs > 5000000) {
        stalled.push_back(key);
      }
    }
  }
  for (const std::string& key : lostKeys) {
    qWarning().noquote() << "Brivane Call: connection lost -" << QString::fromStdString(key);
    hangup(key, Notify::None, false, true);
  }
  for (const std::string& key : stalled) {
    qWarning().noquote() << "Brivane Call: no media for 5 s -" << QString::fromStdString(key);
    hangup(key, Notify::None, false, true);
  }
  // With a loss at 100 s the deadline is 115 s, and the first tick after it gives up. A call under
  // the same key saves the record only if it is connected, not while it is still trying.
  for (const auto& [key, lost] : lost_) {
    const auto it = calls_.find(key);
    if (lost.deadlineUs < now && !(it != calls_.end() && it->second.connected)) gone.push_back(key);
  }
  for (const std::string& key : gone) {
    qInfo().noquote() << "Brivane Call:" << QString::fromStdString(lost_[key].name)
                      << "did not come back";
    forgetLost(key, false);
  }
  // Outgoing calls get 25 s from their start to connect once the offer is out. They are remembered
  // by serial, so a newer call under the same key is not failed by mistake.
  std::vector<std::uint64_t> unanswered;
  for (const auto& [key, entry] : calls_)
    if (entry.client && entry.offerSent && !entry.connected && now - entry.startedUs > 25000000)
      unanswered.push_back(entry.serial);
  for (std::uint64_t serial : unanswered) callFailed(serial, "No connection to the other Brivane");
  // Output slots may have changed what a call's video source names.
  updateReturnTargets();
  startClients();
  // Thirty ticks of one second each, hence one set of statistics lines every 30 s.
  if (++ticks_ % 30 == 0)
    for (const QString& line : statisticsLines()) qInfo().noquote() << line;
}

QStringList CallService::statisticsLines() const {
  QStringList lines;
  for (const auto& [key, entry] : calls_)
    if (entry.connected && entry.session)
      lines << QStringLiteral("Brivane Call: ") + QString::fromStdString(entry.name) + QStringLiteral(" — ") +
                   QString::fromStdString(entry.session->statsLine());
  return lines;
}

// The two roles differ: an outgoing call is ended and dialled again from here, with its retry
// state and hung-up mark cleared, while a guest can only be asked to call again. False means there
// was nobody to ask or the service is shutting down.
bool CallService::reconnectRequest(const std::string& key) {
  if (shuttingDown_) return false;
  if (const InputState* input = std::as_const(Store::get()).input(key);
      input && input->source.call && input->source.call->tab == "Connect to Call") {
    hangup(key, Notify::Bye, true, false);
    hungUp_.erase(key);
    attempts_.erase(key);
    nextAttemptUs_.erase(key);
    startClients();
    return true;
  }
  const auto it = calls_.find(key);
  if (it == calls_.end() || !it->second.session) return false;
  qInfo().noquote() << "Brivane Call: asking the guest to reconnect";
  it->second.session->sendControl(reconnectMessage());
  return true;
}

// Safe to call twice. The flag is set first, so ticks, store changes and queued job results do
// nothing from then on, and hangup() keeps no peer waiting.
void CallService::shutdown() {
  if (shuttingDown_) return;
  shuttingDown_ = true;
  tickTimer_.stop();
  dialTimer_.stop();
  if (cloud_) cloud_->shutdown();
  cloudTimer_.stop();
  for (auto& [handle, reply] : requests_)
    if (QPointer<QNetworkReply> r = reply) {
      // abort() emits finished() before it returns, so the entry is emptied first and a handler
      // running inside it no longer finds the reply there.
      reply = nullptr;
      r->abort();
    }
  server_.stop();
  std::vector<std::string> keys;
  for (const auto& [key, entry] : calls_) keys.push_back(key);
  // Hang-ups run while the flag is set; they only skip the wait for a peer.
  for (const std::string& key : keys) hangup(key, Notify::Away, true, false);
  // The frame hook outlives the service and keeps the feed, so the feed is left without targets.
  returnFeed_->setTargets({});
  // Stopped only after the hang-ups, because each of them with a session posts its closing job
  // here.
  jobs_.stop();
  status_ = "stopped";
  url_.clear();
}

// ---- the call API ---------------------------------------------------------

QString callUrl() { return CallService::instance() ? CallService::instance()->url() : QString(); }
// Gives host and port without scheme or path, followed by the key pin if there is one, in the form
// "host:9000#sha256=" plus the pin.
QString callDirectAddress() {
  CallService* s = CallService::instance();
  if (!s || s->url().isEmpty()) return {};
  QString address = QUrl(s->url()).authority();
  if (!s->keyPin().isEmpty()) address += QStringLiteral("#sha256=") + s->keyPin();
  return address;
}
QString callStatus() {
  return CallService::instance() ? CallService::instance()->status() : QStringLiteral("stopped");
}
QString callUrlFor(const QString& password) {
  return CallService::instance() ? CallService::instance()->urlFor(password) : QString();
}
std::vector<ChatLine> chatLines() {
  return CallService::instance() ? CallService::instance()->chat() : std::vector<ChatLine>{};
}
// Grows with each added line and each clearing, so a reader can compare it with the last value
// seen before fetching the whole chat again.
std::uint64_t chatVersion() {
  return CallService::instance() ? CallService::instance()->chatVersion() : 0;
}
void sendChat(const QString& text, const QString& from) {
  if (CallService::instance()) CallService::instance()->sendChat(text, from);
}
void clearChat() {
  if (CallService::instance()) CallService::instance()->clearChat();
}
void hangupCall(const std::string& inputKey) {
  if (CallService::instance()) CallService::instance()->hangupCall(inputKey);
}
std::vector<CallInfo> callInfos() {
  return CallService::instance() ? CallService::instance()->callInfos() : std::vector<CallInfo>{};
}

}  // namespace brv::call
