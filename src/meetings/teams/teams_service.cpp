#include "meetings/teams/teams_service.h"

#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <map>
#include <memory>

#include "app/store.h"
#include "engine/engine.h"
#include "meetings/kit/delivery.h"
#include "meetings/kit/meeting_inputs.h"
#include "meetings/kit/return_audio.h"
#include "meetings/kit/return_video.h"
#include "meetings/kit/status_card.h"
#include "meetings/teams/input_view.h"
#include "meetings/teams/meeting_service.h"
#include "outputs/manager/outputs.h"
#include "state/input_state.h"

namespace brv::teams {
namespace {

struct Shown {
  std::string participantId;
  std::string participantName;
  std::string stream;
  QString cardKey;
  QString title;  // the title the service gave the input
};

class Service : public QObject {
 public:
  explicit Service(Engine& engine) : engine(engine), returnAudio(engine.audioEngine()) {
    meeting.onVideo = [](const std::string& stream,
                         const std::shared_ptr<const VideoFrame>& frame) {
      delivery().frame(stream, frame);
    };
    meeting.onMixed = [](const float* samples, size_t frames) {
      delivery().mixed(samples, frames);
    };
    meeting.onChanged = [this] { refreshTimer.start(); };
    meeting.startReturn = [this] { startReturn(); };
    meeting.stopReturn = [this] { stopReturn(); };
    refreshTimer.setSingleShot(true);
    refreshTimer.setInterval(0);
    connect(&refreshTimer, &QTimer::timeout, this, [this] { refreshInputs(); });
    connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
      if (!change.runTimeOnly()) refreshTimer.start();
    });
    returnVideo = meet::ReturnVideo::install(engine, "teams:return");
    refreshTimer.start();
  }

  ~Service() override {
    stopReturn();
    meeting.startReturn = nullptr;
    meeting.stopReturn = nullptr;
    meeting.onVideo = nullptr;
    meeting.onMixed = nullptr;
  }

  void joinMeeting() {
    const std::vector<std::string> keys = inputKeys();
    if (keys.empty()) {
      meeting.failMeeting(QStringLiteral("Add a Teams input first"));
      return;
    }
    delivery().setBrand(QStringLiteral("Teams"));
    meeting.joinMeeting(setupOf(keys.front()));
  }

  void startReturn() {
    stopReturn();
    const MeetingSetup& s = meeting.setup();
    Teams* client = &meeting.client();
    client->setSending(s.videoSource != "None",
                       s.audioSource != "None" && !meeting.status().mutedSelf);
    if (s.videoSource != "None") {
      videoOn = true;
      frameConnection =
          connect(&engine, &Engine::frameRendered, this, [this] { updateReturnView(); });
      updateReturnView();
    }
    if (s.audioSource != "None") {
      returnAudio.start([client](const float* samples, std::size_t frames) {
        client->pushAudio(samples, frames);
      });
      updateReturnTap();
    }
  }

  void stopReturn() {
    disconnect(frameConnection);
    videoOn = false;
    if (returnVideo) returnVideo->stop();
    returnAudio.stop();
  }

  void updateReturnView() {
    if (!videoOn || !returnVideo) return;
    if (meeting.status().state != QLatin1String("connected")) {
      returnVideo->stop();
      return;
    }
    ViewKind view;
    if (const auto& resolve = Outputs::get().hooks.viewKind)
      view = resolve(meeting.setup().videoSource, 0);
    Teams* client = &meeting.client();
    returnVideo->setTarget(view, [client](media::SendPicture& p) { client->pushVideo(p); });
  }

  void updateReturnTap() {
    if (!returnAudio.running() || meeting.setup().audioSource == "None") return;
    returnAudio.setTap(meet::returnTapName(inputKeys(), meeting.setup().audioSource));
  }

