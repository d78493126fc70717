/*
 * Keeps one meeting going: asks for a way in, joins, and tries again after a drop. joinMeeting
 * stores the setup and calls requestWay, whose answer is handed to the client; the client's events
 * come back through clientState, which settles the status or arms the rejoin timer. `wanted_`
 * decides whether retries may go on, and `generation_` makes the answers of superseded requests
 * fall away. Status changes end in changed(), which raises the version and then calls onChanged.
 */
#include "meetings/jitsi/meeting_service.h"
#include "meetings/kit/remote_meeting.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>

#include "meetings/jitsi/join_request.h"
#include "meetings/jitsi/links.h"

namespace brv::jitsi {

MeetingService::MeetingService(QObject* parent) : QObject(parent) {
  Jitsi::Events events;
  events.onState = [this](const std::string& s, const std::string& r) { clientState(s, r); };
  events.onParticipants = [this] { clientParticipants(); };
  client_ = new Jitsi(std::move(events), this);
  rejoinTimer_.setSingleShot(true);
  connect(&rejoinTimer_, &QTimer::timeout, this, [this] {
    if (wanted_) requestWay();
  });
}

MeetingService::~MeetingService() {
  if (stopReturn) stopReturn();
  client_->leave();
}

void MeetingService::changed() {
  ++version_;
  if (onChanged) onChanged();
}

Status MeetingService::status() const {
  Status s = status_;
  s.text = statusText(s);
  return s;
}

void MeetingService::joinMeeting(const MeetingSetup& s) {
  const QString link = QString::fromStdString(s.link);
  if (normalizeLink(link).isEmpty()) {
    fail(QStringLiteral("The meeting link is not set (Jitsi Setup)"));
    return;
  }
  // The same link again while joining or connected changes nothing, not even the stored setup. In
  // "reconnecting" the call goes through and starts afresh.
  if (wanted_ && s.link == setup_.link &&
      (status_.state == QLatin1String("connected") || status_.state == QLatin1String("joining")))
    return;
  // The client's leave() reports no state, so the old meeting's end does not reach clientState and
  // arms no rejoin.
  if (stopReturn) stopReturn();
  client_->leave();
  setup_ = s;
  // A remote caller's meeting connects only where the address rule allows.
  network_.setProxy(meet::meetingProxy(s.remote));
  client_->proxy = meet::meetingProxy(s.remote);
  client_->refusedAddress = meet::meetingAddressRule(s.remote, QString::fromStdString(s.link));
  wanted_ = true;
  attempt_ = 0;
  participants_.clear();
  status_.state = QStringLiteral("joining");
  status_.error.clear();
  QString host, room;
  parseLink(link, host, room);
  status_.meeting = room;
  status_.ktalk = isKonturTalk(host);
  changed();
  requestWay();
}

void MeetingService::requestWay() {
  // A newer request or leaveMeeting moves the number on, so a late answer with the old tag is
  // ignored.
  const std::uint64_t tag = ++generation_;
  requestJoin(network_, QString::fromStdString(setup_.link), QString::fromStdString(setup_.name),
              this, [this, tag](JoinInfo info, QString error) {
                if (tag != generation_ || !wanted_) return;
                if (!error.isEmpty()) {
                  // At attempt 0 the error is final, since nothing has worked yet. After a drop it
                  // is retried until attempt 40, with waits of 4 s for attempt 2, 6 s for attempt
                  // 3, and 10 s from attempt 5 on.
                  if (attempt_ == 0 || attempt_ >= 40) {
                    fail(error);
                    return;
                  }
                  ++attempt_;
                  status_.error = error;
                  changed();
                  rejoinTimer_.start(std::min(2000 * attempt_, 10000));
                  return;
                }
                // The direct route alternates in pairs of media failures: counts 0 and 1 use it, 2
                // and 3 do not, 4 tries it again.
                client_->direct = setup_.direct && (mediaFailures_ % 4) < 2;
                client_->setSendRate(setup_.kbps, 30);
                client_->join(info, setup_.name, setup_.videoSource != "None",
                              setup_.audioSource != "None" && !status_.mutedSelf);
              });
}

void MeetingService::clientState(const std::string& state, const std::string& reason) {
  if (state == "connected") {
    status_.state = QStringLiteral("connected");
    status_.error.clear();
    status_.mediaPastVpn = client_->direct && !client_->bindAddress().isEmpty();
    attempt_ = 0;
    mediaFailures_ = 0;
    qInfo().noquote() << "Jitsi: connected to meeting" << status_.meeting;
    if (startReturn) startReturn();
    changed();
  } else if (state == "closed") {
    if (stopReturn) stopReturn();
    participants_.clear();
    const QString why = QString::fromStdString(reason);
    if (wanted_) {
      // The cause is recognised by its wording, so changing a message that holds "media
      // connection" changes when the route alternates.
      if (why.contains(QLatin1String("media connection"))) ++mediaFailures_;
      // Counting the drop also takes attempt_ off zero, so that an error in the coming request is
      // retried instead of ending the meeting.
      ++attempt_;
      status_.state = QStringLiteral("reconnecting");
      status_.error = why;
      rejoinTimer_.start(std::min(1500 * attempt_, 10000));
    } else {
      status_.state = QStringLiteral("idle");
      status_.error = why;
    }
    changed();
  }
}

void MeetingService::clientParticipants() {
  participants_.clear();
  for (const Jitsi::Participant& p : client_->participants())
    participants_.push_back({p.id, p.name, p.video, !p.audio, p.screen, p.speaking});
  changed();
}

// Clearing `wanted_` and moving `generation_` on shuts out both the timer and an answer still
// under way.
void MeetingService::leaveMeeting() {
  wanted_ = false;
  rejoinTimer_.stop();
  ++generation_;
  if (stopReturn) stopReturn();
  client_->leave();
  participants_.clear();
  status_.state = QStringLiteral("idle");
  status_.error = QStringLiteral("Disconnected");
  changed();
}

// Setup and `wanted_` stay as they are; the failure count starts over, so the direct route is
// tried first again if the setup asks for it.
void MeetingService::rejoin() {
  if (stopReturn) stopReturn();
  client_->leave();
  participants_.clear();
  mediaFailures_ = 0;
  status_.state = QStringLiteral("joining");
  status_.error.clear();
  changed();
  requestWay();
}

// Outside "connected" only the flag is kept; requestWay passes it to the next join.
void MeetingService::muteSelf(bool mute) {
  status_.mutedSelf = mute;
  if (status_.state == QLatin1String("connected"))
    client_->setSending(setup_.videoSource != "None", setup_.audioSource != "None" && !mute);
  changed();
}

void MeetingService::fail(const QString& message) {
  status_.state = QStringLiteral("failed");
  status_.error = message;
  wanted_ = false;
  rejoinTimer_.stop();
  participants_.clear();
  if (stopReturn) stopReturn();
  client_->leave();
  qWarning().noquote() << "Jitsi:" << message;
  changed();
}

}  // namespace brv::jitsi
