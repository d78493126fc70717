// Feedback to controllers: the production as a list of messages, sent when
// its bytes change; full dumps on request; the audio meters.
#include <cmath>

#include "app/module_ext.h"
#include "app/store.h"
#include "control/osc/osc_server.h"
#include "engine/engine.h"

namespace brv {

namespace {

// Three decimals, then single precision, as controllers are sent it.
float rounded(double v) { return static_cast<float>(std::round(v * 1000.0) / 1000.0); }

// 0 stands for no input, whether the key is unset or names an input the store does not have.
std::int32_t numberOf(Store& store, const std::optional<std::string>& key) {
  if (!key) return 0;
  const InputState* input = std::as_const(store).input(*key);
  return input ? input->number : 0;
}

osc::Message intMessage(std::string address, std::int64_t v) {
  return {std::move(address), {osc::Arg::integer(static_cast<std::int32_t>(v))}};
}

// Rounding also limits traffic: 0.50012 and 0.50034 both encode as 0.5, so feedbackTick sees no
// change between them.
osc::Message floatMessage(std::string address, double v) {
  return {std::move(address), {osc::Arg::real(rounded(v))}};
}

}  // namespace

// Gives one digit per input in the order of production.inputs; snapshot relies on that order to
// find an input's digit by its index.
std::string OscServer::tallyText() const {
  // The switcher's tally is the live one: the run-time status copies it
  // only when it republishes, up to a second later.
  const std::set<std::string>& program = engine_.switcher().programTally();
  const std::set<std::string>& preview = engine_.switcher().previewTally();
  std::string text;
  text.reserve(store_.production.inputs.size());
  for (const InputState& input : std::as_const(store_.production.inputs)) {
    // Program is tested first, so an input in both tallies shows as 1.
    if (program.count(input.key)) text += '1';
    else if (preview.count(input.key)) text += '2';
    else text += '0';
  }
  return text;
}

// For callers without a tally at hand. feedbackTick passes its own, so that the text it compared
// is also the one it sends.
std::vector<osc::Message> OscServer::snapshot() const { return snapshot(tallyText()); }

std::vector<osc::Message> OscServer::snapshot(const std::string& tally) const {
  const ProductionState& p = store_.production;
  std::vector<osc::Message> list;
  list.reserve(4 * p.inputs.size() + 20);
  list.push_back(intMessage("/brv/active", numberOf(store_, p.active)));
  list.push_back(intMessage("/brv/preview", numberOf(store_, p.preview)));
  list.push_back(intMessage("/brv/inputs", static_cast<std::int64_t>(p.inputs.size())));
  for (std::size_t k = 0; k < p.inputs.size(); ++k) {
    const InputState& input = p.inputs[k];
    const std::string number = std::to_string(input.number);
    const std::string base = "/brv/input/" + number + "/";
    // The digit becomes its number, '2' giving 2. An input beyond the end of the text counts as
    // off.
    list.push_back(intMessage("/brv/tally/" + number, k < tally.size() ? tally[k] - '0' : 0));
    // Levels are stored in percent and sent as fractions: 75 goes out as 0.75.
    list.push_back(floatMessage(base + "volume", input.audio.volume / 100.0));
    list.push_back({base + "name", {osc::Arg::string(input.title)}});
    list.push_back(intMessage(base + "mute", input.audio.muted ? 1 : 0));
  }
  list.push_back(floatMessage("/brv/master/volume", p.audio.master.volume / 100.0));
  list.push_back(intMessage("/brv/master/mute", p.audio.master.muted ? 1 : 0));
  // All eight channels are listed even when fewer overlays exist, so a controller gets a 0 for the
  // others.
  for (int ch = 1; ch <= 8; ++ch) {
    std::int32_t shown = 0;
    if (static_cast<std::size_t>(ch) <= p.overlays.size()) {
      const OverlayState& overlay = p.overlays[ch - 1];
      // An overlay may keep its input while it is off, so the phase decides whether the number is
      // shown.
      if (overlay.phase != "off") shown = numberOf(store_, overlay.input);
    }
    list.push_back(intMessage("/brv/overlay/" + std::to_string(ch), shown));
  }
  list.push_back(intMessage("/brv/ftb", p.fadeToBlack ? 1 : 0));
  // While a transition runs the T-bar follows its progress.
  const auto status = engine_.frameLoop().runTimeStatus();
  list.push_back(floatMessage("/brv/tbar", status->transitionActive ? status->transitionProgress : p.tbar));
  const OutputStatus& out = p.outputStatus;
  list.push_back(intMessage("/brv/recording", out.recording ? 1 : 0));
  bool streaming = false;
  for (bool live : out.streaming) streaming = streaming || live;
  list.push_back(intMessage("/brv/streaming", streaming ? 1 : 0));
  list.push_back(intMessage("/brv/external", out.external ? 1 : 0));
  list.push_back(intMessage("/brv/ziredavazoz", out.ziredAvazoz ? 1 : 0));
  std::int64_t page = 0;
  const nlohmann::json deck = settingsExt("deck");
  if (deck.is_object()) {
    auto it = deck.find("page");
    if (it != deck.end() && it->is_number_integer()) page = it->get<std::int64_t>();
  }
  // Pages are stored from 0 and sent from 1; without a stored page this sends 1.
  list.push_back(intMessage("/brv/deck/page", page + 1));
  return list;
}

// Being a set, it gives a receiver that is both target and subscriber each message once.
std::set<OscServer::Dest> OscServer::destinations() const {
  std::set<Dest> dests(resolvedTargets.begin(), resolvedTargets.end());
  dests.insert(subscribers.begin(), subscribers.end());
  if (config.replyToSender && lastSender) dests.insert(*lastSender);
  return dests;
}

void OscServer::dump(const std::set<Dest>& requested) {
  // One full dump a second per destination: a spoofed request cannot turn
  // the server into an amplifier against someone else.
  const std::int64_t now = nowMs();
  std::vector<Dest> dests;
  for (const Dest& d : requested) {
    auto it = lastDump_.find(d);
    // The second test lets a dump through when the stored time lies ahead of now, as after the
    // clock was set back; otherwise that destination would wait until the clock caught up.
    if (it != lastDump_.end() && now - it->second < kDumpIntervalMs && now >= it->second) continue;
    dests.push_back(d);
  }
  if (dests.empty()) return;
  // A dump costs a message per address of the state: over all
  // destinations together a few a second, however many senders ask.
  const std::int64_t second = frameClock_();
  if (second - dumpSecondStartNs_ >= 1'000'000'000LL) {
    dumpSecondStartNs_ = second;
    dumpsThisSecond_ = 0;
  }
  // Leaves before lastDump_ is written, so a destination turned away by the shared limit is not
  // also held by its own interval.
  if (dumpsThisSecond_ >= kDumpsPerSecond) return;
  ++dumpsThisSecond_;
  // Entries older than the interval no longer hold anything back, so dropping them changes no
  // decision and keeps the map from growing with each new sender.
  if (lastDump_.size() > 256) std::erase_if(lastDump_, [&](const auto& e) { return now - e.second >= kDumpIntervalMs; });
  for (const Dest& d : dests) lastDump_[d] = now;
  for (const osc::Message& m : snapshot()) {
    std::string bytes = osc::encode(m);
    for (const Dest& d : dests) sendTo(d, m, bytes, false);
    lastSent[m.address].bytes = std::move(bytes);
  }
}

void OscServer::feedbackTick() {
  const std::set<Dest> dests = destinations();
  // Leaves before the revision is recorded, so changes made while nobody listens are still noticed
  // once a destination appears.
  if (dests.empty()) return;
  const auto revision = static_cast<std::int64_t>(store_.changeCount());
  std::string tally = tallyText();
  // The tally is compared as well because it comes from the switcher, not from the store's change
  // count.
  if (revision == lastRevision && tally == lastTally) return;
  lastRevision = revision;
  lastTally = std::move(tally);
  const std::uint64_t tick = ++tick_;
  std::string bytes;
  for (const osc::Message& m : snapshot(lastTally)) {
    // encodeInto appends, so the buffer has to be emptied for each message.
    bytes.clear();
    osc::encodeInto(m, bytes);
    auto [it, added] = lastSent.try_emplace(m.address);
    // Marked before the comparison below: an unchanged address must carry this tick too, or the
    // sweep at the end would treat it as gone.
    it->second.tick = tick;
    if (!added && it->second.bytes == bytes) continue;
    it->second.bytes = bytes;
    for (const Dest& d : dests) sendTo(d, m, bytes, false);
  }
  // Addresses the snapshot no longer has: a tally goes off, the rest is
  // forgotten.
  for (auto it = lastSent.begin(); it != lastSent.end();) {
    if (it->second.tick == tick) {
      ++it;
      continue;
    }
    // If input 5 is removed, /brv/tally/5 gets a final 0 so that its lamp goes out, while
    // /brv/input/5/name is dropped without a message.
    if (it->first.rfind("/brv/tally/", 0) == 0) {
      const osc::Message off = intMessage(it->first, 0);
      const std::string offBytes = osc::encode(off);
      for (const Dest& d : dests) sendTo(d, off, offBytes, false);
    }
    it = lastSent.erase(it);
  }
}

void OscServer::meterTick() {
  if (!config.meters) return;
  const std::set<Dest> dests = destinations();
  if (dests.empty()) return;
  const auto status = engine_.frameLoop().runTimeStatus();
  auto sendMeter = [&](std::string address, const MeterPair& levels) {
    const osc::Message m{std::move(address), {osc::Arg::real(rounded(levels[0])), osc::Arg::real(rounded(levels[1]))}};
    std::string bytes = osc::encode(m);
    // A new address starts with an empty string, which no encoded message equals, so its first
    // levels are sent in any case; after that steady levels send nothing.
    std::string& last = lastMeters[m.address];
    if (last == bytes) return;
    last = bytes;
    for (const Dest& d : dests) sendTo(d, m, bytes, true);
  };
  sendMeter("/brv/master/meter", status->meters.master);
  if (!config.inputMeters) return;
  for (const InputState& input : std::as_const(store_.production.inputs)) {
    auto it = status->meters.inputs.find(input.key);
    // An input without levels is sent as 0, 0, so its meter drops instead of standing at the last
    // value.
    sendMeter("/brv/input/" + std::to_string(input.number) + "/meter",
              it != status->meters.inputs.end() ? it->second : MeterPair{0, 0});
  }
}

}  // namespace brv
