#include "app/wayback/show_parts.h"

#include <QCryptographicHash>
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "app/background_free.h"
#include "app/credentials/credential_store.h"
#include "app/preset_document.h"
#include "app/preset_secrets.h"
#include "app/wayback/held_parts.h"
#include "app/wayback/remote_rows.h"
#include "app/wayback/settings_parts.h"
#include "app/wayback/show_identity.h"
#include "app/wayback/show_makers.h"
#include "app/wayback/wayback_store.h"
#include "state/blob_rows.h"
#include "state/json_map.h"

namespace brv {

using nlohmann::json;

namespace {

std::atomic<std::size_t>& blobsCompared() {
  static std::atomic<std::size_t> count{0};
  return count;
}

std::atomic<std::size_t>& partsCopied() {
  static std::atomic<std::size_t> count{0};
  return count;
}

std::vector<std::string> secretsOf(ProductionState& production) {
  std::vector<std::string> items;
  forEachPresetSecret(production, [&items](std::string&, std::string& ref) {
    if (!ref.empty()) items.push_back(secretItem(SecretShelf::Preset, ref));
  });
  return items;
}

// The member of an object blob that holds a list long enough to keep in
// chunks: the longest, nullptr when none is.
const std::string* rowsMember(const json& blob) {
  const std::string* best = nullptr;
  std::size_t rows = kWaybackChunkRows;
  for (auto it = blob.begin(); it != blob.end(); ++it)
    if (it->is_array() && it->size() > rows) {
      rows = it->size();
      best = &it.key();
    }
  return best;
}

// Whether the object `blob` and `skeleton` hold the same members but for
// `rowsKey`, which `skeleton` lacks.
bool sameBesideRows(const json& blob, const std::string& rowsKey, const json& skeleton) {
  if (!skeleton.is_object() || blob.size() != skeleton.size() + 1) return false;
  for (auto it = blob.begin(); it != blob.end(); ++it) {
    if (it.key() == rowsKey) continue;
    const auto other = skeleton.find(it.key());
    if (other == skeleton.end() || !(*other == *it)) return false;
  }
  return true;
}

bool sameRows(const json& rows, std::size_t from, const json& chunk) {
  if (!chunk.is_array() || from + chunk.size() > rows.size()) return false;
  for (std::size_t i = 0; i < chunk.size(); ++i)
    if (!(rows[from + i] == chunk[i])) return false;
  return true;
}

// Runs `work(i)` for each i below `n`, shared out between the calling
// thread and a few helpers once `n` reaches `many`; all have ended on
// return.
template <typename Work>
void shareOut(std::size_t n, std::size_t many, const Work& work) {
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < n;) work(i);
  };
  const std::size_t helpers =
      n < many ? 0
               : std::min<std::size_t>(7, std::max(1u, std::thread::hardware_concurrency()) - 1);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // the calling thread does the rest
    }
  }
  run();
  for (std::thread& t : threads) t.join();
}

// The chunks of the last show as they lay in its rows.
struct LastChunks {
  const std::vector<std::shared_ptr<WaybackPiece>>& chunks;
  std::vector<std::size_t> starts;  // each chunk's first row; then the rows' count

  explicit LastChunks(const std::vector<std::shared_ptr<WaybackPiece>>& c) : chunks(c) {
    starts.reserve(c.size() + 1);
    std::size_t at = 0;
    for (const std::shared_ptr<WaybackPiece>& chunk : c) {
      starts.push_back(at);
      at += chunk->value->size();
    }
    starts.push_back(at);
  }
  std::size_t rows(std::size_t c) const { return starts[c + 1] - starts[c]; }

  // Whether each chunk from `first` on equals the rows of `rows` it would
  // hold if the chunk `first` began at the row `at` and the rest followed.
  // The comparisons only read; a chunk that no longer lies there mostly
  // differs in its first row.
  std::vector<char> sameFrom(const json& rows, std::size_t first, std::size_t at) const {
    std::vector<char> same(chunks.size() - first, 0);
    shareOut(same.size(), 16, [&](std::size_t i) {
      same[i] = sameRows(rows, at + starts[first + i] - starts[first], *chunks[first + i]->value);
    });
    return same;
  }
};

// Whether `blob` holds what `parts` were taken of.
bool sameParts(const json& blob, const WaybackBlob& parts) {
  if (!parts.split) return *parts.whole->value == blob;
  const json* rows = &blob;
  if (!parts.rowsKey.empty()) {
    if (!blob.is_object() || !sameBesideRows(blob, parts.rowsKey, *parts.whole->value))
      return false;
    rows = &blob[parts.rowsKey];
  }
  const LastChunks last(parts.chunks);
  if (!rows->is_array() || rows->size() != last.starts.back()) return false;
  const std::vector<char> same = last.sameFrom(*rows, 0, 0);
  return std::all_of(same.begin(), same.end(), [](char s) { return s != 0; });
}

// The same, counted among the way back's comparisons.
bool sameBlob(const json& blob, const WaybackBlob& parts) {
  ++blobsCompared();
  return sameParts(blob, parts);
}

// Runs `fn` on `production` with its inputs and blobs moved aside, and
// puts them back however it ends.
template <typename Fn>
auto withoutInputsAndBlobs(ProductionState& production, Fn&& fn) {
  struct Aside {
    ProductionState& production;
    ProductionInputs inputs;
    ProductionBlobs ext;
    ~Aside() {
      production.inputs = std::move(inputs);
      production.ext = std::move(ext);
    }
  } aside{production, std::move(production.inputs), std::move(production.ext)};
  production.inputs = ProductionInputs();
  return fn(static_cast<const ProductionState&>(production));
}

std::shared_ptr<WaybackPiece> piece(json value) {
  auto p = std::make_shared<WaybackPiece>();
  p->value = std::make_shared<const json>(std::move(value));
  return p;
}

// The part of the object `blob` beside its rows under `rowsKey`: `last`'s
// when it holds the same, else a copy (counted in `copied`).
std::shared_ptr<WaybackPiece> besideRows(const json& blob, const std::string& rowsKey,
                                         const std::shared_ptr<WaybackPiece>& last,
                                         std::size_t& copied) {
  if (last && sameBesideRows(blob, rowsKey, *last->value)) return last;
  json skeleton = json::object();
  for (auto it = blob.begin(); it != blob.end(); ++it)
    if (it.key() != rowsKey) skeleton[it.key()] = *it;
  ++copied;
  return piece(std::move(skeleton));
}

// A chunk of the rows of `rows` from `from` to `end`, its first row's hash
// `firstRow`.
std::shared_ptr<WaybackPiece> chunkOf(const json& rows, std::size_t from, std::size_t end,
                                      std::size_t firstRow) {
  json chunk = json::array();
  chunk.get_ref<json::array_t&>().reserve(end - from);
  for (std::size_t r = from; r < end; ++r) chunk.push_back(rows[r]);
  std::shared_ptr<WaybackPiece> p = piece(std::move(chunk));
  p->firstRow = firstRow;
  return p;
}

// The hashes of a list's rows, each worked out when first asked for.
class RowHashes {
 public:
  explicit RowHashes(const json& rows)
      : rows_(rows), hashes_(rows.size()), done_((rows.size() + kBlock - 1) / kBlock, 0) {}
  std::size_t operator[](std::size_t row) {
    const std::size_t block = row / kBlock;
    if (!done_[block]) hashBlock(block);
    return hashes_[row];
  }
  // All of them, shared out between a few threads.
  void hashAll() {
    shareOut(done_.size(), 16, [this](std::size_t block) {
      if (!done_[block]) hashBlock(block);
    });
  }

 private:
  // Rows are hashed a block at a time, a block about as long as a chunk's
  // shortest: a take that cuts a few chunks anew hashes little more than
  // their rows (a rundown's row in its full form takes microseconds).
  static constexpr std::size_t kBlock = 32;
  void hashBlock(std::size_t block) {
    const std::size_t end = std::min(rows_.size(), (block + 1) * kBlock);
    for (std::size_t r = block * kBlock; r < end; ++r) hashes_[r] = waybackRowHash(rows_[r]);
    done_[block] = 1;
  }
  const json& rows_;
  std::vector<std::size_t> hashes_;
  std::vector<char> done_;
};

// Where a chunk that begins at the row `from` of `rows` ends.
std::size_t chunkEnd(RowHashes& hashes, std::size_t rowCount, std::size_t from) {
  const std::size_t last = std::min(rowCount, from + kWaybackChunkMaxRows);
  for (std::size_t r = from + kWaybackChunkMinRows - 1; r < last; ++r)
    if (hashes[r] % (kWaybackChunkRows - kWaybackChunkMinRows) == 0) return r + 1;
  return last;
}

