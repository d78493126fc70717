// Turning the service's state and each Zoom input's params into what the
// input shows and hears: its participant, picture and sound subscriptions,
// its status card and its automatic title. Idempotent: run again without a
// change, it sends and shows nothing new.
#include <QDebug>
#include <QTimer>

#include "app/store.h"
#include "meetings/zoom/delivery.h"
#include "meetings/zoom/service.h"

namespace brv::zoom {

using nlohmann::json;

namespace {

// A missing key or a value that is not a string gives the fallback; an empty string that is
// present is returned as it is.
std::string text(const json& params, const char* key, const std::string& fallback) {
  auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// A name not listed here gets 1280 x 720. The size decides how large a ring is opened; the plug-in
// itself is sent the name.
void sizeOf(const std::string& res, int& w, int& h) {
  if (res == "90P") {
    w = 160, h = 90;
  } else if (res == "180P") {
    w = 320, h = 180;
  } else if (res == "360P") {
    w = 640, h = 360;
  } else if (res == "1080P") {
    w = 1920, h = 1080;
  } else {
    w = 1280, h = 720;
  }
}

}  // namespace

// Stream 0 means no subscription, so a second call does nothing. The plug-in is told first, then
// the ring leaves the table under its lock, since the reader thread holds the same table.
void Service::unsubscribe(InputRoute& route) {
  if (route.videoStream == 0) return;
  sendJson({{"t", "unsub"}, {"stream", route.videoStream}});
  {
    std::lock_guard lock(rings_->mutex);
    rings_->rings.erase(route.videoStream);
  }
  route.videoStream = 0;
  route.videoUser = 0;
  // A real card key is not empty, so the next comparison in refreshInputs fails and the card is
  // shown again where the picture was.
  route.cardKey.clear();
}

// Mode and user keep their old values; stream 0 alone is enough to make refreshInputs subscribe
// afresh.
void Service::unsubscribeAudio(InputRoute& route) {
  if (route.audioStream == 0) return;
  sendJson({{"t", "unaudio"}, {"stream", route.audioStream}});
  route.audioStream = 0;
}

void Service::refreshInputs() {
  const std::vector<std::string> keys = zoomInputKeys();
  for (auto it = routes_.begin(); it != routes_.end();) {
    if (std::find(keys.begin(), keys.end(), it->first) != keys.end()) {
      ++it;
      continue;
    }
    // The streams must end before the route is erased, because the route holds their numbers.
    unsubscribe(it->second);
    unsubscribeAudio(it->second);
    delivery::forget(it->first);
    it = routes_.erase(it);
  }
  const bool connected = status_.state == "connected";
  // Subscriptions need all four conditions, while a participant is chosen as soon as the state is
  // connected, so names and titles appear before permission is given.
  const bool live = joinWanted_ && connected && status_.permission && ready_;
  const bool blackCards = !keys.empty() && setupOf(keys.front()).blackCards;
  for (const std::string& key : keys) {
    InputRoute& route = routes_[key];
    const json params = paramsOf(key);
    const std::string wanted = text(params, "participant", "");
    const Participant* chosen = nullptr;
    // The first match in list order wins, so of two people with the same name the earlier is
    // taken. An empty name takes the first participant other than ourselves.
    if (connected)
      for (const Participant& p : participants_)
        if (!p.me && (wanted.empty() || p.name == wanted)) {
          chosen = &p;
          break;
        }
    route.participant = chosen ? chosen->id : 0;
    route.participantName = chosen ? chosen->name : std::string();
    const std::string data = text(params, "data", "Video");
    // "Auto" follows the share while there is one. "Share" stays on the share even when nothing is
    // shared; pictureOn is then false and the card says so.
    const bool share = chosen && (data == "Share" || (data == "Auto" && chosen->share));
    const std::string kind = share ? "share" : "video";
    const std::string res = text(params, "resolution", setup_.resolution);
    const bool pictureOn = chosen && (share ? chosen->share : chosen->video);

    if (chosen && live && pictureOn) {
      // A running subscription is not altered: a new kind, resolution or user ends it and takes a
      // new stream number. Going from 360P to 180P, for example, drops the old ring and opens a
      // smaller one.
      if (route.videoStream == 0 || route.videoKind != kind || route.videoRes != res ||
          route.videoUser != chosen->id) {
        unsubscribe(route);
        route.videoKind = kind;
        route.videoRes = res;
        route.videoUser = chosen->id;
        route.videoStream = nextStream_++;
        // A share gets a ring for 1920 x 1080 whatever resolution is set.
        int w = 1920, h = 1080;
        if (!share) sizeOf(res, w, h);
        // The ring is opened before "sub" is sent, so it exists when the plug-in hears of the
        // stream. If it cannot be opened, the stream goes back to 0 and the next pass tries again.
        if (openRing(route.videoStream, zipc::ringBytes(w, h)))
          sendJson({{"t", "sub"},
                    {"stream", route.videoStream},
                    {"user", chosen->id},
                    {"kind", kind},
                    {"res", res}});
        else
          route.videoStream = 0;
      }
    } else {
      unsubscribe(route);
    }

    const std::string audio = text(params, "audio", "Isolated");
    // User 0 in the modes other than "Isolated" keeps their sound running unchanged when the
    // chosen participant changes or leaves.
    const std::uint32_t user = chosen && audio == "Isolated" ? chosen->id : 0;
    if (!live || (audio == "Isolated" && !chosen)) {
      unsubscribeAudio(route);
    } else if (route.audioStream == 0 || route.audioMode != audio || route.audioUser != user) {
      unsubscribeAudio(route);
      route.audioMode = audio;
      route.audioUser = user;
      route.audioStream = nextStream_++;
      std::string mode = audio;
      // The cast keeps tolower defined for bytes above 127; "Isolated" is sent as "isolated".
      for (char& c : mode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      sendJson({{"t", "audio"}, {"stream", route.audioStream}, {"user", user}, {"mode", mode}});
    }
    delivery::bind(key, route.videoStream, route.audioStream);

    std::string title, line;
    bool problem = true;
    // The first obstacle in this order is the one shown, so a missing plug-in outranks a lost
    // connection, and that outranks missing permission.
    if (!status_.installed) {
      line = "Install the Zoom Plugin: Add Input \u25B8 Zoom \u25B8 Download";
    } else if (status_.state == "joining" || (status_.state == "reconnecting" && joinWanted_)) {
      line = status_.state == "joining" ? "Connecting\u2026" : "Reconnecting\u2026";
    } else if (!connected) {
      line = status_.error.empty() ? "Not connected" : status_.error;
    } else if (!status_.permission) {
      line = permissionLine(status_, setup_.capture);
    } else if (chosen) {
      title = chosen->name;
      line = pictureOn ? "" : (share ? "Not sharing" : "Camera off");
      problem = false;
    } else {
      line = wanted.empty() ? "Waiting for participants" : wanted + " is not in the meeting";
    }
    // The key stands for what the card shows, for example "0|Ann|Camera off". A black card has no
    // text, so its key changes with the stream number alone.
    const std::string cardKey = blackCards
                                    ? "black|" + std::to_string(route.videoStream)
                                    : std::string(problem ? "1" : "0") + "|" + title + "|" + line;
    if (cardKey != route.cardKey) {
      QImage picture;
      if (blackCards) {
        picture = QImage(1280, 720, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::black);
      } else {
        picture = card(QString::fromStdString(title), QString::fromStdString(line), problem);
      }
      delivery::showCard(key, picture);
      route.cardKey = cardKey;
    }

    if (const InputState* input = std::as_const(Store::get()).input(key)) {
      const std::string name = route.participantName.empty() ? "Zoom" : route.participantName;
      if (input->title == name) {
        // A title that already equals the name counts as automatic and will follow the next
        // participant. A title typed by the user matches none of the cases below and is left
        // alone.
        route.lastTitle = name;
      } else if (input->title.empty() || input->title == "Zoom" ||
                 input->title == route.lastTitle) {
        route.lastTitle = name;
        // The store is changed from the event loop, after this pass has ended. Key and name are
        // captured as copies because the list they come from is gone by then.
        QTimer::singleShot(0, this, [key, name] {
          Store::get().updateInput(
              key, [&](InputState& in) { in.title = name; }, false);
        });
      }
    }
  }
  updateReturnSound();
}

}  // namespace brv::zoom
