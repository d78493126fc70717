/*
 * Records one camera's pictures as a file of compressed packets with an index of time, offset and
 * size. Callers put pictures into a queue, and a single writer thread encodes them, appends the
 * packets and also carries out trims. Playback looks up entries in the in-memory index and fetches
 * their bytes with readPacket. queueMutex_ covers the queue and the write handles, readerMutex_
 * the read handle, indexMutex_ the index. Where several are held at once they are taken in that
 * order, which new code must keep to avoid a deadlock.
 */
#include "show/replay/camera_recorder.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/thread_role.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace brv {

namespace {

// Gives -1 for a missing file, so callers test for more than 0 or clamp the result.
std::int64_t fileSize(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  return info.exists() ? info.size() : -1;
}

bool defaultRename(const std::string& from, const std::string& to) {
  // rename(2) replaces the target in one step: the recording is never
  // missing, whatever happens in between.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool hasProResEncoder() { return avcodec_find_encoder_by_name("prores_videotoolbox") != nullptr; }

}  // namespace

// Returned by reference, so a replaced rename function takes effect in trim.
CameraRecorder::FileOps& CameraRecorder::fileOps() {
  static FileOps ops{&defaultRename};
  return ops;
}

// The order matters: chooseFormat sets the paths that loadIndex reads, and the thread starts last,
// when the index and the newest time are in place. Slot 0 gets files named "cam1".
CameraRecorder::CameraRecorder(const std::string& folder, int slot, int quality, double bitrate)
    : slot_(slot), quality_(quality), bitrate_(bitrate) {
  QDir().mkpath(QString::fromStdString(folder));
  base_ = folder + "/cam" + std::to_string(slot + 1);
  chooseFormat();
  loadIndex();
  writer_ = std::thread([this] { writerLoop(); });
}

// The writer leaves its loop as soon as it sees stop_, so pictures still queued are not encoded;
// finish() is the call that waits for them. The encoder is freed after the join because the writer
// thread uses it without a lock.
CameraRecorder::~CameraRecorder() {
  {
    std::lock_guard lock(queueMutex_);
    stop_ = true;
  }
  work_.notify_all();
  queueChanged_.notify_all();
  if (writer_.joinable()) writer_.join();
  freeEncoder();
  std::lock_guard q(queueMutex_);
  std::lock_guard r(readerMutex_);
  closeWriters();
  if (reader_) std::fclose(reader_);
  reader_ = nullptr;
}

// An existing ProRes recording comes first, since its file cannot be continued with another codec.
// A target bitrate then selects MJPEG, the only format whose rate drain() regulates. Otherwise an
// existing MJPEG recording is continued, and a new one takes ProRes if the encoder is present.
void CameraRecorder::chooseFormat() {
  if (fileSize(base_ + ".prores") > 0)
    setFormat(true);
  else if (bitrate_ > 0)
    setFormat(false);
  else if (fileSize(base_ + ".mjpg") > 0)
    setFormat(false);
  else
    setFormat(hasProResEncoder());
}

void CameraRecorder::setFormat(bool proRes) {
  proRes_ = proRes;
  videoPath_ = base_ + (proRes ? ".prores" : ".mjpg");
  indexPath_ = base_ + (proRes ? ".pidx" : ".idx");
}

void CameraRecorder::loadIndex() {
  std::vector<IndexEntry> entries;
  if (std::FILE* f = std::fopen(indexPath_.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    const long bytes = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    entries.resize(bytes > 0 ? static_cast<std::size_t>(bytes) / sizeof(IndexEntry) : 0);
    if (!entries.empty())
      entries.resize(std::fread(entries.data(), sizeof(IndexEntry), entries.size(), f));
    std::fclose(f);
  }
  const std::int64_t videoSize = std::max<std::int64_t>(fileSize(videoPath_), 0);
  // Drops entries whose packet is not completely in the video file. With 1000 bytes of video, an
  // entry at offset 900 with size 200 would end at 1100 and goes.
  while (!entries.empty() &&
         entries.back().offset + static_cast<std::int64_t>(entries.back().size) > videoSize)
    entries.pop_back();
  // Lets encode() refuse pictures that are not newer than the recording being continued.
  if (!entries.empty()) newestUs_ = std::llround(entries.back().time * 1000.0);
  std::lock_guard lock(indexMutex_);
  index_ = std::move(entries);
}

// Never waits for room: a full queue loses its oldest picture instead. The returned buffer is one
// the caller can fill again, either from the dropped picture or from the last encoded one; it is
// empty when neither is available.
std::vector<std::uint8_t> CameraRecorder::push(std::vector<std::uint8_t>&& pixels, int width,
                                               int height, double time) {
  std::vector<std::uint8_t> back;
  {
    std::lock_guard lock(queueMutex_);
    // The second test protects front() when the limit is 0; even then one picture can wait. At
    // most one picture is dropped per call, so a lowered limit does not shorten the queue at once.
    if (queue_.size() >= limit_ && !queue_.empty()) {
      back.swap(queue_.front().pixels);
      queue_.pop_front();
    }
    queue_.push_back(Item{std::move(pixels), width, height, time});
    if (back.capacity() == 0) back.swap(encoded_);
  }
  work_.notify_one();
  return back;
}

// Waits for room instead of dropping a picture. On true the pixels have been moved out; on false
// the recorder is stopping and they are untouched.
bool CameraRecorder::pushWait(std::vector<std::uint8_t>& pixels, int width, int height,
                              double time) {
  {
    std::unique_lock lock(queueMutex_);
    queueChanged_.wait(lock, [&] { return stop_ || queue_.size() < limit_; });
    if (stop_) return false;
    queue_.push_back(Item{std::move(pixels), width, height, time});
  }
  work_.notify_one();
  return true;
}

void CameraRecorder::finish() {
  std::unique_lock lock(queueMutex_);
  // An item of width 0 is the marker that makes the writer flush and close its encoder. It ignores
  // the queue limit.
  queue_.push_back(Item{{}, 0, 0, -1.0});
  work_.notify_one();
  queueChanged_.wait(lock, [&] { return stop_ || (queue_.empty() && !busy_); });
}

void CameraRecorder::setQueueLimit(std::size_t limit) {
  std::lock_guard lock(queueMutex_);
  limit_ = limit;
}

std::size_t CameraRecorder::queueLimit() const {
  std::lock_guard lock(queueMutex_);
  return limit_;
}

std::size_t CameraRecorder::queued() const {
  std::lock_guard lock(queueMutex_);
  return queue_.size();
}

void CameraRecorder::requestTrim(double cutoff) {
  {
    std::lock_guard lock(queueMutex_);
    // Zero stands for no request. A new cut-off replaces one that the writer has not yet picked
    // up.
    pendingTrim_ = cutoff;
  }
  work_.notify_one();
}

// Returns false only on timeout; a stopping recorder also counts as idle.
bool CameraRecorder::waitIdle(int timeoutMs) {
  std::unique_lock lock(queueMutex_);
  return queueChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return stop_ || (queue_.empty() && !busy_ && pendingTrim_ == 0);
  });
}

