#include "meetings/mtslink/service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <map>

#include <QNetworkAccessManager>
#include "app/store.h"

#include "meetings/kit/remote_meeting.h"
#include "meetings/mtslink/card.h"
#include "meetings/mtslink/delivery.h"
#include "meetings/mtslink/meeting_setup.h"
#include "meetings/mtslink/mtslink.h"
#include "meetings/mtslink/return_feed.h"

namespace brv::mtslink {
namespace {

class Service : public QObject {
 public:
  Service();
  ~Service() override;

  void connectNow();
  void startJoin();
  void fail(const QString& text);
  void refreshInputs();
  void onState(const std::string& state, const std::string& detail);
  void onPeers();
  void stopReturn() {
    if (returnPaths().stop) returnPaths().stop();
  }
  void startReturn() {
    if (returnPaths().start) returnPaths().start();
  }
  bool video() const { return setup.videoSource != "None"; }
  bool audio() const { return setup.audioSource != "None" && !status.muted; }

  Status status;
  std::vector<Participant> participants;
  std::uint64_t version = 1;
  MeetingSetup setup;
  bool active = false;
  MtsLink* client = nullptr;
  QTimer refreshTimer;
  QTimer rejoinTimer;
  unsigned attempts = 0;
  unsigned mediaFailures = 0;
  std::map<std::string, InputSlot> slots;
};

Service*& instance() {
  static Service* s = nullptr;
  return s;
}

Service::Service() {
  MtsLink::Events e;
  e.onState = [this](const std::string& s, const std::string& d) { onState(s, d); };
  e.onParticipants = [this] { onPeers(); };
  e.onFrame = [](const std::string& id, bool screen, std::shared_ptr<const VideoFrame> frame) {
    if (frame) delivery::frame(screen ? id + "#share" : id, frame);
  };
  e.onAudio = [](const float* s, std::size_t n) { delivery::mixed(s, n); };
  client = new MtsLink(std::move(e), this);
  refreshTimer.setSingleShot(true);
  refreshTimer.setInterval(0);
  rejoinTimer.setSingleShot(true);
  connect(&refreshTimer, &QTimer::timeout, this, [this] { refreshInputs(); });
  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    if (!change.runTimeOnly()) refreshTimer.start();
  });
  connect(&rejoinTimer, &QTimer::timeout, this, [this] {
    if (active) startJoin();
  });
}

Service::~Service() {
  stopReturn();
  client->leave();
}

void Service::connectNow() {
  const std::vector<std::string> keys = inputKeys();
  if (keys.empty()) return fail(QStringLiteral("Add an MTS Link input first"));
  const MeetingSetup s = setupOf(keys.front());
  if (normalizeLink(QString::fromStdString(s.link)).isEmpty())
    return fail(QStringLiteral("The meeting link is not set (MTS Link Setup)"));
  if (active && s.link == setup.link &&
      (status.state == QLatin1String("connected") || status.state == QLatin1String("joining")))
    return;
  stopReturn();
  rejoinTimer.stop();  // this join replaces a pending rejoin
  client->leave();
  setup = s;
  // A remote caller's meeting connects only where the address rule allows.
  client->network->setProxy(meet::meetingProxy(s.remote));
  client->refusedAddress = meet::meetingAddressRule(s.remote, QString::fromStdString(s.link));
  active = true;
  attempts = 0;
  participants.clear();
  status.state = QStringLiteral("joining");
  status.error.clear();
  Link link;
  status.meeting = parseLink(QString::fromStdString(setup.link), link) ? link.event : QString();
  delivery::setBrand(QStringLiteral("MTS Link"));
  ++version;
  refreshInputs();
  startJoin();
}

void Service::startJoin() {
  Link link;
  if (!parseLink(QString::fromStdString(setup.link), link))
    return fail(QStringLiteral("This is not an MTS Link meeting link"));
  // After every two media failures the media alternates between going
  // past a VPN and taking the default route.
  client->direct = setup.direct && (mediaFailures % 4 == 0 || mediaFailures % 4 == 1);
  client->setSendRate(setup.kbps, 30);
  client->join(link, setup.name, video(), audio());
}

void Service::fail(const QString& text) {
  status.state = QStringLiteral("failed");
  status.error = text;
  active = false;
  rejoinTimer.stop();
  participants.clear();
  stopReturn();
  client->leave();
  qWarning().noquote() << "MTS Link:" << text;
  ++version;
  refreshInputs();
}

