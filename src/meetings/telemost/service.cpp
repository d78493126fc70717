#include "meetings/telemost/service.h"

#include <QCoreApplication>
#include <QDebug>
#include <nlohmann/json.hpp>

#include "app/store.h"
#include "meetings/kit/remote_meeting.h"
#include "meetings/kit/return_audio.h"
#include "meetings/kit/return_video.h"
#include "meetings/telemost/delivery.h"
#include "meetings/telemost/facade.h"
#include "meetings/telemost/hosts.h"
#include "meetings/telemost/join_request.h"
#include "meetings/telemost/json_read.h"
#include "meetings/telemost/links.h"
#include "state/input_state.h"

namespace brv::telemost {
namespace {

std::unique_ptr<Service>& instance() {
  static std::unique_ptr<Service> s;
  return s;
}

Participant participantOfPeer(const Peer& p) {
  return {p.id, p.name, p.sendVideo, !p.sendAudio, p.sendSharing, p.networkScore};
}

std::pair<int, int> sizeOf(const std::string& resolution) {
  if (resolution == "180P") return {320, 180};
  if (resolution == "360P") return {640, 360};
  if (resolution == "1080P") return {1920, 1080};
  return {1280, 720};
}

}  // namespace

Service* service() { return instance().get(); }

Service::Service(Engine* engine_) : engine(engine_) {
  goloom = new Goloom({[this](const QString& s, const QString& r) { onState(s, r); }, [this] { onParticipants(); },
                       [](const std::string& peer, bool share, std::shared_ptr<const VideoFrame> frame) {
                         delivery::frame(share ? peer + "#share" : peer, std::move(frame));
                       },
                       [](const float* samples, std::size_t frames) { delivery::audio(samples, frames); }},
                      this);
  refreshTimer.setSingleShot(true);
  refreshTimer.setInterval(0);
  QObject::connect(&refreshTimer, &QTimer::timeout, this, [this] { refreshInputs(); });
  QObject::connect(&Store::get(), &Store::changed, this, [this] { refreshTimer.start(); });
  retryTimer.setSingleShot(true);
  QObject::connect(&retryTimer, &QTimer::timeout, this, [this] {
    if (wanted) requestWay();
  });
  installFeeds();
  refreshTimer.start();
}

Service::~Service() {
  stopFeeds();
  goloom->leave();
}

void Service::requestWay() {
  const std::uint64_t generation = ++joinGeneration;
  // A remote caller's meeting connects only where the address rule allows:
  // the join answer's server, the media server it names and the media.
  networkManager.setProxy(meet::meetingProxy(setup.remote));
  goloom->proxy = meet::meetingProxy(setup.remote);
  // The meeting's server is the service's REST front (the link names only
  // its web host): where the settings list it as one of this machine's,
  // the media may be on this machine too.
  goloom->refusedAddress = meet::meetingAddressRule(
      setup.remote, QStringLiteral("https://") + hosts().restFront + QLatin1Char('/'));
  requestJoin(networkManager, QString::fromStdString(setup.link), QString::fromStdString(setup.name), this,
              [this, generation](JoinInfo info, QString error, bool waitingRoom) {
                if (generation != joinGeneration || !wanted) return;
                if (waitingRoom) {
                  if (status.state != QLatin1String("waiting")) {
                    status.state = QStringLiteral("waiting");
                    status.error.clear();
                    ++version;
                    refreshInputs();
                  }
                  retryTimer.start(4000);
                  return;
                }
                if (!error.isEmpty()) {
                  if (attempts >= 1 && attempts <= 39) {
                    ++attempts;
                    status.error = error;
                    ++version;
                    retryTimer.start(std::min(attempts * 2000, 10000));
                  } else {
                    fail(error);
                  }
                  return;
                }
                goloom->direct = setup.direct && (mediaFailures % 4) < 2;
                goloom->setSendRate(setup.kbps, 30);
                goloom->join(info, QString::fromStdString(setup.name), true, setup.videoSource != "None",
                             setup.audioSource != "None" && !status.mutedSelf);
              });
}

void Service::onState(const QString& state, const QString& reason) {
  if (state == QLatin1String("connected")) {
    status.state = state;
    status.error.clear();
    status.direct = goloom->direct && !goloom->bindAddress().empty();
    attempts = 0;
    qInfo().noquote() << "Telemost: connected to meeting" << status.meeting;
    startFeeds();
    ++version;
    refreshInputs();
  } else if (state == QLatin1String("closed")) {
    stopFeeds();
    participants.clear();
    status.network.clear();
    if (wanted) {
      if (reason.contains(QLatin1String("media connection"))) ++mediaFailures;
      ++attempts;
      status.state = QStringLiteral("reconnecting");
      status.error = reason;
      retryTimer.start(std::min(attempts * 1500, 10000));
    } else {
      status.state = QStringLiteral("idle");
      status.error = reason;
    }
    ++version;
    refreshInputs();
  }
}

void Service::onParticipants() {
  participants.clear();
  for (const Peer& p : goloom->peers()) participants.push_back(participantOfPeer(p));
  if (status.state == QLatin1String("connected") && !participants.empty()) mediaFailures = 0;
  status.network = QString::fromStdString(goloom->selfNetworkScore());
  ++version;
  refreshInputs();
}

void Service::fail(const QString& reason) {
  status.state = QStringLiteral("failed");
  status.error = reason;
  wanted = false;
  retryTimer.stop();
  participants.clear();
  stopFeeds();
  goloom->leave();
  qWarning().noquote() << "Telemost:" << reason;
  ++version;
  refreshInputs();
}

void Service::connect() {
  const std::vector<std::string> keys = inputKeys();
  if (keys.empty()) {
    fail(QStringLiteral("Add a Telemost input first"));
    return;
  }
  const MeetingSetup s = setupOf(keys.front());
  const QString link = normalizeLink(QString::fromStdString(s.link));
  if (link.isEmpty()) {
    fail(QStringLiteral("The Telemost meeting link is not set (Telemost Setup)"));
    return;
  }
  if (wanted && link.toStdString() == setup.link &&
      (status.state == QLatin1String("connected") || status.state == QLatin1String("joining") ||
       status.state == QLatin1String("waiting")))
    return;
  stopFeeds();
  goloom->leave();
  setup = s;
  // The REST front takes the canonical form of the link.
  setup.link = link.toStdString();
  wanted = true;
  attempts = 0;
  participants.clear();
  status.state = QStringLiteral("joining");
  status.error.clear();
  status.network.clear();
  status.meeting = meetingNumber(link);
  ++version;
  refreshInputs();
  requestWay();
}

void Service::leave() {
  wanted = false;
  retryTimer.stop();
  ++joinGeneration;
  stopFeeds();
  goloom->leave();
  participants.clear();
  status.state = QStringLiteral("idle");
  status.error = QStringLiteral("Disconnected");
  status.network.clear();
  ++version;
  refreshInputs();
}

void Service::setMuted(bool muted) {
  status.mutedSelf = muted;
  if (status.state == QLatin1String("connected"))
    goloom->setSending(setup.videoSource != "None", setup.audioSource != "None" && !muted);
  ++version;
}

void Service::refreshInputs() {
  const std::vector<std::string> keys = inputKeys();
  for (auto it = bindings.begin(); it != bindings.end();) {
    if (std::find(keys.begin(), keys.end(), it->first) == keys.end()) {
      delivery::forget(it->first);
      it = bindings.erase(it);
    } else {
      ++it;
    }
  }
  const bool live = wanted && status.state == QLatin1String("connected");
  const bool blackCards = !keys.empty() && setupOf(keys.front()).blackCards;
  Wishes wishes;
  for (const std::string& key : keys) {
    InputBinding& b = bindings[key];
    const nlohmann::json params = paramsOf(key);
    const std::string wantedName = jr::text(params, "participant");
    const Participant* who = nullptr;
    if (live && !participants.empty()) {
      if (wantedName.empty()) {
        who = &participants.front();
      } else {
        for (const Participant& p : participants)
          if (p.name == wantedName) {
            who = &p;
            break;
          }
      }
    }
    b.participantId = who ? who->id : std::string();
    b.participantName = who ? who->name : std::string();
    const std::string data = jr::text(params, "data", "Video");
    bool shareMode = false;
    std::string stream;
    if (who) {
      if (data == "Share") {
        shareMode = true;
        if (who->share) stream = who->id + "#share";
      } else if (data == "Auto" && who->share) {
        shareMode = true;
        stream = who->id + "#share";
      } else if (who->video) {
        stream = who->id;
      }
    }
    b.stream = stream;
    if (!stream.empty()) {
      const std::pair<int, int> size =
          shareMode ? std::make_pair(1920, 1080) : sizeOf(jr::text(params, "resolution", setup.resolution));
      const auto it = wishes.find(stream);
      if (it == wishes.end() || size.first > it->second.first) wishes[stream] = size;
    }
    delivery::bind(key, stream, live);

    QString title, text;
    bool pending = true;
    const QString& st = status.state;
    if (st == QLatin1String("joining")) {
      text = QStringLiteral("Connecting…");
    } else if (st == QLatin1String("waiting")) {
      text = QStringLiteral("Waiting for the organiser to let Brivane in");
    } else if (st == QLatin1String("reconnecting") && wanted) {
      text = QStringLiteral("Reconnecting…");
    } else if (st != QLatin1String("connected")) {
      text = status.error.isEmpty() ? QStringLiteral("Not connected") : status.error;
    } else if (who) {
      pending = false;
      title = QString::fromStdString(who->name);
      if (shareMode && !who->share) text = QStringLiteral("Not sharing");
      if (!shareMode && !who->video) text = QStringLiteral("Camera off");
    } else if (!wantedName.empty()) {
      text = QString::fromStdString(wantedName) + QStringLiteral(" is not in the meeting");
    } else {
      text = QStringLiteral("Waiting for participants");
    }
    const QString cardKey = blackCards ? QStringLiteral("black|%1").arg(stream.empty() ? 0 : 1)
                                       : QStringLiteral("%1|%2|%3").arg(pending ? 1 : 0).arg(title, text);
    if (cardKey != b.cardKey) {
      QImage picture;
      if (blackCards) {
        picture = QImage(1280, 720, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::black);
      } else {
        picture = card(title, text, pending);
      }
      delivery::showCard(key, picture);
      b.cardKey = cardKey;
    }
    if (const InputState* input = std::as_const(Store::get()).input(key)) {
      const std::string name = b.participantName.empty() ? std::string("Telemost") : b.participantName;
      if (input->title != name && (input->title.empty() || input->title == "Telemost" || input->title == b.autoTitle)) {
        b.autoTitle = name;
        QTimer::singleShot(0, this, [key, name] {
          if (!std::as_const(Store::get()).input(key)) return;
          Store::get().update(
              [&](ProductionState& p) {
                for (InputState& in : p.inputs)
                  if (in.key == key) in.title = name;
              },
              false);
        });
      } else if (input->title == name) {
        b.autoTitle = name;
      }
    }
  }
  if (live) goloom->setWishes(wishes);
  refreshAudioTap();
}

// ---- the facade -------------------------------------------------------------

void initService(Engine* engine) {
  if (instance()) return;
  instance() = std::make_unique<Service>(engine);
  if (QCoreApplication::instance())
    QObject::connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, instance().get(), [] { shutdownService(); },
        Qt::DirectConnection);
}