bool CameraRecorder::waitWritten(double time, int timeoutMs) {
  std::unique_lock lock(queueMutex_);
  return queueChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    // Depends on pictures being queued in time order. Waiting for 500 with 520 at the front still
    // blocks while the picture of 480 is being encoded. A queued end marker has time -1, so it is
    // waited for as well.
    return stop_ || ((queue_.empty() || queue_.front().time > time) && !(busy_ && busyTime_ <= time));
  });
}

void CameraRecorder::writerLoop() {
  setThreadRole(ThreadRole::Interactive, 0);
  for (;;) {
    Item item;
    {
      std::unique_lock lock(queueMutex_);
      work_.wait(lock, [&] { return stop_ || !queue_.empty() || pendingTrim_ != 0; });
      if (stop_) return;
      // A trim goes ahead of waiting pictures.
      if (pendingTrim_ != 0) {
        const double cutoff = pendingTrim_;
        pendingTrim_ = 0;
        // pendingTrim_ is already zero here, so busy_ is what keeps waitIdle() and finish()
        // waiting until the trim is done.
        busy_ = true;
        // trim() locks queueMutex_ itself, so it must be released first.
        lock.unlock();
        trim(cutoff);
        lock.lock();
        busy_ = false;
        lock.unlock();
        queueChanged_.notify_all();
        continue;
      }
      item = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      busyTime_ = item.time;
    }
    // A place in the queue is free now, so pushWait() can go on before this picture is encoded.
    queueChanged_.notify_all();
    if (item.width != 0) {
      encode(item);
    } else if (encoder_) {
      // A flushed encoder accepts no more frames, so it is freed and the next picture opens a new
      // one.
      drain(true);
      freeEncoder();
    }
    {
      std::lock_guard lock(queueMutex_);
      busy_ = false;
      // Keeps one used buffer for push() to hand back, which saves an allocation per picture.
      if (encoded_.capacity() == 0) encoded_.swap(item.pixels);
    }
    queueChanged_.notify_all();
  }
}

