/*
 * Cuts a script into the rows that are painted and scrolled for one frame size. A cached layout
 * with the same key and script is handed out; otherwise the line ends are unified, the script is
 * split at them, and headings and text are wrapped to the space between the margins. The result is
 * const and shared by pointer, so a holder's layout stays valid after the cache drops it. The
 * cache list is touched under its mutex, while building happens outside it.
 */
#include "show/prompter/prompter_layout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

namespace brv::prompter {

namespace {

constexpr std::size_t kCachedLayouts = 6;

std::mutex& cacheMutex() {
  static std::mutex m;
  return m;
}

std::list<std::shared_ptr<const PLayout>>& cache() {
  static std::list<std::shared_ptr<const PLayout>> layouts;
  return layouts;
}

QString fixed(double v) { return QString::number(v, 'f', 6); }

// Holds what can change the rows or their measures. Colours, alignment and the reading band are
// left out, so changing them keeps the layout, and syncPrompt sees no new key.
std::string keyOf(const PrompterParams& p, const QString& text, const QSize& size) {
  const QStringList parts{QString::number(qHash(text, 0)),
                          QString::number(text.size()),
                          QString::fromStdString(p.font),
                          fixed(p.size),
                          p.bold ? "1" : "0",
                          fixed(p.lineSpacing),
                          fixed(p.margin),
                          p.uppercase ? "1" : "0",
                          p.endMarker ? "1" : "0",
                          QString("%1x%2").arg(size.width()).arg(size.height())};
  return parts.join('|').toStdString();
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

std::shared_ptr<const PLayout> build(const PrompterParams& p, const QString& script,
                                     const QSize& size, std::string key) {
  auto layout = std::make_shared<PLayout>();
  const int W = std::max(size.width(), 1), H = std::max(size.height(), 1);
  layout->size = QSize(W, H);
  // Sizes are meant for a frame 1080 pixels high: at a height of 720, a size of 72 becomes 48
  // pixels.
  layout->scale = H / 1080.0;
  const double pixels = finiteOr(p.size, 72) * layout->scale;
  const QFont textFont = prompterFont(p, false, pixels);
  const QFont headingFont = prompterFont(p, true, pixels);
  const QFontMetricsF metrics(textFont);
  layout->ascent = metrics.ascent();
  // The floor of 4 pixels keeps the row height above zero, because paintPrompter divides by it.
  layout->lineHeight =
      std::max(metrics.height() * std::clamp(finiteOr(p.lineSpacing, 1.35), 0.8, 4.0), 4.0);
  // The margin is a percentage of the width for one side: 10 on a 1920 wide frame gives 192
  // pixels, which leaves 1536 for text.
  layout->marginPx =
      static_cast<int>(std::round(std::clamp(finiteOr(p.margin, 10), 0.0, 40.0) * W / 100));
  layout->textWidth = std::max(W - 2 * layout->marginPx, 40);
  layout->key = std::move(key);
  layout->script = script;

  QString text = script;
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  const QStringList source = text.split('\n');
  std::vector<QString> rows;
  for (int i = 0; i < source.size(); ++i) {
    // Index of the first row this source line will get, so it has to be read before rows are
    // appended.
    const int n = static_cast<int>(layout->lines.size());
    QString line = p.uppercase ? source[i].toUpper() : source[i];
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
      layout->lines.push_back({QString(), PLine::Blank, i});
    } else if (trimmed.startsWith('#')) {
      // The number of # signs makes no difference to the row's kind. A line of nothing but # signs
      // still gives one heading row, with an empty title.
      int hashes = 0;
      while (hashes < trimmed.size() && trimmed[hashes] == '#') ++hashes;
      const QString title = trimmed.mid(hashes).trimmed();
      layout->sections.push_back(n);
      layout->titles.push_back(title);
      rows.clear();
      wrapLines(title, headingFont, rows, layout->textWidth - 30 * layout->scale);
      for (const QString& row : rows) layout->lines.push_back({row, PLine::Heading, i});
    } else {
      rows.clear();
      wrapLines(line, textFont, rows, layout->textWidth);
      for (const QString& row : rows) layout->lines.push_back({row, PLine::Text, i});
    }
    // Blank lines get an entry too, so paras[i] belongs to source line i. syncPrompt relies on
    // that to find a place again; the end marker's rows get no entry.
    layout->paras.push_back({n, static_cast<int>(layout->lines.size()) - n});
  }
  if (p.endMarker) {
    layout->lines.push_back({QString(), PLine::Blank, -1});
    layout->lines.push_back({"END", PLine::End, -1});
  }
  // The furthest scroll position: ten unwrapped lines plus the end marker make 12 rows, so it is
  // 11.
  layout->lastLine = std::max(static_cast<int>(layout->lines.size()) - 1, 0);
  return layout;
}

}  // namespace

QFont prompterFont(const PrompterParams& params, bool heading, double pixelSize) {
  QFont font(params.font.empty() ? QString("Arial") : QString::fromStdString(params.font));
  const double px = std::isfinite(pixelSize) ? std::clamp(pixelSize, 4.0, 100000.0) : 4.0;
  font.setPixelSize(std::max(4, static_cast<int>(std::lround(px))));
  font.setWeight(heading || params.bold ? QFont::Bold : QFont::Normal);
  return font;
}

void wrapLines(const QString& text, const QFont& font, std::vector<QString>& out, double width) {
  if (text.isEmpty()) {
    out.emplace_back();
    return;
  }
  QTextLayout layout(text, font);
  QTextOption option;
  // A word wider than the row is broken inside; the others move to the next row whole.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(width, 1.0));
    // Trailing spaces are cut because paintLines measures the row to centre it, and they would
    // push the text to the left.
    QString row = text.mid(line.textStart(), line.textLength());
    while (row.endsWith(' ')) row.chop(1);
    out.push_back(row);
  }
  layout.endLayout();
}

std::shared_ptr<const PLayout> prompterLayout(const PrompterParams& params, const QSize& size) {
  const QString script = QString::fromStdString(params.text);
  std::string key = keyOf(params, script, size);
  {
    // A hit does not move its entry to the front, so entries leave in the order they were built.
    std::lock_guard lock(cacheMutex());
    for (const auto& layout : cache())
      if (layout->key == key && layout->script == script) return layout;
  }
  auto layout = build(params, script, size, std::move(key));
  // Two threads that miss at the same time may both build and insert the same layout, which costs
  // work and a cache slot but gives equal rows.
  std::lock_guard lock(cacheMutex());
  auto& layouts = cache();
  layouts.push_front(layout);
  while (layouts.size() > kCachedLayouts) layouts.pop_back();
  return layout;
}

}  // namespace brv::prompter
