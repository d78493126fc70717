// Tests against the stand-in NDI runtime: the runtime folder and the
// announcement folder set before the runtime loads, a sender made through the
// loaded table, and the stand-in's record of what receivers were asked.
#pragma once

#include <dlfcn.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

#include "outputs/netvideo/ndi/ndi_discovery.h"
#include "outputs/netvideo/ndi/ndi_loader.h"
#include "test_support.h"

namespace brv::test {

inline std::string standinDir(const char* variant = "ndi") {
  return std::string(BRV_BINARY_DIR) + "/standin/" + variant;
}

// Points the loader at the stand-in; the next use of the runtime loads it.
// A discovery an earlier test left running stops first: its thread must
// not read the table while it loads again.
inline void useStandin(const QTemporaryDir& announcements, const char* variant = "ndi") {
  ndi::stopDiscovery();
  setenv("NDI_RUNTIME_DIR_V6", standinDir(variant).c_str(), 1);
  unsetenv("NDI_RUNTIME_DIR_V5");
  setenv("BRV_STANDIN_DIR", announcements.path().toUtf8().constData(), 1);
  ndi::resetForTests();
}

// What the stand-in's receivers were asked to do, one line each.
inline std::string standinLog() {
  void* h = dlopen((standinDir() + "/libndi.so.6").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return {};
  auto fn = reinterpret_cast<const char* (*)()>(dlsym(h, "brv_standin_ndi_log"));
  std::string text = fn ? fn() : "";
  dlclose(h);
  return text;
}

// A stand-in NDI sender of one picture layout, made through the table.
struct TestSender {
  explicit TestSender(const std::string& name) {
    ndi::send_create_t settings;
    settings.p_ndi_name = name.c_str();
    lib = ndi::lib();
    if (lib) sender = lib->send_create(&settings);
  }
  ~TestSender() {
    if (sender) lib->send_destroy(sender);
  }
  void sendVideo(std::uint32_t fourcc, int w, int h, int stride, const std::vector<std::uint8_t>& bytes,
                 int rateN = 30000, int rateD = 1001, int format = ndi::frame_format_type_progressive,
                 std::int64_t timestamp = 0) {
    ndi::video_frame_v2_t f;
    f.xres = w;
    f.yres = h;
    f.FourCC = fourcc;
    f.frame_rate_N = rateN;
    f.frame_rate_D = rateD;
    f.frame_format_type = format;
    f.line_stride_in_bytes = stride;
    f.timestamp = timestamp;
    f.p_data = const_cast<std::uint8_t*>(bytes.data());
    lib->send_send_video_v2(sender, &f);
  }
  void sendAudio(int rate, int channels, const std::vector<float>& planar) {
    ndi::audio_frame_v3_t a;
    a.sample_rate = rate;
    a.no_channels = channels;
    a.no_samples = int(planar.size()) / channels;
    a.channel_stride_in_bytes = a.no_samples * 4;
    a.p_data = reinterpret_cast<std::uint8_t*>(const_cast<float*>(planar.data()));
    lib->send_send_audio_v3(sender, &a);
  }
  int connections() const { return lib->send_get_no_connections(sender, 0); }
  const ndi::Lib* lib = nullptr;
  ndi::send_instance_t sender = nullptr;
};

}  // namespace brv::test
