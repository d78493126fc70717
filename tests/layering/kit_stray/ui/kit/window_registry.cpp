// A kit file that builds a window of a folder above it and of a feature.
#include "ui/kit/window_registry.h"

#include "show/replay/ui/replay_panel.h"
#include "ui/mixer/audio_mixer.h"
