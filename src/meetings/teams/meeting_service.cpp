/*
 * Runs one meeting over a single Teams client: a request sets the wanted setup, join() starts an
 * attempt, and the client's state reports move the status on. While active_ is set, a "closed"
 * report arms the timer that calls join() again; leaving or failing clears the flag and so ends
 * the cycle. Each visible change goes through changed(), which raises the version and notifies the
 * owner. The return feed is stopped before the client leaves and started again once connected.
 */
#include "meetings/teams/meeting_service.h"

#include <QDebug>
#include <algorithm>

#include "engine/sources/video_frame.h"
#include "meetings/kit/remote_meeting.h"
#include "meetings/media/clock.h"
#include "meetings/teams/links.h"

namespace brv::teams {

namespace {

// The picture as the inputs take it: stamped with the time it arrived (the
// decoder's stamp is the stream's own), sharing the decoded pixels.
std::shared_ptr<const VideoFrame> arrived(const std::shared_ptr<const VideoFrame>& frame) {
  // The returned pointer addresses `frame` but owns the whole struct, so the decoded picture lives
  // as long as its stamped copy is in use.
  struct Stamped {
    VideoFrame frame;
    std::shared_ptr<const VideoFrame> decoded;
  };
  auto s = std::make_shared<Stamped>(Stamped{*frame, frame});
  s->frame.timeUs = media::nowUs();
  return std::shared_ptr<const VideoFrame>(s, &s->frame);
}

}  // namespace

MeetingService::MeetingService(QObject* parent) : QObject(parent) {
  Teams::Events events;
  events.onState = [this](const std::string& s, const std::string& d) { clientState(s, d); };
  events.onPeers = [this] { clientPeers(); };
  events.onVideo = [this](const std::string& id, bool share,
                          const std::shared_ptr<const VideoFrame>& f) {
    if (onVideo && f) onVideo(share ? id + "#share" : id, arrived(f));
  };
  events.onAudio = [this](const float* samples, size_t frames) {
    if (onMixed) onMixed(samples, frames);
  };
  client_ = new Teams(events, this);
  reconnectTimer_.setSingleShot(true);
  // A timeout that comes after the meeting was left or failed finds active_ cleared and does
  // nothing.
  connect(&reconnectTimer_, &QTimer::timeout, this, [this] {
    if (active_) join();
  });
}

MeetingService::~MeetingService() {
  stopFeed();
  client_->leave();
}

int MeetingService::rejoinDelayMs(unsigned drops) {
  // 1 drop gives 1500 ms, 2 give 3000, 6 give 9000, and from 7 on it stays at 10000. The product
  // is formed in 64 bits, so a large count cannot wrap.
  return int(std::min<unsigned long long>(1500ull * drops, 10000ull));
}

Status MeetingService::status() const {
  // The text is worked out on the copy at each call, so status_.text itself need not be kept up to
  // date.
  Status s = status_;
  s.text = statusText(s);
  return s;
}

void MeetingService::changed() {
  ++version_;
  if (onChanged) onChanged();
}

void MeetingService::joinMeeting(const MeetingSetup& setup) {
  // An unusable link goes through failMeeting(), which also leaves a meeting that is running.
  if (normalizeLink(QString::fromStdString(setup.link)).isEmpty()) {
    failMeeting(QStringLiteral("The meeting link is not set (Teams Setup)"));
    return;
  }
  const QString& s = status_.state;
  // Only the link is compared. Other changes to the setup are not taken over on this path;
  // updateSetup() is there for them.
  if (active_ && setup.link == setup_.link &&
      (s == QLatin1String("connected") || s == QLatin1String("joining") ||
       s == QLatin1String("waiting")))
    return;
  stopFeed();
  client_->leave();
  setup_ = setup;
  active_ = true;
  reconnectAttempts_ = 0;
  participants_.clear();
  status_.state = QStringLiteral("joining");
  status_.error.clear();
  Link link;
  parseLink(QString::fromStdString(setup.link), link);
  status_.meeting = link.meetingCode.isEmpty() ? QStringLiteral("meeting") : link.meetingCode;
  // Reported before join(), so that "joining" is seen before any result of the attempt.
  changed();
  join();
}

// Shared by the first attempt, the timer and updateSetup(). It reads setup_ anew each time, which
// is how a changed name takes effect on a rejoin. Route and send rate are set before the client
// joins.
void MeetingService::join() {
  Link link;
  if (!parseLink(QString::fromStdString(setup_.link), link)) {
    failMeeting(QStringLiteral("This is not a Teams meeting link"));
    return;
  }
  // After two media failures on the direct route, two attempts take the
  // system's route, then the direct one again.
  client_->directMedia = setup_.direct && mediaFailures_ % 4 < 2;
  // A remote caller's meeting connects only where the address rule allows:
  // the service's answers name the signalling and media addresses.
  client_->setRoute(meet::meetingProxy(setup_.remote),
                    meet::meetingAddressRule(setup_.remote, QString::fromStdString(setup_.link)));
  client_->setSendRate(setup_.kbps, 30);
  // A source of "None" is not sent. The mute is taken from the status, so it survives a reconnect.
  client_->join(link, setup_.name, setup_.videoSource != "None",
                setup_.audioSource != "None" && !status_.mutedSelf);
}

void MeetingService::leaveMeeting() {
  // Cleared before the client leaves, so that a "closed" report then leads to "idle" and not to
  // another rejoin.
  active_ = false;
  reconnectTimer_.stop();
  stopFeed();
  client_->leave();
  participants_.clear();
  status_.state = QStringLiteral("idle");
  status_.error = QStringLiteral("Disconnected");
  changed();
}

void MeetingService::failMeeting(const QString& message) {
  status_.state = QStringLiteral("failed");
  status_.error = message;
  active_ = false;
  reconnectTimer_.stop();
  participants_.clear();
  stopFeed();
  client_->leave();
  qWarning().noquote() << "Teams:" << message;
  changed();
}

void MeetingService::muteSelf(bool mute) {
  // Remembered in every state; outside a connected meeting it takes effect when join() passes it
  // on.
  status_.mutedSelf = mute;
  if (status_.state == QLatin1String("connected"))
    client_->setSending(setup_.videoSource != "None", !mute && setup_.audioSource != "None");
  changed();
}

void MeetingService::updateSetup(const MeetingSetup& setup) {
  if (!active_ || setup.link != setup_.link) return;
  // The copy is needed because setup_ is overwritten before the comparisons below.
  const MeetingSetup old = setup_;
  setup_ = setup;
  if (setup.kbps != old.kbps) client_->setSendRate(setup.kbps, 30);
  // A changed route needs a new join, which also covers changed sources, since the feed starts
  // again on "connected". Hence the else-if.
  if (setup.direct != old.direct) {
    qInfo().noquote() << "Teams: media past a VPN" << (setup.direct ? "on" : "off")
                      << "— joining again";
    stopFeed();
    client_->leave();
    participants_.clear();
    // Starts the route choice in join() afresh, so a newly enabled direct route is tried first.
    mediaFailures_ = 0;
    status_.state = QStringLiteral("joining");
    status_.error.clear();
    changed();
    join();
  } else if (status_.state == QLatin1String("connected") &&
             (setup.videoSource != old.videoSource || setup.audioSource != old.audioSource)) {
    stopFeed();
    if (startReturn) startReturn();
  }
}

void MeetingService::clientState(const std::string& state, const std::string& detail) {
  // Only a real connection clears both counters; reaching the lobby clears the rejoin delay but
  // keeps the count of media failures.
  if (state == "connected") {
    status_.state = QStringLiteral("connected");
    status_.error.clear();
    // True only if the direct route was asked for and the client's statistics confirm it; a
    // missing member counts as false.
    status_.direct = client_->directMedia && client_->statsJson().value("direct", false);
    reconnectAttempts_ = mediaFailures_ = 0;
    qInfo().noquote() << "Teams: connected to meeting" << status_.meeting;
    if (startReturn) startReturn();
  } else if (state == "waiting") {
    status_.state = QStringLiteral("waiting");
    status_.error.clear();
    reconnectAttempts_ = 0;
  } else if (state == "closed") {
    stopFeed();
    participants_.clear();
    status_.error = QString::fromStdString(detail);
    if (active_) {
      // Recognised by the wording of the detail, so that text must keep containing "media
      // connection". In join() a count of 0 or 1 allows the direct route, 2 or 3 uses the
      // system's, and 4 allows the direct one again.
      if (detail.find("media connection") != std::string::npos) ++mediaFailures_;
      // Raised before the delay is computed, so the first drop waits 1500 ms and not 0.
      ++reconnectAttempts_;
      status_.state = QStringLiteral("reconnecting");
      reconnectTimer_.start(rejoinDelayMs(reconnectAttempts_));
    } else {
      status_.state = QStringLiteral("idle");
    }
  } else {
    // Other states are ignored, without a new version or a notification.
    return;
  }
  changed();
}

void MeetingService::clientPeers() {
  // The list is rebuilt from the client's peers on each report. The values are positional and must
  // follow the field order of Participant; the audio flag is passed inverted.
  participants_.clear();
  for (const Peer& p : client_->peers())
    participants_.push_back({p.id, p.name, p.video, !p.audio, p.sharing, p.speaking});
  changed();
}

}  // namespace brv::teams
