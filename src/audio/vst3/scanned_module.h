// What a scan learnt of one bundle and of each of its classes, their JSON
// form (the cache file's module objects and the scanning child's output),
// and the cache file "vst3-cache.json" in the data folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace brv::vst {

struct ScannedClass {
  std::string name;
  std::string vendor;
  std::string uid;  // 32 hexadecimal digits
  std::string category;
  std::string subCategories;  // joined with "|"
  std::string version;
  std::string sdkVersion;

  bool operator==(const ScannedClass&) const = default;
};

struct ScannedModule {
  std::string path;
  int64_t mtime = 0;
  bool ok = false;
  // No verdict yet: the scan ran out of time, was cancelled or its child
  // could not start (`error` says which). Such a bundle is neither good nor
  // failed: it is shown as not scanned yet and scanned again by the next
  // scan, whatever its time stamp.
  bool pending = false;
  std::string error;
  std::string method;  // "moduleinfo", "child" or "inprocess"
  std::vector<ScannedClass> classes;

  bool operator==(const ScannedModule&) const = default;
};

void to_json(nlohmann::json& j, const ScannedModule& m);
// Missing members and members of another type read as their defaults;
// class entries that are not objects are skipped. An entry of an older file
// that timed out, written before such entries were marked pending, reads as
// pending.
void from_json(const nlohmann::json& j, ScannedModule& m);

// The cache's file; a test may point it elsewhere (empty restores it).
std::string cachePath();
void setCachePathForTests(const std::string& path);

// The stored module list; empty when the file is missing, larger than
// kMaxCacheBytes, not JSON or not of the expected form.
std::vector<ScannedModule> loadCache();
// Replaces the file (a temporary file renamed over it).
void saveCache(const std::vector<ScannedModule>& modules);

// The error of a scan that ran out of time.
inline constexpr const char* kScanTimedOut = "Timed out while scanning";

inline constexpr int64_t kMaxCacheBytes = 8 * 1024 * 1024;

}  // namespace brv::vst
