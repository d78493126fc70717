/*
 * Takes part in a Jitsi room over XMPP and runs its media session. join opens the connection; once
 * it is ready the focus is asked for the conference, the reply leads to the presence, and the
 * focus's session-initiate creates the media peer, whose callbacks send the answer and report
 * "connected". leave moves `generation_` on, which silences the guarded callbacks of the session
 * before, and fail goes through leave before it reports "closed". `pushMutex_` covers the peer
 * pointer where it is set or taken away and while pictures, sound or a send rate go to the peer.
 */
#include "meetings/jitsi/session.h"
#include "state/json_reader.h"

#include <QDebug>
#include <QRandomGenerator>
#include <exception>

#include "meetings/media/clock.h"
#include "meetings/media/direct_address.h"
#include "meetings/media/ws_client.h"
#include "meetings/jitsi/bridge.h"
#include "meetings/jitsi/remote_sources.h"
#include "meetings/jitsi/trace.h"
#include "meetings/jitsi/xmpp.h"

namespace brv::jitsi {
namespace {

const QString kClient = QStringLiteral("jabber:client");

QString q(const std::string& s) { return QString::fromStdString(s); }

// With the replace handler, invalid UTF-8 in a string becomes a replacement character; the default
// handler would throw.
std::string jsonDump(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const char* const kFeatures[] = {"http://jabber.org/protocol/caps",
                                 "http://jabber.org/protocol/disco#info",
                                 "http://jitsi.org/json-encoded-sources",
                                 "http://jitsi.org/receive-multiple-video-streams",
                                 "http://jitsi.org/source-name",
                                 "http://jitsi.org/ssrc-rewriting-1",
                                 "http://jitsi.org/tcc",
                                 "urn:ietf:rfc:4588",
                                 "urn:ietf:rfc:5761",
                                 "urn:ietf:rfc:5888",
                                 "urn:xmpp:jingle:1",
                                 "urn:xmpp:jingle:apps:dtls:0",
                                 "urn:xmpp:jingle:apps:rtp:1",
                                 "urn:xmpp:jingle:apps:rtp:audio",
                                 "urn:xmpp:jingle:apps:rtp:video",
                                 "urn:xmpp:jingle:transports:dtls-sctp:1",
                                 "urn:xmpp:jingle:transports:ice-udp:1"};

}  // namespace

// The top four bits of each 32-bit random number give 0 to 15, so one hex digit per round and `n`
// characters in all.
QString Jitsi::randomHex(int n) {
  QString out;
  for (int i = 0; i < n; ++i)
    out += QString::number(QRandomGenerator::global()->generate() >> 28, 16);
  return out;
}

Jitsi::Jitsi(Events events, QObject* parent) : QObject(parent), events_(std::move(events)) {
  watchdog_.setInterval(3000);
  connect(&watchdog_, &QTimer::timeout, this, [this] { watchdogTick(); });
}

Jitsi::~Jitsi() { leave(); }

// Wraps a callback so that it runs only while this object lives and the generation is still the
// one seen at wrapping. A late call is dropped without notice. Wrap after the generation has been
// raised for the new session, or the callback will never run. The test happens on whichever thread
// makes the call.
template <typename F>
std::function<F> Jitsi::guarded(std::function<F> f) {
  return [self = QPointer<Jitsi>(this), g = generation_, f = std::move(f)](auto&&... args) {
    if (self && self->generation_ == g) f(std::forward<decltype(args)>(args)...);
  };
}

void Jitsi::join(const JoinInfo& info, const std::string& name, bool sendVideo, bool sendAudio) {
  // Ends an earlier session and sets the state to "idle", so that "connecting" below counts as a
  // change and is reported.
  leave();
  ++generation_;
  info_ = info;
  displayName_ = name.empty() ? "Brivane" : name;
  sendVideo_ = sendVideo;
  sendAudio_ = sendAudio;
  roomJid_ = info.conference + QLatin1Char('@') + info.muc;
  focusJid_ = info.focus;
  // Provisional: conferenceRequest may replace it once the server has given out an address.
  nick_ = randomHex(8);
  joinedAt_ = media::nowUs();
  xmpp_ = new Xmpp(this);
  xmpp_->onReady = guarded<void()>([this] { conferenceRequest(); });
  xmpp_->onStanza = guarded<void(const Xml&)>([this](const Xml& s) { onStanza(s); });
  xmpp_->onClosed = guarded<void(const QString&)>([this](const QString& reason) {
    fail("The connection to the meeting was lost (" + reason.toStdString() + ")");
  });
  // The state must leave "idle" before the connection opens, because fail ignores errors while
  // idle.
  setState("connecting", "");
  watchdog_.start();
  xmpp_->proxy = proxy;
  xmpp_->open(info.url, info.domain,
              {{QByteArrayLiteral("Origin"), (QStringLiteral("https://") + info.host).toUtf8()}});
}

void Jitsi::conferenceRequest() {
  // Outside ktalk the nick becomes the first eight characters of the address's local part, when it
  // has that many: "1a2b3c4d-99@host" gives "1a2b3c4d". This has to be settled before the
  // presence, since the room address, our source names and the filter for our own streams are
  // built from it.
  if (!info_.ktalk) {
    const QString jid = xmpp_->jid();
    const int at = jid.indexOf(QLatin1Char('@'));
    const QString local = at < 0 ? jid : jid.left(at);
    if (local.size() >= 8) nick_ = local.left(8);
  }
  Xml iq(QStringLiteral("iq"));
  iq.set(QStringLiteral("to"), focusJid_).set(QStringLiteral("type"), QStringLiteral("set"));
  Xml conf(QStringLiteral("conference"), QStringLiteral("http://jitsi.org/protocol/focus"));
  conf.set(QStringLiteral("machine-uid"), randomHex(32)).set(QStringLiteral("room"), roomJid_);
  conf.add(std::move(Xml(QStringLiteral("property"))
                         .set(QStringLiteral("name"), QStringLiteral("rtcstatsEnabled"))
                         .set(QStringLiteral("value"), QStringLiteral("false"))));
  conf.add(std::move(Xml(QStringLiteral("property"))
                         .set(QStringLiteral("name"), QStringLiteral("visitors-version"))
                         .set(QStringLiteral("value"), QStringLiteral("1"))));
  iq.add(std::move(conf));
  // The room is entered only after the focus has accepted the conference request; an error reply
  // ends the attempt.
  xmpp_->request(std::move(iq), guarded<void(const Xml&)>([this](const Xml& reply) {
                   if (reply.attr(QStringLiteral("type")) == QLatin1String("error"))
                     fail("The server did not open the conference");
                   else
                     sendPresence();
                 }));
}

// The clock counts microseconds, so the limit is 30 s since join; with a 3 s timer it is noticed
// up to about 3 s later. The state stays "connecting" until the media peer reports its connection,
// so the limit covers signalling, offer and media setup together.
void Jitsi::watchdogTick() {
  if (state_ == "connecting" && media::nowUs() - joinedAt_ > 30'000'000)
    fail("The meeting server does not answer");
}

// Ends the session without reporting a state; fail is the path that tells the owner. Calling it
// again is harmless, as the connection and the peer are then already gone.
void Jitsi::leave() {
  watchdog_.stop();
  if (xmpp_) {
    if (xmpp_->ready() && !roomJid_.isEmpty()) {
      // Cleared before the farewell is sent, so that a connection breaking at this point does not
      // lead back into fail.
      xmpp_->onReady = nullptr;
      xmpp_->onStanza = nullptr;
      xmpp_->onClosed = nullptr;
      Xml p(QStringLiteral("presence"), kClient);
      p.set(QStringLiteral("to"), roomJid_ + QLatin1Char('/') + nick_)
          .set(QStringLiteral("type"), QStringLiteral("unavailable"));
      xmpp_->send(p);  // the closing below waits until the server has read it
    }
    xmpp_->onReady = nullptr;
    xmpp_->onStanza = nullptr;
    xmpp_->onClosed = nullptr;
    xmpp_->close();
    // Deletion is put off because leave may be running inside one of this object's own callbacks,
    // for example onClosed by way of fail.
    xmpp_->deleteLater();
    xmpp_ = nullptr;
  }
  // Raised before the media closes, so that whatever the peer reports while closing is ignored by
  // the guarded callbacks.
  ++generation_;
  closeMedia();
  state_ = "idle";
}

// The first failure wins: it leaves the state "closed", and further ones return at once. The event
// comes last, after all clearing up, so its handler finds the session ended and can start a new
// join.
void Jitsi::fail(const std::string& message) {
  if (state_ == "idle" || state_ == "closed") return;
  qWarning().noquote() << "Jitsi:" << q(message);
  leave();
  state_ = "closed";
  if (events_.onState) events_.onState("closed", message);
}

void Jitsi::setState(const std::string& state, const std::string& text) {
  if (state == state_) return;
  state_ = state;
  if (events_.onState) events_.onState(state, text);
}

// The pointer is taken out under the lock but closed outside it: threads that push media find no
// peer at once and are not held up while it closes. Clearing `sid_` lets onJingle take a new
// session from the room's focus.
void Jitsi::closeMedia() {
  std::unique_ptr<MediaPeer> m;
  {
    std::lock_guard lock(pushMutex_);
    m = std::move(media_);
  }
  if (m) {
    try {
      m->close();
    } catch (const std::exception& e) {
      qWarning().noquote() << "Jitsi: close:" << e.what();
    }
  }
  participants_.clear();
  dominantSpeaker_.clear();
  sourceDesktop_.clear();
  sid_.clear();
}

void Jitsi::onStanza(const Xml& stanza) {
  if (stanza.name == QLatin1String("presence")) {
    onPresence(stanza);
    return;
  }
  if (stanza.name != QLatin1String("iq")) return;
  const QString type = stanza.attr(QStringLiteral("type"));
  if (const Xml* jingle = stanza.child(QStringLiteral("jingle"))) {
    // Acknowledged before handling, because onJingle can reach fail, after which `xmpp_` is null.
    xmpp_->ack(stanza);
    const Xml copy = *jingle;  // the handler may end the session
    onJingle(stanza, copy);
    return;
  }
  const bool get = type == QLatin1String("get"), set = type == QLatin1String("set");
  if (get && stanza.child(QStringLiteral("ping"))) {
    xmpp_->ack(stanza);
    return;
  }
  const Xml* query = stanza.child(QStringLiteral("query"));
  if (get && query &&
      query->attr(QStringLiteral("xmlns")) ==
          QLatin1String("http://jabber.org/protocol/disco#info")) {
    Xml r(QStringLiteral("iq"), kClient);
    r.set(QStringLiteral("id"), stanza.attr(QStringLiteral("id")))
        .set(QStringLiteral("to"), stanza.attr(QStringLiteral("from")))
        .set(QStringLiteral("type"), QStringLiteral("result"));
    Xml qr(QStringLiteral("query"), QStringLiteral("http://jabber.org/protocol/disco#info"));
    if (const QString node = query->attr(QStringLiteral("node")); !node.isEmpty())
      qr.set(QStringLiteral("node"), node);
    qr.add(std::move(Xml(QStringLiteral("identity"))
                         .set(QStringLiteral("category"), QStringLiteral("client"))
                         .set(QStringLiteral("name"), QStringLiteral("jitsi-meet"))
                         .set(QStringLiteral("type"), QStringLiteral("web"))));
    for (const char* f : kFeatures)
      qr.add(
          std::move(Xml(QStringLiteral("feature")).set(QStringLiteral("var"), QLatin1String(f))));
    r.add(std::move(qr));
    xmpp_->send(r);
    return;
  }
  // XMPP wants an answer to each get or set, so the requests not handled above get an error.
  // Results and errors that arrive are not answered.
  if (get || set) {
    Xml r(QStringLiteral("iq"), kClient);
    r.set(QStringLiteral("id"), stanza.attr(QStringLiteral("id")))
        .set(QStringLiteral("to"), stanza.attr(QStringLiteral("from")))
        .set(QStringLiteral("type"), QStringLiteral("error"));
    Xml err(QStringLiteral("error"));
    err.set(QStringLiteral("type"), QStringLiteral("cancel"));
    err.add(Xml(QStringLiteral("service-unavailable"),
                QStringLiteral("urn:ietf:params:xml:ns:xmpp-stanzas")));
    r.add(std::move(err));
    xmpp_->send(r);
  }
}

void Jitsi::onJingle(const Xml& iq, const Xml& jingle) {
  const QString action = jingle.attr(QStringLiteral("action"));
  const QString from = iq.attr(QStringLiteral("from"));
  // Jingle counts only from the conference's focus in this room, and once a
  // media session runs only from the address that opened it: another
  // occupant calling itself "focus" elsewhere is a participant.
  const bool focus =
      sid_.isEmpty() ? from == roomJid_ + QStringLiteral("/focus") : from == initiator_;
  // Another participant's offer is declined so that it does not wait for a direct connection; its
  // other actions are ignored.
  if (!focus) {
    if (action == QLatin1String("session-initiate")) {
      qInfo().noquote() << "Jitsi: a participant's direct (P2P) offer is declined";
      Xml r(QStringLiteral("iq"));
      r.set(QStringLiteral("to"), from).set(QStringLiteral("type"), QStringLiteral("set"));
      Xml j(QStringLiteral("jingle"), QStringLiteral("urn:xmpp:jingle:1"));
      j.set(QStringLiteral("action"), QStringLiteral("session-terminate"))
          .set(QStringLiteral("initiator"), jingle.attr(QStringLiteral("initiator")))
          .set(QStringLiteral("sid"), jingle.attr(QStringLiteral("sid")));
      Xml reason(QStringLiteral("reason"));
      reason.add(Xml(QStringLiteral("decline")));
      j.add(std::move(reason));
      r.add(std::move(j));
      xmpp_->request(std::move(r), {});
    }
    return;
  }
  if (action == QLatin1String("session-initiate")) {
    // A second offer is not merged into the running session. It closes this one, and the owner
    // hears "closed" and can join again.
    if (!sid_.isEmpty()) {
      qInfo().noquote() << "Jitsi: the focus restarts the media session";
      fail("The server restarted the media session");
      return;
    }
    // Both are set before startSession, because sendAccept needs them and gives up while `sid_` is
    // empty.
    sid_ = jingle.attr(QStringLiteral("sid"));
    initiator_ = from;
    startSession(jingle);
    // The offer already lists streams, but they can be mapped only once a peer exists.
    // startSession may have ended without one, through fail or for lack of a factory.
    if (media_) jingleSources(jingle, true);
  } else if (action == QLatin1String("source-add") || action == QLatin1String("source-remove")) {
    jingleSources(jingle, action == QLatin1String("source-add"));
  } else if (action == QLatin1String("session-terminate")) {
    fail("The server ended the media session");
  } else if (traceLimit() > 0) {
    qInfo().noquote() << "Jitsi: jingle" << action;
  }
}

// Reads the offer into a MediaStart, then creates and starts the peer. Both an "audio" and a
// "video" content and the audio part's ufrag are required; otherwise the meeting fails rather than
// running with half the media.
void Jitsi::startSession(const Xml& jingle) {
  std::optional<std::vector<JingleContent>> parsed = parseOffer(jingle);
  const JingleContent* audio = nullptr;
  const JingleContent* video = nullptr;
  if (parsed) {
    for (const JingleContent& c : *parsed) {
      if (c.name == QLatin1String("audio")) audio = &c;
      if (c.name == QLatin1String("video")) video = &c;
    }
  }
  if (!parsed || !audio || !video || audio->ufrag.isEmpty()) {
    fail("The media offer is not understood");
    return;
  }
  audioCodecs_ = makeCodecMap(*audio);
  videoCodecs_ = makeCodecMap(*video);
  // Zero means the video part offers no such extension; a value from an earlier session must not
  // linger.
  twccId_ = 0;
  for (const HeaderExtension& h : video->extensions)
    if (h.uri == kTwccUri) twccId_ = static_cast<std::uint32_t>(h.id);
  MediaStart start;
  // The first match wins, as the field is below zero only until one is found; names are compared
  // without regard to case.
  for (const PayloadType& pt : audio->payloadTypes)
    if (start.opusPayload < 0 && pt.name.toLower() == QLatin1String("opus"))
      start.opusPayload = pt.id;
  for (const PayloadType& pt : video->payloadTypes)
    if (start.vp8Payload < 0 && pt.name.toLower() == QLatin1String("vp8")) start.vp8Payload = pt.id;
  start.offerSdp = offerSdp(*parsed);
  start.nick = nick_;
  start.twccId = twccId_;
  start.audioCodecs = audioCodecs_;
  start.videoCodecs = videoCodecs_;
  start.sendKbps = sendKbps_;
  start.sendFps = sendFps_;
  start.sendVideo = sendVideo_;
  start.sendAudio = sendAudio_;
  start.sinks = events_.media;
  // An address in this variable is bound as given. The value "system" binds nothing and also skips
  // the search below, which runs only when the variable is empty and `direct` is set.
  const QByteArray bind = qgetenv("BRV_JITSI_BIND");
  if (!bind.isEmpty() && bind != "system") {
    start.bindAddress = QString::fromLocal8Bit(bind);
  } else if (bind.isEmpty() && direct) {
    // Past a VPN tunnel: the local address that reaches the bridge's IPv4
    // candidate directly, when the default route is a tunnel.
    for (const QString& line : video->candidates) {
      const QStringList f = line.split(QLatin1Char(' '));
      // Split at spaces, an ICE candidate has its address in the fifth field, index 4. Shorter
      // lines and IPv6 addresses, known by their colon, are passed over. Only the first IPv4
      // candidate is tried, whether or not it yields a local address.
      if (f.size() <= 4 || f[4].contains(QLatin1Char(':'))) continue;
      const QString local = QString::fromStdString(media::directAddress(f[4]));
      if (!local.isEmpty()) {
        qInfo().noquote() << "Jitsi: the default route is a VPN tunnel — media goes directly from"
                          << local;
        start.bindAddress = local;
      }
      break;
    }
  }
  start.refusedAddress = refusedAddress;
  bindAddress_ = start.bindAddress;
  lastOffer_ = start.offerSdp;
  // Moved last, because `audio` and `video` point into the parsed offer and the SDP text is made
  // from it. sendAccept needs the contents later.
  contents_ = std::move(*parsed);
  if (!mediaFactory_) return;
  {
    // The peer is built before the lock is taken, so pushing threads wait only for the pointer to
    // be set.
    std::unique_ptr<MediaPeer> m = mediaFactory_();
    std::lock_guard lock(pushMutex_);
    media_ = std::move(m);
  }
  MediaCallbacks cb;
  cb.answer = guarded<void(const QString&)>([this](const QString& sdp) { sendAccept(sdp); });
  cb.connected = guarded<void()>([this] { setState("connected", ""); });
  cb.failed = guarded<void(const QString&)>([this](const QString& m) { fail(m.toStdString()); });
  // Wishes made before the channel opened reach the bridge here.
  cb.bridgeOpen = guarded<void()>([this] {
    qInfo().noquote() << "Jitsi: bridge channel open";
    sendConstraints();
    sendBridge(sourceVideoTypeMessage(nick_.toStdString()));
  });
  cb.bridgeText = guarded<void(const std::string&)>([this](const std::string& text) {
    if (std::optional<nlohmann::json> j = parseBridge(text)) onBridge(*j);
  });
  try {
    // An exception ends the meeting through fail, which also removes the peer; the caller must
    // therefore test `media_` again.
    media_->start(start, std::move(cb));
  } catch (const std::exception& e) {
    fail(std::string("The media offer was not accepted: ") + e.what());
  }
}

// Joins three parts into the session-accept: the contents kept from the offer, the peer's own
// SSRCs and the credentials taken from its answer SDP. An error reply from the server ends the
// session.
void Jitsi::sendAccept(const QString& answerSdp) {
  if (!xmpp_ || !media_ || sid_.isEmpty()) return;
  AcceptParams p;
  p.initiator = initiator_;
  p.responder = xmpp_->jid();
  p.sid = sid_;
  p.nick = nick_;
  p.audioSsrc = media_->audioSsrc();
  p.videoSsrc = media_->videoSsrc();
  xmpp_->request(acceptStanza(contents_, p, answerCredentials(answerSdp)),
                 guarded<void(const Xml&)>([this](const Xml& r) {
                   if (r.attr(QStringLiteral("type")) == QLatin1String("error"))
                     fail("The server refused Brivane's media answer");
                 }));
}

// Builds the whole presence anew each time, since a later presence replaces the earlier one in the
// room. It serves for entering as well as for a changed name or mute state.
void Jitsi::sendPresence() {
  if (!xmpp_) return;
  Xml p(QStringLiteral("presence"), kClient);
  p.set(QStringLiteral("to"), roomJid_ + QLatin1Char('/') + nick_);
  p.add(Xml(QStringLiteral("x"), QStringLiteral("http://jabber.org/protocol/muc")));
  Xml stats(QStringLiteral("stats-id"));
  stats.text = QStringLiteral("Brivane-") + nick_.left(3);
  p.add(std::move(stats));
  p.add(std::move(Xml(QStringLiteral("c"), QStringLiteral("http://jabber.org/protocol/caps"))
                      .set(QStringLiteral("hash"), QStringLiteral("sha-1"))
                      .set(QStringLiteral("node"), QStringLiteral("https://jitsi.org/jitsi-meet"))
                      .set(QStringLiteral("ver"), QStringLiteral("gWT6TQ5kEJHAvD1Bf/1qJyRZv78="))));
  Xml codecs(QStringLiteral("jitsi_participant_codecList"));
  codecs.text = QStringLiteral("vp9,vp8,h264");
  p.add(std::move(codecs));
  Xml nickEl(QStringLiteral("nick"), QStringLiteral("http://jabber.org/protocol/nick"));
  nickEl.text = q(displayName_);
  p.add(std::move(nickEl));
  if (!info_.anonymousId.isEmpty()) {
    Xml pi(QStringLiteral("jitsi_participant_participant-info"));
    pi.text = q(jsonDump({{"anonymousId", info_.anonymousId.toStdString()}}));
    p.add(std::move(pi));
  }
  const std::string n = nick_.toStdString();
  Xml si(QStringLiteral("SourceInfo"));
  // Source names are the nick plus "-a0" or "-v0", the same pattern readSourceInfo expects of
  // others. Not sending is announced as muted.
  si.text = q(jsonDump({{n + "-a0", {{"audioType", "microphone"}, {"muted", !sendAudio_}}},
                        {n + "-v0", {{"muted", !sendVideo_}}}}));
  p.add(std::move(si));
  xmpp_->send(p);
}

void Jitsi::onPresence(const Xml& presence) {
  const QString from = presence.attr(QStringLiteral("from"));
  const QString prefix = roomJid_ + QLatin1Char('/');
  if (roomJid_.isEmpty() || !from.startsWith(prefix)) return;
  const QString resource = from.mid(prefix.size());
  if (resource == QLatin1String("focus")) return;
  const QString type = presence.attr(QStringLiteral("type"));
  // Our own presence coming back matters only as an error, which means the room refused us.
  if (resource == nick_) {
    if (type != QLatin1String("error")) return;
    std::string message = "Brivane was not let into the room";
    if (const Xml* err = presence.child(QStringLiteral("error")))
      if (const Xml* text = err->child(QStringLiteral("text")))
        message += ": " + text->text.left(kMaxName).toStdString();
    fail(message);
    return;
  }
  const std::string id = resource.toStdString();
  auto it = std::find_if(participants_.begin(), participants_.end(),
                         [&](const Participant& p) { return p.id == id; });
  if (type == QLatin1String("unavailable")) {
    if (it != participants_.end()) participants_.erase(it);
  } else {
    // The record is built from scratch, so a flag missing from the new presence does not survive
    // from the old one. It takes the old one's place and the list keeps its order.
    Participant record;
    record.id = id;
    const Xml* nickEl = presence.child(QStringLiteral("nick"));
    record.name =
        nickEl && !nickEl->text.isEmpty() ? nickEl->text.left(kMaxName).toStdString() : id;
    if (const Xml* si = presence.child(QStringLiteral("SourceInfo"))) readSourceInfo(*si, record);
    // Presence says nothing of speaking, so the flag is restored from the last speaker the bridge
    // named.
    record.speaking = id == dominantSpeaker_;
    if (it != participants_.end())
      *it = std::move(record);
    else
      participants_.push_back(std::move(record));
  }
  // Presence can change which sources count as screen shares, and the constraints are built from
  // that.
  applyTargets();
  sendConstraints();
  if (events_.onParticipants) events_.onParticipants();
}

void Jitsi::readSourceInfo(const Xml& sourceInfo, Participant& record) {
  const nlohmann::json j = brv::readJson(sourceInfo.text.toStdString());
  const std::string videoPrefix = record.id + "-v";
  // The participant's earlier video entries go first, even if the new text turns out unreadable,
  // so sources no longer announced leave nothing behind. rfind from position 0 tests for a prefix,
  // and with "-v" in it "ab" does not match the source "abc-v0".
  for (auto it = sourceDesktop_.begin(); it != sourceDesktop_.end();)
    it = it->first.rfind(videoPrefix, 0) == 0 ? sourceDesktop_.erase(it) : std::next(it);
  if (!j.is_object()) return;
  auto boolOf = [](const nlohmann::json& v, const char* key) {
    if (!v.is_object()) return false;
    const auto f = v.find(key);
    return f != v.end() && f->is_boolean() && f->get<bool>();
  };
  // Found in a pass of its own, because it decides about untyped sources that may come before the
  // typed one.
  bool anyDesktop = false;
  for (const auto& [k, v] : j.items())
    if (k.rfind(videoPrefix, 0) == 0 && jsonText(v, "videoType") == "desktop") anyDesktop = true;
  for (const auto& [k, v] : j.items()) {
    const bool muted = boolOf(v, "muted");
    if (k == record.id + "-a0") {
      record.audio = !muted;
    } else if (k.rfind(videoPrefix, 0) == 0) {
      const std::string type = jsonText(v, "videoType");
      // A stated type decides. Untyped, "x-v0" is a camera and "x-v1" a share, unless another
      // source of this participant is marked as desktop: then each untyped one is a camera.
      bool desktop;
      if (!type.empty())
        desktop = type == "desktop";
      else
        desktop = anyDesktop ? false : k != record.id + "-v0";
      // The kind is noted for muted sources too, but only an unmuted one shows as camera or share.
      // A missing "muted" counts as unmuted.
      sourceDesktop_[k] = desktop;
      if (!muted) (desktop ? record.screen : record.video) = true;
    }
  }
}

// The choice is kept without a peer and goes into the next MediaStart. During a session the
// presence is sent again, so the others see the new mute state.
void Jitsi::setSending(bool video, bool audio) {
  if (video == sendVideo_ && audio == sendAudio_) return;
  sendVideo_ = video;
  sendAudio_ = audio;
  if (media_) media_->setSending(video, audio);
  if (xmpp_ && xmpp_->ready() && state_ != "idle") sendPresence();
}

// Kept for the next media start as well as passed to a running peer.
void Jitsi::setSendRate(int kbps, int fps) {
  sendKbps_ = kbps;
  sendFps_ = fps;
  std::lock_guard lock(pushMutex_);
  if (media_) media_->setSendRate(kbps, fps);
}

void Jitsi::pushVideo(media::SendPicture& picture) {
  // Held through the whole call, so closeMedia cannot take the peer away in the middle. Without a
  // peer the picture is dropped; pushAudio works the same way.
  std::lock_guard lock(pushMutex_);
  if (media_) media_->pushVideo(picture);
}

void Jitsi::pushAudio(const float* samples, std::size_t frames) {
  std::lock_guard lock(pushMutex_);
  if (media_) media_->pushAudio(samples, frames);
}

void Jitsi::jingleSources(const Xml& jingle, bool add) {
  if (!media_) return;
  const std::vector<RemoteSource> sources = remoteSources(jingle, nick_.toStdString());
  for (const RemoteSource& s : sources) {
    // Removal maps the SSRC to an empty endpoint instead of deleting its route, and takes the
    // retransmission link along.
    const std::string endpoint = add ? s.endpoint : std::string();
    if (s.video)
      media_->mapVideo(s.ssrc, add ? s.rtx : 0, endpoint, isDesktop(s.name, s.guessDesktop()), s.name);
    else
      media_->mapAudio(s.ssrc, endpoint);
  }
  if (sources.empty()) return;
  applyTargets();
  if (events_.onParticipants) events_.onParticipants();
}

void Jitsi::applyTargets() {
  if (media_) media_->applyTargets(wishes_);
}

nlohmann::json Jitsi::statsJson() const {
  nlohmann::json j = {{"state", state_},
                      {"endpoint", nick_.toStdString()},
                      {"packets", 0},
                      {"unknown", 0},
                      {"video", nlohmann::json::array()},
                      {"audio", nlohmann::json::array()}};
  if (media_) {
    // The peer's values overwrite the defaults of the same name, so the keys above are present
    // even without a peer.
    const nlohmann::json m = media_->statsJson();
    for (auto it = m.begin(); it != m.end(); ++it) j[it.key()] = *it;
  }
  return j;
}

void Jitsi::rename(const std::string& name) {
  const std::string n = name.empty() ? "Brivane" : name;
  if (n == displayName_) return;
  displayName_ = n;
  if (xmpp_ && xmpp_->ready() && state_ != "idle") sendPresence();
}

// What the participant's presence said about a source outranks the guess made from the Jingle
// announcement.
bool Jitsi::isDesktop(const std::string& source, bool fallback) const {
  const auto it = sourceDesktop_.find(source);
  return it != sourceDesktop_.end() ? it->second : fallback;
}

void Jitsi::sendBridge(const nlohmann::json& message) {
  if (!media_) return;
  const std::string text = bridgeText(message);
  traceLine("Jitsi bridge >>", q(text));
  // An exception while sending costs only this message, not the meeting. Constraints are built
  // afresh at the next wish change, presence or video source map.
  try {
    media_->sendBridge(text);
  } catch (...) {
  }
}

void Jitsi::onBridge(const nlohmann::json& message) {
  const std::string cls = jsonText(message, "colibriClass");
  // These two classes are left out of the trace, but are still handled like the others.
  if (cls != "EndpointStats" && cls != "EndpointMessage")
    traceLine("Jitsi bridge <<", q(bridgeText(message)));
  if (cls == "DominantSpeakerEndpointChangeEvent") {
    dominantSpeaker_ = jsonText(message, "dominantSpeakerEndpoint");
    for (Participant& p : participants_) p.speaking = p.id == dominantSpeaker_;
    if (events_.onParticipants) events_.onParticipants();
  }
  // With SSRC rewriting the bridge decides which source an SSRC carries and can reassign it, so
  // each entry maps its SSRC anew, whatever it carried before.
  if (cls == "VideoSourcesMap" || cls == "AudioSourcesMap") {
    const auto it = message.find("mappedSources");
    const bool video = cls == "VideoSourcesMap";
    if (it != message.end() && it->is_array() && media_) {
      for (const nlohmann::json& e : *it) {
        if (!e.is_object()) continue;
        const auto ssrc = static_cast<std::uint32_t>(jsonNumber(e, "ssrc"));
        const std::string owner = jsonText(e, "owner");
        if (!video) {
          media_->mapAudio(ssrc, owner);
          continue;
        }
        const std::string source = jsonText(e, "source");
        media_->mapVideo(ssrc, static_cast<std::uint32_t>(jsonNumber(e, "rtx")), owner,
                         mappedDesktop(source, jsonText(e, "videoType"), sourceDesktop_), source);
      }
    }
    // A new video map can change which screen shares the routes know, so targets and constraints
    // are worked out again. An audio map needs neither.
    if (video) {
      applyTargets();
      sendConstraints();
      if (events_.onParticipants) events_.onParticipants();
    }
  }
}

void Jitsi::sendConstraints() {
  sendBridge(constraintsMessage(wishes_, sourceDesktop_,
                                media_ ? media_->shareSources() : ShareSources{}));
}

// Unchanged wishes send nothing. They are not cleared by leave, so a rejoined meeting starts with
// the same ones.
void Jitsi::setWishes(const std::map<std::string, int>& wishes) {
  if (wishes == wishes_) return;
  wishes_ = wishes;
  applyTargets();
  sendConstraints();
}

}  // namespace brv::jitsi
