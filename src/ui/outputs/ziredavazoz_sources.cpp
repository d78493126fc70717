/*
 * Turns the settings and production state it is given into the table rows and the estimate text of
 * the window, keeping nothing between calls but a fixed type list. Rows come out as the program,
 * then outputs, then inputs in production order, and the window pairs them with its table rows by
 * position. The estimate prefers measured rates and falls back to the settings.
 */
#include "ui/outputs/ziredavazoz_sources.h"

#include <QString>
#include <algorithm>

#include "state/app_settings.h"
#include "state/production_state.h"

namespace brv {

const std::vector<std::string>& ziredAvazozSourceTypes() {
  static const std::vector<std::string> list{"Camera",   "DeckLink", "Desktop", "NDI",     "OMT",    "Syphon",
                                             "Stream",   "VideoCall", "Zoom",   "Teams",   "Telemost", "Jitsi",
                                             "MtsLink",  "Replay",   "Browser", "Mix"};
  return list;
}

std::vector<SourceRow> ziredAvazozSources(const AppSettings& settings, const ProductionState& production,
                                          bool showUnsupported) {
  const auto& selected = settings.ziredAvazoz.selected;
  const auto isSelected = [&selected](const std::string& v) {
    return std::find(selected.begin(), selected.end(), v) != selected.end();
  };
  std::vector<SourceRow> rows{{"Output", "Output"}};
  const auto& slots = settings.outputs.slots;
  // Slot 0 is skipped because the fixed "Output" row stands for it; index 1 becomes "Output 2",
  // and index 7, "Output 8", is the last one looked at.
  for (size_t i = 1; i < std::min<size_t>(8, slots.size()); ++i) {
    const std::string value = "Output " + std::to_string(i + 1);
    // A slot whose source is "Output" would repeat the program, so it is listed only while
    // selected, which leaves the user a box to untick.
    if (isSelected(value) || slots[i].source != "Output") rows.emplace_back(value, value + " (" + slots[i].source + ")");
  }
  const auto& types = ziredAvazozSourceTypes();
  for (const InputState& in : std::as_const(production.inputs)) {
    if (!in.hasVideo) continue;
    const std::string value = std::to_string(in.number);
    // A selected input stays listed even when its type is not among the supported ones, for the
    // same reason.
    if (showUnsupported || isSelected(value) || std::find(types.begin(), types.end(), in.type) != types.end())
      rows.emplace_back(value, value + " " + in.title);
  }
  return rows;
}

std::string ziredAvazozEstimate(int matched, double kbpsSum, const ZiredAvazozSettings& settings,
                                std::optional<double> freeBytes) {
  const int count = static_cast<int>(settings.selected.size());
  double rate = 0;
  // Measured kilobits become megabits. With sessions but no measured rate yet, the settings'
  // estimate below is used, multiplied by the selected sources and not by the sessions.
  if (matched >= 1 && kbpsSum > 0) {
    rate = kbpsSum / 1000.0;
  } else {
    // MP4 and MOV count the chosen bit rate, at least 1 Mb/s; other formats count a flat 40 Mb/s
    // per source.
    const double perSource =
        settings.format == "MP4" || settings.format == "MOV" ? std::max(1.0, settings.videoBitrate) : 40.0;
    rate = perSource * count;
  }
  const int n = matched > 0 ? matched : count;
  // Megabits times 0.125 are megabytes: 40 Mb/s is 5 MB/s, so 18 GB per hour.
  const double gbPerHour = rate * 0.125 * 3600 / 1000;
  QString text = QStringLiteral("%1 recording%2 \u00b7 about %3 Mb/s, %4 GB per hour")
                     .arg(n)
                     .arg(n == 1 ? "" : "s")
                     .arg(rate, 0, 'f', 0)
                     .arg(gbPerHour, 0, 'f', 1);
  // With 900 GB free and 18 GB per hour the text ends in "about 50.0 hours"; a zero rate drops the
  // hours, which would divide by zero.
  if (freeBytes) {
    const double free = *freeBytes / 1e9;
    text += QStringLiteral(" \u00b7 free space %1 GB%2")
                .arg(free, 0, 'f', 0)
                .arg(gbPerHour > 0 ? QStringLiteral(" (about %1 hours)").arg(free / gbPerHour, 0, 'f', 1) : QString());
  }
  return text.toStdString();
}

}  // namespace brv
