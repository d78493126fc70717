/*
 * Translates a function name, preset and speed into a camera command string, wraps that in a URL
 * and hands it to httpGet. The translation comes first and touches no network, so a name without a
 * command makes panasonic() return false with nothing sent and done not called. Once a request
 * goes out the result is true, and whether the camera took it is reported only through done.
 */
#include "control/ptz/panasonic.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace brv::ptz {

namespace {

QString two(int n) { return QString::number(n).rightJustified(2, '0'); }

}  // namespace

std::optional<QString> panasonicCommand(const std::string& function, int preset, double value) {
  const double scaled = value * 49;
  // Value 0.5 gives 24.5, which rounds to step 25. The lower limit of 1 keeps a move or zoom from
  // turning into the still code 50. Infinity and NaN are handled apart because converting them to
  // int is undefined; NaN is not above 0 and so becomes 1.
  const int s = std::isfinite(scaled) ? static_cast<int>(std::clamp(std::round(scaled), 1.0, 49.0))
                                      : (scaled > 0 ? 49 : 1);
  // Pan and tilt: 50 is still, above it right or up, below it left or down.
  static const std::map<std::string, std::pair<int, int>> moves = {
      {"PTZMoveLeft", {-1, 0}},    {"PTZMoveRight", {1, 0}},     {"PTZMoveUp", {0, 1}},
      {"PTZMoveDown", {0, -1}},    {"PTZMoveUpLeft", {-1, 1}},   {"PTZMoveUpRight", {1, 1}},
      {"PTZMoveDownLeft", {-1, -1}}, {"PTZMoveDownRight", {1, -1}}, {"PTZMoveStop", {0, 0}}};
  // With s = 25, PTZMoveUpLeft gives 50 - 25 and 50 + 25, so "#PTS2575". As s stays within 1..49,
  // both numbers stay within 1..99 and fit two digits.
  if (auto it = moves.find(function); it != moves.end())
    return "#PTS" + two(50 + it->second.first * s) + two(50 + it->second.second * s);
  if (function == "PTZHome") return QString("#APC80008000");
  if (function == "PTZZoomIn") return "#Z" + two(50 + s);
  if (function == "PTZZoomOut") return "#Z" + two(50 - s);
  if (function == "PTZZoomStop") return QString("#Z50");
  if (function == "PTZFocusFar") return "#F" + two(50 + s);
  if (function == "PTZFocusNear") return "#F" + two(50 - s);
  if (function == "PTZFocusStop") return QString("#F50");
  if (function == "PTZFocusAuto") return QString("#D11");
  if (function == "PTZFocusManual") return QString("#D10");
  if (function == "PTZTallyOn") return QString("#DA1");
  if (function == "PTZTallyOff") return QString("#DA0");
  if (preset >= 0) {
    if (function == "PTZMemoryRecall") return "#R" + two(preset % 100);
    if (function == "PTZMemorySet") return "#M" + two(preset % 100);
  }
  return std::nullopt;
}

QUrl panasonicUrl(const Target& target, const QString& command) {
  QUrl url;
  url.setScheme("http");
  url.setHost(QString::fromStdString(target.host));  // brackets an IPv6 address itself
  url.setPort(target.port);
  url.setPath("/cgi-bin/aw_ptz");
  // The command's leading '#' has to travel as %23, since a bare one would start the URL's
  // fragment and cut the command off.
  url.setQuery("cmd=" + QString::fromLatin1(command.toUtf8().toPercentEncoding()) + "&res=1",
               QUrl::StrictMode);
  return url;
}

void sendPanasonic(const Target& target, const QString& command, SendDone done) {
  httpGet(panasonicUrl(target, command), std::move(done));
}

bool panasonic(const Target& target, const std::string& function, int preset, double value,
               SendDone done) {
  const std::optional<QString> command = panasonicCommand(function, preset, value);
  if (!command) return false;
  sendPanasonic(target, *command, std::move(done));
  return true;
}

}  // namespace brv::ptz