// The rows of `rows` in chunks. Chunks of `last` are shared where the rows
// still hold them: each is compared where it lay (all at once, shared out
// between a few threads), and past a change the chunks are cut anew from
// the rows' hashes until a chunk of `last` begins where a new one would,
// from where the rest is compared again with its place moved by the rows
// inserted or removed. A row inserted or removed, or a row edited, so makes
// one or two chunks new.
std::vector<std::shared_ptr<WaybackPiece>> rowChunks(
    const json& rows, const std::vector<std::shared_ptr<WaybackPiece>>* lastChunks,
    std::size_t& copied) {
  std::vector<std::shared_ptr<WaybackPiece>> chunks;
  RowHashes hashes(rows);
  const std::size_t n = rows.size();
  const auto cut = [&](std::size_t from) {
    const std::size_t end = chunkEnd(hashes, n, from);
    chunks.push_back(chunkOf(rows, from, end, hashes[from]));
    ++copied;
    return end;
  };
  if (!lastChunks || lastChunks->empty()) {
    // Every chunk is new: where each begins is worked out first, then the
    // copies, which only read the rows, are shared out between a few
    // threads.
    hashes.hashAll();
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < n; at = chunkEnd(hashes, n, at)) starts.push_back(at);
    std::vector<std::size_t> firstRows(starts.size());
    for (std::size_t c = 0; c < starts.size(); ++c) firstRows[c] = hashes[starts[c]];
    starts.push_back(n);
    chunks.resize(firstRows.size());
    std::mutex failing;
    std::exception_ptr failed;
    shareOut(chunks.size(), 16, [&](std::size_t c) {
      try {
        chunks[c] = chunkOf(rows, starts[c], starts[c + 1], firstRows[c]);
      } catch (...) {
        const std::lock_guard lock(failing);
        if (!failed) failed = std::current_exception();
      }
    });
    if (failed) std::rethrow_exception(failed);
    copied += chunks.size();
    return chunks;
  }
  const LastChunks last(*lastChunks);
  // The comparisons of the last chunks from where they lie now, by how far
  // the rows before them moved them: those with the rows in place first.
  struct Run {
    std::size_t first;
    std::vector<char> same;
  };
  std::map<std::ptrdiff_t, Run> runs;
  const auto sameAt = [&](std::size_t c, std::size_t at) {
    const auto moved =
        static_cast<std::ptrdiff_t>(at) - static_cast<std::ptrdiff_t>(last.starts[c]);
    auto run = runs.find(moved);
    if (run == runs.end() || run->second.first > c)
      run = runs.insert_or_assign(moved, Run{c, last.sameFrom(rows, c, at)}).first;
    return run->second.same[c - run->second.first] != 0;
  };
  // The last chunks by their first row's hash, made when a change is met.
  std::unordered_multimap<std::size_t, std::size_t> byFirstRow;
  const auto beginsHere = [&](std::size_t at, std::size_t after) -> std::optional<std::size_t> {
    if (byFirstRow.empty())
      for (std::size_t c = 0; c < last.chunks.size(); ++c)
        byFirstRow.emplace(last.chunks[c]->firstRow, c);
    const auto [from, to] = byFirstRow.equal_range(hashes[at]);
    std::optional<std::size_t> found;
    for (auto it = from; it != to; ++it)
      if (it->second >= after && (!found || it->second < *found) &&
          sameRows(rows, at, *last.chunks[it->second]->value))
        found = it->second;
    return found;
  };
  std::size_t at = 0;
  std::size_t next = 0;  // the last chunk that may follow
  bool inStep = true;    // the chunk `next` would begin at `at`
  while (at < n) {
    if (inStep && next < last.chunks.size() && sameAt(next, at)) {
      at += last.rows(next);
      chunks.push_back(last.chunks[next++]);
      continue;
    }
    if (const std::optional<std::size_t> c = beginsHere(at, next)) {
      at += last.rows(*c);
      chunks.push_back(last.chunks[*c]);
      next = *c + 1;
      inStep = true;
      continue;
    }
    at = cut(at);
    inStep = false;
  }
  return chunks;
}

std::shared_ptr<WaybackBlob> blobParts(const json& blob, const std::shared_ptr<WaybackBlob>& last,
                                       std::size_t& copied) {
  if (last) ++blobsCompared();
  const std::string* key = blob.is_object() ? rowsMember(blob) : nullptr;
  const bool split = key || (blob.is_array() && blob.size() > kWaybackChunkRows);
  if (!split) {
    if (last && !last->split && *last->whole->value == blob) return last;
    auto b = std::make_shared<WaybackBlob>();
    b->whole = piece(blob);
    ++copied;
    return b;
  }
  auto b = std::make_shared<WaybackBlob>();
  b->split = true;
  b->rowsKey = key ? *key : std::string();
  const bool lastSplit = last && last->split && last->rowsKey == b->rowsKey;
  if (key) b->whole = besideRows(blob, *key, lastSplit ? last->whole : nullptr, copied);
  const json& rows = key ? blob[*key] : blob;
  const std::size_t copiedBefore = copied;
  b->chunks = rowChunks(rows, lastSplit ? &last->chunks : nullptr, copied);
  if (lastSplit && b->whole == last->whole && copied == copiedBefore &&
      b->chunks.size() == last->chunks.size())
    return last;
  return b;
}

// The parts of `blob` when its writes since the last parts were taken say
// which of its rows they changed and where they inserted or removed rows
// (`since`): each chunk of `last` that still lies whole in the rows, none
// of them changed, is shared without comparing where it lies now, and the
// chunks are cut anew from the rows' hashes only from where one cannot be
// until one ends where a chunk of `last` begins, as rowChunks would cut
// them. Nullptr when the record does not fit the parts (another count of
// rows, the rows in another member).
std::shared_ptr<WaybackBlob> blobPartsOfRows(const json& blob,
                                             const std::shared_ptr<WaybackBlob>& last,
                                             const BlobRowsSince& since, std::size_t& copied) {
  if (!last->split || last->rowsKey.empty() || !blob.is_object()) return nullptr;
  const std::string* key = rowsMember(blob);
  if (!key || *key != last->rowsKey) return nullptr;
  const json& rows = blob[*key];
  const LastChunks was(last->chunks);
  const std::size_t n = rows.size();
  std::size_t grown = was.starts.back();
  for (const BlobRows::Splice& s : since.splices) {
    if (s.at + s.removed > was.starts.back()) return nullptr;
    grown += s.inserted;
    grown -= s.removed;
  }
  if (grown != n) return nullptr;
  RowHashes hashes(rows);
  // The last chunks that lie whole in the rows now, where they lie: none
  // of their rows removed or changed and no row inserted between two of
  // them. The end of the rows may have ended the last one: with rows
  // after it now, it is kept only where its own last row would end it.
  const auto endsItself = [&hashes](std::size_t at, std::size_t rows) {
    return rows == kWaybackChunkMaxRows ||
           (rows >= kWaybackChunkMinRows &&
            hashes[at + rows - 1] % (kWaybackChunkRows - kWaybackChunkMinRows) == 0);
  };
  struct Kept {
    std::size_t at, end;
    const std::shared_ptr<WaybackPiece>* piece;
  };
  std::vector<Kept> kept;
  kept.reserve(last->chunks.size());
  auto splice = since.splices.begin();
  std::ptrdiff_t moved = 0;  // by the splices before the chunk
  for (std::size_t c = 0; c < last->chunks.size(); ++c) {
    const std::size_t start = was.starts[c], end = was.starts[c + 1];
    for (; splice != since.splices.end() && splice->at + splice->removed <= start; ++splice)
      moved += static_cast<std::ptrdiff_t>(splice->inserted) -
               static_cast<std::ptrdiff_t>(splice->removed);
    if (splice != since.splices.end() && splice->at < end) continue;
    const std::size_t at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start) + moved);
    if (end == was.starts.back() && at + (end - start) < n && !endsItself(at, end - start))
      continue;
    const auto changed = std::lower_bound(since.changed.begin(), since.changed.end(), at);
    if (changed != since.changed.end() && *changed < at + (end - start)) continue;
    kept.push_back({at, at + (end - start), &last->chunks[c]});
  }
  auto b = std::make_shared<WaybackBlob>();
  b->split = true;
  b->rowsKey = *key;
  std::size_t made = 0;
  b->whole = besideRows(blob, *key, last->whole, made);
  auto next = kept.begin();
  std::size_t at = 0;
  b->chunks.reserve(kept.size() + 1);
  while (at < n) {
    while (next != kept.end() && next->at < at) ++next;
    if (next != kept.end() && next->at == at) {
      b->chunks.push_back(*next->piece);
      at = next->end;
      continue;
    }
    const std::size_t end = chunkEnd(hashes, n, at);
    b->chunks.push_back(chunkOf(rows, at, end, hashes[at]));
    ++made;
    at = end;
  }
  copied += made;
  return made == 0 && b->chunks.size() == last->chunks.size() ? last : b;
}

}  // namespace

