/*
 * Runs one Telemost session at a time over a web socket that carries JSON messages. join() opens
 * the socket, sendHello() introduces the client, and the server's hello starts the pings, the
 * slots and, if wanted, the publisher; after that handle() sends each message to its part. leave()
 * takes the session down, and fail() does so with a reason for the listener. The generation
 * counter ties socket callbacks to their session: join() and leave() raise it, so a callback from
 * an earlier one is ignored.
 */
#include "meetings/telemost/goloom.h"
#include "state/json_reader.h"

#include <QDebug>
#include <QUrl>
#include <algorithm>
#include <thread>

#include "meetings/media/audio_mixer.h"
#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/video_sender.h"
#include "meetings/rtc/data_channel.h"
#include "meetings/rtc/peer_connection.h"
#include "meetings/rtc/track.h"
#include "meetings/media/clock.h"
#include "meetings/media/direct_address.h"
#include "meetings/media/ws_client.h"
#include "meetings/kit/test_hosts.h"
#include "meetings/telemost/hosts.h"
#include "meetings/telemost/json_read.h"
#include "meetings/telemost/trace.h"

namespace brv::telemost {
namespace {

using nlohmann::json;

// In microseconds: 20 seconds. The watchdog looks every 3 seconds, so a silent server is noticed
// after about 20 to 23 seconds.
constexpr std::int64_t kSilenceUs = 20'000'000;
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/140.0.0.0 Safari/537.36 Brivane";

json capabilities() {
  auto one = [](const char* v) { return nlohmann::json::array({v}); };
  return {
      {"offerAnswerMode", one("SEPARATE")},
      {"initialSubscriberOffer", one("ON_HELLO")},
      {"slotsMode", one("FROM_CONTROLLER")},
      {"simulcastMode", one("DISABLED")},
      {"selfVadStatus", one("FROM_SERVER")},
      {"dataChannelSharing", one("TO_RTP")},
      {"videoEncoderConfig", one("NO_CONFIG")},
      {"dataChannelVideoCodec", nlohmann::json::array({"VP8", "UNIQUE_CODEC_FROM_TRACK_DESCRIPTION"})},
      {"bandwidthLimitationReason", nlohmann::json::array({"BANDWIDTH_REASON_DISABLED", "BANDWIDTH_REASON_ENABLED"})},
      {"sdkDefaultDeviceManagement", one("SDK_DEFAULT_DEVICE_MANAGEMENT_DISABLED")},
      {"joinOrderLayout", nlohmann::json::array({"JOIN_ORDER_LAYOUT_DISABLED", "JOIN_ORDER_LAYOUT_ENABLED"})},
      {"pinLayout", one("PIN_LAYOUT_DISABLED")},
      {"sendSelfViewVideoSlot", one("SEND_SELF_VIEW_VIDEO_SLOT_DISABLED")},
      {"serverLayoutTransition", one("SERVER_LAYOUT_TRANSITION_DISABLED")},
      {"sdkPublisherOptimizeBitrate", one("SDK_PUBLISHER_OPTIMIZE_BITRATE_DISABLED")},
      {"sdkNetworkLostDetection", one("SDK_NETWORK_LOST_DETECTION_DISABLED")},
      {"sdkNetworkPathMonitor", one("SDK_NETWORK_PATH_MONITOR_DISABLED")},
      {"publisherVp9", one("PUBLISH_VP9_DISABLED")},
      {"svcMode", one("SVC_MODE_DISABLED")},
      {"subscriberOfferAsyncAck", one("SUBSCRIBER_OFFER_ASYNC_ACK_DISABLED")},
      {"androidBluetoothRoutingFix", one("ANDROID_BLUETOOTH_ROUTING_FIX_DISABLED")},
      {"fixedIceCandidatesPoolSize", one("FIXED_ICE_CANDIDATES_POOL_SIZE_DISABLED")},
      {"sdkAndroidTelecomIntegration", one("SDK_ANDROID_TELECOM_INTEGRATION_DISABLED")},
      {"setActiveCodecsMode", one("SET_ACTIVE_CODECS_MODE_DISABLED")},
      {"subscriberDtlsPassiveMode", one("SUBSCRIBER_DTLS_PASSIVE_MODE_DISABLED")},
      {"publisherOpusDred", one("PUBLISHER_OPUS_DRED_DISABLED")},
      {"publisherOpusLowBitrate", one("PUBLISHER_OPUS_LOW_BITRATE_DISABLED")},
      {"sdkAndroidDestroySessionOnTaskRemoved", one("SDK_ANDROID_DESTROY_SESSION_ON_TASK_REMOVED_DISABLED")},
      {"publisherOpusDredAndroid", one("PUBLISHER_OPUS_DRED_ANDROID_DISABLED")},
      {"publisherOpusDredIos", one("PUBLISHER_OPUS_DRED_IOS_DISABLED")},
      {"subscriberOpusDredAndroid", one("SUBSCRIBER_OPUS_DRED_ANDROID_DISABLED")},
      {"subscriberOpusDredIos", one("SUBSCRIBER_OPUS_DRED_IOS_DISABLED")},
      {"svcModes", one("FALSE")},
      {"reportTelemetryModes", one("FALSE")},
      {"keepDefaultDevicesModes", one("FALSE")},
  };
}

// An audio or video flag at the top level wins over the one in "meta", and with neither it is
// false: sendAudio missing above but true in "meta" gives true.
Peer peerOf(const json& d) {
  Peer p;
  p.id = jr::text(d, "id");
  const json meta = jr::object(d, "meta");
  p.name = jr::text(meta, "name");
  p.sendAudio = jr::boolean(d, "sendAudio", jr::boolean(meta, "sendAudio", false));
  p.sendVideo = jr::boolean(d, "sendVideo", jr::boolean(meta, "sendVideo", false));
  p.sendSharing = jr::boolean(d, "sendSharing", false);
  p.networkScore = jr::text(d, "networkScore");
  // An unspecified score counts as none; readDescriptions then keeps the one known before.
  if (p.networkScore == "NETWORK_QUALITY_SCORE_UNSPECIFIED") p.networkScore.clear();
  return p;
}

}  // namespace

Goloom::Goloom(Events events, QObject* parent) : QObject(parent), events_(std::move(events)) {
  watchdogTimer_.setInterval(3000);
  connect(&pingTimer_, &QTimer::timeout, this, [this] { send("ping", nlohmann::json::object()); });
  connect(&watchdogTimer_, &QTimer::timeout, this, [this] { checkWatchdog(media::nowUs()); });
}

Goloom::~Goloom() { leave(); }

// Limits the server's interval to 1 to 30 seconds, with 5 seconds if it gives none: 200 becomes
// 1000 and 60000 becomes 30000. The limits apply before the cast, so a huge value does not
// overflow int.
int Goloom::pingInterval(const json& hello) {
  const std::int64_t ms = jr::integer(jr::object(hello, "pingPongConfiguration"), "pingInterval", 5000);
  return int(std::min<std::int64_t>(std::max<std::int64_t>(ms, 1000), 30000));
}

void Goloom::join(const JoinInfo& info, const QString& displayName, bool publish, bool video, bool audio) {
  // Ends a session still running and sets the state to "idle", so the change to "connecting" below
  // is reported even on a rejoin.
  leave();
  ++generation_;
  info_ = info;
  displayName_ = displayName.isEmpty() ? std::string("Brivane") : displayName.toStdString();
  publish_ = publish;
  sendVideo_ = publish && video;
  sendAudio_ = publish && audio;
  lastMessageUs_ = joinUs_ = media::nowUs();

  // The variable overrides the choice of network address: "system" leaves it to the default route,
  // another value is used as given. When it is empty, an address is looked up if `direct` is set.
  bindAddress_ = qEnvironmentVariable("BRV_TELEMOST_BIND").toStdString();
  if (bindAddress_ == "system") {
    bindAddress_.clear();
  } else if (bindAddress_.empty() && direct) {
    QString stun = hosts().stunHost;
    // Cuts the port off, so "host:3478" becomes "host". A "]" marks a bracketed IPv6 address,
    // which has colons of its own, and the text is then left as it is.
    if (const int colon = stun.lastIndexOf(QLatin1Char(':')); colon > 0 && !stun.contains(QLatin1Char(']')))
      stun = stun.left(colon);
    bindAddress_ = media::directAddress(stun);
    if (!bindAddress_.empty())
      qInfo().noquote() << "Telemost: the default route is a VPN tunnel — media goes directly from"
                        << QString::fromStdString(bindAddress_);
  }

  {
    std::lock_guard lock(mixerMutex_);
    mixer_ = std::make_unique<media::AudioMixer>([this](const float* s, std::size_t n) {
      if (events_.onAudio) events_.onAudio(s, n);
    });
  }

  ws_ = new media::WsClient(this);
  ws_->proxy = proxy;
  // Each callback keeps the number of its own session. After a leave or a new join the numbers
  // differ and a late call does nothing.
  const std::uint64_t gen = generation_;
  ws_->onOpen = [this, gen] {
    if (gen == generation_) sendHello();
  };
  ws_->onText = [this, gen](const QByteArray& bytes) {
    if (gen == generation_) onMessage(bytes);
  };
  ws_->onClosed = [this, gen](const QString& reason) {
    if (gen == generation_) fail(QStringLiteral("The connection to Telemost was lost (") + reason + QLatin1Char(')'));
  };
  // Set before the socket opens, because fail() ignores errors while the state is "idle".
  setState(QStringLiteral("connecting"), QString());
  watchdogTimer_.start();
  const QUrl url = meet::testRedirect(QUrl(QString::fromStdString(info_.mediaServerUrl), QUrl::TolerantMode));
  ws_->open(url, {{QByteArrayLiteral("Origin"), hosts().origin().toUtf8()}});
}

void Goloom::sendHello() {
  const json meta = {{"name", displayName_}, {"role", "SPEAKER"}, {"description", ""},
                     {"sendAudio", sendAudio_}, {"sendVideo", sendVideo_}};
  const json attributes = {{"name", displayName_}, {"role", "SPEAKER"}, {"description", ""}};
  const int threads = std::max(1, int(std::thread::hardware_concurrency()));
  send("hello", {{"participantMeta", meta},
                 {"participantAttributes", attributes},
                 {"sendAudio", sendAudio_},
                 {"sendVideo", sendVideo_},
                 {"sendSharing", false},
                 {"participantId", info_.peerId},
                 {"roomId", info_.roomId},
                 {"serviceName", info_.serviceName},
                 {"credentials", info_.credentials},
                 {"capabilitiesOffer", capabilities()},
                 {"sdkInfo",
                  {{"implementation", "browser"}, {"version", "6.8.0"}, {"userAgent", kUserAgent},
                   {"hwConcurrency", threads}}},
                 {"sdkInitializationId", newUuid()},
                 {"disablePublisher", !publish_},
                 {"disableSubscriber", false},
                 {"disableSubscriberAudio", false}});
}

// Drops the message if the socket is not open, so the ping timer needs no check of its own. The
// type is the key of the payload: a ping goes out as {"uid": ..., "ping": {}}.
void Goloom::send(const std::string& type, json payload) {
  if (!ws_ || !ws_->isOpen()) return;
  json message = {{"uid", newUuid()}, {type, std::move(payload)}};
  if (type != "ping") trace("Telemost >>", message);
  ws_->sendText(QByteArray::fromStdString(jr::dump(message)));
}

void Goloom::onMessage(const QByteArray& bytes) {
  // Invalid UTF-8 becomes U+FFFD rather than costing the whole message.
  const json message = brv::readJson(QString::fromUtf8(bytes).toUtf8().toStdString());
  if (!message.is_object()) return;
  // Counts as a sign of life for the watchdog, acks included; text that is no JSON object does not
  // get this far.
  lastMessageUs_ = media::nowUs();
  if (!message.contains("ack")) trace("Telemost <<", message);
  const std::string uid = jr::text(message, "uid");
  const std::uint64_t gen = generation_;
  for (auto it = message.begin(); it != message.end(); ++it) {
    const std::string& key = it.key();
    if (key == "uid") continue;
    // An ack is not acked in turn, or both sides could answer each other without end. A refusal is
    // logged and the session goes on.
    if (key == "ack") {
      const json status = jr::object(it.value(), "status");
      const std::string code = jr::text(status, "code", "OK");
      if (code != "OK")
        qWarning().noquote() << "Telemost: the server refused a message:" << QString::fromStdString(code)
                             << QString::fromStdString(jr::text(status, "description"));
      return;
    }
    // Acked before it is handled, because handling may end the session and drop the socket. The
    // uid is the message's own, which lets the server match the two.
    if (ws_ && ws_->isOpen()) {
      const json ack = {{"uid", uid}, {"ack", {{"status", {{"code", "OK"}}}}}};
      ws_->sendText(QByteArray::fromStdString(jr::dump(ack)));
    }
    handle(key, it.value());
    // The handler may have failed the session, or a listener joined anew; the rest of the message
    // then belongs to a session that is over.
    if (gen != generation_) return;
  }
}

void Goloom::handle(const std::string& type, const json& payload) {
  // The ICE servers are stored before the slots and the publisher are started. From "connected"
  // on, the watchdog measures the silence since the last message rather than the time since the
  // join.
  if (type == "serverHello") {
    iceServers_ = jr::array(jr::object(payload, "rtcConfiguration"), "iceServers");
    pingTimer_.start(pingInterval(payload));
    setState(QStringLiteral("connected"), QString());
    updateSlots(true);
    if (publish_) startPublisher();
  } else if (type == "subscriberSdpOffer") {
    onSubscriberOffer(payload, false);
  } else if (type == "publisherSdpAnswer") {
    onPublisherAnswer(payload);
  } else if (type == "webrtcIceCandidate") {
    onRemoteCandidate(payload);
  } else if (type == "updateDescription" || type == "upsertDescription") {
    readDescriptions(type, payload);
    updateSlots(false);
    if (events_.onParticipants) events_.onParticipants();
  } else if (type == "removeDescription") {
    // The id may be one string or an array of them; entries of other types are skipped, and an id
    // not in the list removes nothing.
    const json* ids = jr::member(payload, "descriptionId");
    std::vector<std::string> gone;
    if (ids && ids->is_string()) gone.push_back(ids->get<std::string>());
    if (ids && ids->is_array())
      for (const auto& v : *ids)
        if (v.is_string()) gone.push_back(v.get<std::string>());
    for (const std::string& id : gone)
      participants_.erase(std::remove_if(participants_.begin(), participants_.end(),
                                         [&](const Peer& p) { return p.id == id; }),
                          participants_.end());
    updateSlots(false);
    if (events_.onParticipants) events_.onParticipants();
  } else if (type == "upsertParticipantsQualityReport") {
    for (const auto& entry : jr::array(payload, "participantsQualityReport")) {
      const std::string id = jr::text(entry, "participantId", jr::text(entry, "id"));
      const std::string score = jr::text(entry, "networkScore");
      for (Peer& p : participants_)
        if (p.id == id) p.networkScore = score;
    }
    if (events_.onParticipants) events_.onParticipants();
  } else if (type == "selfQualityReport") {
    const std::string score = jr::text(payload, "networkScore");
    if (score != selfNetworkScore_) {
      selfNetworkScore_ = score;
      qInfo().noquote() << "Telemost: the server rates Brivane's connection" << QString::fromStdString(score);
      if (events_.onParticipants) events_.onParticipants();
    }
  } else if (type == "slotsConfig") {
    onSlotsConfig(payload);
  } else if (type == "slotsMeta" || type == "vadActivity" || type == "pong" || type == "setActiveCodecs" ||
             type == "notification") {
  } else if (type == "error" || type == "serverError") {
    // The text falls back from description to code to the whole payload, so an error that holds
    // just {"code": "X"} still gives a reason: "Telemost: X".
    const std::string code = jr::text(payload, "code", jr::dump(payload));
    const std::string description = jr::text(payload, "description", code);
    fail(QStringLiteral("Telemost: ") + QString::fromStdString(description));
  } else if (loggedTypes_.insert(type).second) {
    // insert() reports true the first time a type is seen, so an unknown type is logged once, with
    // its payload cut to 400 characters.
    qInfo().noquote() << "Telemost: message" << QString::fromStdString(type)
                      << QString::fromStdString(jr::dump(payload)).left(400);
  }
}

// An update replaces the list, so a participant missing from it is gone; an upsert merges by id
// and leaves the others alone. Entries without an id and the client's own are left out of both.
void Goloom::readDescriptions(const std::string& type, const json& payload) {
  std::vector<Peer> fresh;
  for (const auto& d : jr::array(payload, "description")) {
    Peer p = peerOf(d);
    if (p.id.empty() || p.id == info_.peerId) continue;
    fresh.push_back(std::move(p));
  }
  auto old = [&](const std::string& id) -> const Peer* {
    for (const Peer& p : participants_)
      if (p.id == id) return &p;
    return nullptr;
  };
  if (type == "updateDescription") {
    for (Peer& p : fresh)
      if (p.networkScore.empty())
        if (const Peer* o = old(p.id)) p.networkScore = o->networkScore;
    participants_ = std::move(fresh);
    return;
  }
  for (Peer& p : fresh) {
    auto it = std::find_if(participants_.begin(), participants_.end(), [&](const Peer& q) { return q.id == p.id; });
    if (it == participants_.end()) {
      participants_.push_back(std::move(p));
    } else {
      // Must come before the move below, which overwrites the old score.
      if (p.networkScore.empty()) p.networkScore = it->networkScore;
      *it = std::move(p);
    }
  }
}

void Goloom::checkWatchdog(std::int64_t nowUs) {
  // Until the server's hello the time counts from the join: a server that
  // talks without greeting still fails.
  if (state_ == QLatin1String("connected") && nowUs - lastMessageUs_ > kSilenceUs)
    fail(QStringLiteral("The Telemost media server stopped answering"));
  else if (state_ == QLatin1String("connecting") && nowUs - joinUs_ > kSilenceUs)
    fail(QStringLiteral("The Telemost media server does not answer"));
}

void Goloom::leave() {
  pingTimer_.stop();
  watchdogTimer_.stop();
  if (ws_) {
    // The handlers go first, so closing the socket does not come back through onClosed as a lost
    // connection.
    ws_->onOpen = nullptr;
    ws_->onText = nullptr;
    ws_->onClosed = nullptr;
    if (ws_->isOpen()) {
      // Must be sent before close(), as send() drops messages once the socket is shut.
      send("leaveRoom", nlohmann::json::object());
      ws_->settle(300);
    }
    ws_->close();
    // Not deleted at once, because leave() can run inside one of the socket's own callbacks:
    // onText leads through handle() and fail() to here.
    ws_->deleteLater();
    ws_ = nullptr;
  }
  ++generation_;
  closeMedia();
  // Set directly and not through setState(), so a wanted leave raises no onState.
  state_ = QStringLiteral("idle");
}

void Goloom::fail(const QString& reason) {
  if (state_ == QLatin1String("idle") || state_ == QLatin1String("closed")) return;
  qWarning().noquote() << "Telemost:" << reason;
  leave();
  // leave() has just set "idle", so this has to follow it. The listener is called last, when the
  // old session is gone and a new join can begin.
  state_ = QStringLiteral("closed");
  if (events_.onState) events_.onState(state_, reason);
}

void Goloom::setState(const QString& state, const QString& detail) {
  if (state == state_) return;
  state_ = state;
  if (events_.onState) events_.onState(state, detail);
}

}  // namespace brv::telemost
