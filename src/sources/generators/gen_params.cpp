/*
 * Turns loosely typed JSON settings into numbers, flags, texts and colours, and merges changed
 * values back into an input through the store. The getters share one lookup, so a missing key, a
 * null and a params value that is no object all lead to the caller's default. The other functions
 * keep no state between calls; those that need settings or the input list ask the global Store at
 * the time of the call.
 */
#include "sources/generators/gen_params.h"

#include <QPainter>
#include <QRect>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/safe_path.h"
#include "app/store.h"
#include "engine/params.h"
#include "state/api_error.h"
#include "state/input_origin.h"
#include "state/input_state.h"

namespace brv::gen {

namespace {

// The pointer leads into `params` itself, so it holds as long as that object lives and the entry
// is not changed or removed.
const json* lookup(const json& params, const char* key) {
  if (!params.is_object()) return nullptr;
  const auto it = params.find(key);
  if (it == params.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

// Texts are read by strtod, which stops at the first character that does not fit: "12px" gives 12,
// while "px" gives the default.
double Params::num(const char* key, double def) const {
  const json* v = lookup(*this, key);
  if (!v) return def;
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    // No number at the start leaves `end` where it began; ERANGE marks a value too large or too
    // small for a double.
    if (end == s.c_str() || errno == ERANGE) return def;
    return d;
  }
  return def;
}

bool Params::flag(const char* key, bool def) const {
  const json* v = lookup(*this, key);
  if (!v) return def;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    // Another text, such as "yes", is false and not the default; the default is left for missing
    // values, arrays and objects.
    return s == "true" || s == "1" || s == "True" || s == "On";
  }
  return def;
}

std::string Params::str(const char* key, const std::string& def) const {
  const json* v = lookup(*this, key);
  if (!v) return def;
  if (v->is_string()) return v->get<std::string>();
  // A number or flag comes back as its JSON text, 5 as "5". The replace handler keeps dump from
  // throwing on invalid UTF-8 inside nested values.
  return v->dump(-1, ' ', false, json::error_handler_t::replace);
}

QColor Params::colour(const char* key, const QColor& def) const {
  return parseColour(str(key, ""), def);
}

QColor parseColour(const std::string& text, const QColor& def) {
  if (text.empty()) return def;
  const QColor c = QColor::fromString(QString::fromUtf8(text.data(), qsizetype(text.size())));
  return c.isValid() ? c : def;
}

QString colourToString(const QColor& colour) {
  const auto hex2 = [](int v) { return QString::asprintf("%02X", v & 0xFF); };
  QString out = "#";
  // Alpha goes first because QColor reads eight digits as #AARRGGBB, so half transparent red is
  // "#80FF0000" and parseColour reads it back unchanged.
  if (colour.alpha() != 255) out += hex2(colour.alpha());
  return out + hex2(colour.red()) + hex2(colour.green()) + hex2(colour.blue());
}

json paramsOf(const InputState& input) {
  if (input.source.params && input.source.params->is_object()) return *input.source.params;
  return json::object();
}

std::optional<QStringList> remoteFileFolders(const json& params) {
  InputSource source;
  source.params = params;
  if (!inputOrigin(source).remote()) return std::nullopt;
  return remoteMediaFolders();
}

QSize parseOutputSize(const std::string& text) {
  int w = 0;
  int h = 0;
  // Both numbers must be joined by a bare "x": "1280x720p" still gives 1280 x 720, but "1280 x
  // 720" stops at the space and falls back.
  if (std::sscanf(text.c_str(), "%dx%d", &w, &h) == 2 && w > 15 && h > 15) return {w, h};
  return {1920, 1080};
}

QSize outputSize() { return parseOutputSize(Store::get().settings.display.outputSize); }

// The params are copied, merged and put back inside the store's update. A null in the patch is
// stored as null, which the getters treat as missing, so it brings the default back. An unknown
// key changes nothing.
void patchParams(const std::string& key, const json& patch, bool markUnsaved) {
  Store::get().update(
      [&](ProductionState&) {
        InputState* input = Store::get().input(key);
        if (!input) return;
        json params = paramsOf(*input);
        if (patch.is_object())
          for (const auto& [name, value] : patch.items()) params[name] = value;
        input->source.params = std::move(params);
      },
      markUnsaved);
}

double parseSeconds(const std::string& text) {
  if (text.find_first_not_of(" \t") == std::string::npos) throw ApiError("Missing time value");
  // Longer texts are no time anyone types.
  const std::optional<double> ms = text.size() > 64 ? std::nullopt : readSignedTimeValue(text);
  if (!ms) throw ApiError("Invalid time value: " + text);
  // The reader gives milliseconds: "1:30" is read as 90000 and returned as 90.
  return *ms / 1000;
}

void paintChecker(QPainter& painter, const QRect& area, int cell, bool dark) {
  // A cell of 0 would keep both loops below from advancing.
  if (cell < 1) cell = 1;
  painter.save();
  // Squares at the right and bottom edges may reach past the area; the clip cuts them off, and
  // restore gives the painter its former clip back.
  painter.setClipRect(area);
  painter.fillRect(area, QColor(dark ? "#3A3D42" : "#FFFFFF"));
  const QColor second(dark ? "#2C2F33" : "#D0D0D0");
  for (int y = area.top(); y < area.bottom(); y += cell) {
    const int k = (y - area.top()) / cell;
    // Odd rows start one cell further right: with a cell of 10, row 0 paints at 0, 20, 40 and row
    // 1 at 10, 30, 50.
    for (int x = area.left() + (k % 2 ? cell : 0); x < area.right(); x += 2 * cell)
      painter.fillRect(QRect(x, y, cell, cell), second);
  }
  painter.restore();
}

// The order is a 3 x 3 grid read row by row, and anchorPos computes from the index, so entries
// must not be moved.
const std::vector<std::string> ANCHORS = {"Top Left",    "Top",    "Top Right",
                                          "Left",        "Center", "Right",
                                          "Bottom Left", "Bottom", "Bottom Right"};

QPointF anchorPos(const std::string& anchor, double w, double h, double areaW, double areaH,
                  double margin, double x0, double y0) {
  // An unknown anchor keeps index 0, Top Left. The remainder by 3 is the column and the range is
  // the row: "Bottom" is 7, so x is centred and y is measured from the lower edge. A centred axis
  // ignores the margin.
  int i = 0;
  for (std::size_t k = 0; k < ANCHORS.size(); ++k)
    if (ANCHORS[k] == anchor) i = int(k);
  double x = margin;
  if (i % 3 == 1) x = (areaW - w) / 2;
  if (i % 3 == 2) x = areaW - margin - w;
  double y = margin;
  if (i >= 3 && i <= 5) y = (areaH - h) / 2;
  if (i >= 6) y = areaH - margin - h;
  return {x0 + x, y0 + y};
}

bool validUtf8(const std::string& text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    // The sequence would run past the end of the text.
    if (i + std::size_t(extra) >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // `min` refuses overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and values above
    // 0x10FFFF are no characters either.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += std::size_t(extra) + 1;
  }
  return true;
}

QString qstr(const Params& params, const char* key, const QString& def) {
  const std::string d = def.toStdString();
  const std::string s = params.str(key, d);
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

}  // namespace brv::gen
