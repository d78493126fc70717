// Other applications' sound as capture sources: "App Audio: <name>" records
// every playback stream of that application, "App Audio: All Sound (except
// Brivane)" every stream but this process's and its children's. Streams are
// found through the sound server and followed as they come and go.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace brv {
class AudioRing;
}

namespace brv::appaudio {

extern const std::string ALL;

// Always true; `reason` is left alone.
bool supported(std::string* reason);

// ALL, then "App Audio: " + the name of every other application that has a
// playback stream, each once, in byte order. Just ALL without a server.
std::vector<std::string> list();

// True when `pid` is this process or one of its direct children.
bool isSelf(int pid);

class Capture {
 public:
  // `name` begins with "App Audio: "; `ring` should have 2 channels.
  Capture(const std::string& name, std::shared_ptr<AudioRing> ring);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::string error;  // always empty: without a server the input is silent
  bool ok = false;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace brv::appaudio
