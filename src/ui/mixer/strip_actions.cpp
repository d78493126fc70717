// A strip's gestures: the named functions of its controls, the bus menu,
// the exclusive solo, collapsing and restoring, and the collapsed look.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <memory>

#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "ui/kit/button.h"
#include "ui/kit/meters.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window_registry.h"
#include "ui/mixer/engine_info.h"
#include "ui/mixer/mixer_prefs.h"
#include "ui/mixer/strip.h"

namespace brv {

// Wires the controls to named mixer functions. The handlers keep their own copies of key, kind and
// target, so they stay tied to the values the strip had at this call, while functions is a
// reference into the engine, which must outlive the strip. The controls of the strip's kind must
// exist before this runs, and a second call would make one click run its function twice.
void Strip::connectControls() {
  FunctionEngine& functions = engine_.functions();
  const std::string key = stripKey;
  const Kind kind = stripKind;
  const std::string target = settingsTarget();
  connect(gearButton, &QPushButton::clicked, this, [target] { openAudioSettingsOf(target); });
  if (infoButton)
    connect(infoButton, &QPushButton::clicked, this, [this] { openAudioEngineInfo(engine_); });
  connect(audioButton, &QPushButton::clicked, this, [&functions, kind, key] {
    if (kind == InputStrip)
      runMixerFunction(functions, "Audio", key);
    else if (kind == MasterStrip)
      runMixerFunction(functions, "MasterAudio");
    else
      runMixerFunction(functions, "BusXAudio", {}, key);
  });
  // A bus strip puts its key into the function's name: key "C" runs "SetBusCVolume" with the level
  // as value and an empty input argument. An input strip passes its key as that argument instead.
  connect(volumeFader, &VFader::valueChanged, this, [&functions, kind, key](double v) {
    const std::string value = fixedNumber(v, 1);
    if (kind == InputStrip)
      runMixerFunction(functions, "SetVolume", key, value);
    else if (kind == MasterStrip)
      runMixerFunction(functions, "SetMasterVolume", {}, value);
    else
      runMixerFunction(functions, "SetBus" + key + "Volume", {}, value);
  });
  // On an input strip the left click goes through exclusiveSolo, which clears the other solos,
  // while the right click runs the "Solo" function for this key alone.
  if (kind == InputStrip) {
    connect(soloButton, &QPushButton::clicked, this, [this] { exclusiveSolo(); });
    connect(soloButton, &Btn::rightClicked, this,
            [&functions, key] { runMixerFunction(functions, "Solo", key); });
    connect(autoButton, &QPushButton::clicked, this,
            [&functions, key] { runMixerFunction(functions, "AudioAuto", key); });
    connect(balanceSlider, &HBalance::valueChanged, this, [&functions, key](double v) {
      runMixerFunction(functions, "SetBalance", key, fixedNumber(v, 2));
    });
  } else if (kind == BusStrip) {
    // The bus key travels in the last argument here; the input argument stays empty.
    connect(soloButton, &QPushButton::clicked, this,
            [&functions, key] { runMixerFunction(functions, "BusXSolo", {}, key); });
    connect(sendToMasterButton, &QPushButton::clicked, this,
            [&functions, key] { runMixerFunction(functions, "BusXSendToMaster", {}, key); });
  } else {
    connect(headphonesButton, &QPushButton::clicked, this,
            [&functions] { runMixerFunction(functions, "HeadphonesAudio"); });
    connect(headphonesKnob, &Knob::valueChanged, this, [&functions](double v) {
      runMixerFunction(functions, "SetHeadphonesVolume", {}, fixedNumber(v, 1));
    });
  }
}

// A missing map, a map of another JSON type, an absent key and a value that is not a boolean all
// count as expanded. The type is tested before get<bool>(), which would throw on anything else.
bool Strip::outputCollapsed(const std::string& key) {
  const nlohmann::json prefs = mixerPrefs();
  const auto collapsed = prefs.find("collapsed");
  if (collapsed == prefs.end() || !collapsed->is_object()) return false;
  const auto entry = collapsed->find(key);
  return entry != collapsed->end() && entry->is_boolean() && entry->get<bool>();
}

void Strip::busMenu(QWidget* anchor) {
  const InputState* in = std::as_const(Store::get()).input(stripKey);
  if (!in) return;
  // A copy, so the routing can be read without going back to the input.
  const StripBuses buses = in->audio.buses;
  QMenu menu;
  const MixerState& mixer = Store::get().production.audio;
  // Letters run from 'C' + 0 to 'C' + 4, so the menu covers buses C to G.
  for (int i = 0; i < 5; ++i) {
    const char letter = char('C' + i);
    const bool on = routedTo(buses, letter);
    // A bus without a device is left out, unless the input is still routed to it: that route has
    // to stay visible.
    if (!busHasDevice(letter) && !on) continue;
    const BusState* bus = mixer.bus(letter);
    QString text = QString("Bus %1").arg(QChar(letter));
    if (bus && !bus->name.empty()) text += " (" + QString::fromStdString(bus->name) + ")";
    QAction* action = menu.addAction(text);
    action->setCheckable(true);
    action->setChecked(on);
    // The bare letter is kept as data because the visible text may also carry the bus name.
    action->setData(QString(QChar(letter)));
  }
  menu.addSeparator();
  QAction* showAll = menu.addAction("Show all Bus Buttons");
  showAll->setCheckable(true);
  showAll->setChecked(Store::get().settings.audioOutputs.showAllBusButtons);
  // Key and functions are fetched before the menu runs, so nothing after it reads the strip's
  // members, whatever happened to the strip while the menu was open.
  const std::string key = stripKey;
  FunctionEngine& functions = engine_.functions();
  QAction* chosen = runMenu(menu, anchor->mapToGlobal(QPoint(0, anchor->height())));
  // Null means that the menu was closed without a choice.
  if (!chosen) return;
  if (chosen == showAll) {
    // Triggering a checkable action flips its check mark, so this already reads the new state.
    const bool on = chosen->isChecked();
    Store::get().updateSettings([on](AppSettings& s) { s.audioOutputs.showAllBusButtons = on; });
  } else if (std::as_const(Store::get()).input(key)) {
    // Reached only if the input still exists: it was looked up again because it may have been
    // removed while the menu was open.
    runMixerFunction(functions, "AudioBus", key, chosen->data().toString().toStdString());
  }
}

// Solos this input alone, or ends its solo. With input 2 soloed, a click on input 1 leaves only
// input 1 soloed; a second click leaves no solo at all, on inputs or buses.
void Strip::exclusiveSolo() {
  const InputState* in = std::as_const(Store::get()).input(stripKey);
  if (!in) return;
  // The new state is worked out before the update, since the clearing below wipes the old one.
  const bool solo = !in->audio.solo;
  const std::string key = stripKey;
  Store::get().update(
      [key, solo](ProductionState& p) {
        for (InputState& input : p.inputs) input.audio.solo = false;
        for (BusState& bus : p.audio.buses) bus.solo = false;
        for (InputState& input : p.inputs)
          if (input.key == key) input.audio.solo = solo;
      },
      true);
}

// An input's collapsed flag lives in the production state, that of a bus or master strip in the
// mixer preferences, where outputCollapsed reads it.
void Strip::toggleCollapsed() {
  if (stripKind == InputStrip) {
    Store::get().updateInput(
        stripKey, [](InputState& in) { in.audio.stripCollapsed = !in.audio.stripCollapsed; },
        true);
    return;
  }
  // The whole map is read, changed at one key and written back, which keeps the entries of the
  // other strips.
  nlohmann::json collapsed = mixerPrefs().value("collapsed", nlohmann::json::object());
  if (!collapsed.is_object()) collapsed = nlohmann::json::object();
  collapsed[stripKey] = !isCollapsed;
  setMixerPref("collapsed", collapsed);
}

void Strip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // A collapsed strip reacts anywhere on its surface, an expanded one only on its header. Without
  // a header widget an expanded strip ignores the right button.
  if (!isCollapsed && !(headerWidget && headerWidget->geometry().contains(event->pos()))) return;
  event->accept();
  toggleCollapsed();
}

