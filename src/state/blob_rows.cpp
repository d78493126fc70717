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
constexpr std::size_t kLongestChain = 256;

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

// The writes of a chain composed, the earliest first: the splices in the
// places of the blob before the chain, and the rows changed besides, placed
// as after the writes composed so far.
class ComposedRows {
 public:
  // Composes a splice placed as after the writes so far; false when it
  // does not fit them.
  bool splice(const BlobRows::Splice& next) {
    if (next.removed == 0 && next.inserted == 0) return true;
    using Row = std::int64_t;
    const Row from = static_cast<Row>(next.at);
    const Row to = from + static_cast<Row>(next.removed);
    // The splices made so far that `next` overlaps or touches, where they
    // lie now, are merged into it; `moved` is how far those before it moved
    // the rows.
    Row moved = 0;
    std::size_t first = 0;
    for (; first < splices_.size(); ++first) {
      const BlobRows::Splice& s = splices_[first];
      if (static_cast<Row>(s.at + s.inserted) + moved >= from) break;
      moved += static_cast<Row>(s.inserted) - static_cast<Row>(s.removed);
    }
    const Row movedBefore = moved;
    Row low = from, high = to;
    std::size_t last = first;
    for (; last < splices_.size(); ++last) {
      const BlobRows::Splice& s = splices_[last];
      const Row now = static_cast<Row>(s.at) + moved;
      if (now > to) break;
      low = std::min(low, now);
      high = std::max(high, now + static_cast<Row>(s.inserted));
      moved += static_cast<Row>(s.inserted) - static_cast<Row>(s.removed);
    }
    // From `low` to `high` as they lie now, the rows are taken out and the
    // splice's own put in: the merged splice, placed as before the chain.
    const Row wasLow = low - movedBefore, wasHigh = high - moved;
    const Row inserted =
        high - low - static_cast<Row>(next.removed) + static_cast<Row>(next.inserted);
    if (wasLow < 0 || wasHigh < wasLow || inserted < 0) return false;
    const auto gone = splices_.erase(splices_.begin() + static_cast<std::ptrdiff_t>(first),
                                     splices_.begin() + static_cast<std::ptrdiff_t>(last));
    if (wasHigh > wasLow || inserted > 0)
      splices_.insert(gone, BlobRows::Splice{static_cast<std::size_t>(wasLow),
                                             static_cast<std::size_t>(wasHigh - wasLow),
                                             static_cast<std::size_t>(inserted)});
    // The rows changed before move along with the splice, or go with it.
    std::size_t kept = 0;
    for (const std::size_t r : changed_) {
      if (r < next.at)
        changed_[kept++] = r;
      else if (r >= next.at + next.removed)
        changed_[kept++] = r - next.removed + next.inserted;
    }
    changed_.resize(kept);
    return true;
  }
  void change(const std::vector<std::size_t>& rows) {
    changed_.insert(changed_.end(), rows.begin(), rows.end());
  }
  // The rows changed, each once and sorted, but for those the splices
  // inserted.
  BlobRowsSince told() {
    BlobRowsSince composed;
    std::sort(changed_.begin(), changed_.end());
    changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
    std::int64_t moved = 0;
    auto s = splices_.begin();
    for (const std::size_t r : changed_) {
      // The splices that begin at or before `r` as the rows lie now.
      while (s != splices_.end() && static_cast<std::int64_t>(s->at + s->inserted) + moved <=
                                        static_cast<std::int64_t>(r)) {
        moved += static_cast<std::int64_t>(s->inserted) - static_cast<std::int64_t>(s->removed);
        ++s;
      }
      if (s != splices_.end() &&
          static_cast<std::int64_t>(s->at) + moved <= static_cast<std::int64_t>(r))
        continue;  // one of the rows it inserted
      composed.changed.push_back(r);
    }
    composed.splices = std::move(splices_);
    return composed;
  }

 private:
  std::vector<BlobRows::Splice> splices_;
  std::vector<std::size_t> changed_;
};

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
  if (at == since) return BlobRowsSince{};
  Records& kept = records();
  const std::lock_guard lock(kept.lock);
  // The writes since, the latest first, back to `since`.
  std::vector<const Record*> chain;
  std::size_t told = 0;
  while (at != since) {
    const auto it = kept.byRevision.find(at);
    if (chain.size() == kLongestChain || it == kept.byRevision.end() || it->second.key != key ||
        it->second.member != member)
      return std::nullopt;
    told += it->second.rows.size() + (it->second.splice ? it->second.splice->inserted : 0);
    if (told > kMostRows) return std::nullopt;
    chain.push_back(&it->second);
    at = it->second.before;
  }
  ComposedRows composed;
  for (auto write = chain.rbegin(); write != chain.rend(); ++write) {
    if ((*write)->splice && !composed.splice(*(*write)->splice)) return std::nullopt;
    composed.change((*write)->rows);
  }
  return composed.told();
}

std::optional<std::vector<std::size_t>> blobRowsChangedSince(const ProductionBlobs& blobs,
                                                             std::string_view key,
                                                             std::string_view member,
                                                             std::uint64_t since) {
  std::optional<BlobRowsSince> told = blobRowsSince(blobs, key, member, since);
  if (!told || !told->splices.empty()) return std::nullopt;
  return std::move(told->changed);
}

}  // namespace brv
