// Per-module blobs of a preset read ahead of its install. A module whose
// blob is long (a rundown of thousands of rows) turns it into its own data
// when a production is installed; for a preset read and parsed away from the
// GUI thread (app/prepared_calls.h) that reading is done there too, and the
// module takes the result while the production is installed instead of
// reading the blob again on the GUI thread. A result is taken only for the
// very blob it was read from (the same storage under the same key), once.
#pragma once

#include <any>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brv {

struct ProductionState;

// Turns a module's blob into the module's data; runs on any thread, so it
// reads nothing but the blob.
using BlobReader = std::function<std::any(const nlohmann::json& blob)>;

// GUI thread: one reader per key of the production's ext.
void setBlobReader(const std::string& key, BlobReader reader);
void removeBlobReader(const std::string& key);

struct BlobRead {
  std::string key;
  const void* storage = nullptr;  // where the blob kept its members
  std::size_t size = 0;           // and how many it had
  std::any value;
};
using BlobsRead = std::vector<BlobRead>;
using BlobsReading = std::function<BlobsRead(const ProductionState&)>;

// GUI thread: the readers as they stand, for work on another thread: they
// read the blobs of the production it is given that have members.
BlobsReading blobReadersNow();

// GUI thread: while one lives, the blobs read ahead for the production being
// installed can be taken.
class InstallingBlobsRead {
 public:
  explicit InstallingBlobsRead(BlobsRead read);
  ~InstallingBlobsRead();
  InstallingBlobsRead(const InstallingBlobsRead&) = delete;
  InstallingBlobsRead& operator=(const InstallingBlobsRead&) = delete;

 private:
  BlobsRead previous_;
};

// GUI thread: what was read ahead from `blob` under `key`, once; empty when
// nothing was, or when `blob` is not the blob it was read from.
std::any takeBlobRead(const std::string& key, const nlohmann::json& blob);

}  // namespace brv