std::size_t waybackRowHash(const json& row) {
  // The json hash, mixed so that its low bits, which the chunks' ends are
  // cut by, follow every bit of it (a number's hash is the number).
  std::uint64_t h = std::hash<json>{}(row);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

namespace {

// The pieces of `parts` that `last` (the blob's parts taken before) does
// not hold are `maker`'s, unless a caller has them already.
void markBlobPieces(const WaybackBlob& parts, const WaybackBlob* last, const WaybackCaller& maker) {
  if (maker.empty() || &parts == last) return;
  std::unordered_set<const WaybackPiece*> had;
  if (last) {
    if (last->whole) had.insert(last->whole.get());
    for (const std::shared_ptr<WaybackPiece>& chunk : last->chunks) had.insert(chunk.get());
  }
  const auto mark = [&](const std::shared_ptr<WaybackPiece>& piece) {
    if (piece && !had.contains(piece.get()) && piece->bringer.get().empty())
      piece->bringer.set(maker);
  };
  mark(parts.whole);
  for (const std::shared_ptr<WaybackPiece>& chunk : parts.chunks) mark(chunk);
}

}  // namespace

namespace {

std::shared_ptr<WaybackPiece> pieceOf(json value, const WaybackCaller& maker, bool loaded = false) {
  auto piece = std::make_shared<WaybackPiece>();
  piece->value = std::make_shared<const json>(std::move(value));
  if (!maker.empty()) piece->bringer.set(maker);
  piece->loaded = loaded;
  return piece;
}

// The piece of `last` whose value is `value`, else a new one, `maker`'s.
std::shared_ptr<WaybackPiece> sharedOrNew(json value, const std::shared_ptr<WaybackPiece>& last,
                                          const WaybackCaller& maker, bool loaded = false) {
  if (last && *last->value == value) return last;
  return pieceOf(std::move(value), maker, loaded);
}

// The chunks of the table `t` of a data source's item.
std::vector<std::shared_ptr<WaybackPiece>> tableChunksOf(const WaybackRestItem& item,
                                                         std::size_t t) {
  if (t >= item.tableChunks.size()) return {};
  std::size_t from = 0;
  for (std::size_t i = 0; i < t; ++i) from += item.tableChunks[i];
  if (from + item.tableChunks[t] > item.rows.size()) return {};
  return {item.rows.begin() + static_cast<std::ptrdiff_t>(from),
          item.rows.begin() + static_cast<std::ptrdiff_t>(from + item.tableChunks[t])};
}

// A table's rows in chunks, sharing those of `last` (the table's chunks as
// the last cut held them) where the rows still hold them; the new ones are
// `maker`'s.
void addTableChunks(WaybackRestItem& item, const json& rows,
                    const std::vector<std::shared_ptr<WaybackPiece>>& last,
                    const WaybackCaller& maker, bool loaded = false) {
  std::size_t copied = 0;
  std::vector<std::shared_ptr<WaybackPiece>> chunks =
      rowChunks(rows, last.empty() ? nullptr : &last, copied);
  std::unordered_set<const WaybackPiece*> had;
  for (const std::shared_ptr<WaybackPiece>& c : last) had.insert(c.get());
  for (const std::shared_ptr<WaybackPiece>& c : chunks) {
    if (had.contains(c.get())) continue;
    if (!maker.empty()) c->bringer.set(maker);
    c->loaded = loaded;
  }
  item.tableChunks.push_back(chunks.size());
  item.rows.insert(item.rows.end(), chunks.begin(), chunks.end());
}

// The item of a data source: its head (the source without its tables'
// rows, which are moved aside while it is written and put back) and each
// table's rows in chunks, shared with `last` (the same source as the last
// cut holds it, `lastSeen` as the show held it then) where its rows did
// not change, and chunk by chunk where a few of them did: a reload that
// changes a cell brings that cell's chunk.
WaybackRestItem sourceItem(DataSource& kept, const DataSource& seen, const DataSource* lastSeen,
                           const WaybackRestItem* last, const WaybackCaller& maker, bool loaded) {
  WaybackRestItem item;
  std::vector<std::vector<std::vector<std::string>>> rows;
  rows.reserve(kept.tables.size());
  for (DataTable& table : kept.tables) rows.push_back(std::move(table.rows));
  json head = kept;
  for (std::size_t t = 0; t < kept.tables.size(); ++t) kept.tables[t].rows = std::move(rows[t]);
  item.head = sharedOrNew(std::move(head), last ? last->head : nullptr, maker, loaded);
  for (std::size_t t = 0; t < kept.tables.size(); ++t) {
    std::vector<std::shared_ptr<WaybackPiece>> before =
        last ? tableChunksOf(*last, t) : std::vector<std::shared_ptr<WaybackPiece>>();
    if (!before.empty() && lastSeen && t < lastSeen->tables.size() && t < seen.tables.size() &&
        lastSeen->tables[t].rows == seen.tables[t].rows) {
      item.tableChunks.push_back(before.size());
      item.rows.insert(item.rows.end(), before.begin(), before.end());
      continue;
    }
    // The kept rest holds no rows (WaybackShows::take): they are the seen's.
    addTableChunks(item, json(t < seen.tables.size() ? seen.tables[t].rows : kept.tables[t].rows),
                   before, maker, loaded);
  }
  return item;
}

// The rest `kept` (with its secrets kept; `seen` as the show holds it)
// cut into its parts, sharing with `last`, the cut of `lastSeen`, each new
// one its item's maker's. The long lists are moved aside while the record
// is written and put back.
std::shared_ptr<WaybackRestCut> cutRest(ProductionState& kept, const ProductionState& seen,
                                        const ProductionState* lastSeen, const WaybackRestCut* last,
                                        const WaybackRestMakers& makers) {
  auto cut = std::make_shared<WaybackRestCut>();
  if (!lastSeen || !last || lastSeen->dataSources.size() != last->dataSources.size() ||
      lastSeen->playLists.size() != last->playLists.size()) {
    lastSeen = nullptr;
    last = nullptr;
  }
  for (std::size_t i = 0; i < kept.dataSources.size() && i < seen.dataSources.size(); ++i) {
    // The same source where it was, else where another of its id was.
    std::optional<std::size_t> was;
    if (lastSeen) {
      const std::vector<DataSource>& before = lastSeen->dataSources;
      if (i < before.size() && before[i].id == seen.dataSources[i].id) was = i;
      for (std::size_t j = 0; !was && j < before.size(); ++j)
        if (before[j].id == seen.dataSources[i].id) was = j;
    }
    const bool known = i < makers.dataSources.size();
    cut->dataSources.push_back(sourceItem(
        kept.dataSources[i], seen.dataSources[i], was ? &lastSeen->dataSources[*was] : nullptr,
        was ? &last->dataSources[*was] : nullptr, known ? makers.dataSources[i] : makers.record,
        known && makers.loaded[i]));
  }
  for (std::size_t i = 0; i < kept.playLists.size(); ++i) {
    WaybackRestItem item;
    item.head = sharedOrNew(json(kept.playLists[i]),
                            last && i < last->playLists.size() ? last->playLists[i].head : nullptr,
                            i < makers.playLists.size() ? makers.playLists[i] : makers.record);
    cut->playLists.push_back(std::move(item));
  }
  std::vector<DataSource> sources = std::move(kept.dataSources);
  std::vector<PlayList> lists = std::move(kept.playLists);
  cut->recordOf = std::make_shared<const ProductionState>(kept);
  kept.dataSources = std::move(sources);
  kept.playLists = std::move(lists);
  cut->maker = makers.record;
  return cut;
}

}  // namespace

std::shared_ptr<WaybackPiece> WaybackRestCut::record() const {
  if (recordFrom) return recordFrom->record();
  if (!recordOf) return nullptr;
  std::call_once(made_, [this] {
    json doc = presetDocumentJson(ProductionState(*recordOf), recordOf->unsaved,
                                  QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    doc.erase("saved");
    json& state = doc["state"];
    state["inputs"] = json::array();
    state["ext"] = json::object();
    state.erase("dataSources");
    state.erase("playLists");
    record_ = pieceOf(std::move(doc), maker);
  });
  return record_;
}

std::vector<std::shared_ptr<WaybackPiece>> WaybackRestCut::lists() const {
  std::vector<std::shared_ptr<WaybackPiece>> all;
  for (const std::vector<WaybackRestItem>* list : {&dataSources, &playLists})
    for (const WaybackRestItem& item : *list) {
      all.push_back(item.head);
      all.insert(all.end(), item.rows.begin(), item.rows.end());
    }
  return all;
}

std::vector<std::shared_ptr<WaybackPiece>> WaybackRestCut::pieces() const {
  std::vector<std::shared_ptr<WaybackPiece>> all;
  if (std::shared_ptr<WaybackPiece> r = record()) all.push_back(std::move(r));
  const std::vector<std::shared_ptr<WaybackPiece>> items = lists();
  all.insert(all.end(), items.begin(), items.end());
  return all;
}

WaybackShow WaybackShows::take(ProductionState& production, CredentialStore& credentials,
                               bool shareRest, bool forState) {
  WaybackShow show;
  show.identity = waybackShowIdentity();
  // The rest, compared and copied with the inputs and blobs aside.
  if (shareRest && restSeen_ &&
      withoutInputsAndBlobs(production,
                            [this](const ProductionState& rest) { return *restSeen_ == rest; })) {
    show.restSeen = restSeen_;
    show.rest = rest_;
    show.restSecrets = restSecrets_;
    show.restMaker = restMaker_;
    show.restCut = restCut_;
  } else {
    std::shared_ptr<ProductionState> seenMade = withoutInputsAndBlobs(
        production,
        [](const ProductionState& rest) { return std::make_shared<ProductionState>(rest); });
    // The rest to keep leaves its sources' rows out: the cut takes them
    // from the rest as it was seen, which holds them alike (secrets are
    // never in rows), and a second copy of every row would be held for as
    // long as the take is.
    std::vector<std::vector<std::vector<std::vector<std::string>>>> rowsAside;
    for (DataSource& source : seenMade->dataSources) {
      rowsAside.emplace_back();
      for (DataTable& table : source.tables) rowsAside.back().push_back(std::move(table.rows));
    }
    auto rest = std::make_shared<ProductionState>(*seenMade);
    for (std::size_t i = 0; i < seenMade->dataSources.size(); ++i)
      for (std::size_t t = 0; t < seenMade->dataSources[i].tables.size(); ++t)
        seenMade->dataSources[i].tables[t].rows = std::move(rowsAside[i][t]);
    std::shared_ptr<const ProductionState> seen = std::move(seenMade);
    // The undo list of removed inputs is never written: only the rest as
    // the show held it keeps it, to put it back. A copy here and in the
    // record's would hold the whole list again with each take.
    std::vector<InputState>().swap(rest->ui.removedInputs);
    revealAddresses(*rest);
    keepSecrets(*rest, credentials);
    show.restSecrets = secretsOf(*rest);
    const WaybackRestMakers makers = waybackRestMakers(production);
    show.restMaker = makers.record;
    show.restCut = cutRest(*rest, *seen, cutSeen_.get(), cut_.get(), makers);
    show.rest = std::move(rest);
    show.restSeen = std::move(seen);
    show.freshRest = true;
    cutSeen_ = show.restSeen;
    cut_ = show.restCut;
    if (shareRest) {
      restSeen_ = show.restSeen;
      rest_ = show.rest;
      restSecrets_ = show.restSecrets;
      restMaker_ = show.restMaker;
      restCut_ = show.restCut;
    }
  }

  std::unordered_map<std::uint64_t, std::shared_ptr<WaybackInput>> byRevision;
  std::unordered_map<std::string, std::shared_ptr<WaybackInput>> byKey;
  const ProductionInputs& inputs = production.inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const InputState& input = inputs.list()[i];
    const std::uint64_t revision = inputs.revision(i);
    std::shared_ptr<WaybackInput> part;
    if (const auto it = byRevision_.find(revision); it != byRevision_.end()) {
      part = it->second;
    } else if (const auto k = byKey_.find(input.key);
               k != byKey_.end() && *k->second->seen == input) {
      // A copy of the show gives its inputs revisions of their own.
      part = k->second;
    } else {
      auto made = std::make_shared<WaybackInput>();
      made->revision = revision;
      made->seen = std::make_shared<const InputState>(input);
      auto alone = std::make_shared<ProductionState>();
      alone->inputs.push_back(input);
      revealAddresses(*alone);
      keepSecrets(*alone, credentials);
      made->secrets = secretsOf(*alone);
      made->kept = std::move(alone);
      // Whoever wrote this version of it made it (app/wayback/show_makers.h).
      const auto keptAt = keptRevisions_.find(input.key);
      if (WaybackCaller maker = waybackInputMaker(
              input.key, revision, keptAt == keptRevisions_.end() ? 0 : keptAt->second);
          !maker.empty())
        made->bringer.set(std::move(maker));
      part = std::move(made);
      ++show.inputsCopied;
    }
    byRevision.emplace(revision, part);
    byKey.emplace(input.key, part);
    show.inputs.push_back(std::move(part));
  }
  byRevision_ = std::move(byRevision);
  byKey_ = std::move(byKey);
  if (forState) {
    keptRevisions_.clear();
    for (std::size_t i = 0; i < inputs.size(); ++i)
      keptRevisions_.emplace(inputs.list()[i].key, inputs.revision(i));
  }

  std::map<std::string, std::shared_ptr<WaybackBlob>> blobs;
  std::map<std::string, std::uint64_t> revisions;
  if (production.ext.is_object())
    for (auto it = production.ext.begin(); it != production.ext.end(); ++it) {
      const std::uint64_t revision = production.ext.revision(it.key());
      const auto last = blobs_.find(it.key());
      const auto seen = blobRevisions_.find(it.key());
      // Equal revisions hold equal blobs: the last one's parts are this one's.
      const bool unchanged =
          last != blobs_.end() && seen != blobRevisions_.end() && seen->second == revision;
      std::shared_ptr<WaybackBlob> parts =
          unchanged ? last->second
                    : waybackBlobParts(
                          production.ext, it.key(), last == blobs_.end() ? nullptr : last->second,
                          seen == blobRevisions_.end() ? 0 : seen->second, show.piecesCopied);
      if (!unchanged)
        markBlobPieces(*parts, last == blobs_.end() ? nullptr : last->second.get(),
                       waybackBlobMaker(it.key(), revision));
      blobs.emplace(it.key(), std::move(parts));
      revisions.emplace(it.key(), revision);
    }
  // The parts of the last take that no state holds any more go on the
  // freeing worker, which gives their memory back: a long rundown's are
  // hundreds of megabytes, too long to free here.
  freeValueInBackground(std::exchange(blobs_, blobs));
  blobRevisions_ = revisions;
  show.blobs = std::move(blobs);
  show.blobRevisions = std::move(revisions);
  partsCopied() += show.inputsCopied + show.piecesCopied;
  return show;
}

void WaybackShows::adopt(const ProductionState& production, const WaybackPrepared& prepared) {
  const ProductionInputs& inputs = production.inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const InputState& input = inputs.list()[i];
    const auto it = prepared.inputs.find(input.key);
    if (it == prepared.inputs.end() || !(*it->second->seen == input)) continue;
    auto part = std::make_shared<WaybackInput>();
    part->revision = inputs.revision(i);
    part->seen = it->second->seen;
    part->kept = it->second->kept;
    part->hash.set(it->second->hash.get());
    byRevision_[part->revision] = part;
    byKey_[input.key] = std::move(part);
  }
  std::vector<std::shared_ptr<WaybackBlob>> replaced;
  for (const auto& [key, blob] : prepared.blobs) {
    if (!production.ext.contains(key) || production.ext.revision(key) != blob.revision) continue;
    std::shared_ptr<WaybackBlob>& slot = blobs_[key];
    if (slot) replaced.push_back(std::move(slot));
    slot = blob.parts;
    blobRevisions_[key] = blob.revision;
  }
  // The last show's parts may be long: freed on the freeing worker.
  freeValueInBackground(std::move(replaced));
  if (prepared.restCut && prepared.restLists) {
    cut_ = prepared.restCut;
    cutSeen_ = prepared.restLists;
  }
}

