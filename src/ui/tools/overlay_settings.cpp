/*
 * Builds and runs one settings window for 16 channels, where indexes 0 to 7 are overlays and 8 to
 * 15 are stingers. Opening it copies the stored settings into a shared EditState. Control handlers
 * change that copy through current(), which also records the channel as edited, and the refreshers
 * carry the copy back into the controls. The Store is written only on OK, and only for the
 * recorded channels, so Cancel simply drops the copy.
 */
#include "ui/tools/overlay_settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "app/store.h"
#include "state/defaults.h"
#include "state/vocab/frame_rate.h"
#include "state/vocab/picture_tables.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/slider_box.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/marks/new_features.h"
#include "ui/tools/pip_box.h"
#include "ui/tools/triggers_manager.h"

namespace brv {

namespace {

// Holds the one open window. QPointer turns null when the window is destroyed, so a later open
// builds a new one instead of using a dead pointer.
QPointer<Window>& overlaySettingsSlot() {
  static QPointer<Window> window;
  return window;
}

// Zero-based channel picked last in the Number list, kept for the life of the process. Opening the
// window on a requested channel does not change it.
int& lastOverlayChannel() {
  static int channel = 0;
  return channel;
}

// One slider row of the picture-in-picture group, tied by member pointer to the Position field it
// edits. The step also sets the decimals shown: 0.01 gives two, 1 gives none.
struct PipParameter {
  const char* label;
  double Position::*field;
  double min, max, step, reset;
};

// The order matters: slider rows are created in this order, and later loops pair row r with entry
// r again to find its field.
const PipParameter kPipParameters[] = {
    {"Zoom", &Position::zoom, 0, 5, 0.01, 0.5},       {"Zoom X", &Position::zoomX, 0, 5, 0.01, 1},
    {"Zoom Y", &Position::zoomY, 0, 5, 0.01, 1},      {"Pan X", &Position::panX, -2, 2, 0.01, 0.5},
    {"Pan Y", &Position::panY, -2, 2, 0.01, -0.5},    {"Rotate Z", &Position::rotate, -180, 180, 1, 0},
};

// Working copy behind the window, shared by its handlers and refreshers because they run after
// openOverlaySettings() has returned.
struct EditState {
  std::vector<OverlaySettings> list;
  int channel = 0;
  std::set<int> edited;  // channels changed in this window
  std::vector<std::function<void()>> refreshers;
  // For writing only: the call itself marks the channel as edited, and OK then overwrites that
  // channel in the Store. Code that just reads uses list[channel] instead.
  OverlaySettings& current() {
    edited.insert(channel);
    return list[size_t(channel)];
  }
  // Runs the refreshers in the order they were added: picture-in-picture sliders, then the other
  // controls, then the marks in the Number list.
  void refreshAll() {
    for (auto& r : refreshers) r();
  }
};

// Turns a zero-based channel into its shown name: 0 gives "1", 7 gives "8", 8 gives "Stinger 1"
// and 15 gives "Stinger 8".
QString channelName(int i) {
  return i < 8 ? QString::number(i + 1) : QString("Stinger %1").arg(i - 7);
}

// Returns the container, so a caller can enable or disable label and widgets as one row. The
// layouts give the widgets their parents, which then own them.
QWidget* labelledRow(QVBoxLayout* body, const QString& label, const std::vector<QWidget*>& widgets) {
  auto* container = new QWidget;
  auto* layout = new QHBoxLayout(container);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lbl(label, 120));
  for (QWidget* w : widgets) layout->addWidget(w);
  layout->addStretch(1);
  body->addWidget(container);
  return container;
}

QSpinBox* intBox(int max, int width = 80) {
  auto* box = new QSpinBox;
  box->setRange(0, max);
  box->setFixedWidth(width);
  return box;
}

QComboBox* combo(int width, const QStringList& items = {}) {
  auto* c = new QComboBox;
  c->setFixedWidth(width);
  c->addItems(items);
  return c;
}

// Rebuilds the list from the current inputs with signals blocked until return. "None" carries a
// null string as its data, which the handlers store as no input; the other entries carry the
// input's key.
void fillInputs(QComboBox* chooser, const std::optional<std::string>& selected) {
  const QSignalBlocker block(chooser);
  chooser->clear();
  chooser->addItem("None", QString());
  for (const InputState& input : std::as_const(Store::get().production.inputs))
    chooser->addItem(inputNumberTitle(input), QString::fromStdString(input.key));
  selectStoredInput(chooser, QString::fromStdString(selected.value_or("")));
}

}  // namespace

