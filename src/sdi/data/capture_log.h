// What arrives beside the video of every DeckLink input: timecodes, a
// statistic per ancillary packet kind, the caption and teletext decoders,
// the last SCTE-104 and camera-control messages, AFD, payload identifier,
// tally, HDR metadata, and the packets of the last frames for
// pass-through. One log for the process, under one lock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "sdi/codec/anc.h"
#include "sdi/codec/caption_decoder.h"
#include "sdi/codec/teletext_decoder.h"
#include "sdi/codec/timecode.h"

namespace brv::sdidata {

struct CapturedTimecode {
  std::string kind;  // "RP188 VITC1", "RP188 LTC", "VITC", ...
  sdi::Timecode timecode;
  uint32_t userBits = 0;
  bool recording = false;
  bool recordingTrigger = false;
};

// One captured frame's data, handed over by the capture thread.
struct Capture {
  std::vector<CapturedTimecode> timecodes;
  std::vector<sdi::Anc> packets;
  bool packetsRead = false;
  bool psf = false;
  nlohmann::json hdr;  // null: none
  std::string colorspace;
  // Packets the input's reader refused (bad checksum, data count past the
  // packet, parity errors).
  uint64_t packetsRefused = 0;
};

struct PacketStats {
  sdi::Anc last;
  uint64_t count = 0;
  double lastMs = 0;
  nlohmann::json decoded;
  std::set<uint32_t> lines;  // at most 24, the largest kept
  double perSecond = 0;
  uint64_t windowCount = 0;
  double windowStartMs = 0;
};

struct PacketFrame {
  uint64_t sequence = 0;
  std::vector<sdi::Anc> packets;
};

struct InputLog {
  double fps = 0;
  uint64_t frames = 0;
  double lastFrameMs = 0;
  std::vector<CapturedTimecode> timecodes;
  double timecodesMs = 0;
  double timecodeChangedMs = 0;
  double recordingFlagMs = 0;
  std::map<uint16_t, PacketStats> packets;
  std::deque<PacketFrame> passRing;  // at most 8
  uint64_t passSequence = 0;
  bool packetsRead = false;
  int32_t lastCdpSequence = -1;
  uint64_t captionFramesLost = 0;
  uint64_t captionFramesRepeated = 0;
  uint64_t packetsRefused = 0;
  sdi::CaptionDecoder captions;
  sdi::TeletextDecoder teletext;
  std::vector<uint8_t> lastCdp;
  std::vector<uint8_t> lastSdp;
  std::deque<nlohmann::json> scte104;        // at most 20
  std::deque<nlohmann::json> cameraControl;  // at most 20
  nlohmann::json afd;
  nlohmann::json payloadId;
  nlohmann::json tally;
  nlohmann::json hdr;
  std::string colorspace;
  bool psf = false;
  nlohmann::json format;
};

inline constexpr size_t kPassRingFrames = 8;
inline constexpr size_t kLogEntries = 20;
inline constexpr size_t kLinesPerKind = 24;

void captured(const std::string& inputKey, Capture&& capture, double fps);
void inputFormat(const std::string& inputKey, const nlohmann::json& format);
void inputClosed(const std::string& inputKey);

std::mutex& captureLogMutex();
// The log itself; only with captureLogMutex held.
std::map<std::string, InputLog>& captureLog();
// The record of a key, created with its defaults; lock held.
InputLog& findOrAddInput(const std::string& inputKey);
// Runs `read` on the input's record under the lock; false when there is none.
bool withInput(const std::string& inputKey, const std::function<void(const InputLog&)>& read);
// Keys that have a record.
std::vector<std::string> capturedKeys();

}  // namespace brv::sdidata
