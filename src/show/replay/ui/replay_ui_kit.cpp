/*
 * Gives the replay windows one way to call the engine and one look for their buttons. The engine
 * is looked up anew on each call, so no pointer is kept here between calls. A function call is
 * packed, run and reduced to true or false, with failures shown to the user. Buttons start in the
 * base style and are later switched between whole style sheets.
 */
#include "show/replay/ui/replay_ui_kit.h"

#include <QPushButton>
#include <cmath>
#include <exception>

#include "show/replay/replay_engine.h"
#include "state/function_call.h"
#include "ui/kit/toast.h"

namespace brv::replayui {

const char* const kBaseStyle =
    "QPushButton{background:#293038;border:1px solid #3D4753;color:#fff;font-weight:700;} "
    "QPushButton:hover{background:#344050;} QPushButton:disabled{color:#6A737D;}";
const char* const kOnStyle =
    "QPushButton{background:#006400;border:1px solid #189219;color:#fff;font-weight:700;}";
const char* const kRedStyle =
    "QPushButton{background:#8B0000;border:1px solid #D01818;color:#fff;font-weight:700;}";
const char* const kCurrentListStyle =
    "QPushButton{background:#1A3C75;border:1px solid #2657AA;color:#fff;font-weight:700;}";
const char* const kListStyle =
    "QPushButton{background:#1E2328;border:1px solid #2D343C;color:#D8DADD;font-weight:700;} "
    "QPushButton:hover{background:#2A3139;}";

// May be null when no replay is active, so callers must check the result.
ReplayEngine* engine() { return ReplayEngine::active(); }

bool runReplayFunction(const QString& name, const QString& value) {
  ReplayEngine* replay = engine();
  if (!replay) {
    showToast("No Instant Replay input", 2500);
    return false;
  }
  FunctionCall call;
  call.set("Function", name.toStdString());
  if (!value.isEmpty()) call.set("Value", value.toStdString());
  // Exceptions derived from std::exception end here and their text becomes the toast, so they
  // don't pass up into the caller's Qt event handler.
  try {
    replay->run(name.toStdString(), call);
  } catch (const std::exception& e) {
    showToast(QString::fromUtf8(e.what()), 2500);
    return false;
  }
  return true;
}

QPushButton* makeButton(const QString& text, int width, int height, const QString& tooltip) {
  auto* button = new QPushButton(text);
  button->setFixedSize(width, height);
  if (!tooltip.isEmpty()) button->setToolTip(tooltip);
  button->setFocusPolicy(Qt::NoFocus);
  button->setStyleSheet(kBaseStyle);
  return button;
}

void setButtonState(QPushButton* button, bool on, bool red) {
  const char* style = red ? kRedStyle : on ? kOnStyle : kBaseStyle;
  // Re-setting an equal sheet re-polishes the button: skip it.
  if (button->styleSheet() != QLatin1String(style)) button->setStyleSheet(style);
}

// For example 2.5 gives 3 and -2.5 gives -3.
long long roundHalf(double v) { return std::llround(v); }

}  // namespace brv::replayui
