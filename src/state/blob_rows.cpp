// The records of the rows writes of a blob's long list changed.
#include "state/blob_rows.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace brv {

namespace {

// A write that changed more rows than this says nothing of them: a reader
// does better comparing the list than copying so much of it.
constexpr std::size_t kMostRows = 4096;
// The records of the latest writes are kept, this many and this many rows
// in all at most; a reader that last saw a blob before them compares.
constexpr std::size_t kRecordsKept = 1024;
constexpr std::size_t kRowsKept = 65536;
// A reader follows the writes back this far from the blob it reads.
constexpr int kLongestChain = 256;

struct Record {
  std::string key, member;
  std::uint64_t before = 0;  // the revision the write changed
  std::vector<std::size_t> rows;
};

struct Records {
  std::mutex lock;
  std::map<std::uint64_t, Record> byRevision;
  std::size_t rows = 0;  // in all the records
};

Records& records() {
  static Records* kept = new Records();  // lives until exit
  return *kept;
}

}  // namespace

void writeBlobRows(ProductionBlobs& blobs, const std::string& key, const std::string& member,
                   const std::function<void(json& blob, BlobRows& rows)>& change) {
  const std::uint64_t before = blobs.revision(key);
  json& blob = blobs.write(key);
  const std::uint64_t after = blobs.revision(key);
  BlobRows rows;
  change(blob, rows);
  if (rows.resized || rows.changed.size() > kMostRows) return;
  std::sort(rows.changed.begin(), rows.changed.end());
  rows.changed.erase(std::unique(rows.changed.begin(), rows.changed.end()), rows.changed.end());
  Records& kept = records();
  const std::lock_guard lock(kept.lock);
  kept.rows += rows.changed.size();
  kept.byRevision.emplace(after, Record{key, member, before, std::move(rows.changed)});
  while (kept.byRevision.size() > kRecordsKept || kept.rows > kRowsKept) {
    kept.rows -= kept.byRevision.begin()->second.rows.size();
    kept.byRevision.erase(kept.byRevision.begin());
  }
}

std::optional<std::vector<std::size_t>> blobRowsChangedSince(const ProductionBlobs& blobs,
                                                             std::string_view key,
                                                             std::string_view member,
                                                             std::uint64_t since) {
  std::uint64_t at = blobs.revision(key);
  std::vector<std::size_t> rows;
  if (at == since) return rows;
  Records& kept = records();
  const std::lock_guard lock(kept.lock);
  for (int step = 0; step < kLongestChain && rows.size() <= kMostRows; ++step) {
    const auto it = kept.byRevision.find(at);
    if (it == kept.byRevision.end() || it->second.key != key || it->second.member != member)
      return std::nullopt;
    rows.insert(rows.end(), it->second.rows.begin(), it->second.rows.end());
    at = it->second.before;
    if (at == since) {
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
      return rows;
    }
  }
  return std::nullopt;
}

}  // namespace brv