void Service::onState(const std::string& state, const std::string& detail) {
  if (state == "connected") {
    status.state = QStringLiteral("connected");
    status.error.clear();
    status.pastVpn = client->direct && !client->bindAddress.empty();
    attempts = 0;
    mediaFailures = 0;
    qInfo().noquote() << "MTS Link: connected to meeting" << status.meeting;
    startReturn();
    ++version;
    refreshInputs();
  } else if (state == "closed") {
    stopReturn();
    participants.clear();
    if (active) {
      if (detail.find("media connection") != std::string::npos) ++mediaFailures;
      ++attempts;
      status.state = QStringLiteral("reconnecting");
      status.error = QString::fromStdString(detail);
      rejoinTimer.start(rejoinDelayMs(attempts));
    } else {
      status.state = QStringLiteral("idle");
      status.error = QString::fromStdString(detail);
    }
    ++version;
    refreshInputs();
  }
}

void Service::onPeers() {
  participants.clear();
  for (const Peer& p : client->peers)
    participants.push_back({p.id, p.name, p.hasVideo, !p.hasAudio, p.screen, p.speaking});
  ++version;
  refreshInputs();
}

int heightOf(const std::string& resolution) {
  if (resolution == "180P") return 180;
  if (resolution == "360P") return 360;
  if (resolution == "1080P") return 1080;
  return 720;
}

std::string textParam(const nlohmann::json& params, const char* key, const std::string& fallback) {
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : fallback;
}

void Service::refreshInputs() {
  const std::vector<std::string> keys = inputKeys();
  for (auto it = slots.begin(); it != slots.end();) {
    if (std::find(keys.begin(), keys.end(), it->first) == keys.end()) {
      delivery::forget(it->first);
      it = slots.erase(it);
    } else {
      ++it;
    }
  }
  const bool connected = active && status.state == QLatin1String("connected");
  const bool blackCards = !keys.empty() && setupOf(keys.front()).blackCards;
  std::map<std::string, int> wishes;
  for (const std::string& key : keys) {
    InputSlot& slot = slots[key];
    const nlohmann::json params = paramsOf(key);
    const std::string wanted = textParam(params, "participant", "");
    const Participant* who = nullptr;
    if (connected && !participants.empty()) {
      if (wanted.empty())
        who = &participants.front();
      else
        for (const Participant& p : participants)
          if (p.name == wanted) {
            who = &p;
            break;
          }
    }
    slot.participantId = who ? who->id : std::string();
    slot.participantName = who ? who->name : std::string();
    const std::string data = textParam(params, "data", "Video");
    bool share = false;
    std::string stream;
    if (who) {
      if (data == "Share") {
        share = true;
        if (who->sharing) stream = who->id + "#share";
      } else if (data == "Auto" && who->sharing) {
        share = true;
        stream = who->id + "#share";
      } else if (who->video) {
        stream = who->id;
      }
    }
    slot.streamKey = stream;
    if (!stream.empty()) {
      const int height = share ? 1080 : heightOf(textParam(params, "resolution", setup.resolution));
      wishes[stream] = std::max(wishes[stream], height);
    }
    delivery::bind(key, stream, std::string(), connected);

    QString title, line;
    bool problem = false;
    const QString name = QString::fromStdString(slot.participantName);
    if (status.state == QLatin1String("joining")) {
      line = QStringLiteral("Connecting…"), problem = true;
    } else if (status.state == QLatin1String("reconnecting") && active) {
      line = QStringLiteral("Reconnecting…"), problem = true;
    } else if (status.state != QLatin1String("connected")) {
      line = status.error.isEmpty() ? QStringLiteral("Not connected") : status.error, problem = true;
    } else if (!who) {
      line = wanted.empty() ? QStringLiteral("Waiting for participants")
                            : QString::fromStdString(wanted) + QStringLiteral(" is not in the meeting");
      problem = true;
    } else if (share) {
      title = name;
      if (!who->sharing) line = QStringLiteral("Not sharing");
    } else {
      title = name;
      if (!who->video) line = QStringLiteral("Camera off");
    }
    const QString cardKey = blackCards ? QStringLiteral("black|%1").arg(stream.empty() ? 0 : 1)
                                       : QStringLiteral("%1|%2|%3").arg(problem ? 1 : 0).arg(title, line);
    if (cardKey != slot.cardKey) {
      QImage picture;
      if (blackCards) {
        picture = QImage(1280, 720, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::black);
      } else {
        picture = card(title, line, problem);
      }
      delivery::showCard(key, picture);
      slot.cardKey = cardKey;
    }

    if (const InputState* in = std::as_const(Store::get()).input(key)) {
      const std::string wantedTitle = slot.participantName.empty() ? std::string("MTS Link") : slot.participantName;
      if (in->title == wantedTitle) {
        slot.autoTitle = wantedTitle;
      } else if (in->title.empty() || in->title == "MtsLink" || in->title == "MTS Link" ||
                 in->title == slot.autoTitle) {
        slot.autoTitle = wantedTitle;
        QTimer::singleShot(0, this, [key, wantedTitle] {
          Store::get().update(
              [&](ProductionState& p) {
                for (InputState& i : p.inputs)
                  if (i.key == key) i.title = wantedTitle;
              },
              false);
        });
      }
    }
  }
  if (connected) client->setWishes(wishes);
  if (returnPaths().updateTap) returnPaths().updateTap();
}

}  // namespace

