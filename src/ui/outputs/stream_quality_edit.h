// The quality of each stream of a streaming profile as the Streaming
// Settings window edits it: which quality slot a stream uses, the picture it
// effectively sends, the edits (preset, orientation, source, the Stream 1
// link) and the texts and choices the editor shows. Everything works on a
// working copy of a profile; nothing here touches the settings.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "state/settings_streaming.h"

class QComboBox;

namespace brv::streamq {

// The streams a streaming profile holds.
inline constexpr int kStreams = 5;

// The picture and bit rates a stream will send.
struct EffectiveQuality {
  int width = 1280;
  int height = 720;
  int videoKbps = 2500;
  int audioKbps = 128;
  bool vertical = false;
  std::string source = "Output 1";
};

// The editor's text of the vertical picture choice and of its hint.
extern const char* const kVerticalPictureHint;

// A "Stream 1 Multi-Bitrate" stream: it follows Stream 1's server.
bool isFollower(const StreamDestination& d);
// Streams 2 to 5 that are not followers and use Stream 1's quality.
bool isLinked(const StreamingProfile& profile, int i);
// The quality slot stream i uses: its own, Stream 1's when linked, the base
// quality when the profile has no slot for it.
const StreamingQualitySettings& slot(const StreamingProfile& profile, int i);
// The preset name stream i uses (Stream 1's when linked).
std::string presetName(const StreamingProfile& profile, int i);
// Whether the slot is cropped to 9:16 or the preset is a portrait one.
bool isVertical(const StreamingProfile& profile, int i);

EffectiveQuality effectiveQuality(const StreamingProfile& profile, int i);

// Gives every stream a slot of its own, copied from the base quality.
void padQualities(StreamingProfile& profile);
// Turns a linked stream's borrowed quality into its own, unlinked.
void detachFromStream1(StreamingProfile& profile, int i);
using QualityEdit = std::function<void(StreamingQualitySettings& slot, std::string& presetName)>;
// Detaches stream i, runs `edit` on its slot and preset name and, for
// Stream 1, copies the slot into the base quality (the settings shared by all
// streams stay the base's).
void applyQuality(StreamingProfile& profile, int i, const QualityEdit& edit);

// The edit of choosing preset `name` (a preset's numbers, or only the name
// for a name no preset has).
void choosePreset(StreamingQualitySettings& slot, std::string& name, const std::string& chosen);
// The edit of switching the picture to vertical 9:16 or to landscape.
void orient(StreamingQualitySettings& slot, std::string& name, bool vertical);
// Sets the preset's numbers and codec when `name` is a preset; false when
// it is not.
bool takePresetNumbers(StreamingQualitySettings& quality, const std::string& name);
// Copies the settings that all streams share from `from` into `to`.
void copyShared(StreamingQualitySettings& to, const StreamingQualitySettings& from);

// "Sends 1280×720 at 2.5 Mbit/s video + …" for stream i; empty for "None".
QString qualityHint(const StreamingProfile& profile, int i);
// Mbit/s written whole when the rate divides by 1000, else with one decimal.
QString mbits(int kbps);
// A measured rate: "0.8 Mbit/s" with one decimal, or "52 kbit/s" whole
// below 0.1 Mbit/s (where one decimal of Mbit/s would read 0.0 or 0.1).
QString measuredRate(double kbps);
// "Output 3 (Camera 2)": output slot j with what it shows.
QString outputLabel(int j);
// The quality levels of the orientation, then every preset; the preset name
// selected (added as a last item when no preset has it).
void fillQualityCombo(QComboBox* combo, bool vertical, const std::string& presetName);

}  // namespace brv::streamq