void shutdownService() {
  if (!instance()) return;
  instance()->wanted = false;
  // The service may be asked to go from inside one of its own slots.
  Service* s = instance().release();
  s->deleteLater();
  s->stopFeeds();
  s->goloom->leave();
}

std::vector<std::string> inputKeys() { return meet::inputKeysOf("Telemost"); }

MeetingStatus status() {
  Service* s = service();
  if (!s) return {};
  MeetingStatus out = s->status;
  out.text = statusText(out);
  return out;
}

std::vector<Participant> participants() { return service() ? service()->participants : std::vector<Participant>{}; }

Participant participantOf(const std::string& key) {
  Service* s = service();
  if (!s) return {};
  const auto it = s->bindings.find(key);
  if (it == s->bindings.end() || it->second.participantId.empty()) return {};
  for (const Participant& p : s->participants)
    if (p.id == it->second.participantId) return p;
  return {};
}

std::uint64_t version() { return service() ? service()->version : 0; }

nlohmann::json mediaStats() { return service() ? service()->goloom->statsJson() : nlohmann::json::object(); }

Goloom* session() { return service() ? service()->goloom : nullptr; }

MeetingSetup setupOf(const std::string& key) {
  MeetingSetup setup;
  from_json(meet::storedSetup("Telemost", key), setup);
  return setup;
}

