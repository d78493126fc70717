// The Clock input's screens: its Add Input page, the settings tab with the
// control frame, and its card menu entries.
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "sources/generators/clock_paint.h"
#include "sources/generators/clock_schema.h"
#include "sources/generators/clock_source.h"
#include "sources/generators/ui/gen_pages.h"
#include "sources/generators/ui/generators_ui_module.h"
#include "state/function_call.h"
#include "state/input_state.h"

namespace brv::gen {

namespace {

// Set by registerClockUi. Until then runClockFunction returns without doing anything.
Engine* gEngine = nullptr;

// Gives an empty string for any input that is not a Clock, and Time of Day when the settings hold
// no mode.
std::string modeOf(const InputState& input) {
  if (input.type != "Clock") return {};
  const json p = clockDefaults(paramsOf(input));
  return view(p).str("mode", "Time of Day");
}

// Serves as the visibility test of the menu entries, which are asked about inputs of other types
// too, so those get false before the modes are compared.
bool modeIs(const InputState& input, std::initializer_list<const char*> names) {
  if (input.type != "Clock") return false;
  const std::string mode = modeOf(input);
  for (const char* n : names)
    if (mode == n) return true;
  return false;
}

// Buttons and menu entries act through the engine's named functions instead of touching the clock
// source. An empty value leaves the Value argument unset, and a failed call is logged as a warning
// without reaching the caller.
void runClockFunction(const std::string& key, const std::string& name, const std::string& value) {
  if (!gEngine) return;
  FunctionCall call(name);
  call.set("Input", key);
  if (!value.empty()) call.set("Value", value);
  std::string error;
  if (!gEngine->functions().tryExecute(call, &error))
    qWarning("%s: %s", name.c_str(), error.c_str());
}

// Draws a face from settings alone, with no clock source behind it. The time t stands in for the
// seconds elapsed, so a countdown or stopwatch moves as t grows, while the other modes use
// wallClockFace.
QImage clockPreview(const json& params, QSize size, double t) {
  const json p = clockDefaults(params);
  const Params& pp = view(p);
  const std::string mode = pp.str("mode", "Time of Day");
  ClockFace face;
  if (mode == "Countdown") {
    const double d = pp.num("duration", 300);
    // With a duration of 300 and t at 10, the face gets 290 seconds left, the full 300, and -290.
    // Once t passes the duration, the first number turns negative and the last positive.
    countdownFace(face, pp, d - t, d, t - d);
  } else if (mode == "Stopwatch") {
    stopwatchFace(face, pp, t);
  } else {
    face = wallClockFace(pp, nullptr);
  }
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it must be cleared before painting. Transparent
  // keeps the area around the clock see-through.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintClock(painter, size.width(), size.height(), p, face);
  return image;
}

// Builds the title from the mode and its main setting. In Time of Day the Local zone gives plain
// "Clock"; for another zone the label is used if there is one, else the zone name.
std::string clockDefaultTitle(const json& params) {
  const json p = clockDefaults(params);
  const Params& pp = view(p);
  const std::string mode = pp.str("mode", "Time of Day");
  if (mode == "Countdown")
    return "Countdown " +
           formatDuration(pp.num("duration", 300), false, true, false, true).toStdString();
  if (mode == "Stopwatch") return "Stopwatch";
  // Cuts the seconds off the target, so 20:00:00 gives "Countdown To 20:00".
  if (mode == "Countdown To") return "Countdown To " + pp.str("target", "20:00:00").substr(0, 5);
  if (mode == "Time Since") return "Time Since";
  const std::string zone = pp.str("timezone", "Local");
  if (zone == "Local") return "Clock";
  const std::string label = pp.str("label", "");
  return "Clock " + (label.empty() ? zone : label);
}

// Lays out a grid with the readout and status in column 0, the buttons in columns 1 to 4 and an
// empty stretching column 5 that keeps them to the left. The input is held by key, and a timer
// refreshes the readout.
void addControlFrame(const std::string& key, QVBoxLayout* layout, QWidget* tab) {
  auto* frame = new QWidget;
  frame->setObjectName("clockCtl");
  frame->setStyleSheet("#clockCtl{background:#293038;border:1px solid #3E4854;}");
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(10, 8, 10, 8);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);
  auto* readout = new QLabel("--");
  readout->setMinimumWidth(220);
  readout->setStyleSheet(
      "font-family:Menlo,Consolas,monospace;font-size:26px;font-weight:700;"
      "background:transparent;");
  grid->addWidget(readout, 0, 0, 2, 1);
  auto* status = new QLabel;
  status->setStyleSheet("background:transparent;");
  grid->addWidget(status, 2, 0);
  struct Button {
    const char* text;
    const char* function;
    const char* value;
  };
  const Button buttons[2][4] = {
      {{"Start", "ClockStart", ""},
       {"Pause", "ClockPause", ""},
       {"Start / Pause", "ClockStartPause", ""},
       {"Reset", "ClockReset", ""}},
      {{"-1 min", "ClockAdd", "-60"},
       {"-10 s", "ClockAdd", "-10"},
       {"+10 s", "ClockAdd", "10"},
       {"+1 min", "ClockAdd", "60"}}};
  // Collected so the timer can enable or disable the eight buttons together. Set and its text box
  // are not in the list and stay enabled in every mode.
  std::vector<QPushButton*> runButtons;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) {
      // Copied for the lambda, since the array ends with this function. The pointers inside stay
      // valid because they point to string literals.
      const Button b = buttons[r][c];
      auto* button = new QPushButton(b.text);
      QObject::connect(button, &QPushButton::clicked, button,
                       [key, b] { runClockFunction(key, b.function, b.value); });
      grid->addWidget(button, r, c + 1);
      runButtons.push_back(button);
    }
  auto* edit = new QLineEdit;
  edit->setPlaceholderText("mm:ss, hh:mm:ss or seconds");
  grid->addWidget(edit, 2, 1, 1, 3);
  auto* set = new QPushButton("Set");
  grid->addWidget(set, 2, 4);
  // Shared by the Set button and the Return key. Blank text sends nothing, and the text goes to
  // ClockSet unparsed.
  const auto send = [key, edit] {
    const QString text = edit->text().trimmed();
    if (!text.isEmpty()) runClockFunction(key, "ClockSet", text.toStdString());
  };
  QObject::connect(set, &QPushButton::clicked, set, send);
  QObject::connect(edit, &QLineEdit::returnPressed, edit, send);
  grid->setColumnStretch(5, 1);
  layout->addWidget(frame);