bool waybackRestIs(ProductionState& production, const ProductionState& rest) {
  return withoutInputsAndBlobs(production,
                               [&rest](const ProductionState& now) { return now == rest; });
}

bool waybackShowDiffers(const WaybackShow& show, ProductionState& production) {
  const ProductionInputs& inputs = production.inputs;
  if (inputs.size() != show.inputs.size()) return true;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const WaybackInput& taken = *show.inputs[i];
    // Equal revisions hold equal inputs; a writable reach without a change
    // gives a new one, so the input itself is compared then.
    if (inputs.revision(i) != taken.revision && !(*taken.seen == inputs.list()[i])) return true;
  }
  // The rest before the blobs: a long blob is the dearest to compare, and
  // most changes are found before it.
  if (withoutInputsAndBlobs(
          production, [&show](const ProductionState& rest) { return !(*show.restSeen == rest); }))
    return true;
  if (!production.ext.is_object() || production.ext.size() != show.blobs.size()) return true;
  for (auto it = production.ext.begin(); it != production.ext.end(); ++it) {
    const auto taken = show.blobs.find(it.key());
    if (taken == show.blobs.end()) return true;
    // A blob not written since it was taken is not compared.
    const auto revision = show.blobRevisions.find(it.key());
    if (revision != show.blobRevisions.end() &&
        revision->second == production.ext.revision(it.key()))
      continue;
    if (!sameBlob(*it, *taken->second)) return true;
  }
  return false;
}

