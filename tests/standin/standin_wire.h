// The stand-in runtimes' transport: sources announced as files in one
// folder ($BRV_STANDIN_DIR), pictures and sound as length-prefixed messages
// over an abstract UNIX socket per source, tally and camera commands back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brv::standin {

enum MsgType : std::int32_t { MsgVideo = 1, MsgAudio = 2, MsgTally = 3, MsgPtz = 4, MsgMeta = 5 };

struct MsgHeader {
  std::uint32_t magic = 0x4e565342;  // "BSVN"
  std::int32_t type = 0;
  std::int32_t v[8] = {};
  std::int64_t timestamp = 0;
  std::uint32_t bytes = 0;  // payload after the header
};

struct Announced {
  std::string name, url, socket;
  int pid = 0;
};

// The announcement folder: $BRV_STANDIN_DIR, else /tmp.
std::string folder();
// Sources announced with this file suffix whose process still runs.
std::vector<Announced> announced(const std::string& suffix);
// Writes the announcement; returns its file path.
std::string announce(const std::string& suffix, const Announced& a);

// A listening socket at the abstract name; -1 on failure.
int listenAt(const std::string& name);
int connectTo(const std::string& name);
bool writeAll(int fd, const void* data, std::size_t n);
bool readAll(int fd, void* data, std::size_t n);
// Reads and forgets n bytes; false when the peer went first.
bool skip(int fd, std::size_t n);
bool sendMsg(int fd, const MsgHeader& h, const void* payload);
// The host name in capitals, as the stand-ins prefix their source names.
std::string hostName();

}  // namespace brv::standin
