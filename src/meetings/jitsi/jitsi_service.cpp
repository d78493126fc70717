/*
 * Keeps one meeting for all Jitsi inputs and turns its state into what each input shows. Meeting
 * and store changes only start a zero-delay timer, so a burst of them ends in one refreshInputs,
 * which picks every input's stream, card and title from one status snapshot and tells the meeting
 * which streams are wanted. Media takes another way: the sinks hand frames and samples straight to
 * delivery(), under the endpoint names that refreshInputs binds inputs to. The free functions
 * forward to a single Service, so initService must run before they have a meeting to act on.
 */
#include "meetings/jitsi/jitsi_service.h"

#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <map>
#include <memory>

#include "app/store.h"
#include "engine/engine.h"
#include "meetings/jitsi/input_view.h"
#include "meetings/jitsi/links.h"
#include "meetings/jitsi/meeting_service.h"
#include "meetings/kit/delivery.h"
#include "meetings/kit/meeting_inputs.h"
#include "meetings/kit/return_audio.h"
#include "meetings/kit/return_video.h"
#include "meetings/kit/status_card.h"
#include "outputs/manager/outputs.h"
#include "state/input_state.h"

namespace brv::jitsi {

namespace {

// What the last refresh gave one input. cardKey tells whether the card must be drawn again, and
// autoTitle is the last title that counts as automatic, which separates it from a name the user
// typed.
struct Shown {
  std::string participantId;
  std::string participantName;
  std::string stream;
  QString cardKey;
  std::string autoTitle;
};

class Service : public QObject {
 public:
  Service(Engine& engine, MediaPeerFactory media) : engine(engine), returnAudio(engine.audioEngine()) {
    Jitsi& client = meeting.client();
    MediaSinks sinks;
    // A screen share is delivered as its endpoint plus "#share", so one participant's camera and
    // share stay two streams: "ab12" and "ab12#share".
    sinks.video = [](const std::string& endpoint, bool desktop, std::shared_ptr<const VideoFrame> frame) {
      delivery().frame(desktop ? endpoint + "#share" : endpoint, frame);
    };
    sinks.audio = [](const std::string& endpoint, const float* s, std::size_t n) { delivery().audio(endpoint, s, n); };
    sinks.mixed = [](const float* s, std::size_t n) { delivery().mixed(s, n); };
    client.setMediaSinks(std::move(sinks));
    if (media) client.setMediaFactory(std::move(media));
    meeting.onChanged = [this] {
      delivery().setBrand(meeting.status().ktalk ? QStringLiteral("Kontur Talk") : QStringLiteral("Jitsi"));
      refreshTimer.start();
    };
    meeting.startReturn = [this] { startReturn(); };
    meeting.stopReturn = [this] { stopReturn(); };
    refreshTimer.setSingleShot(true);
    refreshTimer.setInterval(0);
    connect(&refreshTimer, &QTimer::timeout, this, [this] { refreshInputs(); });
    connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
      if (!change.runTimeOnly()) refreshTimer.start();
    });
    returnVideo = meet::ReturnVideo::install(engine, "jitsi:return");
    returnVideo->bt601 = true;  // VP8
    refreshTimer.start();
  }

  ~Service() override {
    stopReturn();
    // Both callbacks use members that are destroyed before meeting, which is declared ahead of
    // them, so a call during its destruction must find them empty.
    meeting.startReturn = nullptr;
    meeting.stopReturn = nullptr;
  }

  void joinMeeting() {
    const std::vector<std::string> keys = inputKeys();
    if (keys.empty()) {
      meeting.fail(QStringLiteral("Add a Jitsi input first"));
      return;
    }
    meeting.joinMeeting(setupOf(keys.front()));
  }