namespace {

// The blob `parts` were taken of.
json blobOf(const WaybackBlob& parts) {
  if (!parts.split) return *parts.whole->value;
  json rows = json::array();
  for (const std::shared_ptr<WaybackPiece>& chunk : parts.chunks)
    for (const json& row : *chunk->value) rows.push_back(row);
  if (parts.rowsKey.empty()) return rows;
  json blob = *parts.whole->value;
  blob[parts.rowsKey] = std::move(rows);
  return blob;
}

}  // namespace

json waybackBlobOf(const WaybackBlob& parts) { return blobOf(parts); }

std::shared_ptr<WaybackBlob> waybackBlobParts(const ProductionBlobs& blobs, const std::string& key,
                                              const std::shared_ptr<WaybackBlob>& last,
                                              std::uint64_t lastRevision, std::size_t& copied) {
  const json& blob = blobs[key];
  if (last && lastRevision != 0 && last->split) {
    // The writes since may say which rows they changed.
    const std::optional<BlobRowsSince> changed =
        blobRowsSince(blobs, key, last->rowsKey, lastRevision);
    if (changed)
      if (std::shared_ptr<WaybackBlob> parts = blobPartsOfRows(blob, last, *changed, copied))
        return parts;
  }
  return blobParts(blob, last, copied);
}

ProductionState copyWithoutInputsAndBlobs(ProductionState& production) {
  return withoutInputsAndBlobs(production, [](const ProductionState& rest) { return rest; });
}

std::shared_ptr<const InputState> WaybackShows::inputTaken(std::uint64_t revision,
                                                           const InputState& input) const {
  if (const auto it = byRevision_.find(revision); it != byRevision_.end()) return it->second->seen;
  // A walk of the production for its secrets gives its inputs new
  // revisions: an input is found again by comparing it.
  const auto it = byKey_.find(input.key);
  return it != byKey_.end() && *it->second->seen == input ? it->second->seen : nullptr;
}

std::shared_ptr<WaybackBlob> WaybackShows::blobTaken(const std::string& key,
                                                     std::uint64_t* revision) const {
  const auto it = blobs_.find(key);
  if (it == blobs_.end()) return nullptr;
  const auto seen = blobRevisions_.find(key);
  if (revision) *revision = seen == blobRevisions_.end() ? 0 : seen->second;
  return it->second;
}

void putWaybackShowBack(const WaybackShow& show, ProductionState& production) {
  const ProductionInputs& inputs = production.inputs;
  if (inputs.size() == show.inputs.size()) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const WaybackInput& taken = *show.inputs[i];
      if (inputs.revision(i) != taken.revision && !(*taken.seen == inputs.list()[i]))
        production.inputs[i] = *taken.seen;
    }
  } else {
    std::vector<InputState> list;
    list.reserve(show.inputs.size());
    for (const std::shared_ptr<WaybackInput>& taken : show.inputs) list.push_back(*taken->seen);
    production.inputs = std::move(list);
  }
  if (withoutInputsAndBlobs(
          production, [&show](const ProductionState& rest) { return !(*show.restSeen == rest); })) {
    ProductionInputs keptInputs = std::move(production.inputs);
    ProductionBlobs keptExt = std::move(production.ext);
    production = *show.restSeen;
    production.inputs = std::move(keptInputs);
    production.ext = std::move(keptExt);
  }
  if (!production.ext.is_object()) production.ext = json::object();
  std::vector<std::string> gone;
  for (auto it = production.ext.begin(); it != production.ext.end(); ++it)
    if (!show.blobs.contains(it.key())) gone.push_back(it.key());
  for (const std::string& name : gone) production.ext.erase(name);
  for (const auto& [name, parts] : show.blobs) {
    // A blob not written since it was taken is as it was.
    const auto revision = show.blobRevisions.find(name);
    if (revision != show.blobRevisions.end() && revision->second == production.ext.revision(name))
      continue;
    const auto now = production.ext.find(name);
    if (now == production.ext.end() || !sameBlob(*now, *parts))
      production.ext.set(name, blobOf(*parts));
  }
}

void WaybackShows::keepSecrets(ProductionState& part, CredentialStore& credentials) {
  // The production's own references are never kept: an item of the way
  // back's holds the value as it was taken, whatever the operator stores
  // under the production's reference later.
  forEachPresetSecret(part, [this](std::string& value, std::string& ref) {
    const auto kept = value.empty() ? keptRefs_.end() : keptRefs_.find(value);
    ref = kept == keptRefs_.end() ? std::string() : kept->second;
  });
  keepPresetSecrets(part, credentials, SecretShelf::Preset, false);
  forEachPresetSecret(part, [this](std::string& value, std::string& ref) {
    if (!value.empty() && !ref.empty()) keptRefs_[value] = ref;
  });
}

std::size_t waybackBlobsCompared() { return blobsCompared(); }

std::size_t waybackPartsCopied() { return partsCopied(); }

void WaybackShows::forget() {
  keptRefs_.clear();
  byRevision_.clear();
  byKey_.clear();
  blobs_.clear();
  blobRevisions_.clear();
  restSeen_.reset();
  rest_.reset();
  restCut_.reset();
  restSecrets_.clear();
  cutSeen_.reset();
  cut_.reset();
}

namespace {

// The name of the part `name` names once `store` holds it, written from
// `text()` unless the store holds it already; empty when it could not be
// written (`why`).
template <typename Text>
std::string putNamed(WaybackName& name, WaybackStore& store, const Text& text, QString* why) {
  std::string hash = name.get();
  if (!hash.empty() && store.holds(hash)) return hash;
  hash = store.put(text(), why);
  // A failed write leaves the name another writer may have given.
  if (!hash.empty()) name.set(hash);
  return hash;
}

}  // namespace

bool putWaybackPiece(WaybackPiece& piece, WaybackStore& store, QString* why) {
  const std::string hash = putNamed(
      piece.hash, store, [&piece] { return QByteArray::fromStdString(dumpJson(*piece.value, -1)); },
      why);
  noteWaybackHeld(hash, piece.value, [](const void* value) {
    return QByteArray::fromStdString(dumpJson(*static_cast<const json*>(value), -1));
  });
  return !hash.empty();
}

namespace {

std::string sha256Of(const QByteArray& text);

// putNamed for a part of the show: one that nobody known made is the
// remote callers' only when its bytes are new to the store. A version of
// an input that only its meters moved holds the bytes of the one before,
// and those stay whoever's brought them first.
template <typename Text>
std::string putMade(WaybackName& name, WaybackName& bringer, WaybackStore& store, const Text& text,
                    QString* why) {
  if (bringer.get() != kWaybackNobody) return putNamed(name, store, text, why);
  std::string hash = name.get();
  std::optional<QByteArray> bytes;
  if (hash.empty()) {
    bytes = text();
    hash = sha256Of(*bytes);
  }
  if (store.knows(hash)) bringer.set({});
  return putNamed(
      name, store, [&] { return bytes ? *bytes : text(); }, why);
}

bool putMadePiece(WaybackPiece& piece, WaybackStore& store, QString* why) {
  const std::string hash = putMade(
      piece.hash, piece.bringer, store,
      [&piece] { return QByteArray::fromStdString(dumpJson(*piece.value, -1)); }, why);
  noteWaybackHeld(hash, piece.value, [](const void* value) {
    return QByteArray::fromStdString(dumpJson(*static_cast<const json*>(value), -1));
  });
  return !hash.empty();
}

}  // namespace

namespace {

// The bytes of an input's part: the input alone in `kept`.
QByteArray inputTextOf(const ProductionState& kept) {
  json state;
  to_json(state, cleanedForPreset(kept));
  return QByteArray::fromStdString(dumpJson(state["inputs"][0], -1));
}

QByteArray inputText(const WaybackInput& input) { return inputTextOf(*input.kept); }

}  // namespace

namespace {

std::string sha256Of(const QByteArray& text) {
  return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().toStdString();
}

std::atomic<std::size_t>& partsNamed() {
  static std::atomic<std::size_t> count{0};
  return count;
}

// The pieces of `show` beside its inputs: the rest's (its record first,
// made now, unless not `withRecord`), then each blob's chunks and own part.
std::vector<std::shared_ptr<WaybackPiece>> showPieces(const WaybackShow& show,
                                                      bool withRecord = true) {
  std::vector<std::shared_ptr<WaybackPiece>> pieces;
  if (show.restCut) pieces = withRecord ? show.restCut->pieces() : show.restCut->lists();
  for (const auto& [name, blob] : show.blobs) {
    pieces.insert(pieces.end(), blob->chunks.begin(), blob->chunks.end());
    if (blob->whole) pieces.push_back(blob->whole);
  }
  return pieces;
}

}  // namespace

bool waybackKeepsAsItIs(const InputState& input) {
  const auto& params = input.source.params;
  if (params && params->is_object() && params->contains("address")) return false;
  ProductionState alone;
  alone.inputs.push_back(input);
  bool namesSecrets = false;
  forEachPresetSecret(alone, [&namesSecrets](std::string& value, std::string& ref) {
    if (!value.empty() || !ref.empty()) namesSecrets = true;
  });
  return !namesSecrets;
}

