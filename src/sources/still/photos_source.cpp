/*
 * Shows a list of picture files either as a timed slide show or as a sequence played at a fixed
 * rate. update chooses between the two; both move `current`, mark the picture dirty and publish
 * it, the sequence through image() and the slide show through fitted(), which builds on image().
 * `transitionStartMs` serves both: it is the start of the sequence's clock and the start of a
 * slide's transition. Files written again are noticed by a watch on the shown picture and by a
 * stamp check at each cache lookup.
 */
#include "sources/still/photos_source.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cmath>

#include "app/remote_read.h"
#include "app/safe_path.h"
#include "sources/still/slide_show.h"
#include "state/input_origin.h"
#include "state/input_state.h"

namespace brv {

namespace {

constexpr int kSlideW = 1920;
constexpr int kSlideH = 1080;
// Caches are trimmed before a new entry once they hold more than this.
constexpr std::size_t kDecodedSlides = 6;
// One picture is dropped before one is added, and only past the limit, so the caches peak at 7
// slides, 91 sequence pictures and 5 fitted ones.
constexpr std::size_t kDecodedSequence = 90;
constexpr std::size_t kFitted = 4;

}  // namespace

// A rate of 0 or less becomes 30, so the divisions by `fps` below need no check of their own.
PhotosSource::PhotosSource(const InputState& input, QList<QString> files, bool sequence, double fps)
    : Source(input),
      files(std::move(files)),
      remoteFolders(inputOrigin(input.source).remote() ? std::optional(remoteMediaFolders())
                                                       : std::nullopt),
      sequence(sequence),
      fps(fps > 0 ? fps : 30) {}

PhotosSource::~PhotosSource() = default;

// Clearing the timer gives the shown slide its full time again.
void PhotosSource::play() {
  isPlaying = true;
  lastAdvanceMs = 0;
}

void PhotosSource::pause() { isPlaying = false; }

void PhotosSource::setLoop(bool loop) { looping = loop; }

double PhotosSource::position() const { return sequence ? current / fps * 1000 : 0; }

double PhotosSource::duration() const { return sequence ? files.size() / fps * 1000 : 0; }

void PhotosSource::seek(double ms) {
  const int n = static_cast<int>(files.size());
  // At 30 fps, 500 ms selects picture 15; times outside the list stop at its first or last
  // picture.
  current = n < 2 ? 0 : std::clamp(static_cast<int>(std::floor(ms / 1000 * fps)), 0, n - 1);
  transitionStartMs = 0;
  dirty = true;
}

void PhotosSource::selectIndex(int index) {
  const int n = static_cast<int>(files.size());
  if (n == 0) return;
  previous = current;
  // The second modulo brings negative indexes into range: of 5 pictures, -1 selects 4 and 7
  // selects 2.
  current = ((index % n) + n) % n;
  transitionStartMs = 0;
  lastAdvanceMs = 0;
  dirty = true;
}

void PhotosSource::start() {
  if (files.isEmpty()) {
    SourceInfo info;
    info.error = "No images found";
    if (onInfo) onInfo(info);
    return;
  }
  // Decoding the first picture here gives the size to report and leaves it cached for the first
  // update.
  const QImage& first = image(0);
  SourceInfo info;
  info.width = first.width();
  info.height = first.height();
  info.clearError = true;
  if (sequence) info.duration = duration();
  if (onInfo) onInfo(info);
}

// The reference points into the cache and lasts until that entry is erased, which a later lookup
// may do. Trimming removes the lowest index, since the map is ordered by index and not by age.
// Unreadable pictures are cached as null images, so they are not tried again until the file's
// stamp changes or the entry is trimmed.
const QImage& PhotosSource::image(int index) {
  dropIfWritten(index);
  if (auto it = imageCache.find(index); it != imageCache.end()) return it->second;
  // The stamp of a trimmed picture stays: its fitted copy may still be kept.
  if (imageCache.size() > (sequence ? kDecodedSequence : kDecodedSlides))
    imageCache.erase(imageCache.begin());
  const QString path = index >= 0 && index < files.size() ? files[index] : QString();
  // The stamp is taken before the read: a write during decoding then leaves a differing stamp, and
  // the next lookup decodes again.
  decodedStamps[index] = fileStampOf(path);
  QImage decoded;
  // A remote caller's picture is read from the descriptor it was judged by.
  DescriptorFile file;
  QImageReader reader;
  if (!remoteFolders)
    reader.setFileName(path);
  else if (QString why; openRemoteFile(file, path, *remoteFolders, &why))
    reader.setDevice(&file);
  else
    qWarning("photos: a picture of a remote caller's input is refused: %s", qPrintable(why));
  reader.setAutoTransform(true);
  // A refused file leaves the reader with neither device nor name, and the picture stays null.
  if (reader.device() || !reader.fileName().isEmpty()) decoded = reader.read();
  if (!decoded.isNull()) decoded.convertTo(QImage::Format_RGBA8888_Premultiplied);
  return imageCache[index] = std::move(decoded);
}

void PhotosSource::forget(int index) {
  imageCache.erase(index);
  fittedCache.erase(index);
  decodedStamps.erase(index);
}

// Both cached copies go at once, without waiting for the file to settle. An index with no stamp
// has not been decoded, so there is nothing to drop.
void PhotosSource::dropIfWritten(int index) {
  const auto read = decodedStamps.find(index);
  if (read == decodedStamps.end() || index < 0 || index >= files.size()) return;
  if (read->second != fileStampOf(files[index])) forget(index);
}

void PhotosSource::followShownFile(double nowMs) {
  if (current < 0 || current >= files.size()) return;
  if (watchedIndex != current) {
    // Compared with the file as it was decoded, so that a change made
    // while another picture was shown is seen too.
    watchedIndex = current;
    shownFile.watch(files[current]);
    if (const auto read = decodedStamps.find(current); read != decodedStamps.end())
      shownFile.settle(read->second);
  }
  if (!shownFile.changed(nowMs)) return;
  forget(current);
  dirty = true;
}

const QImage& PhotosSource::fitted(int index) {
  // Needed before the cache hit below, which would otherwise return the fitted copy of an old file
  // without image() checking it.
  dropIfWritten(index);
  if (auto it = fittedCache.find(index); it != fittedCache.end()) return it->second;
  if (fittedCache.size() > kFitted) fittedCache.erase(fittedCache.begin());
  QImage fit = fitSlide(image(index), kSlideW, kSlideH, Qt::black);
  return fittedCache[index] = std::move(fit);
}

void PhotosSource::update(double nowMs, const InputState& state) {
  if (files.isEmpty()) return;
  // The input's state decides: this replaces what setLoop stored since the last update.
  looping = state.loop;
  // A sequence that plays moves on to other files at its rate.
  if (!sequence || !isPlaying) followShownFile(nowMs);
  if (sequence)
    updateSequence(nowMs);
  else
    updateSlideShow(nowMs, state);
}

void PhotosSource::updateSequence(double nowMs) {
  const int count = static_cast<int>(files.size());
  if (isPlaying) {
    // Sets the clock's start so that the current picture is due now: at picture 15 and 30 fps it
    // lies 500 ms back.
    if (transitionStartMs == 0) transitionStartMs = nowMs - current / fps * 1000;
    // The picture follows from the elapsed time, so slow updates skip pictures and keep the rate:
    // 1050 ms at 30 fps gives 31.
    int d = static_cast<int>(std::floor(fps * (nowMs - transitionStartMs) / 1000));
    // Of 60 pictures at 30 fps, 2000 ms gives 60: a loop starts again at 0, otherwise play stops
    // at 59. onCompleted runs before that last picture is published.
    if (d >= count) {
      if (looping) {
        transitionStartMs = nowMs;
        d = 0;
      } else {
        isPlaying = false;
        d = count - 1;
        if (onCompleted) onCompleted();
      }
    }
    if (d != current) {
      current = d;
      dirty = true;
    }
  }
  if (dirty) {
    dirty = false;
    publishImage(image(current));
  }
}

void PhotosSource::updateSlideShow(double nowMs, const InputState& state) {
  const int count = static_cast<int>(files.size());
  const SlideShow s = SlideShow::of(state);
  if (transitionStartMs == 0) transitionStartMs = nowMs;
  // While timed advance is off the timer keeps up with the clock, so switching it on gives the
  // shown slide its full time.
  if (lastAdvanceMs == 0 || s.slideSeconds <= 0) lastAdvanceMs = nowMs;
  if (isPlaying && s.slideSeconds > 0 && nowMs - lastAdvanceMs >= s.slideSeconds * 1000) {
    previous = current;
    current = (current + 1) % count;
    transitionStartMs = lastAdvanceMs = nowMs;
    dirty = true;
    if (onIndex) onIndex(current);
  }
  const double p = s.slideEffect == "Cut" || s.slideEffectMs <= 0
                       ? 1
                       : std::min((nowMs - transitionStartMs) / s.slideEffectMs, 1.0);
  if (dirty || p < 1) {
    // Staying dirty during a transition brings one more publish when it ends. With a 500 ms
    // effect, an update at 480 draws a mix at 0.96; the next, at 520, has p at 1 and publishes the
    // plain picture, then clears the flag.
    dirty = p < 1;
    // No transition is drawn for the first picture, where `previous` is -1, nor with a single
    // file, which advances to itself.
    if (previous >= 0 && previous != current && p < 1) {
      // Copies share the pixels; a later lookup may trim the cache.
      const QImage from = fitted(previous);
      const QImage to = fitted(current);
      publishImage(composeSlides(from, to, s.slideEffect, p));
    } else {
      publishImage(fitted(current));
    }
  }
}

}  // namespace brv
