#include "app/blobs_read_ahead.h"

#include <map>
#include <memory>
#include <utility>

#include "app/background_free.h"
#include "app/gui_thread.h"
#include "state/production_state.h"

namespace brv {

using nlohmann::json;

namespace {

std::map<std::string, BlobReader>& readers() {
  static std::map<std::string, BlobReader> all;
  return all;
}

BlobsRead& installing() {
  static BlobsRead read;
  return read;
}

// Where a blob keeps its members; null for one without (nothing to gain).
const void* storageOf(const json& blob) {
  if (blob.is_object()) return &blob.get_ref<const json::object_t&>();
  if (blob.is_array()) return &blob.get_ref<const json::array_t&>();
  return nullptr;
}

}  // namespace

void setBlobReader(const std::string& key, BlobReader reader) {
  BRV_GUI_THREAD_ONLY();
  readers()[key] = std::move(reader);
}

void removeBlobReader(const std::string& key) {
  BRV_GUI_THREAD_ONLY();
  readers().erase(key);
}

BlobsReading blobReadersNow() {
  BRV_GUI_THREAD_ONLY();
  return [now = readers()](const ProductionState& production) {
    BlobsRead read;
    if (!production.ext.is_object()) return read;
    for (const auto& [key, reader] : now) {
      const auto blob = production.ext.find(key);
      if (blob == production.ext.end() || !storageOf(*blob)) continue;
      // A reader that fails leaves its blob to the module's own reading.
      try {
        read.push_back({key, storageOf(*blob), blob->size(), reader(*blob)});
      } catch (...) {
      }
    }
    return read;
  };
}

InstallingBlobsRead::InstallingBlobsRead(BlobsRead read)
    : previous_(std::exchange(installing(), std::move(read))) {
  BRV_GUI_THREAD_ONLY();
}

InstallingBlobsRead::~InstallingBlobsRead() {
  // What no module took may be long: it is freed on a worker.
  freeValueInBackground(std::exchange(installing(), std::move(previous_)));
}

std::any takeBlobRead(const std::string& key, const json& blob) {
  BRV_GUI_THREAD_ONLY();
  const void* storage = storageOf(blob);
  for (BlobRead& read : installing())
    if (read.key == key && storage && read.storage == storage && read.size == blob.size() &&
        read.value.has_value())
      return std::exchange(read.value, std::any());
  return {};
}

}  // namespace brv