QWidget* overlaySettingsWindow() { return overlaySettingsSlot().data(); }

// A negative request means the channel picked last. If the window is already open it is only
// brought to the front: its channel and unsaved edits stay, and the request is ignored.
void openOverlaySettings(int requested) {
  if (overlaySettingsSlot()) {
    overlaySettingsSlot()->raise();
    overlaySettingsSlot()->activateWindow();
    return;
  }
  auto* w = new Window("Overlay Settings", 820, 760, MainWindow::instance(), true);
  overlaySettingsSlot() = w;
  auto state = std::make_shared<EditState>();
  state->list = Store::get().production.overlaySettings;
  while (state->list.size() < 16) state->list.push_back(defaultOverlaySettings(int(state->list.size())));
  // The clamp keeps the index inside the 16 entries ensured above: a request of 20 opens channel
  // 15.
  state->channel = std::clamp(requested < 0 ? lastOverlayChannel() : requested, 0, 15);
  // Read once on opening and captured by value, so the duration estimate keeps this rate while the
  // window is open.
  const double fps = renderFps(Store::get().settings.display.frameRate);
  QVBoxLayout* body = w->bodyLayout;

  auto* number = combo(110);
  for (int i = 0; i < 16; ++i) number->addItem(channelName(i));
  // Set here because the refreshers update the texts and colours of this list but not its
  // selection.
  number->setCurrentIndex(state->channel);
  number->setObjectName("overlayNumber");
  markNew(number, "overlay.marks");
  labelledRow(body, "Number", {number});
  // The item texts are themselves the stored values: the handler saves the current text, and the
  // refresher compares it with "PictureInPicture". Renaming an item changes the saved data.
  auto* type = combo(160, {"Fullscreen", "PictureInPicture"});
  QWidget* typeRow = labelledRow(body, "Type", {type});
  auto* effect = combo(160);
  for (const std::string& name : vocab::transitionEffects()) effect->addItem(QString::fromStdString(name));
  labelledRow(body, "Effect", {effect});
  auto* effectDuration = intBox(60000);
  labelledRow(body, "Effect Duration", {effectDuration, new QLabel("Milliseconds")});
  auto* duration = intBox(3600000);
  auto* durationMs = new QRadioButton("Milliseconds");
  auto* durationFrames = new QRadioButton("Frames");
  auto* durationGroup = new QButtonGroup(w);
  durationGroup->addButton(durationMs);
  durationGroup->addButton(durationFrames);
  auto* disableNote = new QLabel("(0 to disable)");
  disableNote->setStyleSheet("color:#AEB4BA;");
  auto* estimate = new QLabel;
  estimate->setObjectName("durationEstimate");
  estimate->setStyleSheet("color:#AEB4BA;");
  QWidget* durationRow =
      labelledRow(body, "Duration", {duration, durationMs, durationFrames, disableNote, estimate});
  auto* stinger = combo(220);
  auto* underneath = new QCheckBox("Display underneath Overlays");
  QWidget* stingerRow = labelledRow(body, "Stinger Input", {stinger, underneath});
  auto* cutPoint = intBox(600000);
  auto* cutMs = new QRadioButton("Milliseconds");
  auto* cutFrames = new QRadioButton("Frames");
  auto* cutGroup = new QButtonGroup(w);
  cutGroup->addButton(cutMs);
  cutGroup->addButton(cutFrames);
  QWidget* cutRow = labelledRow(body, "Stinger Cut Point", {cutPoint, cutMs, cutFrames});
  auto* matte = combo(220);
  matte->setToolTip(QString::fromUtf8(
      "A video that plays with the stinger (its own input, same length and frame rate) and reveals "
      "the new input where it is opaque —\ninstead of the cut at the Cut Point. The stinger's "
      "picture is drawn with it."));
  auto* matteChannel = combo(80);
  // The second argument is the value stored in matteChannel; the first is only the label.
  matteChannel->addItem("Alpha", "Alpha");
  matteChannel->addItem("Luma", "Luma");
  matteChannel->setToolTip("Alpha: the new input shows where the matte is opaque. Luma: where it is white.");
  auto* invert = new QCheckBox("Invert");
  QWidget* matteRow = labelledRow(body, "Matte Input", {matte, matteChannel, invert});
  auto* newInput = combo(260);
  newInput->addItem("Under the stinger", false);
  newInput->addItem("Over the stinger (through the matte)", true);
  newInput->setToolTip(QString::fromUtf8(
      "Under: the stinger's picture covers the new input (OBS Track Matte).\nOver: the new input is "
      "seen through the matte on top of the stinger — e.g. flying through a hole in a logo."));
  QWidget* newInputRow = labelledRow(body, "New Input", {newInput});
  auto* also = combo(130);
  also->setToolTip(
      "One transition, a different stinger per output: e.g. Output 1 shows Stinger 1, Output 2 "
      "(Stinger 1 off, Stinger 2 on)\nshows Stinger 2 at the same moment, with its own matte and cut "
      "point.");
  auto* alsoNote = new QLabel(QString::fromUtf8(
      "on the outputs where this stinger is switched off (Settings ▸ Outputs ▸ Overlays)"));
  alsoNote->setStyleSheet("color:#AEB4BA;");
  QWidget* alsoRow = labelledRow(body, "Also Play", {also, alsoNote});
  // Slider and number box edit the same alpha value. Each change refreshes both, which keeps them
  // equal.
  auto* alphaSlider = new QSlider(Qt::Horizontal);
  alphaSlider->setRange(0, 255);
  alphaSlider->setFixedWidth(220);
  auto* alphaBox = intBox(255, 60);
  labelledRow(body, "Alpha", {alphaSlider, alphaBox});

  auto* pipGroup = new QGroupBox("Picture In Picture Location");
  auto* pipLayout = new QHBoxLayout(pipGroup);
  auto* rows = new QVBoxLayout;
  rows->setSpacing(2);
  std::vector<SliderBox*> pipRows;
  for (const PipParameter& p : kPipParameters) {
    auto* row = new SliderBox(p.label, p.min, p.max, p.step, p.step < 1 ? 2 : 0, p.reset, QColor(),
                              72, 150);
    rows->addWidget(row);
    pipRows.push_back(row);
  }
  pipLayout->addLayout(rows);
  auto* boxColumn = new QVBoxLayout;
  auto* pipBox = new PipBox;
  pipBox->setObjectName("pipBox");
  boxColumn->addWidget(pipBox);
  auto* hint = new QLabel("To adjust position, drag the red box or hold down shift to resize");
  hint->setWordWrap(true);
  hint->setMaximumWidth(288);
  hint->setStyleSheet("color:#AEB4BA;font-size:10px;");
  boxColumn->addWidget(hint);
  boxColumn->addStretch(1);
  pipLayout->addLayout(boxColumn);
  pipLayout->addStretch(1);
  body->addWidget(pipGroup);
  auto* borderGroup = new QGroupBox("Border");
  auto* borderLayout = new QHBoxLayout(borderGroup);
  auto* colour = new QPushButton;
  colour->setFixedSize(40, 20);
  auto* thickness = intBox(100, 60);
  auto* radius = intBox(500, 60);
  borderLayout->addWidget(new QLabel("Colour"));
  borderLayout->addWidget(colour);
  borderLayout->addSpacing(12);
  borderLayout->addWidget(new QLabel("Thickness"));
  borderLayout->addWidget(thickness);
  borderLayout->addSpacing(12);
  borderLayout->addWidget(new QLabel("Radius"));
  borderLayout->addWidget(radius);
  borderLayout->addStretch(1);
  body->addWidget(borderGroup);
  body->addStretch(1);

  // Refresh: controls follow the working copy with their signals blocked.
  for (size_t r = 0; r < pipRows.size(); ++r)
    state->refreshers.push_back([state, row = pipRows[r], field = kPipParameters[r].field] {
      // Reads the list directly, since current() would mark a channel as edited just for being
      // shown.
      row->setValue(state->list[size_t(state->channel)].pip.*field);
    });
  // Captures the widget pointers, the shared state and fps by value, because the locals are gone
  // when it runs.
  state->refreshers.push_back([=] {
    const OverlaySettings& s = state->list[size_t(state->channel)];
    const bool overlay = state->channel < 8;
    const bool pipOn = overlay && s.type == "PictureInPicture";
    typeRow->setEnabled(overlay);
    durationRow->setEnabled(overlay);
    for (QWidget* row : {stingerRow, cutRow, matteRow, alsoRow}) row->setEnabled(!overlay);
    // Placing the new input over or under the stinger applies only with a matte, so the row needs
    // a stinger channel and a chosen matte.
    newInputRow->setEnabled(!overlay && s.stingerMatte.has_value());
    matteChannel->setEnabled(s.stingerMatte.has_value());
    invert->setEnabled(s.stingerMatte.has_value());
    // A matte replaces the cut point, so these controls are off while one is chosen. Enabling them
    // on an overlay channel has no visible effect, as their disabled row keeps them disabled.
    for (QWidget* c : std::initializer_list<QWidget*>{cutPoint, cutMs, cutFrames})
      c->setEnabled(!s.stingerMatte.has_value());
    for (SliderBox* row : pipRows) row->setEnabled(pipOn);
    pipBox->setEnabled(pipOn);
    // Both input lists are rebuilt on each refresh and so pick up added or renamed inputs.
    // fillInputs() blocks their signals, which is why these two are absent from the blockers
    // below.
    fillInputs(matte, s.stingerMatte);
    fillInputs(stinger, s.stingerInput);
    // The blockers must live until the end of this refresher. Without them, setValue() on
    // switching from a channel with alpha 255 to one with 128 would fire the edit handler, mark
    // the new channel as edited and start another refresh inside this one. They are built in a
    // helper because QSignalBlocker can be moved but not copied.
    const std::vector<QSignalBlocker> blocks = [&] {
      std::vector<QSignalBlocker> b;
      for (QObject* o : std::initializer_list<QObject*>{matteChannel, invert, newInput, also, type,
                                                         effect, effectDuration, duration, durationMs,
                                                         durationFrames, underneath, cutPoint, cutMs,
                                                         cutFrames, alphaSlider, alphaBox, thickness,
                                                         radius})
        b.emplace_back(o);
      return b;
    }();
    // Any stored value other than "Luma" is shown as Alpha.
    matteChannel->setCurrentIndex(s.matteChannel == "Luma" ? 1 : 0);
    invert->setChecked(s.matteInvert);
    newInput->setCurrentIndex(s.matteOver ? 1 : 0);
    also->clear();
    also->addItem("None", 0);
    // Offers the other stingers by number, not by channel index, with 0 for none. On channel 9,
    // which is Stinger 2, the list holds 1 and 3 to 8.
    for (int i = 8; i < 16; ++i)
      if (i != state->channel) also->addItem(QString("Stinger %1").arg(i - 7), i - 7);
    selectStoredValue(also, s.stingerAlso, QString("Stinger %1").arg(s.stingerAlso));
    selectStoredValue(type, QString::fromStdString(s.type));
    selectStoredValue(effect, QString::fromStdString(s.effect));
    // The spin box limits what it shows, but with signals blocked the copy keeps its value: a
    // stored 90000 appears as 60000 and stays 90000 until the user edits it.
    effectDuration->setValue(int(s.effectDuration));
    duration->setValue(int(s.duration));
    durationMs->setChecked(!s.durationFrames);
    durationFrames->setChecked(s.durationFrames);
    // Shows the duration in the other unit. At 25 fps, 50 frames give "≈ 2.00 s" and 1500 ms give
    // "≈ 38 frames" (37.5 rounded). Zero leaves the text empty.
    QString text;
    if (s.duration > 0 && s.durationFrames)
      text = QString::fromUtf8("≈ %1 s").arg(QString::number(s.duration / fps, 'f', 2));
    else if (s.duration > 0)
      text = QString::fromUtf8("≈ %1 frames").arg(std::llround(s.duration / 1000.0 * fps));
    estimate->setText(text);
    underneath->setChecked(s.displayUnderneath);
    cutPoint->setValue(int(s.stingerCutPoint));
    cutMs->setChecked(!s.stingerFrames);
    cutFrames->setChecked(s.stingerFrames);
    alphaSlider->setValue(int(s.alpha));
    alphaBox->setValue(int(s.alpha));
    // Assigned directly, so the box needs an explicit update() to repaint.
    pipBox->position = s.pip;
    pipBox->update();
    colour->setStyleSheet(
        QString("background:%1;border:1px solid #555;").arg(QString::fromStdString(s.border.colour)));
    thickness->setValue(int(s.border.thickness));
    radius->setValue(int(s.border.radius));
  });
  // Marks channels that differ from their defaults with a dot, bold type and green. The JSON forms
  // are compared, so a channel set back to its default values loses the mark at the next refresh.
  state->refreshers.push_back([state, number] {
    for (int i = 0; i < std::min<int>(16, int(state->list.size())); ++i) {
      nlohmann::json mine, plain;
      to_json(mine, state->list[size_t(i)]);
      to_json(plain, defaultOverlaySettings(i));
      const bool modified = mine != plain;
      number->setItemText(i, channelName(i) + (modified ? QString::fromUtf8("  •") : QString()));
      QFont font = number->font();
      font.setWeight(modified ? QFont::Bold : QFont::Normal);
      number->setItemData(i, font, Qt::FontRole);
      // An empty QVariant clears the role, which brings back the normal text colour.
      number->setItemData(i, modified ? QVariant(QColor("#1E9E1E")) : QVariant(), Qt::ForegroundRole);
    }
  });
  // Dragging replaces the whole position at once; the refresh then moves the sliders to match.
  pipBox->onChanged = [state](const Position& p) {
    state->current().pip = p;
    state->refreshAll();
  };

  // Builds a signal handler from a function that changes the settings; the signal's arguments are
  // passed on to it. The channel is looked up when the signal arrives, so one connection serves
  // all 16 channels. Pass refresh as true when other controls depend on the value, as the type
  // does for the picture-in-picture group.
  auto edit = [state](auto change, bool refresh) {
    return [state, change, refresh](auto... value) {
      change(state->current(), value...);
      if (refresh) state->refreshAll();
    };
  };
  // activated comes only from a user's choice, not from setCurrentIndex(). Switching channels
  // changes the view and the remembered channel but marks nothing as edited.
  QObject::connect(number, &QComboBox::activated, w, [state](int index) {
    state->channel = index;
    lastOverlayChannel() = index;
    state->refreshAll();
  });
  QObject::connect(type, &QComboBox::activated, w,
                   edit([type](OverlaySettings& s, int) { s.type = type->currentText().toStdString(); }, true));
  QObject::connect(effect, &QComboBox::activated, w,
                   edit([effect](OverlaySettings& s, int) { s.effect = effect->currentText().toStdString(); },
                        false));
  QObject::connect(effectDuration, &QSpinBox::valueChanged, w,
                   edit([](OverlaySettings& s, int v) { s.effectDuration = v; }, false));
  QObject::connect(duration, &QSpinBox::valueChanged, w,
                   edit([](OverlaySettings& s, int v) { s.duration = v; }, true));
  // One connection covers the pair: the button group is exclusive, so choosing Milliseconds
  // unchecks Frames and this fires with false.
  QObject::connect(durationFrames, &QRadioButton::toggled, w,
                   edit([](OverlaySettings& s, bool on) { s.durationFrames = on; }, true));
  QObject::connect(stinger, &QComboBox::activated, w, edit([stinger](OverlaySettings& s, int) {
                     const QString key = stinger->currentData().toString();
                     s.stingerInput = key.isEmpty() ? std::nullopt : std::optional(key.toStdString());
                   }, false));
  QObject::connect(underneath, &QCheckBox::toggled, w,
                   edit([](OverlaySettings& s, bool on) { s.displayUnderneath = on; }, false));
  QObject::connect(cutPoint, &QSpinBox::valueChanged, w,
                   edit([](OverlaySettings& s, int v) { s.stingerCutPoint = v; }, false));
  QObject::connect(cutFrames, &QRadioButton::toggled, w,
                   edit([](OverlaySettings& s, bool on) { s.stingerFrames = on; }, false));
  // Refreshes because choosing or clearing a matte switches the matte options, the New Input row
  // and the cut point controls on or off.
  QObject::connect(matte, &QComboBox::activated, w, edit([matte](OverlaySettings& s, int) {
                     const QString key = matte->currentData().toString();
                     s.stingerMatte = key.isEmpty() ? std::nullopt : std::optional(key.toStdString());
                   }, true));
  QObject::connect(matteChannel, &QComboBox::activated, w, edit([matteChannel](OverlaySettings& s, int) {
                     s.matteChannel = matteChannel->currentData().toString().toStdString();
                   }, false));
  QObject::connect(invert, &QCheckBox::toggled, w,
                   edit([](OverlaySettings& s, bool on) { s.matteInvert = on; }, false));
  QObject::connect(newInput, &QComboBox::activated, w, edit([newInput](OverlaySettings& s, int) {
                     s.matteOver = newInput->currentData().toBool();
                   }, false));
  QObject::connect(also, &QComboBox::activated, w, edit([also](OverlaySettings& s, int) {
                     s.stingerAlso = also->currentData().toInt();
                   }, false));
  QObject::connect(alphaSlider, &QSlider::valueChanged, w,
                   edit([](OverlaySettings& s, int v) { s.alpha = v; }, true));
  QObject::connect(alphaBox, &QSpinBox::valueChanged, w,
                   edit([](OverlaySettings& s, int v) { s.alpha = v; }, true));
  QObject::connect(thickness, &QSpinBox::valueChanged, w,
                   edit([](OverlaySettings& s, int v) { s.border.thickness = v; }, false));
  QObject::connect(radius, &QSpinBox::valueChanged, w,
                   edit([](OverlaySettings& s, int v) { s.border.radius = v; }, false));
  QObject::connect(colour, &QPushButton::clicked, w, [state, w] {
    // The stored colour is read without current(), so cancelling the dialog leaves the channel
    // unmarked.
    const QColor chosen = chooseColour(
        w, QColor(QString::fromStdString(state->list[size_t(state->channel)].border.colour)),
        "Colour");
    if (!chosen.isValid()) return;
    // Stored as upper-case #RRGGBB, for example "#FF8000"; an alpha part is not kept.
    state->current().border.colour = chosen.name(QColor::HexRgb).toUpper().toStdString();
    state->refreshAll();
  });
  for (size_t r = 0; r < pipRows.size(); ++r)
    pipRows[r]->onChange = [state, field = kPipParameters[r].field](double v) {
      state->current().pip.*field = v;
      state->refreshAll();
    };

  QPushButton* ok = w->addFooterButton("OK", true);
  QPushButton* cancel = w->addFooterButton("Cancel");
  QObject::connect(cancel, &QPushButton::clicked, w, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, w, [state, w] {
    // Only the channels edited here are written: changes made elsewhere to
    // the other channels while the window was open survive.
    Store::get().update(
        [&](ProductionState& p) {
          // The stored list may still be shorter than 16. Filling it with defaults first makes
          // each edited index valid.
          while (p.overlaySettings.size() < 16)
            p.overlaySettings.push_back(defaultOverlaySettings(int(p.overlaySettings.size())));
          // Copies whole channels: if an edited channel was also changed elsewhere meanwhile, this
          // window's values replace all of its fields.
          for (int i : state->edited) p.overlaySettings[size_t(i)] = state->list[size_t(i)];
        },
        true);
    w->accept();
  });
  // The first fill of the controls. Handlers are already connected, so it relies on the blocked
  // signals to leave the edited set empty.
  state->refreshAll();
  w->show();
  w->raise();
  w->activateWindow();
}

}  // namespace brv