  void startReturn() {
    // Stopping first lets saveSetup call this again on a running return without leaving a second
    // frameRendered connection behind.
    stopReturn();
    const MeetingSetup& s = meeting.setup();
    Jitsi* client = &meeting.client();
    // Mute only clears the sending flag; the sound source below is started all the same.
    client->setSending(s.videoSource != "None", s.audioSource != "None" && !meeting.status().mutedSelf);
    if (s.videoSource != "None") {
      videoOn = true;
      frameConnection = connect(&engine, &Engine::frameRendered, this, [this] { updateReturnView(); });
      updateReturnView();
    }
    if (s.audioSource != "None") {
      returnAudio.start([client](const float* samples, std::size_t frames) { client->pushAudio(samples, frames); });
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
    const bool connected = meeting.status().state == QLatin1String("connected");
    ViewKind view;
    const auto& resolve = Outputs::get().hooks.viewKind;
    if (connected && resolve) view = resolve(meeting.setup().videoSource, 0);
    // videoOn stays set here, so the next rendered frame after the connection is up sets the
    // target without another startReturn.
    if (!connected) {
      returnVideo->stop();
      return;
    }
    Jitsi* client = &meeting.client();
    returnVideo->setTarget(view, [client](media::SendPicture& p) { client->pushVideo(p); });
  }

  // The tap name depends on the list of inputs as well as on the source, which is why each refresh
  // runs this again.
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
    const bool live = meeting.wanted() && st.state == QLatin1String("connected");
    const bool blackCards = !keys.empty() && setupOf(keys.front()).blackCards;
    std::map<std::string, int> wishes;
    for (const std::string& key : keys) {
      Shown& entry = shown[key];
      const InputView v = inputView(paramsOf(key), st, meeting.wanted(), live, meeting.participants(), meeting.setup());
      entry.participantId = v.participantId;
      entry.participantName = v.participantName;
      entry.stream = v.stream;
      // Inputs that share a stream ask for the largest height among them: 360 and 720 give 720.
      if (!v.stream.empty()) wishes[v.stream] = std::max(wishes[v.stream], v.height);
      delivery().bind(key, v.stream, v.audioFrom, v.mixed);
      const QString cardKey = v.cardKey(blackCards);
      if (cardKey != entry.cardKey) {
        QImage picture;
        if (blackCards) {
          picture = QImage(1280, 720, QImage::Format_ARGB32_Premultiplied);
          picture.fill(Qt::black);
        } else {
          picture = meet::card(v.cardTitle, v.cardText, v.cardBrand ? delivery().brand() : QString());
        }
        delivery().showCard(key, picture);
        entry.cardKey = cardKey;
      }
      const std::string name = entry.participantName.empty() ? std::string("Jitsi") : entry.participantName;
      // A title is replaced only while it is empty, "Jitsi" or the last automatic one. An input
      // this code titled "Guest A" becomes "Guest B" when the participant changes; one the user
      // retitled "Left" keeps that.
      if (const InputState* in = std::as_const(Store::get()).input(key)) {
        if (in->title == name) {
          entry.autoTitle = name;
        } else if (in->title.empty() || in->title == "Jitsi" || in->title == entry.autoTitle) {
          entry.autoTitle = name;
          // The store is changed after this loop has finished, not while it still reads inputs. A
          // refresh that follows finds the title equal to the name and queues nothing more, and
          // `this` as context drops the call if the service is gone.
          QTimer::singleShot(0, this, [key, name] {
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
    if (live) meeting.client().setWishes(wishes);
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
  static meet::Delivery d(QStringLiteral("Jitsi"));
  return d;
}

void initService(Engine& engine, MediaPeerFactory media) {
  if (instance()) return;
  instance() = new Service(engine, std::move(media));
  // Ends the service while the application object still exists; an earlier shutdownService removes
  // this connection together with its receiver.
  if (QCoreApplication::instance())
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, instance(), [] { shutdownService(); });
}

void shutdownService() {
  Service* s = instance();
  // Cleared before the delete, so functions called during destruction already see no service.
  instance() = nullptr;
  delete s;
}

bool serviceRunning() { return instance() != nullptr; }

std::vector<std::string> inputKeys() { return meet::inputKeysOf("Jitsi"); }

Status status() {
  if (!instance()) return Status{};
  return instance()->meeting.status();
}

std::vector<Participant> participants() {
  return instance() ? instance()->meeting.participants() : std::vector<Participant>{};
}

// Goes by the assignment of the last refresh, so a change of participant shows here once the
// queued refresh has run; unknown keys and participants who left give an empty one.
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
  from_json(meet::storedSetup("Jitsi", key), s);
  return s;
}

// Stores the setup even without a service. A wanted meeting with the same link is adjusted in
// place and `join` is ignored; otherwise the setup waits for the next join, which happens here
// only when `join` is set.
void saveSetup(const MeetingSetup& s, bool join) {
  meet::storeSetup("Jitsi", s);
  Service* svc = instance();
  if (!svc) return;
  MeetingService& m = svc->meeting;
  if (m.wanted() && s.link == m.setup().link) {
    // Copied, because updateSetup replaces the values compared below.
    const MeetingSetup old = m.setup();
    m.updateSetup(s);
    if (s.name != old.name) m.client().rename(s.name);
    if (s.kbps != old.kbps) m.client().setSendRate(s.kbps, 30);
    if (s.direct != old.direct) {
      qInfo().noquote() << "Jitsi: media past a VPN" << (s.direct ? "on" : "off") << "\u2014 joining again";
      m.rejoin();
    } else if (m.status().state == QLatin1String("connected") &&
               (s.videoSource != old.videoSource || s.audioSource != old.audioSource)) {
      svc->startReturn();
    }
    return;
  }
  if (join) svc->joinMeeting();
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

}  // namespace brv::jitsi