void saveSetup(const MeetingSetup& setup, bool join) {
  meet::storeSetup("Telemost", setup);
  Service* s = service();
  if (!s) return;
  if (s->wanted && (setup.link == s->setup.link ||
                    normalizeLink(QString::fromStdString(setup.link)).toStdString() == s->setup.link)) {
    const MeetingSetup old = s->setup;
    s->setup = setup;
    s->setup.link = old.link;
    if (setup.name != old.name) s->goloom->rename(setup.name);
    if (setup.kbps != old.kbps) s->goloom->setSendRate(setup.kbps, 30);
    if (setup.direct == old.direct) {
      if (s->status.state == QLatin1String("connected") &&
          (setup.videoSource != old.videoSource || setup.audioSource != old.audioSource))
        s->startFeeds();
      return;
    }
    qInfo().noquote() << "Telemost: media past a VPN" << (setup.direct ? "on" : "off") << "— joining again";
    s->stopFeeds();
    s->goloom->leave();
    s->participants.clear();
    s->mediaFailures = 0;
    s->status.state = QStringLiteral("joining");
    s->status.error.clear();
    ++s->version;
    s->refreshInputs();
    s->requestWay();
    return;
  }
  if (join) s->connect();
}

void changeSetup(const std::string& key, const std::function<void(MeetingSetup&)>& edit) {
  MeetingSetup setup = setupOf(key);
  edit(setup);
  saveSetup(setup, false);
}

void connectMeeting() {
  if (service()) service()->connect();
}

void leaveMeeting() {
  if (service()) service()->leave();
}

void muteSelf(bool muted) {
  if (service()) service()->setMuted(muted);
}

}  // namespace brv::telemost