std::shared_ptr<const WaybackPrepared> prepareWaybackParts(const ProductionState& production) {
  auto prepared = std::make_shared<WaybackPrepared>();
  std::vector<std::shared_ptr<WaybackPiece>> pieces;
  {
    // The rest's long lists, cut as a take cuts them: each data source's
    // head with its tables' rows emptied, then each table's rows.
    auto lists = std::make_shared<ProductionState>();
    lists->dataSources = production.dataSources;
    lists->playLists = production.playLists;
    auto cut = std::make_shared<WaybackRestCut>();
    for (const DataSource& source : production.dataSources) {
      json head = source;
      WaybackRestItem item;
      if (json* tables = head.contains("tables") ? &head["tables"] : nullptr;
          tables && tables->is_array())
        for (json& table : *tables)
          addTableChunks(item, std::exchange(table["rows"], json::array()), {}, {});
      item.head = pieceOf(std::move(head), {});
      cut->dataSources.push_back(std::move(item));
    }
    for (const PlayList& list : production.playLists)
      cut->playLists.push_back({pieceOf(json(list), {}), {}, {}});
    const std::vector<std::shared_ptr<WaybackPiece>> cutPieces = cut->lists();
    pieces.insert(pieces.end(), cutPieces.begin(), cutPieces.end());
    prepared->restCut = std::move(cut);
    prepared->restLists = std::move(lists);
  }
  if (production.ext.is_object())
    for (auto it = production.ext.begin(); it != production.ext.end(); ++it) {
      std::size_t copied = 0;
      // A long blob's chunks are cut by a few threads already.
      std::shared_ptr<WaybackBlob> parts = blobParts(*it, nullptr, copied);
      if (parts->whole) pieces.push_back(parts->whole);
      pieces.insert(pieces.end(), parts->chunks.begin(), parts->chunks.end());
      prepared->blobs.emplace(it.key(),
                              WaybackPrepared::Blob{production.ext.revision(it.key()), parts});
    }
  // The inputs the take would keep as they are: those that name no secret
  // and keep no address apart (it is revealed from the credential store),
  // each key's first.
  std::vector<const InputState*> plain;
  std::unordered_set<std::string> keys;
  for (const InputState& input : production.inputs.list()) {
    if (keys.insert(input.key).second && waybackKeepsAsItIs(input)) plain.push_back(&input);
  }
  // Each input's part and every blob piece get the name of their bytes in
  // the store here, shared out between a few threads, so that neither the
  // writer nor a judgement of what the store holds works them out again.
  std::vector<std::shared_ptr<WaybackInput>> inputs(plain.size());
  std::vector<std::int64_t> sizes(plain.size() + pieces.size(), 0);
  std::mutex failing;
  std::exception_ptr failed;
  const auto guarded = [&](const auto& work) {
    try {
      work();
    } catch (...) {
      const std::lock_guard lock(failing);
      if (!failed) failed = std::current_exception();
    }
  };
  shareOut(plain.size() + pieces.size(), 16, [&](std::size_t i) {
    guarded([&] {
      if (i < plain.size()) {
        auto part = std::make_shared<WaybackInput>();
        part->seen = std::make_shared<const InputState>(*plain[i]);
        auto alone = std::make_shared<ProductionState>();
        alone->inputs.push_back(*plain[i]);
        part->kept = std::move(alone);
        const QByteArray text = inputText(*part);
        sizes[i] = text.size();
        part->hash.set(sha256Of(text));
        inputs[i] = std::move(part);
        return;
      }
      WaybackPiece& p = *pieces[i - plain.size()];
      const QByteArray text = QByteArray::fromStdString(dumpJson(*p.value, -1));
      sizes[i] = text.size();
      p.hash.set(sha256Of(text));
    });
  });
  if (failed) std::rethrow_exception(failed);
  prepared->sized.reserve(sizes.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    prepared->sized.emplace_back(inputs[i]->hash.get(), sizes[i]);
    prepared->inputs.emplace(plain[i]->key, std::move(inputs[i]));
  }
  for (std::size_t i = 0; i < pieces.size(); ++i)
    prepared->sized.emplace_back(pieces[i]->hash.get(), sizes[plain.size() + i]);
  return prepared;
}

bool WaybackKeptParts::allHeld(const WaybackShow& show, const WaybackStore& store) {
  struct Part {
    std::shared_ptr<const void> part;
    std::function<QByteArray()> text;
    WaybackName* name;
    std::string hash;
  };
  std::vector<Part> parts;
  for (const std::shared_ptr<WaybackInput>& input : show.inputs)
    if (input->secrets.empty())
      parts.push_back({input, [&input] { return inputText(*input); }, &input->hash, {}});
  // The rest's record is a few kilobytes, kept anew with each rest; its
  // long lists are shared, and may be most of the show.
  std::vector<std::shared_ptr<WaybackPiece>> pieces = showPieces(show, false);
  for (const std::shared_ptr<WaybackPiece>& p : pieces)
    parts.push_back(
        {p, [p] { return QByteArray::fromStdString(dumpJson(*p->value, -1)); }, &p->hash, {}});
  std::vector<std::size_t> unnamed;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // A part named where it was prepared, or by a writer, has its name.
    parts[i].hash = parts[i].name->get();
    if (!parts[i].hash.empty()) continue;
    const auto known = names_.find(parts[i].part.get());
    if (known != names_.end() && !known->second.part.expired())
      parts[i].hash = known->second.hash;
    else
      unnamed.push_back(i);
  }
  shareOut(unnamed.size(), 16, [&](std::size_t i) {
    Part& part = parts[unnamed[i]];
    part.hash = sha256Of(part.text());
  });
  partsNamed() += unnamed.size();
  if (names_.size() > 2 * parts.size() + 64)
    std::erase_if(names_, [](const auto& named) { return named.second.part.expired(); });
  for (std::size_t i : unnamed) names_[parts[i].part.get()] = {parts[i].part, parts[i].hash, -1};
  return std::all_of(parts.begin(), parts.end(),
                     [&store](const Part& part) { return store.knows(part.hash); });
}

std::size_t waybackPartsNamed() { return partsNamed(); }

namespace {

// The document of the rest's part: the show's record without its inputs
// and blobs. The time goes in the manifest (`saved`), so an unchanged rest
// taken in another second is the same part.
QByteArray restText(const WaybackShow& show, const QDateTime& savedUtc,
                    std::optional<json>* saved) {
  json doc = presetDocumentJson(ProductionState(*show.rest), show.rest->unsaved, savedUtc);
  doc["state"]["inputs"] = json::array();
  doc["state"]["ext"] = json::object();
  if (const auto it = doc.find("saved"); it != doc.end()) {
    if (saved) *saved = std::move(*it);
    doc.erase(it);
  }
  return QByteArray::fromStdString(dumpJson(doc, -1));
}

}  // namespace

std::int64_t WaybackKeptParts::bytesKnown(const std::shared_ptr<const void>& part,
                                          bool exactOnly) const {
  if (const auto it = names_.find(part.get());
      it != names_.end() && it->second.bytes >= 0 && !it->second.part.expired())
    return it->second.bytes;
  if (exactOnly) return -1;
  if (const auto it = bounded_.find(part.get()); it != bounded_.end() && !it->second.part.expired())
    return it->second.bytes;
  return -1;
}

