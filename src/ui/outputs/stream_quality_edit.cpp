/*
 * Resolves, edits and words the quality of one stream of a profile. A stream index leads to a slot
 * and a preset name, both Stream 1's when the stream is linked, and effectiveQuality() merges the
 * two into the picture and rates that are sent. Edits run the other way: applyQuality() pads the
 * slots, cuts the link, then hands slot and name to an edit such as choosePreset() or orient().
 * The functions keep no state between calls; outputLabel() is the one that reads the Store and the
 * engine.
 */
#include "ui/outputs/stream_quality_edit.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "engine/engine.h"
#include "state/vocab/stream_helpers.h"
#include "state/vocab/streaming_tables.h"
#include "ui/outputs/form_helpers.h"
#include "ui/outputs/window_services.h"

namespace brv::streamq {

// The extern declaration in the header gives this const external linkage; without it the name
// would be local to this file. The window reads it with QString::fromUtf8.
const char* const kVerticalPictureHint =
    "The middle of the picture, as tall as it is, for phone platforms (Shorts, VK Clips \u2026). To frame it "
    "differently, set one of Outputs 2\u20138 (Settings \u25b8 Outputs) to an input laid out for it and choose "
    "that Output here.";

namespace {

const QualityPreset* findPreset(const std::string& name) {
  for (const QualityPreset& p : kStreamQualities)
    if (p.name == name) return &p;
  return nullptr;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The first level whose landscape or vertical preset is `name`.
const StreamQualityLevel* levelOf(const std::string& name) {
  // A level may have an empty verticalQuality, which an empty name would match, so a stream
  // without a preset name must leave here.
  if (name.empty()) return nullptr;
  for (const StreamQualityLevel& l : kStreamQualityLevels)
    if (l.quality == name || l.verticalQuality == name) return &l;
  return nullptr;
}

// Null for an index outside the destinations, so callers may pass one unchecked but must test the
// result.
const StreamDestination* destinationAt(const StreamingProfile& profile, int i) {
  if (i < 0 || i >= static_cast<int>(profile.destinations.size())) return nullptr;
  return &profile.destinations[static_cast<size_t>(i)];
}

}  // namespace

bool isFollower(const StreamDestination& d) { return d.destination == "Stream 1 Multi-Bitrate"; }

bool isLinked(const StreamingProfile& profile, int i) {
  const StreamDestination* d = destinationAt(profile, i);
  return i >= 1 && d && !isFollower(*d) && d->useStream1Quality;
}

// The reference points into the profile, so padding or resizing the qualities can leave it
// dangling.
const StreamingQualitySettings& slot(const StreamingProfile& profile, int i) {
  const int at = isLinked(profile, i) ? 0 : i;
  if (at >= 0 && at < static_cast<int>(profile.qualities.size())) return profile.qualities[static_cast<size_t>(at)];
  return profile.quality;
}

std::string presetName(const StreamingProfile& profile, int i) {
  const StreamDestination* d = destinationAt(profile, isLinked(profile, i) ? 0 : i);
  return d ? d->quality : std::string();
}

bool isVertical(const StreamingProfile& profile, int i) {
  const QualityPreset* p = findPreset(presetName(profile, i));
  return startsWith(slot(profile, i).aspect, "Vertical") || (p && p->width < p->height);
}

EffectiveQuality effectiveQuality(const StreamingProfile& profile, int i) {
  const StreamingQualitySettings& s = slot(profile, i);
  EffectiveQuality e;
  // A known preset's numbers win over those in the slot; the slot's count when the name is empty
  // or no preset has it.
  if (const QualityPreset* p = findPreset(presetName(profile, i))) {
    e.width = p->width;
    e.height = p->height;
    e.videoKbps = p->videoKbps;
    e.audioKbps = p->audioKbps;
  } else {
    e.width = s.width;
    e.height = s.height;
    e.videoKbps = s.videoKbps;
    e.audioKbps = s.audioKbps;
  }
  const bool crop = startsWith(s.aspect, "Vertical");
  e.vertical = e.width < e.height || crop;
  // The crop keeps the height and narrows the width to 9:16, both made even: 1280×720 gives 720 *
  // 9 / 16 = 405, then 404, and 1920×1080 gives 607.5, rounded to 608. A picture that is portrait
  // already is not narrowed again.
  if (crop && e.height < e.width) {
    e.height &= ~1;
    e.width = static_cast<int>(std::lround(e.height * 9.0 / 16.0)) & ~1;
  }
  e.source = s.source.empty() ? "Output 1" : s.source;
  return e;
}

void padQualities(StreamingProfile& profile) {
  // Existing slots keep their values and a longer list is not cut, so repeated calls change
  // nothing.
  if (profile.qualities.size() < static_cast<size_t>(kStreams)) profile.qualities.resize(kStreams, profile.quality);
}

void detachFromStream1(StreamingProfile& profile, int i) {
  padQualities(profile);
  if (i < 1 || i >= kStreams || i >= static_cast<int>(profile.destinations.size())) return;
  StreamDestination& d = profile.destinations[static_cast<size_t>(i)];
  if (!d.useStream1Quality) return;
  // Slot and preset name are copied while the link still stands, so the stream looks the same
  // after unlinking. A stream already unlinked returned above, which protects its own values from
  // being overwritten.
  profile.qualities[static_cast<size_t>(i)] = profile.qualities[0];
  if (!profile.destinations.empty()) d.quality = profile.destinations[0].quality;
  d.useStream1Quality = false;
}

void copyShared(StreamingQualitySettings& to, const StreamingQualitySettings& from) {
  to.keyframe = from.keyframe;
  to.delay = from.delay;
  to.threads = from.threads;
  to.networkBuffer = from.networkBuffer;
  to.strictCbr = from.strictCbr;
  to.nalCbr = from.nalCbr;
  to.keyframeAligned = from.keyframeAligned;
}

void applyQuality(StreamingProfile& profile, int i, const QualityEdit& edit) {
  if (i < 0 || i >= kStreams || i >= static_cast<int>(profile.destinations.size())) return;
  detachFromStream1(profile, i);
  StreamingQualitySettings& s = profile.qualities[static_cast<size_t>(i)];
  edit(s, profile.destinations[static_cast<size_t>(i)].quality);
  if (i == 0) {
    // The base takes Stream 1's picture, rates and codec but gets its own shared settings back,
    // since the slot's copies of those may be out of date.
    StreamingQualitySettings base = s;
    copyShared(base, profile.quality);
    profile.quality = base;
  }
}

// Aspect, source and the settings shared by the streams stay as they are; for an unknown name
// nothing is changed.
bool takePresetNumbers(StreamingQualitySettings& quality, const std::string& name) {
  const QualityPreset* p = findPreset(name);
  if (!p) return false;
  quality.videoKbps = p->videoKbps;
  quality.width = p->width;
  quality.height = p->height;
  quality.audioKbps = p->audioKbps;
  quality.format = p->format;
  quality.profile = p->profile;
  return true;
}

void choosePreset(StreamingQualitySettings& slot, std::string& name, const std::string& chosen) {
  name = chosen;
  takePresetNumbers(slot, chosen);
}

// The aspect is always set; the preset changes in two cases. A level's preset moves to the same
// level's other orientation, and another preset whose shape is wrong moves to the second level's.
// A custom name, or a preset outside the levels that has the right shape, keeps its name and
// numbers.
void orient(StreamingQualitySettings& slot, std::string& name, bool vertical) {
  slot.aspect = vertical ? "Vertical (9:16)" : "Original";
  const auto& levels = kStreamQualityLevels;
  const StreamQualityLevel* level = levelOf(name);
  const bool levelPreset = level != nullptr;
  if (!level && levels.size() > 1) level = &levels[1];
  if (!level) return;
  std::string target = vertical ? level->verticalQuality : level->quality;
  // A level without a vertical preset borrows the second level's.
  if (vertical && target.empty() && levels.size() > 1) target = levels[1].verticalQuality;
  const QualityPreset* p = findPreset(name);
  const bool wrongWay = p && (p->width < p->height) != vertical;
  if (levelPreset || wrongWay) {
    name = target;
    takePresetNumbers(slot, target);
  }
}

QString mbits(int kbps) {
  return kbps % 1000 == 0 ? QString::number(kbps / 1000) : QString::number(kbps / 1000.0, 'f', 1);
}

QString measuredRate(double kbps) {
  // Negative rates are shown as 0; 99 gives "99 kbit/s" and 100 gives "0.1 Mbit/s".
  if (kbps < 100) return QString("%1 kbit/s").arg(std::max(0.0, kbps), 0, 'f', 0);
  return QString("%1 Mbit/s").arg(kbps / 1000.0, 0, 'f', 1);
}

QString qualityHint(const StreamingProfile& profile, int i) {
  const StreamDestination* d = destinationAt(profile, i);
  if (!d || d->destination == "None") return {};
  const EffectiveQuality e = effectiveQuality(profile, i);
  const StreamQualityLevel* level = levelOf(presetName(profile, i));
  // Each arg() fills the lowest marker left, so the calls must stay in the order of %1 to %7.
  return QString("%1Sends %2\u00d7%3 at %4 Mbit/s video + %5 kbit/s sound: needs an upload of at least %6 Mbit/s%7.")
      .arg(level ? QString("For %1. ").arg(q(level->description)) : QString())
      .arg(e.width)
      .arg(e.height)
      .arg(mbits(e.videoKbps))
      .arg(e.audioKbps)
      .arg(streamUploadMbps(e.videoKbps, e.audioKbps))
      .arg(isLinked(profile, i) ? QStringLiteral(" (Stream 1's quality)") : QString());
}

QString outputLabel(int j) {
  const auto& slots = Store::get().settings.outputs.slots;
  const std::string s = j >= 0 && j < static_cast<int>(slots.size()) ? slots[static_cast<size_t>(j)].source
                                                                      : std::string("Output");
  QString label;
  if (s.empty() || s == "Output") {
    label = "Program";
  } else if (s.size() > 5 && startsWith(s, "Input") &&
             s.find_first_not_of("0123456789", 5) == std::string::npos) {
    // "Input3" is resolved by the number after the five letters, here "3". Without an engine or a
    // matching input the raw source text is shown.
    Engine* engine = outputwindows::engine();
    const InputState* input = engine ? engine->resolve(s.substr(5), false) : nullptr;
    label = input ? q(input->title) : q(s);
  } else {
    const InputState* input = std::as_const(Store::get()).input(s);
    label = input ? q(input->title) : q(s);
  }
  // The label goes in last, so a title that contains "%1" is not taken for a marker.
  return QString("Output %1 (%2)").arg(j + 1).arg(label);
}

void fillQualityCombo(QComboBox* combo, bool vertical, const std::string& presetName) {
  combo->clear();
  for (const StreamQualityLevel& l : kStreamQualityLevels) {
    const QualityPreset* p = findPreset(vertical ? l.verticalQuality : l.quality);
    if (!p) continue;
    // The item data is the preset name, which is what the selection below searches for. A level
    // whose preset is missing for this orientation is left out.
    combo->addItem(QString("%1 \u2014 %2\u00d7%3, %4 Mbit/s").arg(q(l.name)).arg(p->width).arg(p->height).arg(
                       mbits(p->videoKbps)),
                   q(p->name));
  }
  combo->insertSeparator(combo->count());
  combo->addItem("All presets (zAro names)", QString());
  // The heading is made unselectable through the item model, as QComboBox has no call of its own
  // for it.
  if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()))
    if (QStandardItem* item = model->item(combo->count() - 1)) item->setEnabled(false);
  for (const QualityPreset& p : kStreamQualities) combo->addItem(q(p.name), q(p.name));
  if (presetName.empty()) {
    combo->setCurrentIndex(0);
    return;
  }
  if (!findPreset(presetName)) combo->addItem(q(presetName), q(presetName));
  // A preset can be listed twice, as a level and under its own name; findData returns the first,
  // so the level's entry is selected.
  const int at = combo->findData(q(presetName), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
  combo->setCurrentIndex(at >= 0 ? at : 0);
}

}  // namespace brv::streamq