  void refreshInputs() {
    const std::vector<std::string> keys = inputKeys();
    for (auto it = shown.begin(); it != shown.end();) {
      if (std::find(keys.begin(), keys.end(), it->first) == keys.end()) {
        delivery().forget(it->first);
        it = shown.erase(it);
      } else {
        ++it;
      }
    }
    const Status st = meeting.status();
    const bool live = meeting.active() && st.state == QLatin1String("connected");
    const bool blackCards = !keys.empty() && setupOf(keys.front()).blackCards;
    std::vector<InputView> views;
    for (const std::string& key : keys) {
      Shown& entry = shown[key];
      const InputView v =
          inputView(paramsOf(key), st, meeting.active(), meeting.participants(), meeting.setup());
      views.push_back(v);
      entry.participantId = v.participantId;
      entry.participantName = v.participantName;
      entry.stream = v.stream;
      delivery().bind(key, v.stream, "", v.mixed);
      if (const QString cardKey = v.cardKey(blackCards); cardKey != entry.cardKey) {
        QImage picture;
        if (blackCards) {
          picture = QImage(1280, 720, QImage::Format_ARGB32_Premultiplied);
          picture.fill(Qt::black);
        } else {
          picture = meet::card(v.cardTitle, v.cardText, v.waiting ? delivery().brand() : QString());
        }
        delivery().showCard(key, picture);
        entry.cardKey = cardKey;
      }
      const QString wanted = v.title();
      if (const InputState* in = std::as_const(Store::get()).input(key)) {
        const QString title = QString::fromStdString(in->title);
        if (title == wanted) {
          entry.title = wanted;
        } else if (mayRetitle(title, entry.title)) {
          entry.title = wanted;
          QTimer::singleShot(0, this, [key, name = wanted.toStdString()] {
            Store::get().update(
                [&](ProductionState& p) {
                  for (InputState& i : p.inputs)
                    if (i.key == key) i.title = name;
                },
                false);
          });
        }
      }
    }
    if (live) meeting.client().setWishes(wishesOf(views));
    updateReturnTap();
  }

  Engine& engine;
  MeetingService meeting;
  QTimer refreshTimer;
  std::map<std::string, Shown> shown;
  std::shared_ptr<meet::ReturnVideo> returnVideo;
  meet::ReturnAudio returnAudio;
  QMetaObject::Connection frameConnection;
  bool videoOn = false;
};

Service*& instance() {
  static Service* s = nullptr;
  return s;
}

}  // namespace

meet::Delivery& delivery() {
  static meet::Delivery d(QStringLiteral("Teams"));
  return d;
}

void initService(Engine& engine) {
  if (instance()) return;
  instance() = new Service(engine);
  if (QCoreApplication::instance())
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, instance(),
                     [] { shutdownService(); });
}

void shutdownService() {
  Service* s = instance();
  instance() = nullptr;
  delete s;
}

bool serviceRunning() { return instance() != nullptr; }

MeetingService* meetingService() { return instance() ? &instance()->meeting : nullptr; }

std::vector<std::string> inputKeys() { return meet::inputKeysOf("Teams"); }

Status status() {
  if (!instance()) {
    Status s;
    s.text.clear();
    return s;
  }
  return instance()->meeting.status();
}

std::vector<Participant> participants() {
  return instance() ? instance()->meeting.participants() : std::vector<Participant>{};
}

Participant participantOf(const std::string& key) {
  if (!instance()) return {};
  const auto it = instance()->shown.find(key);
  if (it == instance()->shown.end()) return {};
  for (const Participant& p : instance()->meeting.participants())
    if (p.id == it->second.participantId) return p;
  return {};
}

std::uint64_t version() { return instance() ? instance()->meeting.version() : 0; }

nlohmann::json mediaStats() {
  return instance() ? instance()->meeting.client().statsJson() : nlohmann::json::object();
}

MeetingSetup setupOf(const std::string& key) {
  MeetingSetup s;
  from_json(meet::storedSetup("Teams", key), s);
  return s;
}

void saveSetup(const MeetingSetup& s, bool join) {
  meet::storeSetup("Teams", s);
  Service* svc = instance();
  if (!svc) return;
  MeetingService& m = svc->meeting;
  if (m.active() && s.link == m.setup().link)
    m.updateSetup(s);
  else if (join)
    svc->joinMeeting();
}

void changeSetup(const std::string& key, const std::function<void(MeetingSetup&)>& edit) {
  MeetingSetup s = setupOf(key);
  edit(s);
  saveSetup(s, false);
}

void connectMeeting() {
  if (instance()) instance()->joinMeeting();
}

void leaveMeeting() {
  if (instance()) instance()->meeting.leaveMeeting();
}

void muteSelf(bool mute) {
  if (instance()) instance()->meeting.muteSelf(mute);
}

}  // namespace brv::teams
