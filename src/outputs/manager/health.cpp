// Watching the running outputs: error reports, the connection checks of
// streams and SRT outputs, the output status flags and the statistics.
#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <mutex>
#include <thread>

#include "app/store.h"
#include "outputs/enc/clock.h"
#include "outputs/manager/outputs.h"

namespace brv {

namespace {

// One digit per flag, in order: true, false, true gives "101".
std::string flags(const std::vector<bool>& v) {
  std::string s;
  for (bool b : v) s += b ? '1' : '0';
  return s;
}

}  // namespace

// Each report is logged, but just a fatal one for an entry still in entries_ goes further. A late
// error from an entry that has already left the list therefore stops nothing a second time.
void Outputs::onError(const std::string& id, const std::string& message, bool fatal, int tag) {
  EntryPtr entry = byId(id);
  const std::string label = entry ? entry->name : id;
  addLog(label + (fatal ? " error: " : ": ") + message);
  if (!fatal || !entry || std::find(entries_.begin(), entries_.end(), entry) == entries_.end()) return;
  // A stream with several sinks loses only the one that failed: with sinks on slots 0 and 2, a
  // fatal error tagged 2 removes slot 2 and slot 0 goes on. With a single sink left, or without a
  // tag, the whole entry is stopped.
  if (entry->kind == "stream" && tag >= 0 && entry->streamSinks.size() > 1) {
    auto it = entry->streamSinks.find(tag);
    if (it != entry->streamSinks.end()) {
      noteStreamFailure({tag}, message);
      entry->session->removeSink(it->second);
      entry->streamSinks.erase(it);
    }
  } else {
    // The entry ends with it: its end is told as this failure.
    entry->failure = message;
    noteStreamFailure(streamSlots(*entry), message);
    stopEntry(entry);
  }
  if (entry->kind == "record" || entry->kind == "record2" || entry->kind == "wav") {
    Store::get().update([&](ProductionState& p) { p.outputStatus.recordingError = message; }, false);
    // The wav entries do not outlast the recordings: once neither record nor record2 is active
    // they are stopped as well, while one still running keeps them going.
    if (!active("record", -1) && !active("record2", -1))
      for (const auto& wav : entriesOf("wav")) stopEntry(wav);
  }
  refreshFlags();
  if (hooks.toast) hooks.toast(QString::fromStdString(label + ": " + message), 5000);
}

// A livelan entry has one slot, its index; a stream entry has one for each sink. Negative slots
// are left out because noteStreamFailure uses the numbers as vector indexes. Other kinds give an
// empty list, for which noteStreamFailure does nothing.
std::vector<int> Outputs::streamSlots(const Entry& entry) {
  std::vector<int> slots;
  if (entry.kind == "livelan" && entry.index >= 0) slots.push_back(entry.index);
  if (entry.kind == "stream")
    for (const auto& [slot, sink] : entry.streamSinks)
      if (slot >= 0) slots.push_back(slot);
  return slots;
}

void Outputs::noteStreamFailure(const std::vector<int>& slots, const std::string& reason) {
  const std::vector<std::string>& now = Store::get().production.outputStatus.streamingError;
  // A slot past the end of the list counts as having no error, so an empty reason for it is no
  // change and the store is left alone.
  const bool changes = std::any_of(slots.begin(), slots.end(), [&](int slot) {
    const auto i = static_cast<std::size_t>(slot);
    return i < now.size() ? now[i] != reason : !reason.empty();
  });
  if (!changes) return;
  Store::get().update(
      [&](ProductionState& p) {
        std::vector<std::string>& errors = p.outputStatus.streamingError;
        for (const int slot : slots) {
          // Grows the list just far enough: slot 3 in a list of one makes it four long, with empty
          // texts for slots 1 and 2.
          if (errors.size() <= static_cast<std::size_t>(slot))
            errors.resize(static_cast<std::size_t>(slot) + 1);
          errors[static_cast<std::size_t>(slot)] = reason;
        }
      },
      false);
}

// Runs on healthTimer_ every 500 ms. It only gathers the state of this moment; applyHealth and
// applyLag compare it with the previous check and report the changes.
void Outputs::checkHealth() {
  std::vector<bool> downNow(5, false), connectedNow(kSrtOutputs, false);
  std::map<std::string, double> behindNow;
  for (const auto& e : entries_) {
    const enc::SessionStats stats = e->session->stats();
    if (stats.behind) behindNow[e->id] = stats.lagMs;
    if (e->kind != "stream" && e->kind != "srt") continue;
    for (const auto& sink : stats.sinks) {
      // Every state but "Running" counts as not healthy, so a sink that is still connecting is
      // marked down too. applyHealth tells a first connection from a lost one.
      const bool healthy = sink.state == "Running";
      if (e->kind == "stream" && !healthy && sink.tag >= 0 && sink.tag <= 4) downNow[static_cast<size_t>(sink.tag)] = true;
      if (e->kind == "srt" && healthy && e->index >= 0 && e->index < kSrtOutputs) connectedNow[static_cast<size_t>(e->index)] = true;
    }
  }
  applyHealth(std::move(downNow), connectedNow);
  applyLag(behindNow);
}

void Outputs::applyLag(const std::map<std::string, double>& behindNow) {
  for (const auto& [id, lagMs] : behindNow) {
    // An entry already in behind_ has been reported, so the warning comes once per spell and not
    // at every check.
    if (behind_.count(id)) continue;
    const EntryPtr entry = byId(id);
    const std::string text = (entry ? entry->name : id) + ": the encoder is falling behind (pictures wait " +
                             std::to_string(static_cast<long long>(lagMs)) +
                             " ms); the monitors are drawn less often until it catches up";
    addLog(text);
    if (hooks.toast) hooks.toast(QString::fromStdString(text), 8000);
  }
  for (const auto& id : behind_) {
    if (behindNow.count(id)) continue;
    const EntryPtr entry = byId(id);
    // An entry that ended while it was behind gets no message that it keeps up again.
    if (entry && std::find(entries_.begin(), entries_.end(), entry) != entries_.end())
      addLog(entry->name + ": the encoder keeps up again");
  }
  std::set<std::string> next;
  for (const auto& [id, lagMs] : behindNow) next.insert(id);
  // Only the set of ids counts here: a lag going from 120 to 300 ms changes nothing. When the set
  // does differ, behind_ is replaced before refreshFlags, which reads it for encoderBehind.
  if (next == behind_) return;
  behind_ = std::move(next);
  refreshFlags();
}

// Keeps a state per stream slot: 0 is not active or not yet up, 1 is up, 2 is lost. downNow is
// taken by value because a slot that has just come back is held down in it a little longer.
void Outputs::applyHealth(std::vector<bool> downNow, const std::vector<bool>& connectedNow) {
  for (int i = 0; i < 5; ++i) {
    const std::string label = "Stream " + std::to_string(i + 1);
    if (!streamActive(i)) {
      streamState_[i] = 0;
      continue;
    }
    if (downNow[static_cast<size_t>(i)]) {
      streamUpCount_[i] = 0;
      // Only a slot that was up can lose its connection. One still making its first connection
      // stays at 0 and is not announced as lost, though downNow marks it down.
      if (streamState_[i] == 1) {
        streamState_[i] = 2;
        addLog(label + ": the connection is lost, reconnecting");
        if (hooks.toast) hooks.toast(QString::fromStdString(label + ": the connection is lost, reconnecting"), 8000);
      }
    } else if (streamState_[i] == 2) {
      const int c = streamUpCount_[i]++;
      // The first two healthy checks after a loss (c is 0, then 1) still count as down; the third
      // reports the connection. Any bad check in between sets the count back to 0, so a flapping
      // link does not send a message each time.
      if (c <= 1) {
        downNow[static_cast<size_t>(i)] = true;
        continue;
      }
      addLog(label + ": connected again");
      if (hooks.toast) hooks.toast(QString::fromStdString(label + ": connected again"), 4000);
      streamState_[i] = 1;
    } else {
      streamState_[i] = 1;
    }
  }
  for (int i = 0; i < kSrtOutputs && i < static_cast<int>(connectedNow.size()); ++i) {
    const std::string label = "SRT Output " + std::to_string(i + 1);
    const bool now = connectedNow[static_cast<size_t>(i)];
    // Compares with the previous check, so srtConnected_ may be replaced only after this loop. A
    // disconnect is logged just while the output is active, which keeps a deliberate stop quiet.
    if (now == srtConnected_[static_cast<size_t>(i)]) continue;
    if (now)
      addLog(label + ": connected");
    else if (active("srt", i))
      addLog(label + ": disconnected");
  }
  if (downNow != streamDown_ || connectedNow != srtConnected_) {
    streamDown_ = downNow;
    srtConnected_ = connectedNow;
    refreshFlags();
  }
}

// Clears what an earlier run left in the slot. Without it, a slot restarted between two checks
// could keep state 2 and have its first connection told as a reconnection.
void Outputs::streamSlotStarts(int slot) {
  if (slot < 0 || slot >= 5) return;
  streamState_[slot] = 0;
  streamUpCount_[slot] = 0;
  streamDown_[static_cast<size_t>(slot)] = false;
}

void Outputs::refreshFlags() {
  const OutputStatus current = Store::get().production.outputStatus;
  OutputStatus next = current;
  next.recording = active("record", -1) || active("record2", -1);
  // The list has at least five slots and never shrinks: an empty one becomes 5 long, one of 8
  // stays at 8. All slots start as false and are then worked out anew.
  next.streaming.assign(std::max<size_t>(current.streaming.size(), 5), false);
  for (size_t i = 0; i < next.streaming.size(); ++i) next.streaming[i] = streamActive(static_cast<int>(i));
  next.srt.assign(std::max<size_t>(current.srt.size(), kSrtOutputs), false);
  for (size_t i = 0; i < next.srt.size(); ++i) next.srt[i] = active("srt", static_cast<int>(i));
  next.external = active("external", -1) || externalOn_;
  next.ziredAvazoz = active("ziredavazoz", -1);
  if (next.recording && current.recordingStart <= 0) {
    double first = 0;
    for (const char* kind : {"record", "record2"}) {
      // Takes the earlier of the two starts, with 0 meaning none: 2000 for record and 1500 for
      // record2 gives 1500. A recordingStart already set is kept, so a second recording does not
      // move it.
      const double s = startedOf(kind);
      if (s > 0 && (first == 0 || s < first)) first = s;
    }
    next.recordingStart = first;
  }
  if (current.streamingStart <= 0 && std::find(next.streaming.begin(), next.streaming.end(), true) != next.streaming.end())
    next.streamingStart = std::max(startedOf("stream"), startedOf("livelan"));
  next.fullscreen = fullscreenOpen(-1);
  for (int i = 0; i < 4 && i < static_cast<int>(next.fullscreenOn.size()); ++i)
    next.fullscreenOn[static_cast<size_t>(i)] = fullscreenOpen(i);
  next.streamingDown.assign(next.streaming.size(), false);
  // Masked with the active flag, so a stopped slot does not show as down even if streamDown_ still
  // holds its last state.
  for (size_t i = 0; i < next.streaming.size() && i < streamDown_.size(); ++i)
    next.streamingDown[i] = next.streaming[i] && streamDown_[i];
  next.encoderBehind = false;
  // Goes through the current entries rather than behind_, which can still name an entry that has
  // ended since the last check.
  for (const auto& e : entries_) next.encoderBehind = next.encoderBehind || behind_.count(e->id) > 0;
  next.srtConnected.assign(next.srt.size(), false);
  for (size_t i = 0; i < next.srt.size() && i < srtConnected_.size(); ++i)
    next.srtConnected[i] = next.srt[i] && srtConnected_[i];
  // This method is also connected to Store::changed, so an equal status must not be written back,
  // or its own updates could keep calling it.
  if (next == current) return;
  Store::get().update([&](ProductionState& p) { p.outputStatus = next; }, false);
  // The state line is printed only while the statistics printer runs, which init starts when
  // BRV_OUTPUTS_STATS is set.
  if (statsTimer_.isActive()) {
    std::printf("[outputs-state] recording=%d streaming=%s down=%s srt=%s srtConnected=%s external=%d ziredAvazoz=%d\n",
                next.recording ? 1 : 0, flags(next.streaming).c_str(), flags(next.streamingDown).c_str(),
                flags(next.srt).c_str(), flags(next.srtConnected).c_str(), next.external ? 1 : 0,
                next.ziredAvazoz ? 1 : 0);
    std::fflush(stdout);
  }
}

std::vector<Outputs::SessionInfo> Outputs::sessions() const {
  std::vector<SessionInfo> out;
  for (const auto& e : entries_) {
    SessionInfo i;
    i.id = e->id;
    i.kind = e->kind;
    i.name = e->name;
    i.source = e->source;
    i.audio = e->audio;
    i.resolution = e->resolution;
    i.codec = e->codec;
    i.target = e->target;
    i.file = e->file;
    i.input = e->input;
    i.index = e->index;
    i.started = e->started;
    for (const auto& [slot, sink] : e->streamSinks) i.streams.push_back(slot);
    i.stats = e->session->stats();
    if (!e->file.empty()) {
      QFileInfo fi(QString::fromStdString(e->file));
      // The size is read from disk at each call; a file that does not exist yet counts as 0 bytes.
      i.fileBytes = fi.exists() ? fi.size() : 0;
    }
    out.push_back(std::move(i));
  }
  return out;
}

QString Outputs::statsJson() const {
  // Taken once before the loop, so all durations in one report refer to the same moment.
  const double now = enc::epochMs();
  nlohmann::json list = nlohmann::json::array();
  for (const auto& s : sessions()) {
    nlohmann::json sinks = nlohmann::json::array();
    for (const auto& k : s.stats.sinks)
      sinks.push_back({{"label", k.label}, {"target", k.target}, {"error", k.error}, {"status", k.state},
                       {"bytes", k.bytes}, {"dropped", k.dropped}, {"reconnects", k.reconnects}, {"tag", k.tag},
                       {"kbps", k.kbps}, {"connectedMs", k.connectedMs}, {"lossPct", k.lossPct}, {"rttMs", k.rttMs}});
    list.push_back({{"id", s.id}, {"kind", s.kind}, {"name", s.name}, {"source", s.source}, {"audio", s.audio},
                    {"resolution", s.resolution}, {"codec", s.codec}, {"target", s.target}, {"file", s.file},
                    {"index", s.index}, {"encoder", s.stats.encoder}, {"audioEncoder", s.stats.audioEncoder},
                    {"durationMs", now - s.started}, {"frames", s.stats.frames}, {"dropped", s.stats.dropped},
                    {"duplicated", s.stats.duplicated}, {"behind", s.stats.behind}, {"lagMs", s.stats.lagMs},
                    {"bytes", s.stats.bytes}, {"fps", s.stats.fps}, {"kbps", s.stats.kbps},
                    {"fileBytes", s.fileBytes}, {"sinks", sinks}});
  }
  return QString::fromStdString(list.dump());
}

// Does not wait for the probe: until its results are there, callers get a default HwEncoders and
// have to ask again later.
enc::HwEncoders Outputs::hw() const {
  enc::HwEncoders out;
  if (enc::hardwareProbed(&out)) return out;
  // The probe runs once in the background. A process that exits meanwhile
  // waits for it here: the probe's lock and results are statics that exit
  // would otherwise destroy under the running thread.
  struct Probe {
    std::thread thread;
    ~Probe() {
      if (thread.joinable()) thread.join();
    }
  };
  static std::mutex startMutex;
  static Probe probe;
  std::lock_guard lock(startMutex);
  // The thread is joined only at exit, so it stays joinable after its work is done and this test
  // starts it just once. The lock keeps two callers from both starting it.
  if (!probe.thread.joinable()) probe.thread = std::thread([] { enc::probeHardware(); });
  return {};
}

std::string Outputs::srtSupport() const { return srtMethod(); }

std::string Outputs::statsLines() {
  std::string out = "[outputs-stats] " + statsJson().toStdString() + "\n";
  // onFrame changes groups_ on the render thread under the same mutex. The lock is taken after
  // statsJson, so the render thread does not wait while the sessions and file sizes are read.
  std::lock_guard lock(mutex_);
  for (const auto& [key, g] : groups_) {
    char line[512];
    // ticks counts the frames handled for the group and missed those for which the capture
    // returned no picture: ticks=600 missed=3 means 597 frames did not come back empty.
    std::snprintf(line, sizeof line, "[outputs-capture] %s ticks=%lld missed=%lld\n", key.c_str(),
                  static_cast<long long>(g.ticks), static_cast<long long>(g.missed));
    out += line;
  }
  return out;
}

}  // namespace brv
