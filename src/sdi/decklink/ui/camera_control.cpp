/*
 * Builds the single camera control window and turns its controls into text commands. They all end
 * in sendCameraControl, which puts the chooser's current camera before the parameter and value and
 * hands the text to runAndReport with the shared result label. The camera is read when a command
 * goes out, so changing the chooser sends nothing by itself. The connected lambdas hold a
 * reference to the Engine, which therefore has to outlive the window.
 */
#include "sdi/decklink/ui/camera_control.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/store.h"
#include "sdi/decklink/ui/sdi_section.h"
#include "sdi/decklink/ui/sdi_tab.h"
#include "sdi/codec/camera_control.h"
#include "sdi/data/controls.h"
#include "state/input_state.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::decklink {

namespace {

// The prefix goes before the slider's number for parameters with several components: Master black
// at 0.05 is sent as "Lift 0,0,0,0.050", so only the last component moves.
struct SliderRow {
  const char* label;
  const char* parameter;
  double minimum, maximum, initial;
  int decimals;
  const char* prefix;
};

const SliderRow kSliders[] = {
    {"Iris", "Iris", 0, 1, 0.5, 2, ""},
    {"Focus", "Focus", 0, 1, 0.5, 2, ""},
    {"Zoom", "Zoom", 0, 1, 0, 2, ""},
    {"Gain (dB)", "Gain", -12, 36, 0, 0, ""},
    {"Master black (lift)", "Lift", -0.5, 0.5, 0, 2, "0,0,0,"},
    {"Gamma", "Gamma", -1, 1, 0, 2, "0,0,0,"},
    {"Video gain", "ColorGain", 0, 4, 1, 2, "1,1,1,"},
    {"Contrast", "Contrast", 0, 2, 1, 2, "0.5,"},
    {"Saturation", "ColorAdjust", 0, 2, 1, 2, "0,"},
    {"Tally brightness", "TallyBrightness", 0, 1, 1, 2, ""},
};

struct CameraButton {
  const char* label;
  const char* parameter;
  const char* value;
};

const CameraButton kButtons[] = {{"Auto Focus", "AutoFocus", ""},   {"Auto Iris", "AutoIris", ""},
                                 {"Auto White Balance", "AutoWhiteBalance", ""}, {"Bars 10 s", "ColorBars", "10"},
                                 {"Bars Off", "ColorBars", "0"},     {"Reset Colour", "ColorReset", ""}};

// The QPointer turns null when the window is destroyed, which tells openCameraControl whether to
// raise the existing window or build a new one.
QPointer<Window>& openWindow() {
  static QPointer<Window> window;
  return window;
}

// Advances row so that the next row lands below this one. The slider gets its start value before
// its signal is connected, so building the window sends no command.
void addSliderRow(Engine& engine, QGridLayout& grid, int& row, const SliderRow& control, QComboBox* chooser, QLabel* result) {
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName(QString("camera") + control.parameter);
  slider->setRange(0, 1000);
  const double span = control.maximum - control.minimum;
  // The slider has 1000 steps whatever the parameter's range. Gain starts at (0 + 12) / 48 * 1000
  // = 250, and valueOf(250) gives -12 + 48 * 250 / 1000 = 0 dB again.
  slider->setValue(int(std::lround((control.initial - control.minimum) / span * 1000)));
  auto* value = new QLabel;
  value->setMinimumWidth(60);
  auto valueOf = [control, span](int p) { return control.minimum + span * p / 1000.0; };
  value->setText(QString::number(valueOf(slider->value()), 'f', control.decimals));
  auto* timer = new QTimer(slider);
  timer->setSingleShot(true);
  timer->setInterval(60);
  QObject::connect(slider, &QSlider::valueChanged, slider, [=](int p) {
    value->setText(QString::number(valueOf(p), 'f', control.decimals));
    // A running timer is not restarted, so a long drag sends about every 60 ms; restarting on each
    // change would hold commands back until the slider rests.
    if (!timer->isActive()) timer->start();
  });
  QObject::connect(timer, &QTimer::timeout, slider, [=, &engine] {
    // The position is read at the timeout, so the end of a drag is sent even if it came while the
    // timer ran. One digit more than the label shows goes out, because an Iris step is 0.001.
    const QString text = QString::asprintf("%.*f", control.decimals + 1, valueOf(slider->value()));
    sendCameraControl(engine, *chooser, result, control.parameter, control.prefix + text);
  });
  grid.addWidget(new QLabel(control.label), row, 0);
  grid.addWidget(slider, row, 1);
  grid.addWidget(value, row, 2);
  ++row;
}

}  // namespace

// Joins the parts with spaces, as in "3 Iris 0.500", or "All AutoFocus" when the value is empty.
// The camera comes from the item data, since the visible text can also carry input titles.
void sendCameraControl(Engine& engine, QComboBox& chooser, QLabel* result, const QString& parameter, const QString& value) {
  const QString call = chooser.currentData().toString() + " " + parameter + (value.isEmpty() ? QString() : " " + value);
  runAndReport(engine, "DeckLinkCameraControl", call, result);
}

QWidget* cameraControlWindow() { return openWindow().data(); }

