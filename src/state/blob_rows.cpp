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
  std::optional<BlobRows::Splice> splice;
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
  if (rows.resized || rows.changed.size() + (rows.splice ? rows.splice->inserted : 0) > kMostRows)
    return;
  std::sort(rows.changed.begin(), rows.changed.end());
  rows.changed.erase(std::unique(rows.changed.begin(), rows.changed.end()), rows.changed.end());
  Records& kept = records();
  const std::lock_guard lock(kept.lock);
  kept.rows += rows.changed.size() + 1;
  kept.byRevision.emplace(after, Record{key, member, before, std::move(rows.changed), rows.splice});
  while (kept.byRevision.size() > kRecordsKept || kept.rows > kRowsKept) {
    kept.rows -= kept.byRevision.begin()->second.rows.size() + 1;
    kept.byRevision.erase(kept.byRevision.begin());
  }
}

std::optional<BlobRowsSince> blobRowsSince(const ProductionBlobs& blobs, std::string_view key,
                                           std::string_view member, std::uint64_t since) {
  std::uint64_t at = blobs.revision(key);
  BlobRowsSince told;
  std::vector<std::size_t>& rows = told.changed;
  if (at == since) return told;
  Records& kept = records();
  const std::lock_guard lock(kept.lock);
  for (int step = 0; step < kLongestChain && rows.size() <= kMostRows; ++step) {
    const auto it = kept.byRevision.find(at);
    if (it == kept.byRevision.end() || it->second.key != key || it->second.member != member)
      return std::nullopt;
    rows.insert(rows.end(), it->second.rows.begin(), it->second.rows.end());
    at = it->second.before;
    // The rows of the writes after a splice are placed as they are now;
    // those of a write before it would have to be moved along: a splice
    // is told only as the first write since.
    if (it->second.splice && at != since) return std::nullopt;
    if (at == since) {
      told.splice = it->second.splice;
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
      return told;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::size_t>> blobRowsChangedSince(const ProductionBlobs& blobs,
                                                             std::string_view key,
                                                             std::string_view member,
                                                             std::uint64_t since) {
  std::optional<BlobRowsSince> told = blobRowsSince(blobs, key, member, since);
  if (!told || told->splice) return std::nullopt;
  return std::move(told->changed);
}

}  // namespace brv
