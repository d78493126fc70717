/*
 * Reads digits by comparing coarse ink grids. figureFeatures() turns a box into 240 densities and
 * an aspect ratio, and prepare() does the same to digits drawn in known typefaces. readLine()
 * sorts a line's figures into dots, dashes and digits, and classify() picks the digit with the
 * nearest reference or learnt sample. learn() feeds confirmed readings back as further samples.
 * The mutex guards both glyphs and samples; prepare() and classify() expect it to be held and do
 * not lock it themselves.
 */
#include "show/scoreocr/figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

namespace brv::ocr::figs {

namespace {

constexpr std::size_t kMaxSamples = 8;

bool debugSwitch() {
  // The environment is looked at once; setting the variable later has no effect.
  static const bool on = std::getenv("BRV_OCR_FIGS_DEBUG") != nullptr;
  return on;
}

// Mean difference of the cells plus a share for the shape. Ratios of 0.5 and 0.25 alone add 0.25 *
// 0.25 / 0.5 = 0.125, already over the strict limit. The floor of 0.05 keeps the divisor above
// zero for features that are all zero.
double distance(const Features& a, const Features& b) {
  double sum = 0;
  for (int i = 0; i < 240; ++i) sum += std::fabs(a[i] - b[i]);
  const double ar = std::max({static_cast<double>(a[240]), static_cast<double>(b[240]), 0.05});
  return sum / 240 + 0.25 * std::fabs(a[240] - b[240]) / ar;
}

}  // namespace

const std::vector<std::string>& typefaces() {
  // Faces Debian does not ship are skipped when the font engine substitutes
  // another one; DejaVu Sans and Liberation Sans are always installed.
  static const std::vector<std::string> faces{
      "Arial",  "Helvetica",     "Verdana", "Segoe UI",    "Tahoma",
      "Roboto", "DIN Alternate", "Futura",  "DejaVu Sans", "Liberation Sans"};
  return faces;
}

Features figureFeatures(const Box& box, const std::function<bool(int, int)>& ink) {
  Features f{};
  const int bw = box.width(), bh = box.height();
  if (bw < 1 || bh < 1) return f;
  for (int r = 0; r < 20; ++r) {
    const int ry0 = box.y0 + bh * r / 20;
    // A cell covers at least one pixel row, so boxes under 20 rows repeat some: with 10 rows,
    // cells 0 and 1 both read the first. Columns work the same way.
    const int ry1 = std::max(box.y0 + bh * (r + 1) / 20, ry0 + 1);
    for (int c = 0; c < 12; ++c) {
      const int cx0 = box.x0 + bw * c / 12;
      const int cx1 = std::max(box.x0 + bw * (c + 1) / 12, cx0 + 1);
      int hits = 0;
      for (int y = ry0; y < ry1; ++y)
        for (int x = cx0; x < cx1; ++x) hits += ink(x, y) ? 1 : 0;
      f[12 * r + c] = static_cast<float>(hits) / static_cast<float>((ry1 - ry0) * (cx1 - cx0));
    }
  }
  f[240] = static_cast<float>(bw) / static_cast<float>(bh);
  return f;
}

Library& Library::instance() {
  static Library library;
  return library;
}

void Library::prepare() {
  if (built_) return;
  // Set before the work, so the faces are tried once per process even if none of them is found.
  built_ = true;
  for (const std::string& face : typefaces()) {
    for (const int weight : {700, 400}) {
      QFont font(QString::fromStdString(face));
      font.setPixelSize(64);
      font.setWeight(static_cast<QFont::Weight>(weight));
      const QString resolved = QFontInfo(font).family();
      // Four letters are enough to notice a substitute: "Helvetica" resolved to a family without
      // "Helv" is skipped, which keeps one substitute from being added under several names.
      const QString wanted = QString::fromStdString(face).left(4);
      if (!resolved.contains(wanted, Qt::CaseInsensitive)) continue;
      for (char digit = '0'; digit <= '9'; ++digit) {
        QImage canvas(64, 96, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        {
          // The inner block ends the painter before the canvas is converted.
          QPainter p(&canvas);
          p.setRenderHint(QPainter::TextAntialiasing, true);
          p.setFont(font);
          p.setPen(Qt::black);
          p.drawText(canvas.rect(), Qt::AlignCenter, QString(QChar(digit)));
        }
        const QImage grey = canvas.convertToFormat(QImage::Format_Grayscale8);
        const auto inked = [&grey](int x, int y) { return grey.constScanLine(y)[x] < 128; };
        // Starts inside out, so the first inked pixel sets all four sides and x1 stays -1 when
        // nothing was drawn.
        Box box{64, 96, -1, -1};
        for (int y = 0; y < 96; ++y) {
          for (int x = 0; x < 64; ++x) {
            if (!inked(x, y)) continue;
            box.x0 = std::min(box.x0, x);
            box.y0 = std::min(box.y0, y);
            box.x1 = std::max(box.x1, x);
            box.y1 = std::max(box.y1, y);
          }
        }
        if (box.x1 < 0) continue;
        glyphs_.push_back({digit, figureFeatures(box, inked)});
      }
    }
  }
}

char Library::classify(const Features& f, bool strict, double& confidence) {
  prepare();
  // Nearest distance per digit over references and learnt samples, so the runner-up below is
  // another digit and not the same digit in another face.
  std::map<char, double> best;
  const auto consider = [&](char ch, const Features& g) {
    const double d = distance(f, g);
    const auto it = best.find(ch);
    if (it == best.end() || d < it->second) best[ch] = d;
  };
  for (const Glyph& g : glyphs_) consider(g.ch, g.features);
  for (const auto& [ch, samples] : learned_)
    for (const Features& s : samples) consider(ch, s);
  if (best.empty()) return 0;
  char bestCh = 0;
  double bestD = 1e18;
  for (const auto& [ch, d] : best) {
    if (d < bestD) {
      bestD = d;
      bestCh = ch;
    }
  }
  // With a single candidate digit this stays huge and the margin test passes.
  double second = 1e9;
  char runnerUp = '?';
  for (const auto& [ch, d] : best) {
    if (ch == bestCh) continue;
    if (d < second) second = d;
  }
  for (const auto& [ch, d] : best)
    if (ch != bestCh && d == second) runnerUp = ch;
  if (debugSwitch())
    std::fprintf(stderr, "[figs] %c %.3f / %c %.3f ar %.2f\n", bestCh, bestD, runnerUp, second,
                 static_cast<double>(f[240]));
  const double limit = strict ? 0.12 : 0.17;
  const double margin = strict ? 0.08 : 0.035;
  // The match must be close and also clearly better than the next digit. Distances of 0.10 and
  // 0.15 pass the normal mode with confidence 0.75, but fail the strict one, which wants a margin
  // of 0.08. A rejection leaves the confidence untouched.
  if (bestD > limit || second - bestD < margin) return 0;
  confidence = std::clamp(1 - 2.5 * bestD, 0.0, 1.0);
  return bestCh;
}

LineReading Library::readLine(const FigureLine& line, bool strict) {
  const int g = line.height();
  std::vector<std::pair<int, int>> dots = line.dots;
  std::vector<const Figure*> items;
  for (const Figure& f : line.figures) {
    // A figure small in both directions is a point; its centre joins the dots the caller supplied.
    if (f.box.width() < 0.35 * g && f.box.height() < 0.35 * g)
      dots.push_back({(f.box.x0 + f.box.x1) / 2, (f.box.y0 + f.box.y1) / 2});
    else
      items.push_back(&f);
  }
  if (items.empty() || items.size() > 12) return {};
  LineReading reading;
  reading.confidence = 1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Box& box = items[i]->box;
    // Only dots strictly between two neighbouring figures count, so points before the first or
    // after the last are dropped.
    if (i > 0 && !dots.empty()) {
      const int from = items[i - 1]->box.x1, to = box.x0;
      int low = 0, high = 0;
      for (const auto& [x, y] : dots) {
        if (x <= from || x >= to) continue;
        if (y > line.top + 0.7 * g)
          ++low;
        else
          ++high;
      }
      // One point in the upper 70% of the line is enough for a colon. With top 10 and height 40
      // the limit is row 38: points at 20 and 40 give ":", a single one at 45 gives ".". Several
      // low points without a high one add nothing.
      if (high > 0)
        reading.text.push_back(':');
      else if (low == 1)
        reading.text.push_back('.');
    }
    // A flat, low bar is a minus. This must precede the height test, which would reject the whole
    // line for it.
    if (box.y1 - box.y0 < box.x1 - box.x0 && box.height() < 0.45 * g) {
      reading.text.push_back('-');
      continue;
    }
    if (box.height() < 0.6 * g) return {};
    double confidence = 0;
    char ch;
    {
      // Locked per figure, so learn() on another thread may add samples between two digits of a
      // line.
      std::lock_guard lock(mutex_);
      ch = classify(items[i]->features, strict, confidence);
    }
    if (!ch) return {};
    reading.text.push_back(ch);
    // A line is as sure as its weakest digit; dashes and separators do not lower it.
    reading.confidence = std::min(reading.confidence, confidence);
  }
  return reading;
}

void Library::learn(const FigureLine& line, const std::string& text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits.push_back(c);
  const int g = line.height();
  std::vector<const Figure*> tall;
  for (const Figure& f : line.figures)
    if (f.box.height() >= 0.6 * g) tall.push_back(&f);
  // Pairing goes by position alone, so the counts must agree: "12:34" needs exactly four tall
  // figures. Anything else is dropped, since one shift would teach wrong digits.
  if (digits.size() < 3 || digits.size() != tall.size()) return;
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    std::deque<Features>& queue = learned_[digits[i]];
    // The newest samples stay; the oldest is dropped once a digit has more than eight.
    queue.push_back(tall[i]->features);
    while (queue.size() > kMaxSamples) queue.pop_front();
  }
}

std::vector<Glyph> Library::glyphs() {
  std::lock_guard lock(mutex_);
  prepare();
  return glyphs_;
}

std::size_t Library::learnedCount(char digit) {
  std::lock_guard lock(mutex_);
  // Uses find, so asking about a digit does not create an entry for it.
  const auto it = learned_.find(digit);
  return it == learned_.end() ? 0 : it->second.size();
}

}  // namespace brv::ocr::figs
