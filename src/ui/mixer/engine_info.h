// The "Audio Engine" window: whether the mixer thread runs, its fixed sample
// format, how often it fell behind, and a table of the mixer's blocks and
// each playback device's underruns, refreshed once a second.
#pragma once

#include <QStringList>

#include "engine/audio_engine.h"

namespace brv {

class Engine;

// The table's lines: the header, the mixer, then one line per open device
// in byte order of the output names.
QStringList engineInfoLines(const AudioEngine::Stats& stats);
// Opens a new window; each call opens another.
void openAudioEngineInfo(const Engine& engine);

}  // namespace brv
