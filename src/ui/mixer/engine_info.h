// The "Audio Engine" window: whether the mixer thread runs, its fixed sample
// format, how often it fell behind, and a table of the mixer's blocks and
// each playback device's underruns, refreshed once a second.
#pragma once

#include <QStringList>

#include "engine/audio_engine.h"

namespace brv {

class Engine;

// The table's lines: the header, the mixer, then one line per open device
// in byte order of the output names. When the master plays on the
// headphones' device (the two set to the same device and channels, which
// only the headphones open), the master gets a line that says so.
QStringList engineInfoLines(const AudioEngine::Stats& stats, bool masterOnHeadphones = false);
// Opens a new window; each call opens another.
void openAudioEngineInfo(const Engine& engine);

}  // namespace brv
