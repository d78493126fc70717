// What happens to a call once its session runs: connection and loss, the
// peer's control messages, and the end of the call.
#include <QDebug>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/store.h"
#include "call/call_service.h"
#include "call/control_messages.h"
#include "call/guest_source.h"
#include "call/return_feed.h"
#include "call/session.h"
#include "engine/audio_engine.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/switching/automation.h"
#include "state/input_state.h"

namespace brv::call {

namespace {

// Fifteen seconds in microseconds, the unit of nowUs(). hangup() adds it to the current time to
// get the deadline after which tick() gives up on a lost peer.
constexpr std::int64_t kGraceUs = 15000000;

CallSource defaultCallSettings() {
  CallSource s;
  s.returnResolution = "1280x720";
  s.guestResolution = "1280x720";
  return s;
}

}  // namespace

// The trigger slot can be empty, in which case the event passes without effect.
void CallService::fire(const std::string& key, const char* trigger) {
  const auto& fireTrigger = switching::automation().fireTrigger;
  if (fireTrigger) fireTrigger(engine_, key, trigger);
}

// Writes the call state into the input first and fires the trigger afterwards, so whatever the
// trigger starts already sees the new state. With quiet set only the trigger is left out; the
// input is still updated. An input that no longer exists is skipped along with its trigger.
void CallService::setConnected(const std::string& key, bool connected, const std::string& name,
                               bool quiet) {
  if (!std::as_const(Store::get()).input(key)) return;
  Store::get().updateInput(
      key,
      [&](InputState& input) {
        if (!input.source.call) input.source.call = defaultCallSettings();
        input.source.call->connected = connected;
        input.source.call->guestName = connected ? name : std::string();
        input.title = connected ? name : std::string("Brivane Call");
        input.hasAudio = true;
      },
      false);
  if (!quiet) fire(key, connected ? "OnCallConnected" : "OnCallDisconnected");
}

// Can run more than once for one call. A connection that recovers from a short interruption only
// has its loss timer cleared here, while the rest runs for the first connection of this entry.
void CallService::connectionEstablished(const std::string& key, CallEntry& entry) {
  entry.lostSinceUs = 0;
  if (entry.connected) return;
  entry.connected = entry.wasConnected = true;
  attempts_.erase(key);
  entry.mediaChangedUs = nowUs();
  openTap(key, entry);
  updateReturnTargets();
  // A key still in lost_ means the peer returned within its grace time. That value is passed as
  // quiet below, so a return does not fire OnCallConnected a second time.
  const bool back = lost_.erase(key) > 0;
  const std::string name = entry.name;
  setConnected(key, true, name, back);
  const QString text = QString::fromStdString(name) + (back ? " reconnected" : " connected");
  addChatLine({}, text, true);
  qInfo().noquote() << "Brivane Call:" << QString::fromStdString(name)
                    << (back ? "reconnected" : "connected");
}

// Ends a call in every case the same way: the entry is taken out of calls_, its tap, view and
// capture are released, and the session is closed on jobs_. What differs is the aftermath, where
// the peer either gets a grace time in lost_ or is reported as disconnected.
void CallService::hangup(const std::string& key, Notify notify, bool quiet, bool mayReturn) {
  const auto it = calls_.find(key);
  if (it == calls_.end()) return;
  // The entry leaves the map before anything else happens, so a nested call for the same key finds
  // nothing and returns at once. References into calls_ that callers hold for this key are dead
  // from here on.
  CallEntry entry = std::move(it->second);
  calls_.erase(it);
  const std::string stats = entry.session ? entry.session->statsLine() : std::string("no media");
  // A peer may come back only if it was connected or is already being waited for. A retry that
  // fails during the grace time therefore stays in the waiting state, while a first call that
  // never connected does not enter it.
  const bool keep = mayReturn && !shuttingDown_ && (entry.connected || lost_.count(key));
  delivery::setActive(key, 0, keep);
  closeTap(entry);
  holdView(entry, std::nullopt);
  std::uint64_t returned = 0, misses = 0;
  returnFeed_->remove(key, returned, misses);
  if (Compositor* compositor = engine_.compositor()) compositor->releaseCapture("call:" + key);
  // A join request that is still waiting for its answer gets one now, as nothing else would
  // complete it once the entry is gone.
  if (entry.reply && !entry.reply->done) refuse(*entry.reply, 503, "The call was closed");
  qInfo().noquote() << "Brivane Call:" << QString::fromStdString(entry.name)
                    << (entry.wasConnected ? "disconnected —" : "call closed —")
                    << QString::fromStdString(stats)
                    << QStringLiteral("; return view: %1 frames, %2 capture misses").arg(returned).arg(misses);
  if (entry.session) {
    const std::string message = notify == Notify::Bye    ? byeMessage()
                                : notify == Notify::Away ? awayMessage()
                                                         : std::string();
    // The pause would block the calling thread, so it runs as a job. The job keeps its own session
    // pointer because entry ends with this function.
    jobs_.post([session = entry.session, message] {
      // The notice leaves before the connection goes down.
      if (!message.empty() && session->sendControl(message))
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      session->close();
    });
  }
  if (keep) {
    // An existing deadline is kept. With a loss at 0 s and a failed retry at 10 s, the wait still
    // ends at 15 s instead of moving to 25 s.
    if (!lost_.count(key)) {
      lost_[key] = {nowUs() + kGraceUs, entry.name};
      addChatLine({}, QString::fromStdString(entry.name) +
                          " connection lost — waiting for it to come back",
                  true);
    }
  } else if (!entry.connected) {
    // For a call that never connected this does nothing unless an earlier loss is recorded, so no
    // disconnect is reported for a peer that was never there.
    forgetLost(key, quiet);
  } else {
    setConnected(key, false, {}, quiet);
    addChatLine({}, QString::fromStdString(entry.name) + " disconnected", true);
  }
}

// The new tap is added and handed to the session before the old one is removed, so the session is
// not left with a removed tap when the bus changes. For key "k1" and bus A the tap is named
// "mm:k1:A".
void CallService::openTap(const std::string& key, CallEntry& entry) {
  AudioEngine* audio = engine_.audioEngine();
  if (!audio) return;
  std::shared_ptr<AudioTap> previous = std::move(entry.tap);
  // The peer hears the bus without its own sound.
  entry.tap = audio->addTap("mm:" + key + ":" + std::string(1, entry.bus), 2);
  if (entry.session) entry.session->setTap(entry.tap);
  if (previous) audio->removeTap(previous);
}

void CallService::closeTap(CallEntry& entry) {
  if (!entry.tap) return;
  // The session lets go of the tap before the audio engine removes it.
  if (entry.session) entry.session->setTap(nullptr);
  if (AudioEngine* audio = engine_.audioEngine()) audio->removeTap(entry.tap);
  entry.tap.reset();
}

// Keeps the interest in a view balanced: one add when the view is taken, one remove when it
// changes or ends. The early return matters because updateReturnTargets() comes through here on
// each rendered frame.
void CallService::holdView(CallEntry& entry, const std::optional<ViewKind>& view) {
  if (entry.viewHeld == view) return;
  if (entry.viewHeld) engine_.removeViewInterest(*entry.viewHeld);
  entry.viewHeld = view;
  if (view) engine_.addViewInterest(*view);
}

// Builds the whole target list anew instead of patching it, so ended calls drop out by themselves.
// During shutdown the list stays empty.
void CallService::updateReturnTargets() {
  std::vector<ReturnTarget> targets;
  if (!shuttingDown_)
    for (auto& [key, entry] : calls_) {
      if (!entry.connected || !entry.session) continue;
      ReturnTarget t;
      t.key = key;
      t.captureId = "call:" + key;
      t.session = entry.session;
      const std::optional<ViewKind> view = returnView(entry.config.videoSource);
      holdView(entry, view);
      // Without a view to show the target stays in the list and is marked black, so the call
      // itself goes on.
      t.black = !view;
      if (view) t.view = *view;
      t.width = entry.config.returnWidth;
      t.height = entry.config.returnHeight;
      t.fps = entry.config.returnFps;
      targets.push_back(std::move(t));
    }
  returnFeed_->setTargets(std::move(targets), Store::get().settings.performance.clockAdjustment);
}

void CallService::forgetLost(const std::string& key, bool quiet) {
  const auto it = lost_.find(key);
  if (it == lost_.end()) return;
  // The name lives in the record that is erased next, hence the copy.
  const std::string name = it->second.name;
  lost_.erase(it);
  // A newer call under the same key may already be running, and its active state must not be
  // overwritten.
  if (!calls_.count(key)) delivery::setActive(key, 0, false);
  setConnected(key, false, {}, quiet);
  addChatLine({}, QString::fromStdString(name) + " disconnected", true);
}

void CallService::onSessionState(std::uint64_t serial, int state) {
  std::string key;
  CallEntry* entry = entryOf(serial, &key);
  // Session events are matched by serial, not by key. A late event from a session that has been
  // replaced finds no entry and is dropped.
  if (!entry) return;
  if (state == 1) {
    connectionEstablished(key, *entry);
  } else if (state == 0) {
    // Only the first loss is stamped. Repeated reports do not restart the 6 s that tick() allows
    // before it hangs up.
    if (entry->lostSinceUs == 0) entry->lostSinceUs = nowUs();
  } else {
    hangup(key, Notify::None, false, true);
  }
}

void CallService::onSessionControl(std::uint64_t serial, const std::string& text) {
  std::string key;
  CallEntry* entry = entryOf(serial, &key);
  if (!entry) return;
  const ControlMessage message = parseControl(text);
  if (message.type.empty()) {
    qInfo().noquote() << "Brivane Call: ignored a control message that is not a JSON message from"
                      << QString::fromStdString(entry->name);
    return;
  }
  // hangup() destroys the entry, so the name is copied before the branches that may call it.
  const std::string name = entry->name;
  if (message.type == "away") {
    qInfo().noquote() << "Brivane Call:" << QString::fromStdString(name) << "went away";
    // "away" leaves the peer its grace time to return, whereas "bye" below ends the call for good.
    hangup(key, Notify::None, false, true);
  } else if (message.type == "bye") {
    hangup(key, Notify::None, false, false);
  } else if (message.type == "chat") {
    if (message.text.empty()) return;
    addChatLine(QString::fromStdString(name), QString::fromStdString(message.text), false);
    broadcastChat(name, message.text, serial);
  } else if (message.type == "settings" && entry->client && message.video) {
    // The called host asks for another picture; a guest's are ignored.
    const RemoteVideo& v = *message.video;
    // Only positive values are taken over, and width and height only as a pair: a message with
    // width 1920, height 0 and fps 25 becomes {"fps":25}. The result replaces the previous request
    // as a whole and is stored as text, which storeChanged() reads again whenever it rebuilds the
    // configuration.
    nlohmann::json video = nlohmann::json::object();
    if (v.width > 0 && v.height > 0) video["width"] = v.width, video["height"] = v.height;
    if (v.fps > 0) video["fps"] = v.fps;
    if (v.maxKbps > 0) video["maxKbps"] = v.maxKbps;
    entry->remoteSettings = video.dump();
    applyRemoteSettings(key, *entry);
  } else if (message.type == "reconnect" && entry->client) {
    qInfo().noquote() << "Brivane Call:" << QString::fromStdString(name) << "asks to call again";
    hangup(key, Notify::None, false, true);
  }
}

}  // namespace brv::call
