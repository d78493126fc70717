/*
 * Builds what each SDI output sends beside its picture, one frame at a time. outputFrame gathers
 * new packets from the source's capture log, steadies the house timecode, adds the output's own
 * captions, teletext, queued packets, AFD, tally and camera control, and gives every packet a
 * line. State per output lives in outputs() under outputsMutex, from outputStarted to
 * outputStopped. Queued packets are remembered by frame number until outputFrameDone reports that
 * frame, so a dropped frame's packets go back in the queue.
 */
#include "sdi/data/output_path.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "sdi/codec/afd.h"
#include "sdi/codec/camera_control.h"
#include "sdi/codec/cdp.h"
#include "sdi/codec/sdp.h"
#include "sdi/data/capture_log.h"
#include "sdi/data/clock.h"
#include "sdi/data/house_clock.h"
#include "sdi/data/settings.h"

namespace brv::sdidata {

namespace {

int defaultLine(const sdi::Anc& p) {
  if (p.did == 0x41 && p.sdid == 0x05) return 11;
  if (p.did == 0x61) return 12;
  if (p.did == 0x43) return 13;
  if (p.did == 0x41 && p.sdid == 0x07) return 14;
  if (p.did == 0x51 && p.sdid == 0x52) return 15;
  if (p.did == 0x51 && p.sdid == 0x53) return 16;
  return 17;
}

// Decides which captured packets go through. Captions, teletext and AFD are held back when this
// output makes its own, so that a frame doesn't carry two competing versions.
bool passes(const sdi::Anc& p, const SdiSettings& s, bool captions, bool teletext) {
  if (p.did == 0x41 && p.sdid == 0x01) return false;
  if (p.did == 0x41 && p.sdid == 0x05) return s.afd == "Off";
  if (p.did == 0x51 && (p.sdid == 0x52 || p.sdid == 0x53)) return s.passCamera;
  if (p.did == 0x60 || p.did == 0x80 || p.did == 0xF4) return false;
  if (p.did == 0x61) return !captions;
  if (p.did == 0x43 && p.sdid == 0x02) return !teletext;
  return true;
}

// Every packet on a VANC line: a line of 8 or below is the kind's default;
// a taken line moves the packet up, to at most 40. The frame's own packets
// (after the `passed` ones at the front) choose first.
void assignLines(std::vector<sdi::Anc>& packets, size_t passed) {
  std::vector<uint32_t> taken;  // a frame holds a handful of packets
  taken.reserve(packets.size());
  auto isTaken = [&taken](uint32_t line) {
    return std::find(taken.begin(), taken.end(), line) != taken.end();
  };
  auto place = [&](sdi::Anc& p) {
    uint32_t line = p.line <= 8 ? static_cast<uint32_t>(defaultLine(p)) : p.line;
    const uint32_t cap = line > 40 ? line : 40;
    while (line < cap && isTaken(line)) ++line;
    p.line = line;
    taken.push_back(line);
  };
  for (size_t i = passed; i < packets.size(); ++i) place(packets[i]);
  for (size_t i = 0; i < passed; ++i) place(packets[i]);
}

}  // namespace

uint32_t userBitsOf(const std::string& setting) {
  if (setting.empty() || setting == "Off") return 0;
  // Tested before the hex reading, which would take the "Da" of "Date" as 0xDA. Day 25 of month 3
  // in year 24 becomes 0x240325, each decimal digit in its own four bits.
  if (setting == "Date") {
    const std::time_t t = std::time(nullptr);
    std::tm parts{};
    localtime_r(&t, &parts);
    auto bcd = [](int v) { return static_cast<uint32_t>((v / 10) << 4 | (v % 10)); };
    return bcd(parts.tm_mday) | bcd(parts.tm_mon + 1) << 8 | bcd((parts.tm_year + 1900) % 100) << 16;
  }
  return static_cast<uint32_t>(std::strtoul(setting.c_str(), nullptr, 16));
}

void outputStarted(int index, const OutView& view, const nlohmann::json& caps) {
  std::lock_guard lock(outputsMutex());
  OutState& out = outputs()[index];
  // A restart begins with empty queues, history and counters, so nothing queued for the earlier
  // run is sent.
  out = OutState{};
  out.view = view;
  out.caps = caps;
  out.teletext.pageNumber = currentSettings().teletextPage;
}

void outputStopped(int index) {
  std::lock_guard lock(outputsMutex());
  outputs().erase(index);
}

bool outputWantsAnc() { return true; }
bool outputWantsTimecode() { return currentSettings().tcMode != "Off"; }
bool outputWants10Bit() { return currentSettings().tenBit; }

OutFrame outputFrame(int index, const OutView& view, uint64_t frameNumber, int64_t clock) {
  const std::shared_ptr<const SdiSettings> settings = sharedSettings();
  const SdiSettings& s = *settings;
  const std::shared_ptr<const OnAir> shared = sharedOnAir();
  const OnAir& air = *shared;
  const int rate = sdi::nominalRate(view.fps);
  const bool drop = s.dropFrame && sdi::dropRate(view.fps);
  int64_t house = 0;
  const bool timecodeOn = houseFrames(s, house, view.fps);
  std::string source;
  if (s.passAnc) {
    if (view.kind == 1 || view.kind == 5 || view.kind == 7) source = air.program;
    else if (view.kind == 0 || view.kind == 4) source = air.preview;
    else if (view.kind == 2) source = view.key;
  }

  OutFrame frame;
  // The capture-log and run-clock locks are taken below while this one is held. Code that holds
  // either of them must not then ask for this one, or the two threads can deadlock.
  std::lock_guard lock(outputsMutex());
  OutState& out = outputs()[index];

  std::vector<sdi::Anc> candidates;
  if (!source.empty()) {
    std::lock_guard captureLock(captureLogMutex());
    const auto it = captureLog().find(source);
    if (it != captureLog().end()) {
      const InputLog& log = it->second;
      // A new source starts at the log's current sequence, so packets captured before the switch
      // are skipped. If the source has no log yet, passSource stays as it was and the switch
      // happens once the log appears.
      if (source != out.passSource) {
        out.passSource = source;
        out.passSequence = log.passSequence;
      }
      for (const PacketFrame& f : log.passRing) {
        // With passSequence at 10 and frames 9 to 12 in the ring, 11 and 12 are taken, both into
        // this one output frame.
        if (f.sequence <= out.passSequence) continue;
        candidates.insert(candidates.end(), f.packets.begin(), f.packets.end());
        out.passSequence = f.sequence;
      }
    }
  }

  if (timecodeOn) {
    // One buffer per playout thread: the key costs no allocation per frame.
    thread_local std::string key;
    key.clear();
    // A change of mode, start text or drop-frame breaks the match with the last key, and the
    // timecode then jumps straight to the house value.
    key.append(s.tcMode).append("|").append(s.tcStart).append(drop ? "|d" : "");
    const uint64_t jam = runClocks().jamCount;  // the run-clock lock inside the outputs lock
    const int64_t f = clock >= 0 ? clock : static_cast<int64_t>(std::llround(nowMs() * rate / 1000.0));
    const bool counting = s.tcMode == "Free Run" || s.tcMode == "Time of Day" ||
                          s.tcMode == "Time of Day (UTC)" || s.tcMode == "Record Run";
    const int64_t tolerance = counting ? rate : 2;
    int64_t v = house;
    const int64_t step = f - out.lastClockFrames;
    // Sends last value plus elapsed frames while the house count stays close, hiding its jitter.
    // After 1000 and one step, 1001 is expected: a house count of 1002 still sends 1001. A count
    // of 1004 sends 1002 in Record Run, catching up a frame at a time, but exceeds the tolerance
    // of 2 in Input mode and is sent as it is. Free Run isn't nudged.
    if (out.hadTimecode && step > 0 && step <= rate && key == out.lastTimecodeKey &&
        jam == out.lastJamCount) {
      const int64_t expected = out.lastTimecodeFrames + step;
      const int64_t d = house - expected;
      if (std::llabs(d) <= tolerance) {
        v = expected;
        if (s.tcMode != "Free Run") {
          if (d >= 2) v = expected + 1;
          else if (d <= -2) v = expected - 1;
        }
      }
    }
    out.lastTimecodeFrames = v;
    out.lastClockFrames = f;
    out.lastJamCount = jam;
    out.lastTimecodeKey = key;
    out.hadTimecode = true;
    frame.hasTimecode = true;
    frame.timecode = sdi::fromFrames(v, rate, drop);
    frame.userBits = userBitsOf(s.userBits);
    frame.recordTrigger = s.recordTrigger;
    frame.recording = air.recording;
    out.timecode = frame.timecode.str();
  } else {
    out.hadTimecode = false;
    out.timecode.clear();
  }

  const int rateCode = sdi::cdpRateCode(view.fps);
  const bool captions = s.cea608 && rateCode != 0 && out.captionsOn;
  const bool teletext = s.teletext && out.teletextOn;

  frame.packets.reserve(candidates.size() + out.sendQueue.size() + 6);
  for (sdi::Anc& c : candidates)
    if (passes(c, s, captions, teletext)) frame.packets.push_back(std::move(c));
  // Marks where the passed packets end; the output's own must be appended after this point for
  // assignLines to let them choose lines first.
  const size_t passed = frame.packets.size();

  if (captions) {
    const std::vector<sdi::CcTriple> cc = out.captions.next(rateCode, frameNumber);
    frame.packets.push_back(
        {0x61, 0x01, 0, 0, sdi::buildCdp(cc, rateCode, out.cdpSequence, frame.hasTimecode ? &frame.timecode : nullptr)});
    ++out.cdpSequence;
  }
  if (teletext) {
    const std::vector<sdi::TeletextPacket> t = out.teletext.next(5, frameNumber, rate);
    if (!t.empty()) {
      frame.packets.push_back({0x43, 0x02, 0, 0, sdi::buildSdp(t, out.sdpSequence)});
      ++out.sdpSequence;
    }
  }
  SentFrame sent;
  while (!out.sendQueue.empty()) {
    // The copy for a possible resend must be made before the move on the next line empties the
    // packet.
    sent.packets.push_back(out.sendQueue.front());
    frame.packets.push_back(std::move(out.sendQueue.front()));
    out.sendQueue.pop_front();
  }
  if (s.afd != "Off")
    frame.packets.push_back({0x41, 0x05, 0, 0, sdi::buildAfd(std::atoi(s.afd.c_str()), s.afdWide, 0, 0, 0)});
  if (s.tally && !air.cameras.empty()) {
    int highest = 0;
    for (const auto& [key, camera] : air.cameras) highest = std::max(highest, camera);
    highest = std::min(highest, 508);
    // One pair per camera number, program first and preview second. Cameras 1 and 4 give four
    // pairs, with 2 and 3 left false.
    std::vector<std::pair<bool, bool>> pairs(static_cast<size_t>(highest));
    for (const auto& [key, camera] : air.cameras) {
      if (camera < 1 || camera > highest) continue;
      if (air.programKeys.count(key)) pairs[static_cast<size_t>(camera - 1)].first = true;
      if (air.previewKeys.count(key)) pairs[static_cast<size_t>(camera - 1)].second = true;
    }
    frame.packets.push_back({0x51, 0x52, 15, 0, sdi::buildTally(pairs, false, false)});
  }
  if (!s.cameraControl) {
    // Drops waiting commands while camera control is off, so old ones don't reach the cameras when
    // it is turned on again.
    out.cameraQueue.clear();
  } else if (!out.cameraQueue.empty()) {
    std::vector<uint8_t> p = sdi::takeCameraPacket(out.cameraQueue);
    if (!p.empty()) {
      sent.camera = p;
      frame.packets.push_back({0x51, 0x53, 16, 0, std::move(p)});
    }
  }
  if (s.hdr != "Off") {
    frame.hdr = true;
    frame.eotf = s.hdr == "PQ" ? 2 : (s.hdr == "HLG" ? 3 : 0);
    frame.colorspace = s.hdr == "SDR Rec.709" ? "Rec.709" : "Rec.2020";
    frame.maxCll = s.maxCll;
    frame.maxFall = s.maxFall;
    frame.maxLum = s.maxLum;
    frame.minLum = s.minLum;
  }

  assignLines(frame.packets, passed);

  out.frames += 1;
  for (const sdi::Anc& p : frame.packets) out.packets[static_cast<uint16_t>(p.did << 8 | p.sdid)] += 1;
  // Only frames that carried queued packets or camera data are kept, at most 64; a drop reported
  // after its entry has gone resends nothing.
  if (!sent.packets.empty() || !sent.camera.empty()) {
    out.history[frameNumber] = std::move(sent);
    while (out.history.size() > 64) out.history.erase(out.history.begin());
  }
  return frame;
}

void outputFrameDone(int index, uint64_t frameNumber, bool dropped) {
  std::lock_guard lock(outputsMutex());
  const auto it = outputs().find(index);
  if (it == outputs().end()) return;
  OutState& out = it->second;
  const auto h = out.history.find(frameNumber);
  if (h == out.history.end()) return;
  if (dropped) {
    // Puts the packets back at the front in their old order, ahead of those queued since. Erasing
    // the entry below makes a second report for the same frame do nothing.
    out.sendQueue.insert(out.sendQueue.begin(), h->second.packets.begin(), h->second.packets.end());
    if (!h->second.camera.empty()) out.cameraQueue.push_front(h->second.camera);
    out.resentAfterDrop += 1;
  }
  out.history.erase(h);
}

}  // namespace brv::sdidata
