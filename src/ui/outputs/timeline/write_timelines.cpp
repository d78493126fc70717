// Builds a take's timeline (lengths, rank of the sound files, program edit)
// and writes its two documents next to the recordings.
#include <algorithm>

#include "ui/outputs/timeline/timeline.h"

namespace brv::nle {

namespace {

// Master sorts first, other named buses next, files without a bus last.
int audioRank(const TakeFile& file) { return file.bus == "Master" ? 0 : file.bus.empty() ? 2 : 1; }

QString basePath(const Take& take) { return take.folder + "/" + take.name + " Multicam"; }

}  // namespace

QString fcpxmlPath(const Take& take) { return basePath(take) + ".fcpxml"; }
QString premierePath(const Take& take) { return basePath(take) + " (Premiere).xml"; }

// Works on a local timeline and moves it out at the end, so a failure leaves *out untouched.
bool buildTimeline(const Take& take, Timeline* out, QString* error, const FrameProbe& probe) {
  Timeline t;
  t.take = take;
  for (const TakeFile& file : take.files) {
    // A camera with sound counts as a picture file only; its sound is found through its audio
    // flag.
    if (file.video)
      t.video.push_back(file);
    else if (file.audio)
      t.audio.push_back(file);
  }
  if (t.video.empty()) {
    if (error) *error = QStringLiteral("The ZiredAvazoz take has no video recordings");
    return false;
  }
  // Must come before the measuring below, since audioFrames matches audio by index. Being stable,
  // it keeps the take's order within a rank.
  std::stable_sort(t.audio.begin(), t.audio.end(),
                   [](const TakeFile& a, const TakeFile& b) { return audioRank(a) < audioRank(b); });
  t.rate = rateFor(take.fps);
  const int64_t takeFrames = msToFrames(take.endMs - take.startMs, t.rate);
  const FrameProbe& measure = probe ? probe : FrameProbe(&probeFrames);
  const auto lengthOf = [&](const TakeFile& file) {
    const int64_t frames = measure(QString::fromStdString(file.path), t.rate);
    // Zero counts as unmeasured too, so an empty recording also takes the take's length.
    if (frames >= 1) return frames;
    t.unmeasured << QString::fromStdString(file.path);
    return takeFrames;
  };
  for (const TakeFile& file : t.video) t.videoFrames.push_back(lengthOf(file));
  for (const TakeFile& file : t.audio) t.audioFrames.push_back(lengthOf(file));
  // The longest picture sets the length, and longer sound does not extend it. The check for an
  // empty list above makes the dereference valid.
  t.length = *std::max_element(t.videoFrames.begin(), t.videoFrames.end());
  if (t.length < 1) t.length = takeFrames;
  t.edit = programEdit(take.switches, t.video, t.length, t.rate);
  *out = std::move(t);
  return true;
}

QStringList writeTimelines(const Take& take, QString* error, QStringList* unmeasured) {
  Timeline timeline;
  if (!buildTimeline(take, &timeline, error)) return {};
  if (unmeasured) *unmeasured = timeline.unmeasured;
  QStringList written;
  const QString fcp = fcpxmlPath(take);
  // If the first document fails, the second is not tried. If only the second fails, the first path
  // is returned with the error set.
  if (!writeFcpxml(timeline, fcp, error)) return {};
  written << fcp;
  const QString premiere = premierePath(take);
  if (writePremiereXml(timeline, premiere, error)) written << premiere;
  return written;
}

}  // namespace brv::nle
