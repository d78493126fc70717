// The smaller records that hang off an input: the title state with its
// fields, data-source bindings and countdown; the file list of a List input;
// the own preview, output and transition of a Mix input; the PTZ binding; the
// automatic behaviour in the extra mixes; and the shape mask of the picture.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/call_origin.h"
#include "state/json_map.h"

namespace brv {

// Takes a title field's value from a cell of one of the production's data
// sources.
struct DataSourceBinding {
  std::string id;
  std::string table;   // empty or unknown: the source's selected table
  std::string column;  // empty or "Auto": the first column
  std::string row;     // 1-based; empty or "Selected": the selected row
  std::string format;  // "{0}" stands for the cell value; empty: "{0}"

  bool operator==(const DataSourceBinding&) const = default;
};

// One field of a title template with its current value and overrides.
struct TitleField {
  std::string name;
  std::string type = "Text";
  std::string value;
  bool visible = true;
  std::optional<std::string> colour;
  std::optional<std::string> font;
  std::optional<double> fontSize;
  std::optional<std::string> fontWeight;
  std::optional<std::string> fontStyle;
  std::optional<bool> underline;
  std::optional<bool> strikethrough;
  std::optional<double> lineSpacing;
  std::optional<DataSourceBinding> dataSource;
  // Who gave `value`: a picture a remote caller named is read only as that
  // caller may read it, whoever shows the title.
  CallOrigin origin{};

  bool operator==(const TitleField&) const = default;
};

// The countdown shown in a title's first text field. Its duration and live
// times are milliseconds (engine time); the warn and blink thresholds are
// seconds, as their names say.
struct Countdown {
  double duration = 0.0;
  std::string stopTime;  // "HH:mm:ss"; "00:00:00": not used
  std::string format = "mm:ss";
  bool reverse = false;  // count up
  bool displayZeroWhenStopped = false;
  bool running = false;    // live
  bool paused = false;     // live
  double startedAt = 0.0;  // live: engine time of the last start
  double elapsed = 0.0;    // live: milliseconds counted before that start
  double warnSeconds = 0.0;
  double blinkSeconds = 0.0;
  std::string warnColour = "#FFB300";
  std::string blinkColour = "#FF3B30";
  std::string atZero = "Stop at Zero";

  bool operator==(const Countdown&) const = default;
};

struct TitleState {
  std::string templateId;
  std::vector<TitleField> fields;
  std::vector<std::string> presets;  // each the text of an object of field values
  int selectedPreset = 0;
  Countdown countdown;
  double tickerSpeed = 3.0;
  bool animating = false;  // live
  bool renderPaused = false;

  bool operator==(const TitleState&) const = default;
};

struct ListItem {
  std::string path;
  bool enabled = true;
  std::optional<std::string> title;

  bool operator==(const ListItem&) const = default;
};

// The items of a List input in play order.
struct ListState {
  std::vector<ListItem> items;
  bool shuffle = false;
  bool autoPlayFirst = false;
  bool autoPlayNext = true;

  bool operator==(const ListState&) const = default;
};

// The own preview, output and transition of a Mix input.
struct MixState {
  std::optional<std::string> preview;  // input key
  std::optional<std::string> active;   // input key
  std::string transition = "Fade";
  double duration = 500.0;  // ms
  bool controls = true;

  bool operator==(const MixState&) const = default;
};

// PTZ camera binding of an input.
struct PtzState {
  std::string deviceType = "None";
  std::string address;
  double speed = 0.5;
  bool tally = false;
  bool thumbnail = false;
  std::string camera;  // PTZ virtual input: key of its camera input
  int preset = -1;     // PTZ virtual input: memory recalled; -1: none

  bool operator==(const PtzState&) const = default;
};

// What an input does automatically in one of the extra mixes (element i of
// an input's list belongs to mix i + 2).
struct MixAuto {
  bool audio = false;
  bool play = true;
  bool restart = false;
  bool pause = true;

  bool operator==(const MixAuto&) const = default;
};

// The shape mask of an input's picture.
struct MaskState {
  std::string shape = "None";
  double x = 0.5;  // picture widths
  double y = 0.5;  // picture heights
  double w = 1.0;  // picture heights
  double h = 1.0;  // picture heights
  double feather = 0.0;
  double radius = 0.1;
  double angle = 0.0;  // degrees
  bool invert = false;

  bool operator==(const MaskState&) const = default;
};

void to_json(json& j, const DataSourceBinding& r);
void from_json(const json& j, DataSourceBinding& r);
void to_json(json& j, const TitleField& r);
void from_json(const json& j, TitleField& r);
void to_json(json& j, const Countdown& r);
void from_json(const json& j, Countdown& r);
void to_json(json& j, const TitleState& r);
void from_json(const json& j, TitleState& r);
void to_json(json& j, const ListItem& r);
void from_json(const json& j, ListItem& r);
void to_json(json& j, const ListState& r);
void from_json(const json& j, ListState& r);
void to_json(json& j, const MixState& r);
void from_json(const json& j, MixState& r);
void to_json(json& j, const PtzState& r);
void from_json(const json& j, PtzState& r);
void to_json(json& j, const MixAuto& r);
void from_json(const json& j, MixAuto& r);
void to_json(json& j, const MaskState& r);
void from_json(const json& j, MaskState& r);

}  // namespace brv
