/*
 * Runs a guest's session from join to leave and carries its HTTP requests. join clears the
 * previous session, draws new ids and waits for outstanding leave posts; then requestToken fetches
 * a token, onToken reads the guest's id from it, and openTrouter takes over. Both join and leave
 * raise generation_, and delayed answers compare the value they started with, so a late reply
 * cannot touch a newer session. leave is the common teardown for the destructor, for fail and for
 * a new join. The setters and pushes at the end reach the senders under sendMutex_.
 */
#include <QDebug>
#include "state/json_reader.h"
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUuid>

#include "app/bounded_network.h"
#include "app/reply_scope.h"
#include "meetings/kit/test_hosts.h"
#include "meetings/media/audio_mixer.h"
#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/clock.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/ws_client.h"
#include "meetings/rtc/peer_connection.h"
#include "meetings/teams/hosts.h"
#include "meetings/teams/json_read.h"
#include "meetings/teams/teams.h"

namespace brv::teams {

const char* const kClientId =
    "SkypeSpaces/1415/26110101442/os=macos; osVer=10.15.7; deviceType=computer; browser=chrome; "
    "browserVer=152.0.7977.167; experienceName=lime/TsCallingVersion=2026.42.01.12";

namespace {

// A request to a service URL, through the test redirect and with the test
// CA for loopback stand-ins.
QNetworkRequest serviceRequest(const QUrl& target, int timeoutMs) {
  const QUrl url = meet::testRedirect(target);
  QNetworkRequest request(url);
  // Redirects are not followed, so the headers added by the callers, the guest token among them,
  // are not carried on to another address.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(timeoutMs);
  if (const QList<QSslCertificate> extra = media::WsClient::testCaFor(url.host());
      !extra.isEmpty()) {
    // Starts from a copy of the default configuration, so the extra certificates are added to the
    // usual ones and apply to this request alone.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(extra);
    request.setSslConfiguration(conf);
  }
  return request;
}

// Posts the leave messages of every client. It outlives the clients, so a
// leave never waits: each post is abandoned after 1.5 s, and a join that
// comes meanwhile starts once the posts are done.
class LeavePoster : public QObject {
 public:
  LeavePoster()
      : manager_(new BoundedNetworkAccess(this)), routed_(new BoundedNetworkAccess(this)) {}
  // `proxy`: the client's route (a remote caller's meeting goes through the
  // connector), kept on a manager of its own so that no post changes
  // another's.
  void post(const QNetworkRequest& request, const QByteArray& body, const QNetworkProxy& proxy) {
    QNetworkAccessManager* manager = manager_;
    // A default-constructed QNetworkProxy has this type, so a client that was given no route posts
    // through the plain manager.
    if (proxy.type() != QNetworkProxy::DefaultProxy) {
      routed_->setProxy(proxy);
      manager = routed_;
    }
    QNetworkReply* reply = manager->post(request, body);
    // Balanced by the finished handler below. An aborted reply emits finished too, so a post that
    // times out is also counted down.
    ++pending_;
    // The timer is a child of the reply and goes away with it, so it cannot fire on a deleted
    // reply.
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit->start(1500);
    QObject::connect(reply, &QNetworkReply::finished, replyScope(reply, this), [this, reply] {
      reply->deleteLater();
      if (--pending_ > 0) return;
      std::vector<std::function<void()>> waiting;
      // The list is emptied before the calls, since a waiter may come back to whenIdle and add to
      // waiters_ while the loop runs.
      waiting.swap(waiters_);
      for (auto& w : waiting) w();
    });
  }
  // With nothing pending, `next` runs at once, before this returns. Otherwise it runs when the
  // last post has finished, so callers must be ready for both.
  void whenIdle(std::function<void()> next) {
    if (pending_ == 0)
      next();
    else
      waiters_.push_back(std::move(next));
  }