void CameraRecorder::freeEncoder() {
  if (encoder_) avcodec_free_context(&encoder_);
  if (picture_) av_frame_free(&picture_);
}

// Keeps the open encoder while the size is unchanged, otherwise builds a new one. If ProRes cannot
// be opened, a camera without stored video changes to MJPEG, while one with stored ProRes refuses
// further pictures.
bool CameraRecorder::openEncoder(int width, int height) {
  if (encoder_ && encoder_->width == width && encoder_->height == height) return true;
  freeEncoder();
  if (proRes_) {
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_videotoolbox");
    if (codec) {
      encoder_ = avcodec_alloc_context3(codec);
      encoder_->width = width;
      encoder_->height = height;
      encoder_->pix_fmt = AV_PIX_FMT_NV12;
      // Timestamps are in microseconds, matching the pts that encode() computes.
      encoder_->time_base = AVRational{1, 1000000};
      encoder_->color_primaries = AVCOL_PRI_BT709;
      encoder_->color_trc = AVCOL_TRC_BT709;
      encoder_->colorspace = AVCOL_SPC_BT709;
      encoder_->color_range = AVCOL_RANGE_MPEG;
      av_opt_set_int(encoder_->priv_data, "profile", quality_ < 5 ? 1 : 0, 0);
      av_opt_set_int(encoder_->priv_data, "allow_sw", 1, 0);
      av_opt_set_int(encoder_->priv_data, "realtime", 1, 0);
      if (avcodec_open2(encoder_, codec, nullptr) == 0) {
        picture_ = av_frame_alloc();
        picture_->format = AV_PIX_FMT_NV12;
        picture_->width = width;
        picture_->height = height;
        if (av_frame_get_buffer(picture_, 32) == 0) return true;
      }
      freeEncoder();
    }
    bool hasEntries;
    {
      std::lock_guard lock(indexMutex_);
      hasEntries = !index_.empty();
    }
    if (hasEntries || fileSize(videoPath_) > 0) {
      // ProRes packets are on disk and cannot be continued with another
      // codec: the camera refuses pictures and says so once.
      failed_ = true;
      if (!failReported_) {
        failReported_ = true;
        qWarning("Instant Replay: camera %d holds ProRes video that cannot be continued here; "
                 "its recording stopped", slot_ + 1);
      }
      return false;
    }
    {
      // writePacket() reads the paths under queueMutex_, and readPacket() and the path getters
      // under readerMutex_, so changing them takes both.
      std::lock_guard q(queueMutex_);
      std::lock_guard r(readerMutex_);
      closeWriters();
      if (reader_) std::fclose(reader_);
      reader_ = nullptr;
      setFormat(false);
    }
    qWarning("Instant Replay: ProRes (VideoToolbox) unavailable, camera %d records MJPEG",
             slot_ + 1);
  }
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!codec) return false;
  encoder_ = avcodec_alloc_context3(codec);
  encoder_->width = width;
  encoder_->height = height;
  encoder_->pix_fmt = AV_PIX_FMT_YUVJ420P;
  encoder_->time_base = AVRational{1, 1000000};
  // Selects a quality-driven quantiser instead of a fixed bitrate; global_quality carries it in
  // FFmpeg's lambda units.
  encoder_->flags |= AV_CODEC_FLAG_QSCALE;
  encoder_->global_quality = quality_ * FF_QP2LAMBDA;
  encoder_->thread_count = 2;
  encoder_->thread_type = FF_THREAD_SLICE;
  if (avcodec_open2(encoder_, codec, nullptr) != 0) {
    freeEncoder();
    return false;
  }
  picture_ = av_frame_alloc();
  picture_->format = AV_PIX_FMT_YUVJ420P;
  picture_->width = width;
  picture_->height = height;
  if (av_frame_get_buffer(picture_, 32) != 0) {
    freeEncoder();
    return false;
  }
  return true;
}

