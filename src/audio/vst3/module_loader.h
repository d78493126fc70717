// Loading a .vst3 bundle's shared library, its plug-in factory and the
// classes the factory lists. Bundles are checked before anything of them is
// loaded: a name that is not UTF-8, a link loop, or a binary that is not a
// shared library for this machine is refused with a reason.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/vst3/scanned_module.h"
#include "audio/vst3/vst3_abi.h"

namespace brv::vst {

// The binary of a bundle ("<name>.vst3/Contents/<arch>-linux/<name>.so",
// or the bundle itself when it is a file), or a reason in `error`.
std::string bundleBinary(const std::string& bundle, std::string* error);

// One loaded bundle. Destroying it releases the factory, runs the
// library's exit routine and unloads it.
class LoadedModule {
 public:
  struct Class {
    v3_tuid cid{};
    ScannedClass info;
  };

  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  static std::shared_ptr<LoadedModule> load(const std::string& bundle, std::string* error);

  const std::string& path() const { return path_; }
  v3_plugin_factory** factory() const { return factory_; }
  // Every class of the factory, whatever its category, in factory order.
  std::vector<Class> classes() const;

 private:
  LoadedModule() = default;
  std::string path_;
  void* handle_ = nullptr;
  v3_plugin_factory** factory_ = nullptr;
};

// Loads the bundle into this process and lists its classes.
ScannedModule scanInProcess(const std::string& bundle);

}  // namespace brv::vst
