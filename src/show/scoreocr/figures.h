// The printed-figure library: digits in ordinary typefaces read without any
// outside text recognition, by comparing each figure's ink grid with
// reference glyphs rendered from common faces and with samples learnt from
// readings the text recognition confirmed. One library per process, guarded
// by one mutex; nothing of it is saved.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace brv::ocr::figs {

// 240 ink densities of a 20 x 12 grid over the box (row-major), then the
// box's width / height.
using Features = std::array<float, 241>;

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

Features figureFeatures(const Box& box, const std::function<bool(int, int)>& ink);

struct Figure {
  Box box;
  Features features{};
};

struct FigureLine {
  std::vector<Figure> figures;            // by x0 ascending
  std::vector<std::pair<int, int>> dots;  // centres of points of a colon or decimal point
  int top = 0, bottom = 0;                // rows of the text line
  int height() const { return std::max(bottom - top, 0) + 1; }
};

struct Glyph {
  char ch = '0';
  Features features{};
};

struct LineReading {
  std::string text;
  double confidence = 0;
};

// The faces the reference glyphs are rendered from, in order.
const std::vector<std::string>& typefaces();

class Library {
 public:
  static Library& instance();

  // Reads a line of figures; strict mode accepts only close matches. A line
  // that cannot be read gives the empty text and confidence 0.
  LineReading readLine(const FigureLine& line, bool strict);
  // Stores the tall figures of the line as samples of the digits of `text`
  // when they pair up (at least three).
  void learn(const FigureLine& line, const std::string& text);

  // The reference glyphs (built on first use) and the learnt samples of a
  // digit, for tests and diagnostics.
  std::vector<Glyph> glyphs();
  std::size_t learnedCount(char digit);

 private:
  Library() = default;
  void prepare();  // with mutex_ held
  // The best digit of a figure, or 0 when it is rejected; with mutex_ held.
  char classify(const Features& f, bool strict, double& confidence);

  std::mutex mutex_;
  bool built_ = false;
  std::vector<Glyph> glyphs_;
  std::map<char, std::deque<Features>> learned_;
};

}  // namespace brv::ocr::figs