void CameraRecorder::encode(Item& item) {
  const int w = item.width;
  const int h = item.height;
  // The input is NV12: a full luma plane, then a half-height plane of interleaved chroma. A 1920 x
  // 1080 picture needs 2073600 + 1036800 = 3110400 bytes; a smaller buffer is skipped.
  if (w <= 0 || h <= 0 ||
      item.pixels.size() < static_cast<std::size_t>(w) * h + static_cast<std::size_t>(w) * (h / 2))
    return;
  // The encoder may still refer to the last picture's buffer; making the frame writable gives it a
  // fresh one in that case.
  if (failed_ || !openEncoder(w, h) || av_frame_make_writable(picture_) < 0) return;
  const std::uint8_t* src = item.pixels.data();
  // Copied row by row because linesize may include padding beyond the width.
  for (int y = 0; y < h; ++y)
    std::memcpy(picture_->data[0] + static_cast<std::ptrdiff_t>(y) * picture_->linesize[0],
                src + static_cast<std::ptrdiff_t>(y) * w, static_cast<std::size_t>(w));
  const std::uint8_t* chroma = src + static_cast<std::ptrdiff_t>(w) * h;
  if (proRes_) {
    for (int y = 0; y < h / 2; ++y)
      std::memcpy(picture_->data[1] + static_cast<std::ptrdiff_t>(y) * picture_->linesize[1],
                  chroma + static_cast<std::ptrdiff_t>(y) * w, static_cast<std::size_t>(w));
  } else {
    // MJPEG takes separate chroma planes, so each pair of bytes is split: even bytes go to plane
    // 1, odd bytes to plane 2.
    for (int y = 0; y < h / 2; ++y) {
      const std::uint8_t* row = chroma + static_cast<std::ptrdiff_t>(y) * w;
      std::uint8_t* cb = picture_->data[1] + static_cast<std::ptrdiff_t>(y) * picture_->linesize[1];
      std::uint8_t* cr = picture_->data[2] + static_cast<std::ptrdiff_t>(y) * picture_->linesize[2];
      for (int c = 0; c < w / 2; ++c) {
        cb[c] = row[2 * c];
        cr[c] = row[2 * c + 1];
      }
    }
  }
  const std::int64_t pts = std::llround(item.time * 1000.0);
  // Equal or older times are dropped, which keeps the index ascending for the binary searches. A
  // time of 1000.5 ms becomes 1000500.
  if (pts <= newestUs_) return;
  newestUs_ = pts;
  picture_->pts = pts;
  // Passes on the quantiser that drain() may have adjusted after earlier packets.
  picture_->quality = encoder_->global_quality;
  if (avcodec_send_frame(encoder_, picture_) == 0) drain(false);
}

