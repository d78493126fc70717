/*
 * Hands out paths the build fixed as C strings; folder paths are built once under a lock and stay
 * valid, since map nodes do not move.
 */
#include "build_dirs.h"

#include <map>
#include <mutex>
#include <string>

namespace brv::test {

const char* sourceDir() { return BRV_SOURCE_DIR_PATH; }

const char* binaryDir() { return BRV_BINARY_DIR_PATH; }

const char* folderDataDir(const char* folder) {
  static std::mutex mutex;
  static std::map<std::string, std::string> dirs;
  const std::lock_guard lock(mutex);
  auto [it, added] = dirs.try_emplace(folder);
  if (added) it->second = std::string(BRV_SOURCE_DIR_PATH) + "/tests/" + folder + "/data";
  return it->second.c_str();
}

}  // namespace brv::test
