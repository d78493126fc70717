// The settings of a generated input: one JSON object in the input's source
// settings ("params"), read through lenient typed getters that give the
// caller's default for anything missing or unreadable, and written one key
// at a time through the state store. Beside them, the small helpers every
// generator shares: colour texts, the output size, time values typed by
// users, a transparency checkerboard and the nine anchor positions.
#pragma once

#include <QColor>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "state/json_map.h"

class QPainter;
class QRect;

namespace brv {
struct InputState;
}

namespace brv::gen {

// The params value itself with typed getters; holds no data of its own, so
// any params object can be read as `Params const&` without copying.
class Params : public json {
 public:
  using json::json;
  double num(const char* key, double def) const;
  bool flag(const char* key, bool def) const;
  std::string str(const char* key, const std::string& def) const;
  QColor colour(const char* key, const QColor& def) const;
};

inline const Params& view(const json& params) { return static_cast<const Params&>(params); }

// A colour from its text (#RGB, #RRGGBB, #AARRGGBB, SVG names, transparent);
// the default for an empty or unreadable text.
QColor parseColour(const std::string& text, const QColor& def);
// "#RRGGBB" for an opaque colour, "#AARRGGBB" otherwise, upper case.
QString colourToString(const QColor& colour);
// A copy of the input's params when they are an object, else {}.
json paramsOf(const InputState& input);
// The folders a picture file named in the params may be read from when a
// remote caller made the input (its "origin"): the remote callers' media
// folders, the file judged as it stands open. Nothing for the operator's
// input, whose files are read as named. GUI thread (the settings are read).
std::optional<QStringList> remoteFileFolders(const json& params);
// The output size setting ("1920x1080"); 1920 x 1080 when it does not read
// as two numbers of at least 16.
QSize outputSize();
QSize parseOutputSize(const std::string& text);
// Writes the members of `patch` into the params of that input through the
// store (nested values are replaced whole). GUI thread.
void patchParams(const std::string& key, const json& patch, bool markUnsaved);
// Seconds from "90", "1:30", "1:02:03", "1h 30m", "2m", "1.5s", with an
// optional sign, as readSignedTimeValue reads them; throws ApiError "Missing time value" or
// "Invalid time value: <text>".
double parseSeconds(const std::string& text);
// A checkerboard over the area: the square at its top left corner has the
// second colour.
void paintChecker(QPainter& painter, const QRect& area, int cell, bool dark);
// The nine positions, "Top Left" to "Bottom Right".
extern const std::vector<std::string> ANCHORS;
// The top left corner of a w x h item placed at `anchor` in the area.
QPointF anchorPos(const std::string& anchor, double w, double h, double areaW, double areaH,
                  double margin, double x0, double y0);
// Whether the bytes are well-formed UTF-8.
bool validUtf8(const std::string& text);
// A string value as QString (UTF-8), with the same fallback rules as str.
QString qstr(const Params& params, const char* key, const QString& def);

}  // namespace brv::gen