// Writes out the packets the encoder has ready. With flush, the null frame tells it that no more
// input comes, so it also releases those it was holding back.
void CameraRecorder::drain(bool flush) {
  if (flush) avcodec_send_frame(encoder_, nullptr);
  AVPacket* packet = av_packet_alloc();
  while (avcodec_receive_packet(encoder_, packet) == 0) {
    if (bitrate_ > 0 && !proRes_) {
      if (previousPacketUs_ >= 1 && packet->pts > previousPacketUs_) {
        // The cap of half a second keeps a long pause from making the measured rate look tiny.
        const double interval =
            std::min(static_cast<double>(packet->pts - previousPacketUs_) / 1e6, 0.5);
        // 100000 bytes after 40 ms make 800000 bits / 0.04 s = 20 Mbit/s.
        const double rate = packet->size * 8.0 / interval / 1e6;
        averageMbps_ = averageMbps_ > 0 ? 0.9 * averageMbps_ + 0.1 * rate : rate;
        // A rate above the target raises the quantiser and so shrinks later packets. At an average
        // of 20 against a target of 10 the factor is 2^0.15, about 1.11, which takes 5 to about
        // 5.55. The small exponent and the running average keep the steps gentle.
        quantiser_ = std::clamp(quantiser_ * std::pow(averageMbps_ / bitrate_, 0.15), 2.0, 31.0);
        encoder_->global_quality = static_cast<int>(std::lround(quantiser_ * FF_QP2LAMBDA));
      }
      previousPacketUs_ = packet->pts;
    }
    writePacket(packet->data, static_cast<std::size_t>(packet->size), packet->pts);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
}

// Video bytes are written and flushed before their index entry, so an interruption in between
// leaves unused bytes rather than an entry without a picture.
void CameraRecorder::writePacket(const std::uint8_t* data, std::size_t size, std::int64_t ptsUs) {
  std::lock_guard lock(queueMutex_);
  if (!video_) video_ = std::fopen(videoPath_.c_str(), "ab");
  if (!indexFile_) indexFile_ = std::fopen(indexPath_.c_str(), "ab");
  if (!video_ || !indexFile_) return;
  // The offset is taken from the real end of the file, so bytes left by a failed write are passed
  // over.
  std::fseek(video_, 0, SEEK_END);
  IndexEntry entry;
  entry.time = static_cast<double>(ptsUs) / 1000.0;
  entry.offset = std::ftell(video_);
  entry.size = static_cast<std::uint32_t>(size);
  if (std::fwrite(data, 1, size, video_) != size) return;
  std::fflush(video_);
  std::fwrite(&entry, sizeof entry, 1, indexFile_);
  std::fflush(indexFile_);
  std::lock_guard indexLock(indexMutex_);
  if (index_.empty() || entry.time > index_.back().time) index_.push_back(entry);
}

void CameraRecorder::closeWriters() {
  if (video_) std::fclose(video_);
  if (indexFile_) std::fclose(indexFile_);
  video_ = nullptr;
  indexFile_ = nullptr;
}

// Runs on the writer thread, so no packet is written meanwhile. Both codecs compress each picture
// on its own, which is why the file can be cut at any entry.
void CameraRecorder::trim(double cutoff) {
  std::vector<IndexEntry> kept;
  {
    std::lock_guard lock(indexMutex_);
    for (const IndexEntry& e : index_)
      if (e.time >= cutoff) kept.push_back(e);
    // With no picture at or after the cut-off, the recording stays whole.
    if (index_.empty() || kept.empty()) return;
  }
  std::unique_lock queueLock(queueMutex_);
  std::lock_guard readerLock(readerMutex_);
  closeWriters();
  // Releasing the queue lets callers push during the long copy. The reader lock stays held to the
  // end, so readPacket() cannot open the file halfway through the exchange.
  queueLock.unlock();
  if (reader_) std::fclose(reader_);
  reader_ = nullptr;

  const std::string trimPath = videoPath_ + ".trim";
  std::FILE* in = std::fopen(videoPath_.c_str(), "rb");
  std::FILE* out = in ? std::fopen(trimPath.c_str(), "wb") : nullptr;
  if (!in || !out) {
    if (in) std::fclose(in);
    return;
  }
  const std::int64_t cut = kept.front().offset;
  bool copied = std::fseek(in, static_cast<long>(cut), SEEK_SET) == 0;
  std::vector<char> chunk(8u << 20);
  while (copied) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
    if (n == 0) break;
    if (std::fwrite(chunk.data(), 1, n, out) != n) copied = false;
  }
  std::fclose(in);
  if (std::fclose(out) != 0) copied = false;
  // The copy replaces the video file in one rename; when anything fails the
  // old file and its index stay exactly as they were.
  if (!copied || !fileOps().rename(trimPath, videoPath_)) {
    std::remove(trimPath.c_str());
    return;
  }
  // Offsets count from the new start: with a cut at 3000000, an entry at 3200000 moves to 200000.
  for (IndexEntry& e : kept) e.offset -= cut;
  if (std::FILE* f = std::fopen(indexPath_.c_str(), "wb")) {
    std::fwrite(kept.data(), sizeof(IndexEntry), kept.size(), f);
    std::fclose(f);
  }
  std::lock_guard indexLock(indexMutex_);
  index_ = std::move(kept);
}

// The read handle stays open between calls and is reopened after a trim or clear. On a short read
// the result is false, though the buffer has already been resized.
bool CameraRecorder::readPacket(const IndexEntry& entry, std::vector<std::uint8_t>& buffer) {
  std::lock_guard lock(readerMutex_);
  if (!reader_) reader_ = std::fopen(videoPath_.c_str(), "rb");
  if (!reader_) return false;
  if (std::fseek(reader_, static_cast<long>(entry.offset), SEEK_SET) != 0) return false;
  buffer.resize(entry.size);
  return std::fread(buffer.data(), 1, entry.size, reader_) == entry.size;
}

