// The state of every running DeckLink output (encoders, queues, counters,
// the history of one-shot packets) and the on-air snapshot, each under its
// own lock. Lock order: outputsMutex first, then at most one of the
// settings, capture-log or run-clock locks; the on-air lock alone.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "sdi/codec/anc.h"
#include "sdi/codec/caption_encoder.h"
#include "sdi/codec/teletext_encoder.h"

namespace brv::sdidata {

// What an output shows: its view kind (1 Output, 5 Mix, 7: the programme;
// 0 Preview, 4: the preview; 2 Input: its own input), rate and device.
struct OutView {
  int kind = 1;
  std::string key;
  double fps = 25;
  int width = 1920;
  int height = 1080;
  std::string device;
};

struct SentFrame {
  std::vector<sdi::Anc> packets;
  std::vector<uint8_t> camera;
};

struct OutState {
  // Camera commands waiting beyond this are dropped, oldest first.
  static constexpr size_t kMaxCameraCommands = 1024;
  static constexpr size_t kMaxSendQueue = 1024;

  OutView view;
  nlohmann::json caps;
  bool hadTimecode = false;
  int64_t lastTimecodeFrames = 0;
  int64_t lastClockFrames = 0;
  uint64_t lastJamCount = 0;
  std::string lastTimecodeKey;
  sdi::CaptionEncoder captions;
  bool captionsOn = false;
  sdi::TeletextEncoder teletext;
  bool teletextOn = false;
  std::deque<std::vector<uint8_t>> cameraQueue;
  std::deque<sdi::Anc> sendQueue;
  uint16_t cdpSequence = 0;
  uint16_t sdpSequence = 0;
  uint64_t passSequence = 0;
  std::string passSource;
  std::map<uint64_t, SentFrame> history;  // at most 64
  uint64_t frames = 0;
  uint64_t resentAfterDrop = 0;
  std::map<uint16_t, uint64_t> packets;  // DID x 256 + SDID to packets sent
  std::string timecode;

  void queueCamera(std::vector<uint8_t> command);
  void queueSend(sdi::Anc packet);
};

std::mutex& outputsMutex();
// Output index to record; only with outputsMutex held.
std::map<int, OutState>& outputs();

struct OnAir {
  std::string program;
  std::string preview;
  std::set<std::string> programKeys;
  std::set<std::string> previewKeys;
  bool recording = false;
  std::map<std::string, int> cameras;
};

OnAir onAir();
// The same snapshot without copying it (the playout threads' form).
std::shared_ptr<const OnAir> sharedOnAir();
void setOnAir(OnAir snapshot);

}  // namespace brv::sdidata