  // The timer belongs to the tab and the frame is the connection's context, so the callback stops
  // when either is destroyed. The captured labels and buttons are children of the frame and so are
  // still there whenever it runs.
  auto* timer = new QTimer(tab);
  QObject::connect(timer, &QTimer::timeout, frame, [key, readout, status, runButtons] {
    // The source and the input are looked up on each tick, so no pointer to them is kept between
    // ticks. If either is missing, the readout shows "--" and the status and buttons stay as they
    // were.
    ClockSource* clock = findClock(key);
    const InputState* input = std::as_const(Store::get()).input(key);
    if (!clock || !input) {
      readout->setText("--");
      return;
    }
    const ClockFace face = clock->currentFace(clock->clockParams(), false);
    // A visible face gets a leading minus in overtime, and the am/pm text with a space before it
    // when there is any.
    if (face.hidden)
      readout->setText("--");
    else
      readout->setText((face.overtime ? "-" : "") + face.text +
                       (face.ampm.isEmpty() ? QString() : " " + face.ampm));
    const std::string mode = modeOf(*input);
    // In the other modes the buttons are greyed out and the status line shows the mode name alone.
    const bool runs = mode == "Countdown" || mode == "Stopwatch";
    for (QPushButton* b : runButtons) b->setEnabled(runs);
    QString line = QString::fromStdString(mode);
    if (runs) line += clock->isRunning() ? "  -  Running" : "  -  Paused";
    status->setText(line);
  });
  // Ten refreshes a second. The first comes after 100 ms, so the readout starts with the "--" it
  // was created with.
  timer->start(100);
}

}  // namespace

// Adds the Add Input page, the settings tab and the menu entries to their registries. The engine
// pointer is set first because the buttons and menu actions work through it.
void registerClockUi(ModuleContext& context) {
  gEngine = &context.engine;
  InputPageRegistry::add({"Clock", "restore",
                          [](InputPageRegistry::NewInputs& result) {
                            return inputPage(
                                "Time of day, countdowns and stopwatches for overlays. "
                                "Countdowns fire the input's OnCompletion triggers at zero.",
                                clockSchema(), clockPreview, true, "Clock", clockDefaultTitle,
                                result, nullptr);
                          },
                          true, QString()});
  InputSettingsTabRegistry::add(
      {"Clock", [](const InputState& in) { return in.type == "Clock"; },
       [](const std::string& key) {
         return settingsTab(key, clockSchema(), [key](QVBoxLayout* layout, QWidget* tab) {
           addControlFrame(key, layout, tab);
         });
       }});
  // Fills in the two trailing fields that are the same for each clock menu entry.
  const auto entry = [](QString label, std::function<bool(const InputState&)> visible,
                        std::function<void(const std::string&)> action) {
    InputMenuRegistry::add({std::move(label), std::move(visible), std::move(action), nullptr,
                            false});
  };
  entry("Clock: Start / Pause",
        [](const InputState& in) { return modeIs(in, {"Countdown", "Stopwatch"}); },
        [](const std::string& key) { runClockFunction(key, "ClockStartPause", ""); });
  entry("Clock: Reset", [](const InputState& in) { return modeIs(in, {"Countdown", "Stopwatch"}); },
        [](const std::string& key) { runClockFunction(key, "ClockReset", ""); });
  // The minute steps are also offered for Countdown To, where Start / Pause and Reset are hidden.
  entry("Clock: +1 Minute",
        [](const InputState& in) { return modeIs(in, {"Countdown", "Stopwatch", "Countdown To"}); },
        [](const std::string& key) { runClockFunction(key, "ClockAdd", "60"); });
  entry("Clock: -1 Minute",
        [](const InputState& in) { return modeIs(in, {"Countdown", "Stopwatch", "Countdown To"}); },
        [](const std::string& key) { runClockFunction(key, "ClockAdd", "-60"); });
  entry("Clock Settings...", [](const InputState& in) { return in.type == "Clock"; },
        [](const std::string& key) {
          // The opener is a hook that may be unset, in which case the entry does nothing. The name
          // passed matches that of the tab registered above.
          if (const auto& open = UiCatalog::openInputSettings()) open(key, "Clock");
        });
}

}  // namespace brv::gen
