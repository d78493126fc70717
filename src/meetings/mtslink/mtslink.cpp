/*
 * Takes one guest session from join to leave. The REST steps run as a chain in which each reply
 * starts the next request: event (skipped when the link names a session), guest login, token,
 * configuration, conference, then startMedia(). Every step can end in fail(), which leaves and
 * reports the reason. leave() raises the generation number, and replies or posted calls carrying
 * an older number are dropped. A join made while the last close request is on its way waits for it
 * or for the timer.
 */
#include "meetings/mtslink/mtslink.h"
#include "state/json_reader.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSslConfiguration>

#include "app/bounded_network.h"
#include "app/queued_call.h"
#include "meetings/media/audio_mixer.h"
#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/clock.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/ws_client.h"
#include "meetings/mtslink/session_life.h"
#include "meetings/mtslink/wire.h"
#include "meetings/rtc/data_channel.h"
#include "meetings/rtc/peer_connection.h"

namespace brv::mtslink {
namespace {

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 "
    "Safari/537.36";
constexpr const char* kNoMeeting = "There is no such MTS Link meeting";
constexpr const char* kBadId = "MTS Link sent an id Brivane does not use in a request";

QNetworkRequest makeRequest(const QString& url, const QString& origin, int timeoutMs, bool userAgent) {
  QNetworkRequest request(requestUrl(url));
  request.setRawHeader("Origin", origin.toUtf8());
  if (userAgent) request.setRawHeader("User-Agent", kUserAgent);
  request.setTransferTimeout(timeoutMs);
  if (const auto extra = media::WsClient::testCaFor(request.url().host()); !extra.isEmpty()) {
    // The extra certificates are added to the default set, so the system's own authorities still
    // count for this request.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(extra);
    request.setSslConfiguration(conf);
  }
  return request;
}

int statusOf(QNetworkReply* reply) { return replyStatus(reply); }

// Gives a suffix ready to append to a message: an error object with the message "Full" yields ":
// Full", and a body without an error object yields nothing.
std::string errorDetail(const nlohmann::json& body) {
  const nlohmann::json& error = objectOf(body, "error");
  if (!body.is_object() || !body.contains("error") || !body["error"].is_object()) return {};
  return ": " + textOf(error, "message");
}

}  // namespace

MtsLink::MtsLink(Events e, QObject* parent)
    : QObject(parent),
      events(std::move(e)),
      network(new BoundedNetworkAccess(this)),
      life_(std::make_shared<Life>()) {
  life_->self = this;
  const Endpoints ends = endpoints();
  webBase = QStringLiteral("https://") + ends.webHost;
  apiBase = QStringLiteral("https://") + ends.apiHost + QStringLiteral("/api/");
  mediaHost = ends.mediaHost;
  pollTimer.setInterval(2500);
  watchdogTimer.setInterval(3000);
  closeWait_.setSingleShot(true);
  closeWait_.setInterval(kLeaveWaitMs);
  connect(&pollTimer, &QTimer::timeout, this, [this] { pollPeers(); });
  connect(&watchdogTimer, &QTimer::timeout, this, [this] { watchdogTick(); });
  connect(&closeWait_, &QTimer::timeout, this, [this] { onCloseDone(); });
}

// life_->self is cleared first, under the lock, so a media thread calling post() from then on
// queues nothing for an object that is going away.
MtsLink::~MtsLink() {
  {
    std::lock_guard lock(life_->mutex);
    life_->self = nullptr;
  }
  leave();
  ++generation;
  for (QNetworkReply* r : network->findChildren<QNetworkReply*>()) {
    // abort() emits finished at once; disconnecting first keeps the reply handlers from running in
    // a half-destroyed object.
    r->disconnect(this);
    r->abort();
  }
  {
    // The return feed pushes from other threads, so the senders are destroyed under the mutex that
    // guards them.
    std::lock_guard lock(sendersMutex);
    audioSender.reset();
    videoSender.reset();
  }
  mixer.reset();
}

void MtsLink::post(std::function<void()> f) const {
  // The lock is held until the call is queued, so the destructor cannot clear self between the
  // check and its use. The generation is taken on the calling thread and compared on this object's
  // thread, which drops work queued before a leave() or a new join().
  std::lock_guard lock(life_->mutex);
  if (!life_->self) return;
  const std::uint64_t gen = generation;
  MtsLink* self = life_->self;
  queueCall(self, [self, gen, f = std::move(f)] {
    if (self->generation == gen) f();
  });
}

QNetworkRequest MtsLink::mediaRequest(const QString& url, int timeoutMs, bool userAgent) const {
  return makeRequest(url, webBase, timeoutMs, userAgent);
}

// A path starting with "http" is used as it stands, which lets the pin request go to the media
// server; anything else is put under apiBase. HTTP error codes are not filtered here: each
// callback judges the status itself.
void MtsLink::api(const char* method, const QString& path, const QByteArray& body, ApiCallback callback) {
  const QString url = path.startsWith(QLatin1String("http")) ? path : apiBase + path;
  QNetworkRequest request = makeRequest(url, webBase, 20000, true);
  if (!body.isEmpty())
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      body.startsWith('{') ? QByteArrayLiteral("application/json")
                                           : QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
  QNetworkReply* reply = network->sendCustomRequest(request, QByteArray(method), body);
  const std::uint64_t gen = generation;
  // The reply is freed in every case, but the callback runs only if the generation is still the
  // one the request was sent under. Without that check, a late answer could continue the chain of
  // a session already left.
  connect(reply, &QNetworkReply::finished, this, [this, reply, gen, callback = std::move(callback)] {
    reply->deleteLater();
    if (generation != gen || !callback) return;
    const int status = statusOf(reply);
    // No answer at all while joining is the network's fault, not the
    // link's: said so, instead of what the empty answer would mean.
    if (status == 0 && !replyCutOff(reply) && reply->error() != QNetworkReply::NoError &&
        state == "connecting")
      return fail("MTS Link cannot be reached (" + reply->url().host().toStdString() + ": " +
                  replyError(reply).toStdString() + "): check the network connection");
    callback(status, brv::readJson(replyBody(reply).toStdString()));
  });
}

// Repeating the current state does nothing, so a new text for the same state is not reported.
void MtsLink::setState(const std::string& s, const std::string& text) {
  if (state == s) return;
  state = s;
  if (events.onState) events.onState(state, text);
}

// In "idle" or "closed" there is nothing to end, so a second failure of the same session is not
// reported again. leave() has to come before the assignment because it sets the state to "idle"
// itself.
void MtsLink::fail(const std::string& reason) {
  if (state == "idle" || state == "closed") return;
  qWarning().noquote() << "MTS Link:" << QString::fromStdString(reason);
  leave();
  state = "closed";
  if (events.onState) events.onState(state, reason);
}

void MtsLink::join(const Link& l, const std::string& name, bool video, bool audio) {
  leave();
  ++generation;
  sendVideo = video;
  sendAudio = audio;
  link = l;
  const Endpoints ends = endpoints();
  // The service's own hosts use the configured endpoints. For any other host the link's host
  // serves as web, API and default media host alike.
  if (isServiceHost(link.host, ends)) {
    webBase = QStringLiteral("https://") + ends.webHost;
    apiBase = QStringLiteral("https://") + ends.apiHost + QStringLiteral("/api/");
    mediaHost = ends.mediaHost;
  } else {
    webBase = QStringLiteral("https://") + link.host;
    apiBase = QStringLiteral("https://") + link.host + QStringLiteral("/api/");
    mediaHost = link.host;
  }
  nickname = name.empty() ? std::string("Brivane") : name;
  connectStart = media::nowUs();
  lastSeq = -1;
  // A new jar for each join keeps the cookies of one guest session out of the next.
  network->setCookieJar(new QNetworkCookieJar(network));
  mixer = std::make_unique<media::AudioMixer>([this](const float* s, std::size_t n) {
    if (events.onAudio) events.onAudio(s, n);
  });
  // The state must be "connecting" before the wait below, since onCloseDone() starts a waiting
  // join only in that state. The answer timeout already counts from connectStart, so time spent
  // waiting for the close is part of it.
  setState("connecting", "");
  watchdogTimer.start();
  // The last session's close request goes first: the server may refuse a
  // second place for the same guest while the first is open.
  if (closePending()) {
    joinWaiting_ = true;
    return;
  }
  beginChain();
}

void MtsLink::beginChain() {
  joinWaiting_ = false;
  if (!link.session.isEmpty()) {
    sessionId = link.session.toStdString();
    guestLogin();
  } else {
    requestEvent();
  }
}

// Reached from the close reply or from the closeWait_ timer, whichever comes first; the other is
// switched off here so that a waiting chain begins only once. The reply is freed with
// deleteLater() because this may be running inside its own finished signal.
void MtsLink::onCloseDone() {
  closeWait_.stop();
  if (closeReply_) {
    closeReply_->disconnect(this);
    closeReply_->deleteLater();
  }
  closeReply_ = nullptr;
  if (joinWaiting_ && state == "connecting") beginChain();
}

void MtsLink::requestEvent() {
  const auto event = pathSegment(link.event.toStdString());
  if (!event) return fail(kNoMeeting);
  api("GET", QStringLiteral("event/") + *event, {}, [this](int status, const nlohmann::json& body) {
    std::string id;
    if (body.is_object()) {
      // The last entry of a list is taken, and a non-empty "sessions" overrides "eventSessions".
      // With eventSessions holding ids 11 and 12 and sessions empty, the id is 12.
      for (const char* key : {"eventSessions", "sessions"}) {
        const auto it = body.find(key);
        if (it != body.end() && it->is_array() && !it->empty()) id = idMember(it->back(), "id");
      }
    }
    if (id.empty())
      return fail(status == 404 ? kNoMeeting
                                : "The link does not name a meeting session (copy the link from the meeting itself)");
    sessionId = id;
    guestLogin();
  });
}

// The id becomes part of a URL path, so it is checked here. The later steps dereference
// pathSegment(sessionId) without a check and rely on this one: do not change sessionId between
// here and conference().
void MtsLink::guestLogin() {
  const auto session = pathSegment(sessionId);
  if (!session) return fail(kBadId);
  api("POST", QStringLiteral("eventsessions/") + *session + QStringLiteral("/guestlogin"),
      "nickname=" + percentEncode(nickname), [this](int status, const nlohmann::json& body) {
        if (status >= 200 && status < 300 && body.is_object()) {
          // A reply without "isAccepted" counts as accepted; only an explicit refusal stops the
          // join here.
          if (!boolOf(body, "isAccepted", true))
            return fail("The meeting's host has to accept Brivane (moderated entry is not supported yet)");
          guestId = idMember(objectOf(objectOf(body, "participation"), "user"), "id");
          if (guestId.empty()) return fail("MTS Link gave no guest id");
          return joinToken_();
        }
        const std::string base = status == 404 ? std::string(kNoMeeting)
                                               : "MTS Link did not let a guest in (HTTP " + std::to_string(status) + ")";
        fail(base + errorDetail(body));
      });
}

// The status is not looked at: an error reply carries no token, and the empty token ends the join.
void MtsLink::joinToken_() {
  api("GET", QStringLiteral("eventsessions/") + *pathSegment(sessionId) + QStringLiteral("/join-token"), {},
      [this](int, const nlohmann::json& body) {
        joinToken = textOf(objectOf(body, "data"), "joinToken");
        if (joinToken.empty()) return fail("MTS Link gave no media token (the meeting has not started?)");
        configuration();
      });
}

void MtsLink::configuration() {
  api("GET", QStringLiteral("eventsession/") + *pathSegment(sessionId) + QStringLiteral("/configuration"), {},
      [this](int, const nlohmann::json& body) {
        std::string host = textOf(body, "rtcServer");
        // A reply without "rtcServer" is no failure: the media host chosen in join() takes its
        // place and the chain goes on.
        rtcBase = QStringLiteral("https://") + (host.empty() ? mediaHost : QString::fromStdString(host));
        conference();
      });
}

void MtsLink::conference() {
  const QByteArray body = QByteArray("hasAudio=") + flag(sendAudio) + "&hasVideo=" + flag(sendVideo);
  api("POST", QStringLiteral("eventsessions/") + *pathSegment(sessionId) + QStringLiteral("/conferences"), body,
      [this](int status, const nlohmann::json& reply) {
        privateKey = textOf(reply, "privateKey");
        conferenceId = idMember(reply, "id");
        if (privateKey.empty())
          return fail("MTS Link gave Brivane no place in the meeting (HTTP " + std::to_string(status) + ")");
        // A missing id is accepted, and leave() then has no place to delete. An id unfit for a
        // path is cleared before fail(), because the leave() inside it reads conferenceId.
        if (!conferenceId.empty() && !pathSegment(conferenceId)) {
          conferenceId.clear();
          return fail(kBadId);
        }
        startMedia();
      });
}

// With a tick every 3 s and a limit of 40 s, a silent join fails about 40 to 43 s after it began.
// Once the state is no longer "connecting", the tick does nothing.
void MtsLink::watchdogTick() {
  if (state == "connecting" && media::nowUs() - connectStart > kAnswerTimeoutUs) fail("MTS Link does not answer");
}

// Sent and forgotten: the reply only frees itself, and no join waits for it, unlike the close
// request made in leave().
void MtsLink::postClose(const QString& peer) {
  QNetworkRequest request = mediaRequest(rtcBase + QStringLiteral("/rtc/peer/") + peer + QStringLiteral("/close"),
                                         5000, false);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  QNetworkReply* reply = network->post(request, QByteArray());
  connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

// The requests go out before the ids they need are cleared. They use their own reply handlers
// instead of api(), so raising the generation below does not cut them off.
void MtsLink::leave() {
  watchdogTimer.stop();
  pollTimer.stop();
  if (!peerId.empty() && !rtcBase.isEmpty()) {
    if (closeReply_) {  // an earlier close still on its way finishes unwatched
      closeReply_->disconnect(this);
      connect(closeReply_, &QNetworkReply::finished, closeReply_, &QObject::deleteLater);
    }
    QNetworkRequest request = mediaRequest(
        rtcBase + QStringLiteral("/rtc/peer/") + QString::fromStdString(peerId) + QStringLiteral("/close"), 5000, false);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    closeReply_ = network->post(request, QByteArray());
    connect(closeReply_, &QNetworkReply::finished, this, [this] { onCloseDone(); });
    // Starting a running timer restarts it, so this close gets its full 1500 ms even if an earlier
    // one was being waited for.
    closeWait_.start();
    qInfo().noquote() << "MTS Link: leaving the meeting";
  }
  // The conference place is separate from the media peer: a session that failed before it had a
  // peerId still gives its place back here.
  if (!conferenceId.empty()) {
    if (const auto id = pathSegment(conferenceId)) {
      QNetworkRequest request = makeRequest(apiBase + QStringLiteral("conferences/") + *id, webBase, 5000, true);
      QNetworkReply* reply = network->deleteResource(request);
      connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
    conferenceId.clear();
  }
  ++generation;
  closeMedia();
  peerId.clear();
  joinToken.clear();
  guestId.clear();
  privateKey.clear();
  joinWaiting_ = false;
  // Set directly, so leaving raises no onState event; a caller that wants one, such as fail(),
  // sends it itself.
  state = "idle";
}

}  // namespace brv::mtslink
