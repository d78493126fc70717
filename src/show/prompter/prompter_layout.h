// The teleprompter's script laid out for one frame size: the rows in reading
// order with their kinds, the sections (heading rows), which rows each
// source line produced, and the metrics the painter and the scrolling need.
// Positions are counted in these rows. Layouts are immutable and shared; a
// small process-wide cache keeps the six most recently built. Any thread.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "show/prompter/prompter_params.h"

namespace brv::prompter {

struct PLine {
  enum Kind { Text = 0, Heading = 1, Blank = 2, End = 3 };
  QString text;
  int kind = Text;
  int para = 0;  // source line; -1 for the end marker's two rows
};

struct PPara {
  int first = 0;
  int count = 1;
};

struct PLayout {
  std::vector<PLine> lines;
  std::vector<int> sections;  // first row of each heading, ascending
  std::vector<QString> titles;
  std::vector<PPara> paras;
  double lineHeight = 0;
  double ascent = 0;
  double scale = 1;
  QSize size;
  int textWidth = 0;
  int marginPx = 0;
  int lastLine = 0;
  std::string key;
  QString script;  // the text laid out (a cache hit compares it too)
};

std::shared_ptr<const PLayout> prompterLayout(const PrompterParams& params, const QSize& size);
QFont prompterFont(const PrompterParams& params, bool heading, double pixelSize);
// Appends the rows of one paragraph wrapped at `width` (an empty text: one
// empty row).
void wrapLines(const QString& text, const QFont& font, std::vector<QString>& out, double width);

}  // namespace brv::prompter