std::optional<std::int64_t> WaybackKeptParts::bytesAtMost(const WaybackShow& before,
                                                          const WaybackShow& after,
                                                          std::int64_t within) {
  // Each record is kept under its role (the rest: ""; an input: its key),
  // so that a version made where nothing weighed it (a change of the
  // program's own, the operator's) is bounded from the last one known.
  const auto record = [this](const std::shared_ptr<const void>& part,
                             const std::shared_ptr<const void>& last, const std::string& role,
                             const std::function<QByteArray()>& text, bool exact) {
    std::int64_t bytes = bytesKnown(part, exact);
    if (bytes < 0 && !exact) {
      const std::int64_t lastBytes = last ? bytesKnown(last, false) : -1;
      const auto known = roles_.find(role);
      if (lastBytes >= 0)
        bytes = lastBytes + kWaybackChangeAllowance;
      else if (known != roles_.end())
        bytes = known->second + kWaybackChangeAllowance;
      if (bytes >= 0) bounded_[part.get()] = {part, bytes};
    }
    if (bytes < 0) {
      const QByteArray serialised = text();
      bytes = serialised.size();
      names_[part.get()] = {part, sha256Of(serialised), bytes};
    }
    roles_[role] = bytes;
    return bytes;
  };
  std::unordered_map<std::string, std::shared_ptr<const void>> lastInputs;
  for (const std::shared_ptr<WaybackInput>& input : before.inputs)
    if (input->seen) lastInputs.emplace(input->seen->key, input);
  std::int64_t blobBytes = 0;
  for (const auto& [key, blob] : after.blobs) {
    std::vector<std::shared_ptr<WaybackPiece>> pieces = blob->chunks;
    if (blob->whole) pieces.push_back(blob->whole);
    for (const std::shared_ptr<WaybackPiece>& piece : pieces) {
      const std::int64_t bytes = bytesKnown(piece, true);
      if (bytes < 0) return std::nullopt;
      blobBytes += bytes;
    }
  }
  // The rest's pieces a change made are what it changed of the rest: its
  // record, and the items of its lists it rewrote, each told exactly.
  if (after.restCut)
    for (const std::shared_ptr<WaybackPiece>& piece : after.restCut->lists()) {
      std::int64_t bytes = bytesKnown(piece, true);
      if (bytes < 0) {
        const QByteArray text = QByteArray::fromStdString(dumpJson(*piece->value, -1));
        bytes = text.size();
        names_[piece.get()] = {piece, sha256Of(text), bytes};
      }
      blobBytes += bytes;
    }
  // Bounded first; when that is past `within`, the records' bytes are
  // worked out exactly, which also starts their bounds afresh.
  std::int64_t total = 0;
  for (const bool exact : {false, true}) {
    total = blobBytes;
    if (after.rest && !after.restCut)
      total += record(
          after.rest, before.rest, std::string(),
          [&after] { return restText(after, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), nullptr); },
          exact);
    // The rest's record, bounded as a record from its last version (its
    // cut) unless its bytes are known or must be.
    if (after.restCut && after.restCut->hasRecord()) {
      const std::shared_ptr<const WaybackRestCut> from =
          after.restCut->recordFrom ? after.restCut->recordFrom : after.restCut;
      total += record(
          from, before.restCut, std::string(),
          [&from] { return QByteArray::fromStdString(dumpJson(*from->record()->value, -1)); },
          exact);
    }
    for (const std::shared_ptr<WaybackInput>& input : after.inputs) {
      std::shared_ptr<const void> last;
      std::string role = "input";
      if (input->seen) {
        role += ":" + input->seen->key;
        if (const auto it = lastInputs.find(input->seen->key); it != lastInputs.end())
          last = it->second;
      }
      total += record(
          input, last, role, [&input] { return inputText(*input); }, exact);
    }
    if (total <= within) break;
  }
  if (bounded_.size() > 2 * (after.inputs.size() + 1) + 64)
    std::erase_if(bounded_, [](const auto& b) { return b.second.part.expired(); });
  if (roles_.size() > 2 * (after.inputs.size() + 1) + 64) roles_.clear();
  return total;
}

std::vector<std::pair<std::string, std::int64_t>> WaybackKeptParts::parts(
    const WaybackShow& show, const WaybackStore& store) {
  struct Part {
    std::shared_ptr<const void> part;
    std::function<QByteArray()> text;
    WaybackName* name = nullptr;
    std::string hash;
    std::int64_t bytes = 0;
  };
  std::vector<Part> parts;
  // The rest's text leaves the time out: any time names it alike.
  if (show.rest && !show.restCut)
    parts.push_back(
        {show.rest,
         [&show] { return restText(show, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), nullptr); },
         nullptr,
         {},
         0});
  for (const std::shared_ptr<WaybackInput>& input : show.inputs)
    parts.push_back({input, [&input] { return inputText(*input); }, &input->hash, {}, 0});
  for (const std::shared_ptr<WaybackPiece>& p : showPieces(show))
    parts.push_back(
        {p, [p] { return QByteArray::fromStdString(dumpJson(*p->value, -1)); }, &p->hash, {}, 0});
  // Serialised: those not named yet, and those named that the store lacks,
  // for what they would take.
  std::vector<std::string> hashes(parts.size());
  std::vector<std::int64_t> knownBytes(parts.size(), -1);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Part& part = parts[i];
    if (part.name) part.hash = part.name->get();
    const auto known = names_.find(part.part.get());
    if (known != names_.end() && !known->second.part.expired()) {
      if (part.hash.empty()) part.hash = known->second.hash;
      if (known->second.hash == part.hash) knownBytes[i] = known->second.bytes;
    }
    hashes[i] = part.hash;
  }
  std::vector<std::size_t> serialised;
  for (std::size_t i : store.uncounted(hashes)) {
    if (knownBytes[i] >= 0)
      parts[i].bytes = knownBytes[i];
    else
      serialised.push_back(i);
  }
  shareOut(serialised.size(), 16, [&](std::size_t i) {
    Part& part = parts[serialised[i]];
    const QByteArray text = part.text();
    if (part.hash.empty()) part.hash = sha256Of(text);
    part.bytes = text.size();
  });
  if (names_.size() > 2 * parts.size() + 64)
    std::erase_if(names_, [](const auto& named) { return named.second.part.expired(); });
  for (std::size_t i : serialised)
    names_[parts[i].part.get()] = {parts[i].part, parts[i].hash, parts[i].bytes};
  std::vector<std::pair<std::string, std::int64_t>> out;
  out.reserve(parts.size());
  for (Part& part : parts) out.emplace_back(std::move(part.hash), part.bytes);
  return out;
}

std::int64_t waybackBytesLacking(const WaybackShow& made, const WaybackStore& store) {
  std::vector<std::string> hashes;
  std::vector<std::int64_t> sizes;
  const auto add = [&](const QByteArray& text, std::string hash) {
    if (hash.empty()) hash = sha256Of(text);
    hashes.push_back(std::move(hash));
    sizes.push_back(text.size());
  };
  // As WaybackKeptParts::parts counts them, without its names.
  if (made.rest && !made.restCut)
    add(restText(made, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), nullptr), {});
  for (const std::shared_ptr<WaybackInput>& input : made.inputs)
    add(inputText(*input), input->hash.get());
  for (const std::shared_ptr<WaybackPiece>& p : showPieces(made))
    add(QByteArray::fromStdString(dumpJson(*p->value, -1)), p->hash.get());
  std::int64_t bytes = 0;
  for (const std::size_t i : store.uncounted(hashes)) bytes += sizes[i];
  return bytes;
}

json waybackInputLabel(const WaybackInput& input) {
  if (!input.kept || input.kept->inputs.empty()) return json::array({"", ""});
  const InputState& in = input.kept->inputs.front();
  // A name can be long; the label is only to say which input it was.
  QString title = QString::fromStdString(in.title);
  if (title.size() > kWaybackLabelChars) title = title.left(kWaybackLabelChars - 1) + u'\u2026';
  return json::array({in.key, title.toStdString()});
}

