// The editing timeline of a take: its picture and sound files with their
// lengths in timeline frames, and the program edit, a gapless row of cuts.
// writeTimelines builds it and writes it as the two documents.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "ui/outputs/timeline/take.h"
#include "ui/outputs/timeline/timeline_rate.h"

namespace brv::nle {

struct EditSegment {
  int32_t angle = 0;  // index in the timeline's video files
  int64_t start = 0;  // first frame
  int64_t end = 0;    // frame after the last
  bool operator==(const EditSegment&) const = default;
};

struct Timeline {
  Take take;
  TimelineRate rate;
  std::vector<TakeFile> video;  // picture files, in the take's order
  std::vector<TakeFile> audio;  // sound-only files: Master, other buses, the rest
  std::vector<int64_t> videoFrames;
  std::vector<int64_t> audioFrames;
  int64_t length = 0;  // S, in frames
  std::vector<EditSegment> edit;
  QStringList unmeasured;  // files that could not be measured: they span the take's length
};

// The cuts of a program log over `length` frames (see program_edit.cpp).
std::vector<EditSegment> programEdit(const std::vector<ProgramSwitch>& switches,
                                     const std::vector<TakeFile>& video, int64_t length,
                                     const TimelineRate& rate);

// The length of a recording in timeline frames; -1 when it cannot be read.
using FrameProbe = std::function<int64_t(const QString& path, const TimelineRate& rate)>;
int64_t probeFrames(const QString& path, const TimelineRate& rate);

// Builds the timeline of a take; false with `error` set when it has no
// picture file. `probe` defaults to probeFrames.
bool buildTimeline(const Take& take, Timeline* out, QString* error, const FrameProbe& probe = {});

// The two documents of a timeline; false with "Unable to write <path>".
bool writeFcpxml(const Timeline& timeline, const QString& path, QString* error);
bool writePremiereXml(const Timeline& timeline, const QString& path, QString* error);

// Builds and writes both documents next to the recordings: the paths
// written (FCPXML first), and `error` on a failure.
QStringList writeTimelines(const Take& take, QString* error, QStringList* unmeasured = nullptr);

// Paths of the two documents of a take.
QString fcpxmlPath(const Take& take);
QString premierePath(const Take& take);

}  // namespace brv::nle
