// Shared set-up of the VST3 host's tests: the test plug-ins built under
// <build>/tests/vst3, the test scanning child, no standard folders, and a
// cache file of the test's own.
#pragma once

#include <QTemporaryDir>
#include <string>

#include "audio/vst3/scanned_module.h"
#include "audio/vst3/scanner.h"
#include "build_dirs.h"
#include "state/audio_strip.h"

namespace brv::test {

inline std::string vstBundles() { return std::string(BRV_BINARY_DIR) + "/tests/vst3"; }
inline std::string vstBundle(const std::string& name) {
  return vstBundles() + "/" + name + ".vst3";
}

struct VstHostSetup {
  VstHostSetup() {
    vst::setScanExecutableForTests(std::string(BRV_BINARY_DIR) +
                                   "/tests/audio/vst3_plugins/brv_vst3_scan_child");
    vst::setDefaultFoldersForTests({});
    vst::setCachePathForTests(dir.path().toStdString() + "/vst3-cache.json");
  }
  ~VstHostSetup() {
    vst::setScanExecutableForTests({});
    vst::setCachePathForTests({});
  }
  QTemporaryDir dir;
};

inline PluginSlot vstSlot(const std::string& bundle, const std::string& id = "slot1") {
  PluginSlot slot;
  slot.id = id;
  slot.path = vstBundle(bundle);
  return slot;
}

}  // namespace brv::test
