// One read of a reader's regions, as its worker thread runs it: each region
// cut out of the frame (or picture), compared with its last reading by a
// 12 x 32 thumbnail and its settings, and read only when it changed, when it
// is a digit region, or when its cached reading is old enough to refresh.
// The cache is shared by the jobs of every reader and guards itself.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QImage>

#include "engine/sources/video_frame.h"
#include "show/scoreocr/region.h"
#include "show/scoreocr/region_reading.h"

namespace brv::ocr {

struct Job {
  std::string readerId;
  std::shared_ptr<const VideoFrame> frame;  // empty when the job reads `picture`
  QImage picture;
  std::vector<OcrRegion> regions;
  bool running = false;
  bool preview = false;
  bool force = false;
  double refreshMs = 1000;
};

struct JobResult {
  std::map<std::string, RegionReading> readings;  // by region id
  QImage picture;                                 // the preview; null without one
  double ms = 0;
  int readCount = 0;  // regions read rather than reused
};

struct RegionCacheEntry {
  std::string signature;
  std::vector<int> thumb;
  RegionReading reading;
  double readAt = 0;
};

class RegionCache {
 public:
  bool lookup(const std::string& key, RegionCacheEntry& out) const;
  void store(const std::string& key, RegionCacheEntry entry);
  // Drops the entries of one reader ("<id>/...").
  void eraseReader(const std::string& readerId);
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, RegionCacheEntry> entries_;
};

// Runs fn(0..n-1), each once, on the calling thread and helper threads.
using ParallelFor = std::function<void(int n, const std::function<void(int)>& fn)>;
// Reads one cut-out region.
using RegionReader = std::function<RegionReading(const QImage& crop, const OcrRegion& region)>;

struct JobTools {
  RegionCache* cache = nullptr;
  ParallelFor parallelFor;
  int poolSize = 0;  // refreshes per job: at most poolSize + 1
  std::function<double()> clock;
  RegionReader read;  // readRegion when empty
};

// 384 mean grey levels (12 rows x 32 columns) of the crop by channel.
std::vector<int> regionThumb(const QImage& crop, const std::string& channel);
// The settings that change what a region reads, as compact JSON text.
std::string regionSignature(const OcrRegion& region);

std::shared_ptr<JobResult> runJob(const Job& job, const JobTools& tools);

}  // namespace brv::ocr