ReturnPaths& returnPaths() {
  static ReturnPaths paths;
  return paths;
}

int rejoinDelayMs(unsigned attempts) { return int(std::min(std::min(attempts, 7u) * 1500u, 10000u)); }

void initService(Engine& engine, AudioEngine* audio) {
  if (instance()) return;
  installReturnFeed(engine, audio);
  Service* s = new Service();
  instance() = s;
  s->refreshTimer.start();
  if (QCoreApplication::instance())
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, s, [] { shutdownService(); });
}

void shutdownService() {
  Service* s = instance();
  if (!s) return;
  s->active = false;
  instance() = nullptr;
  delete s;
  removeReturnFeed();
}

Status status() {
  const Service* s = instance();
  if (!s) return Status{};
  Status out = s->status;
  const QString& st = out.state;
  if (st == QLatin1String("connected"))
    out.text = QStringLiteral("Connected");
  else if (st == QLatin1String("joining"))
    out.text = QStringLiteral("Connecting…");
  else if (st == QLatin1String("reconnecting"))
    out.text = QStringLiteral("Reconnecting…") +
               (out.error.isEmpty() ? QString() : QStringLiteral(" (") + out.error + QStringLiteral(")"));
  else if (st == QLatin1String("failed"))
    out.text = QStringLiteral("Error: ") + out.error;
  else
    out.text = out.error.isEmpty() ? QStringLiteral("Not connected") : out.error;
  return out;
}

std::vector<Participant> participants() { return instance() ? instance()->participants : std::vector<Participant>{}; }

Participant participantOf(const std::string& key) {
  const Service* s = instance();
  if (!s) return {};
  const auto it = s->slots.find(key);
  if (it == s->slots.end() || it->second.participantId.empty()) return {};
  for (const Participant& p : s->participants)
    if (p.id == it->second.participantId) return p;
  return {};
}

std::uint64_t version() { return instance() ? instance()->version : 0; }

nlohmann::json mediaStats() { return instance() ? instance()->client->statsJson() : nlohmann::json::object(); }

void connectMeeting() {
  if (instance()) instance()->connectNow();
}

void leaveMeeting() {
  Service* s = instance();
  if (!s) return;
  s->active = false;
  s->rejoinTimer.stop();
  s->stopReturn();
  s->client->leave();
  s->participants.clear();
  s->status.state = QStringLiteral("idle");
  s->status.error = QStringLiteral("Disconnected");
  ++s->version;
  s->refreshInputs();
}

void muteSelf(bool mute) {
  Service* s = instance();
  if (!s) return;
  s->status.muted = mute;
  if (s->status.state == QLatin1String("connected")) s->client->setSending(s->video(), s->audio());
  ++s->version;
}

void applySetup(const MeetingSetup& setup, bool connect) {
  Service* s = instance();
  if (!s) return;
  if (s->active && setup.link == s->setup.link) {
    const MeetingSetup old = s->setup;
    s->setup = setup;
    if (setup.name != old.name) s->client->nickname = setup.name;
    if (setup.kbps != old.kbps) s->client->setSendRate(setup.kbps, 30);
    if (setup.direct != old.direct) {
      qInfo().noquote() << "MTS Link: media past a VPN" << (setup.direct ? "on" : "off") << "— joining again";
      s->stopReturn();
      s->client->leave();
      s->participants.clear();
      s->mediaFailures = 0;
      s->status.state = QStringLiteral("joining");
      s->status.error.clear();
      ++s->version;
      s->refreshInputs();
      s->startJoin();
    } else if (s->status.state == QLatin1String("connected") &&
               (setup.videoSource != old.videoSource || setup.audioSource != old.audioSource)) {
      s->startReturn();
    }
    return;
  }
  if (connect) s->connectNow();
}

MtsLink* serviceClient() { return instance() ? instance()->client : nullptr; }
const MeetingSetup* serviceSetup() { return instance() ? &instance()->setup : nullptr; }
bool serviceMuted() { return instance() && instance()->status.muted; }

InputSlot slotOf(const std::string& key) {
  const Service* s = instance();
  if (!s) return {};
  const auto it = s->slots.find(key);
  return it == s->slots.end() ? InputSlot{} : it->second;
}

}  // namespace brv::mtslink