 private:
  QNetworkAccessManager* manager_;
  QNetworkAccessManager* routed_;
  int pending_ = 0;
  std::vector<std::function<void()>> waiters_;
};

LeavePoster& leavePoster() {
  static LeavePoster* poster = new LeavePoster;  // lives for the process
  return *poster;
}

}  // namespace

Teams::Teams(Events events, QObject* parent)
    : QObject(parent), events_(std::move(events)), network_(new BoundedNetworkAccess(this)) {
  // Only the intervals are set here. join starts the watchdog, and a ping tick does nothing unless
  // trouter_ is open.
  pingTimer_.setInterval(30000);
  watchdogTimer_.setInterval(3000);
  connect(&pingTimer_, &QTimer::timeout, this, [this] {
    if (trouter_ && trouter_->isOpen()) emitEvent("ping", json::array(), true);
  });
  connect(&watchdogTimer_, &QTimer::timeout, this, [this] { watchdog(); });
}

// The leave post belongs to leavePoster and not to network_, so it goes on after this object is
// gone.
Teams::~Teams() { leave(); }

void Teams::setRoute(
    const QNetworkProxy& proxy,
    std::function<bool(const std::string& address, std::uint16_t port)> refusedAddress) {
  // Kept besides being set on network_, because leave hands it to leavePoster. refusedAddress_ is
  // read in makePc and so affects only connections made after this call.
  proxy_ = proxy;
  network_->setProxy(proxy);
  refusedAddress_ = std::move(refusedAddress);
}

std::string Teams::newUuid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

// Read once and kept for the life of the process; unset or not a number counts as 0. Above 0 it
// switches tracing on and is also the number of characters shown of a control message, so 200 logs
// the first 200.
int Teams::traceLevel() {
  static const int level = [] {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("BRV_TEAMS_TRACE", &ok);
    return ok ? v : 0;
  }();
  return level;
}

QString Teams::redact(QString text) const {
  // An empty search text would make Qt insert the marker around every character.
  if (!skypeToken_.empty())
    text.replace(QString::fromStdString(skypeToken_), QStringLiteral("<token>"));
  return text;
}

void Teams::setState(const std::string& state, const std::string& detail) {
  // A repeated state is not reported, even when its detail is different.
  if (state == state_) return;
  state_ = state;
  if (events_.onState) events_.onState(state, detail);
}

// Reports a failure once: in "idle" or "closed" there is no session left to fail, so a second
// error from the same session is silent.
void Teams::fail(const std::string& message) {
  if (state_ == "idle" || state_ == "closed") return;
  qWarning().noquote() << "Teams:" << QString::fromStdString(message);
  // Has to come before the new state, because leave sets state_ to "idle". The listener is told
  // last, when the session is already torn down and a new join can start from a clean slate.
  leave();
  state_ = "closed";
  if (events_.onState) events_.onState("closed", message);
}

void Teams::join(const Link& link, const std::string& name, bool sendVideo, bool sendAudio) {
  // Also puts state_ back to "idle", so "connecting" below is reported even when a join replaces
  // one that was still connecting.
  leave();
  ++generation_;
  sendVideo_ = sendVideo;
  sendAudio_ = sendAudio;
  // 0 stands for no limit from the service, so limits of the last meeting do not carry over.
  capKbps_ = capFps_ = 0;
  link_ = link;
  displayName_ = name.empty() ? std::string("Brivane") : name;
  endpointId_ = newUuid();
  participantId_ = newUuid();
  callAgentId_ = newUuid();
  // Unlike the other ids this one is 32 upper-case hex digits without hyphens.
  mediaLegId_ = QUuid::createUuid().toString(QUuid::Id128).toUpper().toStdString();
  startUs_ = media::nowUs();
  inLobby_ = admitted_ = false;
  bindAddress_.clear();
  mixer_ = std::make_unique<media::AudioMixer>([this](const float* samples, size_t frames) {
    if (events_.onAudio) events_.onAudio(samples, frames);
  });
  setState("connecting", "");
  watchdogTimer_.start();
  const std::uint64_t gen = generation_;
  // The waiter sits in an object that outlives the clients, so it must check both that this client
  // still exists and that no leave or newer join has happened since.
  QPointer<Teams> self(this);
  leavePoster().whenIdle([self, gen] {
    if (self && self->generation_ == gen) self->requestToken(gen);
  });
}

void Teams::requestToken(std::uint64_t gen) {
  const Hosts& h = hosts();
  const QUrl url =
      link_.consumer
          ? serviceUrl(h.consumerToken, QStringLiteral("/api/auth/v1.0/authz/consumer/guest"))
          : serviceUrl(h.enterpriseToken, QStringLiteral("/api/authsvc/v1.0/authz/visitor"));
  QNetworkRequest request = serviceRequest(url, 20000);
  request.setRawHeader("Authorization", "Bearer ");
  request.setRawHeader("X-Client-UI-Language", "en-us");
  request.setRawHeader("ms-teams-authz-type", "ExplicitLogin");
  request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
  QNetworkReply* reply = network_->post(request, QByteArray());
  connect(reply, &QNetworkReply::finished, replyScope(reply, this), [this, reply, gen] {
    reply->deleteLater();
    // Replies of an abandoned session stop here, before they could fail the current one.
    if (gen != generation_) return;
    QString error = replyError(reply);
    const int status = replyStatus(reply);
    // No answer at all is the network's fault, not a refusal of the guest.
    if (status == 0 && !replyCutOff(reply) && reply->error() != QNetworkReply::NoError) {
      fail("Teams cannot be reached (" + reply->url().host().toStdString() + ": " +
           replyError(reply).toStdString() + "): check the network connection");
      return;
    }
    if (status >= 300 && status < 400) error = QStringLiteral("redirected, not followed");
    // The body of a redirect is thrown away, so onToken finds no token and fails with the redirect
    // text as its reason.
    onToken(status >= 300 && status < 400 ? QByteArray() : replyBody(reply), error);
  });
}

void Teams::onToken(const QByteArray& body, const QString& error) {
  // The two services answer in different shapes, and the token's key is spelled "skypetoken" in
  // one and "skypeToken" in the other. Other replies leave the token empty and end the join.
  const json reply = brv::readJson(body.toStdString());
  std::string token;
  if (reply.is_object() && reply.contains("skypeGuestUserToken"))
    token = textOf(member(reply, "skypeGuestUserToken"), "skypetoken");
  else if (reply.is_object() && reply.contains("tokens"))
    token = textOf(member(reply, "tokens"), "skypeToken");
  if (token.empty()) {
    fail("Teams did not let a guest in (" + error.toStdString() + ")");
    return;
  }
  skypeToken_ = token;
  skypeId_.clear();
  // The token consists of parts separated by dots, and the second is base64url text without
  // padding that decodes to JSON. The guest's own id is read from there, and without it the join
  // cannot go on.
  const QList<QByteArray> parts = QByteArray::fromStdString(token).split('.');
  if (parts.size() >= 2) {
    const QByteArray payload = QByteArray::fromBase64(
        parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    skypeId_ = textOf(brv::readJson(payload.toStdString()), "skypeid");
  }
  if (skypeId_.empty()) {
    fail("Teams gave an unknown guest token");
    return;
  }
  selfId_ = "8:" + skypeId_;
  openTrouter();
}

// `done` gets the HTTP status, the parsed body and the raw bytes, which help when the answer is
// not JSON. It is not called at all once the session has changed, so it must not be relied on for
// cleanup.
void Teams::http(const char* method, const QString& url, const json& body, Done done) {
  const QUrl target(url, QUrl::StrictMode);
  const std::uint64_t gen = generation_;
  QPointer<Teams> self(this);
  if (!trustedUrl(target)) {
    // The guest token goes to the service's own https hosts only.
    qWarning().noquote() << "Teams: a link outside the service was refused:"
                         << target.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    // Delivered through the event loop, so that `done` does not run before http has returned, just
    // as with a real reply. Status 0 fails the callers' test for 200 to 299.
    QTimer::singleShot(0, this, [self, gen, done] {
      if (self && self->generation_ == gen && done) done(0, json(), QByteArray());
    });
    return;
  }
  QNetworkRequest request = serviceRequest(target, 30000);
  request.setRawHeader("Content-Type", "application/json");
  request.setRawHeader("x-microsoft-skype-client", kClientId);
  request.setRawHeader("x-microsoft-skype-chain-id", QByteArray::fromStdString(participantId_));
  request.setRawHeader("x-microsoft-skype-message-id", QByteArray::fromStdString(newUuid()));
  request.setRawHeader("ms-teams-ring", "general");
  if (!skypeToken_.empty())
    request.setRawHeader("x-skypetoken", QByteArray::fromStdString(skypeToken_));
  // A null body is sent as no data at all and not as the text "null".
  const QByteArray data = body.is_null() ? QByteArray() : QByteArray::fromStdString(compact(body));
  QNetworkReply* reply = network_->sendCustomRequest(request, method, data);
  connect(reply, &QNetworkReply::finished, replyScope(reply, this), [self, gen, reply, done] {
    reply->deleteLater();
    if (!self || self->generation_ != gen || !done) return;
    const int status = replyStatus(reply);
    const QByteArray raw = replyBody(reply);
    done(status, brv::readJson(raw.toStdString()), raw);
  });
}

// Posts the goodbye if the meeting gave a leave link, then resets the session. It may be called at
// any time: a second call finds neither link nor token and posts nothing.
void Teams::leave() {
  watchdogTimer_.stop();
  pingTimer_.stop();
  // The post needs the link, the token and the ids, so it has to be built before the clearing
  // further down.
  const std::string leaveUrl = textOf(conversationLinks_, "leave");
  if (!leaveUrl.empty() && !skypeToken_.empty()) {
    const QUrl target(QString::fromStdString(leaveUrl), QUrl::StrictMode);
    if (trustedUrl(target)) {
      // The limit of 1.5 s in LeavePoster is shorter than this timeout and ends the request first.
      QNetworkRequest request = serviceRequest(target, 5000);
      request.setRawHeader("Content-Type", "application/json");
      request.setRawHeader("x-skypetoken", QByteArray::fromStdString(skypeToken_));
      request.setRawHeader("x-microsoft-skype-client", kClientId);
      request.setRawHeader("x-microsoft-skype-chain-id", QByteArray::fromStdString(participantId_));
      request.setRawHeader("x-microsoft-skype-message-id", QByteArray::fromStdString(newUuid()));
      const json body = {
          {"participants",
           {{"from",
             {{"id", selfId_},
              {"displayName", displayName_},
              {"endpointId", endpointId_},
              {"participantId", participantId_},
              {"languageId", "en-us"}}}}},
          {"conversationTransactionEnd",
           {{"reason", "noError"}, {"code", 0}, {"phrase", "ConversationEndNoModalityConnected"}}},
          {"callTransactionEnd",
           {{"code", 0},
            {"subCode", 0},
            {"phrase", "CallEndReasonLocalUserInitiated"},
            {"resultCategories", json::array({"Success"})}}}};
      qInfo().noquote() << "Teams: leaving the meeting";
      leavePoster().post(request, QByteArray::fromStdString(compact(body)), proxy_);
    } else {
      qWarning().noquote() << "Teams: a leave link outside the service was refused:"
                           << target.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    }
  }
  if (trouter_) {
    // The handlers are removed before close, so that closing does not report back into the session
    // being torn down.
    trouter_->onOpen = nullptr;
    trouter_->onText = nullptr;
    trouter_->onClosed = nullptr;
    trouter_->close();
    trouter_->deleteLater();
    trouter_ = nullptr;
  }
  // From here on, replies still under way and queued channel events belong to an old generation
  // and are ignored.
  ++generation_;
  closeMedia();
  conversationLinks_ = json();
  callLinks_ = json();
  trouterUrl_.clear();
  skypeToken_.clear();
  eventSeq_ = 1;
  inLobby_ = admitted_ = false;
  // Written directly and not through setState, so leaving by itself reports nothing; fail sends
  // its own "closed" afterwards.
  state_ = "idle";
}

void Teams::watchdog() {
  if (lobbyLeg_.pc && lobbyLeg_.demux && lobbyLeg_.tracks.size() >= 2) {
    const std::uint32_t ssrc = lobbyLeg_.demux->feedbackSsrc;
    // An RTCP receiver report without report blocks: 0x80 is version 2 with a count of 0, 0xC9 is
    // type 201, and length 1 means that one 32-bit word follows, the sender's SSRC with its high
    // byte first.
    lobbyLeg_.demux->queueRtcp({0x80, 0xC9, 0x00, 0x01, std::uint8_t(ssrc >> 24),
                                std::uint8_t(ssrc >> 16), std::uint8_t(ssrc >> 8),
                                std::uint8_t(ssrc)});
    // A failed request is dropped, as the next tick, three seconds later, tries again.
    try {
      if (lobbyLeg_.tracks[1]->isOpen()) lobbyLeg_.tracks[1]->requestBitrate(0);
    } catch (...) {
    }
  }
  // Times are in microseconds, so the limit is 40 s from join, including the wait for earlier
  // leave posts. With a tick every 3 s the failure can come up to about 3 s later.
  if (state_ == "connecting" && media::nowUs() - startUs_ > 40000000) fail("Teams does not answer");
}

void Teams::setSending(bool video, bool audio) {
  // Kept in the members as well, since the senders may not exist yet when this is called.
  sendVideo_ = video;
  sendAudio_ = audio;
  std::lock_guard lock(sendMutex_);
  if (videoSender_) videoSender_->sending = video;
  if (audioSender_) audioSender_->sending = audio;
}

void Teams::setSendRate(int kbps, int fps) {
  sendKbps_ = kbps;
  sendFps_ = fps;
  std::lock_guard lock(sendMutex_);
  if (!videoSender_) return;
  // The same rule as in applyLimits, and the two must stay in step: with a cap of 1200 a wish of
  // 2500 gives 1200, a wish of 800 stays 800, and a cap of 0 is ignored.
  videoSender_->maxKbps = capKbps_ > 0 && capKbps_ < sendKbps_ ? capKbps_ : sendKbps_;
  videoSender_->fps = capFps_ > 0 && capFps_ < sendFps_ ? capFps_ : sendFps_;
}

void Teams::pushVideo(media::SendPicture& picture) {
  std::lock_guard lock(sendMutex_);
  // keep decides by the picture's time whether it fits the current frame rate. It is asked only
  // when there is a sender, so pictures that go nowhere do not count towards the pace.
  if (videoSender_ && sendPace_.keep(picture.timeUs, videoSender_->fps)) videoSender_->push(picture);
}

void Teams::pushAudio(const float* samples, size_t frames) {
  std::lock_guard lock(sendMutex_);
  if (audioSender_) audioSender_->push(samples, frames);
}

}  // namespace brv::teams