// Zero means an empty recording, as in lastTime().
double CameraRecorder::firstTime() const {
  std::lock_guard lock(indexMutex_);
  return index_.empty() ? 0 : index_.front().time;
}

double CameraRecorder::lastTime() const {
  std::lock_guard lock(indexMutex_);
  return index_.empty() ? 0 : index_.back().time;
}

// Gives the picture showing at time t. With entries at 100, 140 and 180, t = 150 gives 140, and t
// = 50 falls back to the first.
std::optional<CameraRecorder::IndexEntry> CameraRecorder::entryAt(double t) const {
  std::lock_guard lock(indexMutex_);
  if (index_.empty()) return std::nullopt;
  auto it = std::upper_bound(index_.begin(), index_.end(), t,
                             [](double v, const IndexEntry& e) { return v < e.time; });
  return it == index_.begin() ? index_.front() : *std::prev(it);
}

// Strictly later than t: with entries at 100, 140 and 180, t = 140 gives 180. Past the end it
// stays on the last entry.
std::optional<CameraRecorder::IndexEntry> CameraRecorder::entryAfter(double t) const {
  std::lock_guard lock(indexMutex_);
  if (index_.empty()) return std::nullopt;
  auto it = std::upper_bound(index_.begin(), index_.end(), t,
                             [](double v, const IndexEntry& e) { return v < e.time; });
  return it == index_.end() ? index_.back() : *it;
}

// Both ends are included.
std::vector<CameraRecorder::IndexEntry> CameraRecorder::entriesBetween(double from,
                                                                       double to) const {
  std::lock_guard lock(indexMutex_);
  auto first = std::lower_bound(index_.begin(), index_.end(), from,
                                [](const IndexEntry& e, double v) { return e.time < v; });
  std::vector<IndexEntry> out;
  for (auto it = first; it != index_.end() && it->time <= to; ++it) out.push_back(*it);
  return out;
}

// One less than the result is the number entryByNumber() takes: with entries at 100, 140 and 180,
// t = 150 gives 2, and number 1 is the entry at 140.
std::size_t CameraRecorder::countAtOrBefore(double t) const {
  std::lock_guard lock(indexMutex_);
  return static_cast<std::size_t>(
      std::upper_bound(index_.begin(), index_.end(), t,
                       [](double v, const IndexEntry& e) { return v < e.time; }) -
      index_.begin());
}

std::optional<CameraRecorder::IndexEntry> CameraRecorder::entryByNumber(std::ptrdiff_t n) const {
  std::lock_guard lock(indexMutex_);
  if (index_.empty()) return std::nullopt;
  // Stepping beyond either end stays on the first or last picture.
  n = std::clamp<std::ptrdiff_t>(n, 0, static_cast<std::ptrdiff_t>(index_.size()) - 1);
  return index_[static_cast<std::size_t>(n)];
}

std::size_t CameraRecorder::size() const {
  std::lock_guard lock(indexMutex_);
  return index_.size();
}

bool CameraRecorder::empty() const { return size() == 0; }

std::string CameraRecorder::videoPath() const {
  // The writer thread can change the path when it falls back to MJPEG, so the copy is made under
  // the lock.
  std::lock_guard lock(readerMutex_);
  return videoPath_;
}

std::string CameraRecorder::indexPath() const {
  std::lock_guard lock(readerMutex_);
  return indexPath_;
}

std::int64_t CameraRecorder::videoBytes() const { return std::max<std::int64_t>(fileSize(videoPath()), 0); }

// Holds all three locks, so no packet is written or read while the files go. The format and paths
// stay, and the next packet creates the files again.
void CameraRecorder::clear() {
  std::lock_guard q(queueMutex_);
  std::lock_guard r(readerMutex_);
  std::lock_guard i(indexMutex_);
  closeWriters();
  if (reader_) std::fclose(reader_);
  reader_ = nullptr;
  std::remove(videoPath_.c_str());
  std::remove(indexPath_.c_str());
  index_.clear();
}

}  // namespace brv
