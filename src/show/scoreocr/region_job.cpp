/*
 * Reads the regions of a job with no more recognition work than the picture's changes call for.
 * runJob cuts out each region, chooses between its cached reading and a new one, lets parallelFor
 * spread the new reads, and then stores and gathers the results on the calling thread. Jobs share
 * only the cache, whose lock is held for single calls and not while a region is read. tools.clock
 * must be set; the cache, parallelFor and read may be left empty.
 */
#include "show/scoreocr/region_job.h"

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "show/scoreocr/frame_image.h"
#include "show/scoreocr/region_picture.h"

namespace brv::ocr {

namespace {

constexpr int kThumbRows = 12;
constexpr int kThumbCols = 32;

struct RegionTask {
  const OcrRegion* region = nullptr;
  QImage crop;
  std::vector<int> thumb;
  std::string key;  // empty for digit regions, which are never cached
  std::string signature;
  bool needsRead = true;
  RegionReading reading;
  double age = 0;
};

}  // namespace

bool RegionCache::lookup(const std::string& key, RegionCacheEntry& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  // The entry is copied out under the lock, so the caller can go on using it while other jobs
  // replace or erase the stored one.
  out = it->second;
  return true;
}

void RegionCache::store(const std::string& key, RegionCacheEntry entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[key] = std::move(entry);
}

void RegionCache::eraseReader(const std::string& readerId) {
  // The slash keeps reader "a1" from also dropping the entries of "a10". Keys with the same prefix
  // lie side by side in the ordered map, so the walk can stop at the first that differs.
  const std::string prefix = readerId + "/";
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.lower_bound(prefix);
  while (it != entries_.end() && it->first.compare(0, prefix.size(), prefix) == 0)
    it = entries_.erase(it);
}

void RegionCache::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

std::size_t RegionCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

std::vector<int> regionThumb(const QImage& crop, const std::string& channel) {
  std::vector<int> thumb(kThumbRows * kThumbCols, 0);
  const Gray gray = channelGray(crop, channel);
  const int cw = gray.width, ch = gray.height;
  if (cw < 1 || ch < 1) return thumb;
  std::vector<long long> sums(thumb.size(), 0);
  std::vector<int> counts(thumb.size(), 0);
  // The target column of each pixel is worked out once for all rows. In a crop 64 wide, pixel 63
  // goes to 32 * 63 / 64 = 31, the last column.
  std::vector<int> column(cw);
  for (int px = 0; px < cw; ++px)
    column[px] = static_cast<int>(static_cast<long long>(kThumbCols) * px / cw);
  for (int py = 0; py < ch; ++py) {
    const int row = static_cast<int>(static_cast<long long>(kThumbRows) * py / ch);
    const std::uint8_t* line = gray.data.data() + static_cast<std::size_t>(py) * cw;
    long long* sumRow = sums.data() + row * kThumbCols;
    int* countRow = counts.data() + row * kThumbCols;
    for (int px = 0; px < cw; ++px) {
      sumRow[column[px]] += line[px];
      ++countRow[column[px]];
    }
  }
  // A crop smaller than the grid leaves some cells without pixels; they stay 0 and are not
  // divided.
  for (std::size_t i = 0; i < thumb.size(); ++i)
    if (counts[i] > 0) thumb[i] = static_cast<int>(sums[i] / counts[i]);
  return thumb;
}

// Name, field, minConfidence and gate are left out, so changing them keeps the cached reading. A
// setting that alters the reading must be listed, or the old result would go on being reused.
std::string regionSignature(const OcrRegion& r) {
  const nlohmann::json j{{"x", r.x},         {"y", r.y},          {"w", r.w},
                         {"h", r.h},         {"k", r.kind},       {"c", r.channel},
                         {"p", r.polarity},  {"t", r.threshold},  {"d", r.digits},
                         {"s", r.skew},      {"j", r.joinGaps},   {"l", r.language}};
  // With the replace handler, invalid UTF-8 in a setting cannot make dump throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::shared_ptr<JobResult> runJob(const Job& job, const JobTools& tools) {
  const double t0 = tools.clock();
  auto result = std::make_shared<JobResult>();
  const int W = job.frame ? job.frame->width : job.picture.width();
  const int H = job.frame ? job.frame->height : job.picture.height();

  // Sized once and not resized afterwards, because refresh and toRead hold pointers to its
  // elements.
  std::vector<RegionTask> tasks(job.regions.size());
  std::vector<RegionTask*> refresh;
  for (std::size_t i = 0; i < job.regions.size(); ++i) {
    RegionTask& task = tasks[i];
    const OcrRegion& region = job.regions[i];
    task.region = &region;
    const QRect rect = regionRect(region, W, H);
    if (!rect.isNull()) {
      if (job.frame)
        task.crop = frameToImage(*job.frame, rect, 1);
      else
        task.crop = job.picture.copy(rect);
    }
    // needsRead starts as true, so each `continue` in this loop means the region will be read.
    if (region.kind == "Digits") continue;
    task.key = job.readerId + "/" + region.id;
    task.signature = regionSignature(region);
    task.thumb = regionThumb(task.crop, region.channel);
    RegionCacheEntry entry;
    // A forced job ignores what is cached, but its readings are still stored afterwards.
    if (job.force || !tools.cache || !tools.cache->lookup(task.key, entry)) continue;
    if (entry.signature != task.signature || entry.thumb.empty() ||
        entry.thumb.size() != task.thumb.size())
      continue;
    int sum = 0, most = 0;
    for (std::size_t b = 0; b < task.thumb.size(); ++b) {
      const int d = std::abs(task.thumb[b] - entry.thumb[b]);
      sum += d;
      most = std::max(most, d);
    }
    // One cell that moved by 20 levels, or a total of 768 over the 384 cells (2 on average),
    // counts as a change. The comparison is with the thumbnail of the last stored read, not of the
    // last frame, so slow drift adds up until it triggers a read.
    if (most > 19 || sum >= 2 * static_cast<int>(task.thumb.size())) continue;
    task.needsRead = false;
    task.reading = entry.reading;
    task.reading.reused = true;
    // Only the returned copy gets the new time. The cache entry keeps its own, so the age grows
    // until the region is really read again.
    task.reading.readAt = t0;
    task.age = t0 - entry.readAt;
    if (task.age >= job.refreshMs) refresh.push_back(&task);
  }

  // The oldest unchanged regions are read again, a pass of the threads at most.
  std::stable_sort(refresh.begin(), refresh.end(),
                   [](const RegionTask* a, const RegionTask* b) { return a->age > b->age; });
  // With poolSize 3 and six regions due, the four oldest are read; the other two keep their cached
  // reading and are older in the next job.
  const std::size_t refreshes = std::min<std::size_t>(refresh.size(), tools.poolSize + 1);
  for (std::size_t i = 0; i < refreshes; ++i) refresh[i]->needsRead = true;

  std::vector<RegionTask*> toRead;
  for (RegionTask& task : tasks)
    if (task.needsRead) toRead.push_back(&task);
  const int n = static_cast<int>(toRead.size());
  // Each call writes to its own task only, so no lock is needed here. A supplied tools.read must
  // cope with being called from several threads at once.
  const auto readOne = [&](int i) {
    RegionTask& task = *toRead[i];
    task.reading = tools.read ? tools.read(task.crop, *task.region) : readRegion(task.crop, *task.region);
    task.reading.reused = false;
    task.reading.readAt = t0;
  };
  if (n > 0) {
    // parallelFor must not return before all calls are done, since the readings are used right
    // after it.
    if (tools.parallelFor)
      tools.parallelFor(n, readOne);
    else
      for (int i = 0; i < n; ++i) readOne(i);
  }
  result->readCount = n;

  // A reading with an error is not stored, so an earlier entry stays as it was.
  for (RegionTask* task : toRead)
    if (!task->key.empty() && task->reading.error.empty() && tools.cache)
      tools.cache->store(task->key, {task->signature, task->thumb, task->reading, t0});

  // The readings are moved out here, so this has to follow the cache step, which still copies
  // them. If two regions share an id, the later one is kept.
  for (RegionTask& task : tasks) result->readings[task.region->id] = std::move(task.reading);
  if (job.preview) {
    if (job.frame) {
      // The last argument is 1 for a width of 1920 and 3 for 3840.
      result->picture = frameToImage(*job.frame, QRect(), std::max(1, W / 1280));
    } else if (job.picture.width() <= 1600) {
      result->picture = job.picture;
    } else {
      result->picture = job.picture.scaledToWidth(1280, Qt::SmoothTransformation);
    }
  }
  result->ms = tools.clock() - t0;
  return result;
}

}  // namespace brv::ocr