// Accepted so that the right click that folds a strip does not also reach the parent as a context
// menu request.
void Strip::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void Strip::paintEvent(QPaintEvent* event) {
  if (!isCollapsed) {
    QWidget::paintEvent(event);
    return;
  }
  const StripMetrics& s = stripMetrics;
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  QColor pen("#D1D1D1");
  // Outputs use a lightened form of their bus colour to be readable on black; the dark green gets
  // a fixed lighter green instead.
  if (stripKind != InputStrip)
    pen = busColour() == "#006400" ? QColor("#5FD35F") : QColor(busColour()).lighter(150);
  p.setPen(pen);
  QString top;
  if (stripKind == InputStrip) {
    const InputState* in = std::as_const(Store::get()).input(stripKey);
    top = QString::number(in ? in->number : 0);
  } else if (stripKind == BusStrip) {
    top = QString::fromStdString(stripKey);
  }
  if (!top.isEmpty()) {
    QFont f = font();
    f.setWeight(QFont::Bold);
    int size = s.textPx();
    f.setPixelSize(size);
    // Shrinks the text one pixel at a time until it fits. From 11 px it can go down to 7, since
    // the last pass starts at 8; at 7 it is drawn even if still too wide.
    while (QFontMetrics(f).horizontalAdvance(top) > width() - 2 && size >= 8) {
      f.setPixelSize(--size);
    }
    p.setFont(f);
    p.drawText(QRect(0, s.scaled(2), width(), s.scaled(14)), Qt::AlignCenter, top);
  }
  QString label;
  if (stripKind == InputStrip)
    label = title();
  else if (stripKind == MasterStrip)
    label = "Master";
  else if (const BusState* bus = busState())
    label = QString::fromStdString(bus->name);
  if (label.isEmpty()) return;
  QFont f = font();
  f.setWeight(QFont::Normal);
  f.setPixelSize(s.textPx());
  p.setFont(f);
  // The room kept free above the label: more when a number or letter stands there. At scale 1.0
  // and a height of 168, 168 - 6 - 20 leaves 142 pixels before the label is elided.
  const int reserve = top.isEmpty() ? s.scaled(4) : s.scaled(20);
  const int room = height() - s.scaled(6) - reserve;
  // The origin moves to the bottom centre and the axes turn, so the label reads upwards. The shift
  // of textPx / 2.5, 4.4 pixels at 11, moves the baseline right so that the letters sit about the
  // middle.
  p.translate(width() / 2.0 + s.textPx() / 2.5, height() - s.scaled(6));
  p.rotate(-90);
  p.drawText(QPointF(0, 0), QFontMetrics(f).elidedText(label, Qt::ElideRight, room));
}

}  // namespace brv
