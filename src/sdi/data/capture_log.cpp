/*
 * Files each captured frame into the record of its input and lets other threads read that record.
 * captured updates the frame-level fields, passes every packet to takePacket for statistics,
 * caption and teletext decoding and JSON decoding, and finally moves the packets into the
 * pass-through ring. All records sit in one map guarded by one mutex, which the functions here
 * that touch the map take themselves, except findOrAddInput and captureLog, whose callers must
 * hold it.
 */
#include "sdi/data/capture_log.h"

#include "sdi/codec/cdp.h"
#include "sdi/codec/decode.h"
#include "sdi/codec/sdp.h"
#include "sdi/data/clock.h"

namespace brv::sdidata {

namespace {

bool sameAddress(const sdi::Timecode& a, const sdi::Timecode& b) {
  return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds &&
         a.frames == b.frames;
}

void pushBounded(std::deque<nlohmann::json>& log, nlohmann::json entry) {
  log.push_back(std::move(entry));
  while (log.size() > kLogEntries) log.pop_front();
}

void takePacket(InputLog& log, const sdi::Anc& packet, double now) {
  // DID in the high byte and SDID in the low one: 0x61 and 0x01 give 0x6101.
  const uint16_t key = static_cast<uint16_t>(packet.did << 8 | packet.sdid);
  PacketStats& stats = log.packets[key];
  bool changed;
  // A zero count marks a record the map has just created. Its first packet counts as changed even
  // when its data is empty and so equals the default.
  if (stats.count == 0) {
    changed = true;
    stats.windowStartMs = now;
  } else {
    changed = stats.last.data != packet.data;
  }
  stats.count += 1;
  stats.lastMs = now;
  stats.lines.insert(packet.line);
  while (stats.lines.size() > kLinesPerKind) stats.lines.erase(stats.lines.begin());
  // The rate is refreshed by the first packet at least a second after the window began: 50 packets
  // in 1000 ms give 50. A kind that stops arriving keeps its last rate, and lastMs shows how old
  // that is.
  if (now - stats.windowStartMs >= 1000) {
    stats.perSecond = static_cast<double>(stats.count - stats.windowCount) * 1000.0 /
                      (now - stats.windowStartMs);
    stats.windowCount = stats.count;
    stats.windowStartMs = now;
  }

  if (packet.did == 0x43 && packet.sdid == 0x02) {
    // An identical packet repeated frame after frame is decoded once.
    if (packet.data != log.lastSdp) {
      for (const sdi::TeletextPacket& t : sdi::parseSdp(packet.data).lines) log.teletext.feed(t);
      log.lastSdp = packet.data;
    }
  } else if (packet.did == 0x61 && packet.sdid == 0x02) {
    if (packet.data.size() >= 3)
      log.captions.feed608((packet.data[0] & 0x80) ? 1 : 2, packet.data[1], packet.data[2]);
  } else if (packet.did == 0x61 && packet.sdid == 0x01) {
    // The check below reads the third data byte only once cdp.valid holds, so parseCdp must not
    // call a packet shorter than three bytes valid.
    const sdi::CdpInfo cdp = sdi::parseCdp(packet.data);
    // A packet whose length or checksum is wrong carries damaged captions:
    // it is counted and its triples are not decoded.
    const bool damaged = !cdp.valid || !cdp.error.empty() || packet.data[2] != packet.data.size();
    if (damaged) {
      log.packetsRefused += 1;
    } else {
      const int32_t previous = log.lastCdpSequence;
      const uint16_t s = cdp.sequence;
      if (previous >= 0) {
        if (s == static_cast<uint16_t>(previous)) {
          log.captionFramesRepeated += 1;
        } else {
          // The distance is taken modulo 65536 so that the counter may wrap: from 65535 to 1 is 2,
          // one frame lost. Distances of 2 to 99 count as loss; larger ones are taken as a jump of
          // the counter and add nothing.
          const int d = (s - previous + 65536) % 65536;
          if (d - 2 >= 0 && d - 2 <= 97) log.captionFramesLost += static_cast<uint64_t>(d - 1);
        }
      }
      log.lastCdpSequence = s;
      if (packet.data != log.lastCdp) {
        log.captions.feedCdp(cdp);
        log.lastCdp = packet.data;
      }
    }
  }

  // Decoding runs on changed data only, so an identical message sent again in succession adds no
  // second log entry.
  if (changed) {
    stats.decoded = sdi::decode(packet);
    if (!stats.decoded.is_null()) {
      const auto text = stats.decoded.find("text");
      nlohmann::json entry = {
          {"at", now},
          {"text", text != stats.decoded.end() && text->is_string() ? text->get<std::string>() : ""}};
      if (packet.did == 0x51 && packet.sdid == 0x52) {
        log.tally = stats.decoded;
      } else if (packet.did == 0x51 && packet.sdid == 0x53) {
        pushBounded(log.cameraControl, std::move(entry));
      } else if (packet.did == 0x41 && packet.sdid == 0x01) {
        log.payloadId = stats.decoded;
      } else if (packet.did == 0x41 && packet.sdid == 0x05) {
        log.afd = stats.decoded;
      } else if (packet.did == 0x41 && packet.sdid == 0x07) {
        entry["info"] = stats.decoded;
        pushBounded(log.scte104, std::move(entry));
      }
    }
  }
  // Has to follow the comparison above, which needs the previous packet.
  stats.last = packet;
}

}  // namespace

std::mutex& captureLogMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, InputLog>& captureLog() {
  static std::map<std::string, InputLog> log;
  return log;
}

InputLog& findOrAddInput(const std::string& inputKey) { return captureLog()[inputKey]; }

void captured(const std::string& inputKey, Capture&& capture, double fps) {
  // Read before locking, because nowMs may take the clock's own mutex and the two locks then do
  // not nest.
  const double now = nowMs();
  std::lock_guard lock(captureLogMutex());
  InputLog& log = findOrAddInput(inputKey);
  log.fps = fps;
  log.frames += 1;
  log.lastFrameMs = now;
  log.psf = capture.psf;
  log.packetsRead = capture.packetsRead;
  log.packetsRefused += capture.packetsRefused;
  if (!capture.colorspace.empty()) log.colorspace = capture.colorspace;
  if (!capture.hdr.is_null()) log.hdr = capture.hdr;
  if (!capture.timecodes.empty()) {
    // Compared before the new list replaces the old one. Only the first timecode decides, and a
    // frame without timecodes leaves the earlier ones and their times standing.
    if (log.timecodes.empty() ||
        !sameAddress(log.timecodes.front().timecode, capture.timecodes.front().timecode))
      log.timecodeChangedMs = now;
    for (const CapturedTimecode& tc : capture.timecodes)
      if (tc.recording) log.recordingFlagMs = now;
    log.timecodes = std::move(capture.timecodes);
    log.timecodesMs = now;
  }
  // takePacket must see the packets before the move into the ring empties the list.
  for (const sdi::Anc& packet : capture.packets) takePacket(log, packet, now);
  // A frame that was read but held no packets still gets a sequence number and a ring entry; a
  // frame that was not read gets neither.
  if (capture.packetsRead) {
    log.passSequence += 1;
    log.passRing.push_back({log.passSequence, std::move(capture.packets)});
    while (log.passRing.size() > kPassRingFrames) log.passRing.pop_front();
  }
}

void inputFormat(const std::string& inputKey, const nlohmann::json& format) {
  std::lock_guard lock(captureLogMutex());
  findOrAddInput(inputKey).format = format;
}

void inputClosed(const std::string& inputKey) {
  std::lock_guard lock(captureLogMutex());
  // Counters and decoder state go with the record, so a later frame under the same key starts from
  // the defaults.
  captureLog().erase(inputKey);
}

bool withInput(const std::string& inputKey, const std::function<void(const InputLog&)>& read) {
  std::lock_guard lock(captureLogMutex());
  const auto it = captureLog().find(inputKey);
  if (it == captureLog().end()) return false;
  // The mutex is not recursive: the callback must not call captured, withInput or any other
  // function here that locks it.
  read(it->second);
  return true;
}

std::vector<std::string> capturedKeys() {
  std::lock_guard lock(captureLogMutex());
  std::vector<std::string> keys;
  for (const auto& [key, log] : captureLog()) keys.push_back(key);
  return keys;
}

}  // namespace brv::sdidata
