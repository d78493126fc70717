// Draws every sport's scoreboard in each of the three layouts into PNG files
// for review: scoreboard_gallery <folder> writes <sport>-<layout>.png (1920 x
// 1080, over a mid-grey ground so the panels' edges show).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "show/scoreboard/score_params.h"
#include "show/scoreboard/score_rules.h"
#include "show/scoreboard/scoreboard_source.h"

using namespace brv::scoreboard;

namespace {

// A game in progress: scores, fouls, a timeout taken, possession, a set or
// two played, a running clock's value and a title.
ScoreParams sample(const SportDef& sport) {
  ScoreParams p = defaultScoreParams(sport.name);
  p.title = "Gallery Cup";
  p.home.name = sport.name == "Tennis" ? "A. Lindqvist" : "Harbour City";
  p.away.name = sport.name == "Tennis" ? "M. Okafor" : "Northside United";
  p.possession = "Home";
  p.period = 2;
  if (sport.tennis) {
    p.history = {{6, 4}};
    p.home.sets = 1;
    p.home.games = 3;
    p.away.games = 2;
    p.home.points = 2;
    p.away.points = 3;
  } else if (sport.volley) {
    p.history = {{25, 21}, {23, 25}};
    p.home.sets = p.away.sets = 1;
    p.period = 3;
    p.home.score = 14;
    p.away.score = 12;
  } else {
    p.home.score = sport.name == "Basketball" ? 58 : 2;
    p.away.score = sport.name == "Basketball" ? 61 : 1;
    p.home.fouls = 5;
    p.away.fouls = 3;
    p.home.penalties = 1;
    p.home.timeouts = std::max(p.timeouts - 1, 0);
    p.home.sets = 1;
    p.clockMs = p.countDown ? 47300 : periodStartMs(p, 2) + 754000;
    p.shotMs = 4200;
    p.addedTime = 3;
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: scoreboard_gallery <folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }
  int written = 0;
  for (const SportDef& sport : sports()) {
    for (const std::string& layout : SCORE_LAYOUTS) {
      ScoreParams p = sample(sport);
      p.layout = layout;
      QImage picture(1920, 1080, QImage::Format_ARGB32_Premultiplied);
      picture.fill(QColor(96, 104, 112));
      QPainter painter(&picture);
      painter.drawImage(0, 0, renderScoreboard(p, 1920, 1080));
      painter.end();
      QString name = QString::fromStdString(sport.name + "-" + layout + ".png");
      name.replace(' ', '_');
      const QString path = QDir(folder).filePath(name);
      if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
      }
      std::printf("%s\n", qPrintable(path));
      ++written;
    }
  }
  std::printf("%d pictures\n", written);
  return 0;
}
