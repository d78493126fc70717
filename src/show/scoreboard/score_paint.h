// Drawing a scoreboard: one function paints the record and its live values
// in one of three layouts (compact bug, bottom bar, full screen) onto an
// image the caller cleared. Positions are in design units: the frame is 1080
// units high. Apart from the logo cache nothing is kept between paints.
// Any thread.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "show/scoreboard/score_params.h"

class QPainter;

namespace brv::scoreboard {

// The state of one side's score-change animation.
struct ScoreChange {
  QString previous;      // the score shown before the last change
  double sinceMs = 1e9;  // milliseconds since that change
};

struct ScoreLive {
  double clockMs = 0;
  double shotMs = 0;
  bool clockRunning = false;
  ScoreChange home;
  ScoreChange away;
  // A remote caller's board: its logos are read from the file opened and
  // judged inside these folders. Nothing for the operator's.
  std::optional<QStringList> logoFolders;
};

void paintScoreboard(QPainter& painter, int width, int height, const ScoreParams& params,
                     const ScoreLive& live);
// A colour from its text ("#RRGGBB", "#RGB", "#AARRGGBB" or a name), else
// the fallback.
QColor toColour(const std::string& text, const QColor& fallback);

}  // namespace brv::scoreboard
