// The state one Custom input's source shares between the GUI thread, its
// worker thread and the compositor's render thread; every field is guarded
// by `mutex`.
#pragma once

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/view_kind.h"
#include "sources/custom/exchange.h"

namespace brv {
struct AudioTap;
}

namespace brv::custom {

struct VideoSlot {
  std::string name;
  std::string source;
  std::string captureName;
  ViewKind view;
  bool capturing = false;
  bool interest = false;
  bool multiviewUser = false;
  std::vector<std::uint8_t> ready;
  std::vector<std::uint8_t> spare;
  bool fresh = false;
};

struct AudioSlot {
  std::string name;
  std::string source;
  std::string tapName;
  std::shared_ptr<AudioTap> tap;
  SoundPort port;
};

struct Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::string key;
  std::vector<VideoSlot> video;
  std::vector<AudioSlot> audio;
  std::int32_t width = 960;
  std::int32_t height = 540;
  double fps = 30.0;
  std::uint64_t configGeneration = 0;
  nlohmann::json controls = nlohmann::json::array();
  nlohmann::json values = nlohmann::json::object();
  std::uint64_t valuesGeneration = 1;
  std::vector<std::string> events;
  QString script;
  // Why the script may not run now ("Script not approved"); empty: it may.
  QString blocked;
  // SHA-256 (hex) the script file must have; empty: any content.
  std::string approvedHash;
  std::uint64_t scriptGeneration = 1;
  std::uint64_t readyCount = 0;
  std::uint64_t readyAck = 0;
  bool frameWanted = false;
  bool stop = false;
  bool live = false;
  bool preview = false;
  // Child pid of the running host (0: none), for status readers.
  long long pid = 0;
};

// Every live Custom source's Shared, for the compositor hook.
void addInstance(const std::shared_ptr<Shared>& shared);
void removeInstance(const std::shared_ptr<Shared>& shared);
std::vector<std::shared_ptr<Shared>> instances();

}  // namespace brv::custom