void openCameraControl(Engine& engine, int camera) {
  QPointer<Window>& open = openWindow();
  // The camera argument counts only when the window is built; an open one keeps its choice.
  if (open) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* window = new Window("Blackmagic Camera Control", 560, 640, MainWindow::instance(), true);
  open = window;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->hideFooter();
  QVBoxLayout* body = window->bodyLayout;

  auto* chooserRow = new QHBoxLayout;
  chooserRow->setSpacing(8);
  auto* chooser = new QComboBox;
  chooser->setObjectName("cameraChooser");
  chooser->addItem("All cameras", "All");
  // Row 0 is "All" and row n is camera n, so the clamped camera number below serves directly as
  // the row index. Each input whose key maps to the camera is appended to its text.
  for (int n = 1; n <= 20; ++n) {
    QString text = QString("Camera %1").arg(n);
    for (const InputState& in : std::as_const(Store::get().production.inputs))
      if (sdidata::cameraOf(in.key) == n)
        text += QString::fromUtf8(" \u2014 %1 %2").arg(in.number).arg(QString::fromStdString(in.title));
    chooser->addItem(text, QString::number(n));
  }
  chooser->setCurrentIndex(std::clamp(camera, 0, 20));
  chooserRow->addWidget(new QLabel("Camera"));
  chooserRow->addWidget(chooser, 1);
  body->addLayout(chooserRow);

  auto* result = new QLabel;
  result->setObjectName("cameraResult");
  result->setWordWrap(true);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(1, 1);
  int row = 0;
  for (const SliderRow& control : kSliders) addSliderRow(engine, *grid, row, control, chooser, result);
  auto* whiteRow = new QHBoxLayout;
  whiteRow->setSpacing(6);
  auto* kelvin = new QSpinBox;
  kelvin->setRange(2500, 10000);
  kelvin->setSingleStep(100);
  kelvin->setValue(5600);
  kelvin->setSuffix(" K");
  auto* tint = new QSpinBox;
  tint->setRange(-50, 50);
  whiteRow->addWidget(kelvin);
  whiteRow->addWidget(new QLabel("Tint"));
  whiteRow->addWidget(tint);
  whiteRow->addStretch();
  grid->addWidget(new QLabel("White balance"), row, 0);
  grid->addLayout(whiteRow, row, 1, 1, 2);
  ++row;
  auto* shutter = new QComboBox;
  for (int d : {24, 25, 30, 48, 50, 60, 100, 120, 250, 500, 1000, 2000}) shutter->addItem(QString("1/%1").arg(d), d);
  shutter->setCurrentIndex(shutter->findData(50));
  grid->addWidget(new QLabel("Shutter"), row, 0);
  grid->addWidget(shutter, row, 1);
  body->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  for (const CameraButton& b : kButtons) {
    auto* button = new QPushButton(b.label);
    QObject::connect(button, &QPushButton::clicked, window,
                     [&engine, chooser, result, b] { sendCameraControl(engine, *chooser, result, b.parameter, b.value); });
    buttons->addWidget(button);
  }
  buttons->addStretch();
  body->addLayout(buttons);
  auto* freeRow = new QHBoxLayout;
  freeRow->setSpacing(6);
  auto* line = new QLineEdit;
  line->setObjectName("cameraLine");
  line->setPlaceholderText("Any parameter: e.g. ISO 800, ShutterAngle 18000, Lift 0,0,0.05,0, PTZPreset 2,1");
  auto* send = new QPushButton("Send");
  freeRow->addWidget(line, 1);
  freeRow->addWidget(send);
  body->addLayout(freeRow);
  QStringList names;
  for (const sdi::CameraParam& p : sdi::cameraParams()) names << QString::fromStdString(p.name);
  body->addWidget(hintLabel(QString::fromUtf8("Parameters: %1. The commands go out on every running DeckLink output (the "
                                              "cameras' program return); Settings \u25B8 DeckLink \u25B8 SDI Data \u25B8 "
                                              "Camera control must be on.")
                                .arg(names.join(", "))));
  body->addWidget(result);
  body->addStretch();

  // editingFinished comes on Enter or loss of focus, so half-typed numbers are not sent.
  // Temperature and tint share one parameter, so either box sends both, as in "WhiteBalance
  // 5600,0".
  QObject::connect(kelvin, &QSpinBox::editingFinished, window, [=, &engine] {
    sendCameraControl(engine, *chooser, result, "WhiteBalance", QString("%1,%2").arg(kelvin->value()).arg(tint->value()));
  });
  QObject::connect(tint, &QSpinBox::editingFinished, window, [=, &engine] {
    sendCameraControl(engine, *chooser, result, "WhiteBalance", QString("%1,%2").arg(kelvin->value()).arg(tint->value()));
  });
  // activated fires only when the user picks an entry, so preselecting 1/50 above sends nothing.
  // The item data is the denominator: 1/50 goes out as "ShutterSpeed 50".
  QObject::connect(shutter, &QComboBox::activated, window, [=, &engine](int index) {
    sendCameraControl(engine, *chooser, result, "ShutterSpeed", QString::number(shutter->itemData(index).toInt()));
  });
  auto sendLine = [=, &engine] {
    // Only the first space splits: "Lift 0,0,0.05,0" gives the parameter Lift and the value
    // "0,0,0.05,0", while a single word is sent without a value.
    const QString text = line->text().trimmed();
    const int space = text.indexOf(' ');
    sendCameraControl(engine, *chooser, result, space < 0 ? text : text.left(space), space < 0 ? QString() : text.mid(space + 1));
  };
  QObject::connect(send, &QPushButton::clicked, window, sendLine);
  QObject::connect(line, &QLineEdit::returnPressed, send, &QPushButton::click);
  window->show();
}

}  // namespace brv::decklink
