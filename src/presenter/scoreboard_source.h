// The source of a "Scoreboard" input: a generator that draws the scoreboard
// over a transparent picture. It is offered a frame on every engine frame
// but draws only when the picture would change: a new record, a new clock or
// shot-clock text, a clock reaching zero, or a running score animation.
#pragma once

#include <memory>
#include <string>

#include <QImage>

#include "engine/sources/source.h"
#include "presenter/score_paint.h"
#include "presenter/score_params.h"
#include "state/input_state.h"

namespace brv::presenter {

std::unique_ptr<Source> makeScoreboardSource(const InputState& input);
// A text that changes exactly when the drawn picture would (animations
// aside).
std::string scoreSignature(const ScoreParams& params, const ScoreLive& live);
// A still picture of a record with its saved clock values (previews).
QImage renderScoreboard(const ScoreParams& params, int width, int height);

}  // namespace brv::presenter
