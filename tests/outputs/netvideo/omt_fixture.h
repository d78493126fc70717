// Tests against the stand-in OMT library: its folder set before it
// loads, senders and receivers made through the loaded table, and the
// stand-in's record of the calls it saw.
#pragma once

#include <dlfcn.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "outputs/netvideo/omt/omt_discovery.h"
#include "outputs/netvideo/omt/omt_loader.h"
#include "standin_wire.h"
#include "test_support.h"

namespace brv::test {

inline std::string omtStandinDir(const char* variant = "omt") {
  return std::string(BRV_BINARY_DIR) + "/standin/" + variant;
}

// Points the loader at the stand-in; the next use of the library loads it.
// A discovery an earlier test left running stops first: its thread must
// not read the table while it loads again.
inline void useOmtStandin(const QTemporaryDir& announcements, const char* variant = "omt") {
  omt::stopDiscovery();
  setenv("OMT_RUNTIME_DIR", omtStandinDir(variant).c_str(), 1);
  setenv("BRV_STANDIN_DIR", announcements.path().toUtf8().constData(), 1);
  omt::resetForTests();
}

inline std::string omtAddress(const std::string& name) { return standin::hostName() + " (" + name + ")"; }

// The calls the stand-in saw, one line each.
inline std::string omtStandinLog(const char* variant = "omt") {
  void* h = dlopen((omtStandinDir(variant) + "/libomt.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return {};
  auto fn = reinterpret_cast<const char* (*)()>(dlsym(h, "brv_standin_omt_log"));
  std::string text = fn ? fn() : "";
  dlclose(h);
  return text;
}

inline bool logHas(const std::string& line) { return omtStandinLog().find(line + "\n") != std::string::npos; }

// A stand-in OMT sender made through the table.
struct OmtTestSender {
  explicit OmtTestSender(const std::string& name) : lib(omt::lib()) {
    if (lib) sender = lib->send_create(name.c_str(), 0);
  }
  ~OmtTestSender() {
    if (sender) lib->send_destroy(sender);
  }
  void sendVideo(std::int32_t codec, int w, int h, int stride, const std::vector<std::uint8_t>& bytes,
                 int flags = 0, int rateN = 30, int rateD = 1, int colourSpace = 709, int dataLength = -1) {
    omt::MediaFrame f;
    f.type = omt::kTypeVideo;
    f.codec = codec;
    f.width = w;
    f.height = h;
    f.stride = stride;
    f.flags = flags;
    f.frameRateN = rateN;
    f.frameRateD = rateD;
    f.colourSpace = colourSpace;
    f.data = const_cast<std::uint8_t*>(bytes.data());
    f.dataLength = dataLength >= 0 ? dataLength : int(bytes.size());
    lib->send(sender, &f);
  }
  void sendAudio(int rate, int channels, const std::vector<float>& planar) {
    omt::MediaFrame f;
    f.type = omt::kTypeAudio;
    f.codec = omt::kFpa1;
    f.sampleRate = rate;
    f.channels = channels;
    f.samplesPerChannel = int(planar.size()) / channels;
    f.data = const_cast<float*>(planar.data());
    f.dataLength = int(planar.size() * 4);
    lib->send(sender, &f);
  }
  const omt::Lib* lib;
  omt::send_t sender = nullptr;
};

// A stand-in receiver of one address: the next frame of a type, copied.
struct OmtTestReceiver {
  explicit OmtTestReceiver(const std::string& address) : lib(omt::lib()) {
    receiver = lib->receive_create(address.c_str(), 6, 1, 0);
  }
  ~OmtTestReceiver() { lib->receive_destroy(receiver); }
  bool next(std::int32_t type, omt::MediaFrame& out, std::vector<std::uint8_t>& bytes,
            const std::function<void()>& feed = {}, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (feed) feed();
      omt::MediaFrame* f = lib->receive(receiver, 6, 50);
      if (!f || f->type != type) continue;
      out = *f;
      const auto* p = static_cast<const std::uint8_t*>(f->data);
      bytes.assign(p, p + f->dataLength);
      out.data = nullptr;
      return true;
    }
    return false;
  }
  const omt::Lib* lib;
  omt::receive_t receiver = nullptr;
};

}  // namespace brv::test