json writeWaybackShow(WaybackShow& show, WaybackStore& store, const QDateTime& savedUtc,
                      json record, const std::vector<std::string>& secrets, QString* why) {
  json manifest = json::object();
  if (!show.identity.empty()) manifest["show"] = show.identity;
  if (show.restCut) {
    // The record, then each item of the rest's long lists, as parts of
    // their own; the time goes in the manifest.
    json saved = presetDocumentJson(ProductionState(), std::nullopt, savedUtc);
    if (const auto it = saved.find("saved"); it != saved.end()) manifest["saved"] = *it;
    const std::shared_ptr<WaybackPiece> record = show.restCut->record();
    if (!record || !putMadePiece(*record, store, why)) return {};
    manifest["rest"] = record->hash.get();
    json lists = json::object();
    const auto put = [&](const char* member, const std::vector<WaybackRestItem>& items) {
      json list = json::array();
      for (const WaybackRestItem& item : items) {
        json parts = json::array();
        if (!putMadePiece(*item.head, store, why)) return false;
        parts.push_back(item.head->hash.get());
        for (const std::shared_ptr<WaybackPiece>& rows : item.rows)
          if (!putMadePiece(*rows, store, why)) return false;
        if (item.tableChunks.empty()) {
          for (const std::shared_ptr<WaybackPiece>& rows : item.rows)
            parts.push_back(rows->hash.get());
        } else {
          // Each table's rows as the names of its chunks.
          std::size_t at = 0;
          for (const std::size_t n : item.tableChunks) {
            json chunks = json::array();
            for (std::size_t c = 0; c < n && at < item.rows.size(); ++c)
              chunks.push_back(item.rows[at++]->hash.get());
            parts.push_back(std::move(chunks));
          }
        }
        list.push_back(std::move(parts));
      }
      lists[member] = std::move(list);
      return true;
    };
    if (!put("dataSources", show.restCut->dataSources) ||
        !put("playLists", show.restCut->playLists))
      return {};
    manifest[kWaybackRestLists] = std::move(lists);
  } else {
    std::optional<json> saved;
    const QByteArray rest = restText(show, savedUtc, &saved);
    if (saved) manifest["saved"] = std::move(*saved);
    // One nobody known made is the remote callers' only when its bytes are
    // new to the store, as for the inputs (putMade).
    if (show.restMaker == kWaybackNobody && store.knows(sha256Of(rest))) show.restMaker.clear();
    const std::string hash = store.put(rest, why);
    if (hash.empty()) return {};
    // The rest's text holds no time (it goes to the manifest): any time
    // makes the same bytes again.
    noteWaybackHeld(hash, show.rest, [](const void* rest) {
      WaybackShow alone;
      alone.rest = std::shared_ptr<const ProductionState>(
          std::shared_ptr<const ProductionState>(), static_cast<const ProductionState*>(rest));
      return restText(alone, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), nullptr);
    });
    manifest["rest"] = hash;
  }
  json inputs = json::array();
  // Each input's key and name beside its part: a state whose part of an
  // input cannot be read still says which input it was, and finds it in
  // another state by its key.
  json labels = json::array();
  std::vector<std::string> items = secrets;
  items.insert(items.end(), show.restSecrets.begin(), show.restSecrets.end());
  for (const std::shared_ptr<WaybackInput>& input : show.inputs) {
    const std::string hash = putMade(
        input->hash, input->bringer, store, [&input] { return inputText(*input); }, why);
    if (hash.empty()) return {};
    noteWaybackHeld(hash, input->kept, [](const void* kept) {
      return inputTextOf(*static_cast<const ProductionState*>(kept));
    });
    inputs.push_back(hash);
    labels.push_back(waybackInputLabel(*input));
    items.insert(items.end(), input->secrets.begin(), input->secrets.end());
  }
  manifest["inputs"] = std::move(inputs);
  manifest["labels"] = std::move(labels);
  json ext = json::object();
  for (auto& [name, blob] : show.blobs) {
    json entry = json::object();
    if (blob->whole) {
      if (!putMadePiece(*blob->whole, store, why)) return {};
      entry["part"] = blob->whole->hash.get();
    }
    if (blob->split) {
      if (!blob->rowsKey.empty()) entry["rows"] = blob->rowsKey;
      json chunks = json::array();
      // The rows of each chunk remote callers made, of all its rows, by the
      // chunk's part: what of the state's bytes is theirs.
      json remoteRows = json::object();
      for (const std::shared_ptr<WaybackPiece>& chunk : blob->chunks) {
        if (!putMadePiece(*chunk, store, why)) return {};
        const std::string hash = chunk->hash.get();
        chunks.push_back(hash);
        long long remote = chunk->remoteRows.load();
        if (remote < 0) {
          remote = static_cast<long long>(waybackRemoteRowsOf(name, *chunk->value));
          chunk->remoteRows = remote;
        }
        if (remote > 0 && chunk->value->is_array())
          remoteRows[hash] = json::array({remote, chunk->value->size()});
      }
      entry["chunks"] = std::move(chunks);
      if (!remoteRows.empty()) entry["remoteRows"] = std::move(remoteRows);
    }
    ext[name] = std::move(entry);
  }
  manifest["ext"] = std::move(ext);
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  manifest["secrets"] = items;
  manifest["record"] = std::move(record);
  return manifest;
}

WaybackShow waybackPiecesMade(const WaybackShow& before, const WaybackShow& after,
                              const std::string& caller) {
  WaybackShow made;
  if (!after.restCut && after.rest != before.rest) made.rest = after.rest;
  if (after.restCut && after.restCut != before.restCut) {
    // The rest's pieces it made: the record, and the items it rewrote,
    // each already its maker's (the rest's cut names who changed it), held
    // as items of no list in particular: only their bytes are asked.
    std::unordered_set<const void*> was;
    if (before.restCut)
      for (const std::shared_ptr<WaybackPiece>& piece : before.restCut->lists())
        was.insert(piece.get());
    auto cut = std::make_shared<WaybackRestCut>();
    for (const std::shared_ptr<WaybackPiece>& piece : after.restCut->lists())
      if (!was.contains(piece.get())) cut->playLists.push_back({piece, {}, {}});
    // The record counts as made only when it holds other bytes: the take
    // before a checkpoint cuts the rest afresh, so a change of an input
    // meets a record of its own even where the record stayed as it was (a
    // large one nobody made would be weighed as each rename's).
    const bool sameRecord = before.restCut && before.restCut->recordOf && after.restCut->recordOf &&
                            *before.restCut->recordOf == *after.restCut->recordOf;
    if (after.rest != before.rest && !sameRecord) cut->recordFrom = after.restCut;
    if (!cut->playLists.empty() || cut->recordFrom) made.restCut = std::move(cut);
  }
  std::unordered_set<const void*> had;
  for (const std::shared_ptr<WaybackInput>& input : before.inputs) had.insert(input.get());
  for (const auto& [key, blob] : before.blobs) had.insert(blob.get());
  // The pieces of the blobs before are looked at only once a blob is
  // another: a cut or a fader move changes none, and a long rundown's
  // pieces are thousands.
  bool piecesHad = false;
  const auto havePieces = [&before, &had, &piecesHad] {
    if (std::exchange(piecesHad, true)) return;
    for (const auto& [key, blob] : before.blobs) {
      if (blob->whole) had.insert(blob->whole.get());
      for (const std::shared_ptr<WaybackPiece>& chunk : blob->chunks) had.insert(chunk.get());
    }
  };
  const auto mark = [&caller](WaybackName& bringer) {
    if (!caller.empty() && bringer.get().empty()) bringer.set(caller);
  };
  for (const std::shared_ptr<WaybackInput>& input : after.inputs)
    if (!had.contains(input.get())) {
      mark(input->bringer);
      made.inputs.push_back(input);
    }
  for (const auto& [key, blob] : after.blobs) {
    if (had.contains(blob.get())) continue;
    havePieces();
    auto pieces = std::make_shared<WaybackBlob>();
    pieces->split = blob->split;
    pieces->rowsKey = blob->rowsKey;
    if (blob->whole && !had.contains(blob->whole.get())) {
      mark(blob->whole->bringer);
      pieces->whole = blob->whole;
    }
    for (const std::shared_ptr<WaybackPiece>& chunk : blob->chunks)
      if (!had.contains(chunk.get())) {
        mark(chunk->bringer);
        pieces->chunks.push_back(chunk);
      }
    if (pieces->whole || !pieces->chunks.empty()) made.blobs.emplace(key, std::move(pieces));
  }
  return made;
}

namespace {

// Names in the manifest the parts remote callers' changes made, for the
// ledger.
void noteBroughtParts(const WaybackShow& show, const WaybackSettings* settings, json& manifest) {
  std::map<std::string, WaybackCaller> byPart;
  std::set<std::string> loaded;
  const auto note = [&byPart](const WaybackName& hash, const WaybackName& bringer) {
    const std::string name = hash.get();
    std::string caller = bringer.get();
    // Known by its bytes too, for a cut of the same bytes made again.
    if (!caller.empty()) noteWaybackClaim(name, caller);
    if (caller.empty()) caller = waybackClaim(name);
    if (!caller.empty()) byPart.emplace(name, std::move(caller));
  };
  if (show.restCut)
    for (const std::shared_ptr<WaybackPiece>& piece : show.restCut->pieces()) {
      note(piece->hash, piece->bringer);
      if (piece->loaded) loaded.insert(piece->hash.get());
    }
  // The rest too: one whose maker's claim on its bytes was met before
  // (put by an earlier state) is that maker's in this state as well.
  else if (const auto rest = manifest.find("rest"); rest != manifest.end() && rest->is_string()) {
    WaybackName name;
    name.set(rest->get<std::string>());
    WaybackName maker;
    maker.set(show.restMaker);
    note(name, maker);
  }
  for (const std::shared_ptr<WaybackInput>& input : show.inputs) note(input->hash, input->bringer);
  for (const auto& [key, blob] : show.blobs) {
    if (blob->whole) note(blob->whole->hash, blob->whole->bringer);
    for (const std::shared_ptr<WaybackPiece>& chunk : blob->chunks)
      note(chunk->hash, chunk->bringer);
  }
  if (settings)
    for (const WaybackSettingsDocument& document : settings->documents)
      if (document.piece) note(document.piece->hash, document.piece->bringer);
  const std::vector<std::string> parts = WaybackStore::partsOf(manifest);
  WaybackLedger::noteBrought(manifest, parts, byPart);
  WaybackLedger::noteLoaded(manifest, parts, loaded);
}

}  // namespace

bool keepWaybackShow(WaybackShow& show, WaybackStore& store, const QString& name,
                     const QDateTime& savedUtc, json record,
                     const std::vector<std::string>& secrets, QString* why,
                     std::vector<std::string>* freedSecrets, const WaybackSettings* settings) {
  const WaybackStore::Writing writing(store);
  // A part found missing or changed on disk between its put and the
  // commit fails the commit; the second round of puts writes it again.
  for (int round = 0;; ++round) {
    json manifest = writeWaybackShow(show, store, savedUtc, record, secrets, why);
    if (manifest.is_null()) return false;
    if (settings && !putWaybackSettings(*settings, store, manifest, why)) return false;
    noteBroughtParts(show, settings, manifest);
    if (store.commit(name, manifest, why, freedSecrets)) return true;
    if (round == 1 || store.allNamedHeld(manifest)) return false;
  }
}

}  // namespace brv
