/*
 * Converts driver display modes into plain Mode values, names their rates and finds a mode again
 * from a stored text or from size and rate. Rates are compared with a small tolerance because
 * fractional ones come from a division. The pointers that findMode and matchMode return point into
 * the caller's vector and last only as long as its elements stay in place.
 */
#include "sdi/decklink/modes.h"

#include <QRegularExpression>
#include <cmath>

#include "sdi/decklink/device_list.h"

namespace brv::dl {

namespace {

bool within(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }

}  // namespace

Mode readMode(dlapi::IDeckLinkDisplayMode* mode) {
  Mode m;
  m.mode = std::int32_t(mode->GetDisplayMode());
  dlapi::DLString name = nullptr;
  if (mode->GetName(&name) == dlapi::S_OK) m.name = takeString(name);
  else takeString(name);
  m.width = std::int32_t(mode->GetWidth());
  m.height = std::int32_t(mode->GetHeight());
  dlapi::BMDTimeValue duration = 0;
  dlapi::BMDTimeScale scale = 0;
  // The duration check keeps the division from dividing by zero. A scale of 30000 over a duration
  // of 1001 gives about 29.97.
  if (mode->GetFrameRate(&duration, &scale) == dlapi::S_OK && duration >= 1) {
    m.frameDuration = duration;
    m.timeScale = scale;
    m.fps = double(scale) / double(duration);
  }
  const auto dominance = mode->GetFieldDominance();
  m.interlaced = dominance == dlapi::fourcc("lowr") || dominance == dlapi::fourcc("uppr");
  return m;
}

std::vector<Mode> readModes(dlapi::IDeckLinkDisplayModeIterator* iterator) {
  std::vector<Mode> modes;
  if (!iterator) return modes;
  dlapi::IDeckLinkDisplayMode* mode = nullptr;
  // Each mode arrives with a reference that is released once its values are read. The pointer is
  // reset so that a stale one cannot pass the null test.
  while (iterator->Next(&mode) == dlapi::S_OK && mode) {
    modes.push_back(readMode(mode));
    mode->Release();
    mode = nullptr;
  }
  return modes;
}

QString rateName(const Mode& m) {
  if (m.interlaced) {
    if (within(m.fps, 25, 0.01)) return "PAL 50i";
    if (within(m.fps, 29.97, 0.01)) return "NTSC 59.94i";
    if (within(m.fps, 30, 0.01)) return "NTSC 60i";
    return QString::number(2 * m.fps, 'g', 4) + "i";
  }
  static const std::pair<double, const char*> table[] = {
      {25, "PAL 25p"},         {50, "PAL 50p"},         {29.97, "NTSC 29.97p"},   {30, "NTSC 30p"},
      {59.94, "NTSC 59.94p"},  {60, "NTSC 60p"},        {23.976, "FILM 23.976p"}, {24, "FILM 24p"}};
  for (const auto& [rate, name] : table)
    if (within(m.fps, rate, 0.01)) return name;
  return QString::number(m.fps, 'g', 4) + "p";
}

const Mode* findMode(const std::vector<Mode>& modes, const QString& text) {
  for (const Mode& m : modes)
    if (m.name == text) return &m;
  static const QRegularExpression sized("^(\\d+)x(\\d+)\\s+(.+)$");
  const auto match = sized.match(text.trimmed());
  if (!match.hasMatch()) return nullptr;
  bool ok = false;
  int w = match.captured(1).toInt(&ok);
  if (!ok) w = 0;
  int h = match.captured(2).toInt(&ok);
  if (!ok) h = 0;
  const QString rate = match.captured(3);
  for (const Mode& m : modes)
    if (m.width == w && m.height == h && rateName(m) == rate) return &m;
  return nullptr;
}

// With interlaced set, the first mode of matching size and rate wins, whatever its scan. Otherwise
// an interlaced match is only remembered: for rate 50, a 25 fps interlaced mode is the fallback
// until a 50 fps progressive one turns up.
const Mode* matchMode(const std::vector<Mode>& modes, int width, int height, double rate, bool interlaced) {
  const Mode* fallback = nullptr;
  for (const Mode& m : modes) {
    if (m.width != width || m.height != height || m.fps <= 0) continue;
    const double modeRate = m.interlaced ? 2 * m.fps : m.fps;
    if (!within(modeRate, rate, 0.02)) continue;
    if (interlaced || !m.interlaced) return &m;
    if (!fallback) fallback = &m;
  }
  return fallback;
}

}  // namespace brv::dl
