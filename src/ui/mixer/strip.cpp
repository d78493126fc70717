// Building a strip's widgets and reading the store into them.
#include "ui/mixer/strip.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "engine/engine.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/meters.h"
#include "ui/mixer/mixer_prefs.h"

namespace brv {

namespace {

// The level meter's source: it looks the strip up in the engine's run-time status at each call. An
// input or bus that has no entry there reads as zero on both sides, and an empty bus key reads as
// bus A. The status is held in a local because the levels are used by reference.
MeterPair levelsOf(const Engine& engine, Strip::Kind kind, const std::string& key) {
  const auto status = engine.frameLoop().runTimeStatus();
  const MeterLevels& m = status->meters;
  if (kind == Strip::MasterStrip) return m.master;
  if (kind == Strip::BusStrip) {
    const auto it = m.buses.find(key.empty() ? 'A' : key[0]);
    return it == m.buses.end() ? MeterPair{0, 0} : it->second;
  }
  const auto it = m.inputs.find(key);
  return it == m.inputs.end() ? MeterPair{0, 0} : it->second;
}

}  // namespace

// The collapsed flag must be known before build, which makes no child widgets for a collapsed
// strip. An input missing from the store counts as expanded. refresh comes last because it fills
// the widgets that build made.
Strip::Strip(Engine& engine, Kind kind, const std::string& key, const StripMetrics& metrics,
             QWidget* parent)
    : QWidget(parent), engine_(engine), stripKind(kind), stripKey(key), stripMetrics(metrics) {
  if (kind == InputStrip) {
    const InputState* in = std::as_const(Store::get()).input(key);
    isCollapsed = in && in->audio.stripCollapsed;
  } else {
    isCollapsed = outputCollapsed(key);
  }
  build();
  refresh();
}

// Points into the store's live state, so use it at once and don't keep it. It is null for an input
// strip and when the mixer has no such bus; callers check for that.
const BusState* Strip::busState() const {
  const MixerState& mixer = Store::get().production.audio;
  if (stripKind == MasterStrip) return &mixer.master;
  if (stripKind == BusStrip) return mixer.bus(stripKey.empty() ? 'A' : stripKey[0]);
  return nullptr;
}

// A bus shows its letter and then its name, if it has one: key "A" with the name "Stream" gives "A
// Stream". An input that is gone gives an empty title.
QString Strip::title() const {
  if (stripKind == InputStrip) {
    const InputState* in = std::as_const(Store::get()).input(stripKey);
    return in ? QString::fromStdString(in->title) : QString();
  }
  if (stripKind == MasterStrip) return "Master";
  const BusState* bus = busState();
  QString text = QString::fromStdString(stripKey);
  if (bus && !bus->name.empty()) text += " " + QString::fromStdString(bus->name);
  return text;
}

// An output without a record or a chosen colour falls back to dark green.
QString Strip::busColour() const {
  if (stripKind == InputStrip) return "#000000";
  const BusState* bus = busState();
  return bus && !bus->colour.empty() ? QString::fromStdString(bus->colour) : "#006400";
}

// Produces the key form that Target parses: bus strip "B" becomes "bus:B", while an input's key is
// passed on as it is.
std::string Strip::settingsTarget() const {
  if (stripKind == MasterStrip) return "master";
  if (stripKind == BusStrip) return "bus:" + stripKey;
  return stripKey;
}

Btn* Strip::sq(const QString& iconName, const QString& tooltip, QWidget* parent,
               const QString& text) {
  auto* b = new Btn(text, tooltip, parent);
  const StripMetrics& s = stripMetrics;
  if (!iconName.isEmpty()) {
    b->setIcon(icon(iconName, QColor("#D8DADD"), s.iconPx()));
    b->setIconSize(QSize(s.iconPx(), s.iconPx()));
  }
  // Style sheet sizes count the content without the border, so they are two pixels below the fixed
  // size, one for each side: a 24 pixel button gets 22.
  b->setFixedSize(s.button(), s.button());
  b->setStyleSheet(QString("QPushButton{padding:0px;font-weight:700;font-size:%1px;"
                           "min-height:%2px;max-height:%2px;min-width:%2px;max-width:%2px;}")
                       .arg(s.textPx())
                       .arg(s.button() - 2));
  return b;
}

// Meant to run once, from the constructor, since a widget takes only one layout. A collapsed strip
// returns early, so its child pointers stay null and the accessors return null for it.
void Strip::build() {
  const StripMetrics& s = stripMetrics;
  if (isCollapsed) {
    setFixedSize(s.header(), s.stripHeight());
    setToolTip(title() + "\nRight-click to restore");
    return;
  }
  setFixedSize(s.expandedWidth(), s.stripHeight());
  // A QWidget subclass doesn't draw a style sheet background without this attribute. In the
  // selector, "brv--Strip" is Qt's spelling of brv::Strip, which keeps the rule off the child
  // widgets.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet("brv--Strip{background:#0A0F14;}");
  const QString font = QString("font-size:%1px;").arg(s.textPx());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  headerWidget = new QWidget(this);
  headerWidget->setFixedHeight(s.header());
  auto* head = new QHBoxLayout(headerWidget);
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(0);
  if (stripKind == InputStrip) {
    numberLabel = new QLabel(headerWidget);
    numberLabel->setFixedWidth(s.header());
    numberLabel->setAlignment(Qt::AlignCenter);
    numberLabel->setStyleSheet("background:#181818;color:#D1D1D1;" + font);
    head->addWidget(numberLabel);
  }
  titleLabel = new QLabel(headerWidget);
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setStyleSheet(stripKind == InputStrip
                                ? "background:#000000;color:#D1D1D1;" + font
                                : QString("background:%1;color:#FFFFFF;font-weight:600;")
                                          .arg(busColour()) +
                                      font);
  titleLabel->setToolTip("Right-click to collapse");
  head->addWidget(titleLabel, 1);
  outer->addWidget(headerWidget);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  outer->addLayout(body, 1);
  auto* channel = new QVBoxLayout;
  channel->setContentsMargins(s.margin(), s.margin(), s.margin(), s.margin());
  channel->setSpacing(s.margin());
  body->addLayout(channel, 1);

  if (stripKind == InputStrip) {
    auto* balanceRow = new QHBoxLayout;
    balanceRow->setContentsMargins(0, 0, 0, 0);
    balanceRow->setSpacing(0);
    // Skips the width of the button column and the gap beside it, so that the balance slider sits
    // straight above the fader.
    balanceRow->addSpacing(s.button() + s.gap());
    balanceSlider = new HBalance(this);
    balanceRow->addWidget(balanceSlider, 1);
    channel->addLayout(balanceRow);
  } else {
    // Outputs have no balance slider; this blank takes its place, and fitHeight may hide it.
    auto* blank = new QWidget(this);
    blank->setFixedHeight(12);
    blank->setStyleSheet("background:transparent;");
    channel->addWidget(blank);
    spacers.push_back(blank);
  }

  auto* controls = new QHBoxLayout;
  controls->setSpacing(s.gap());
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(s.margin());
  buildButtons(buttons);
  controls->addLayout(buttons);
  volumeFader = new VFader(this);
  // The fader stretches in its row and that row stretches in the channel column, so a change in
  // the strip's height goes to the fader.
  controls->addWidget(volumeFader, 1);
  channel->addLayout(controls, 1);

  busRowWidget = new QWidget(this);
  busRowWidget->setObjectName("busRow");
  busRowWidget->setStyleSheet("#busRow{background:transparent;}");
  // The height follows the one or two row setting for every kind of strip, so faders end at the
  // same level across the panel.
  busRowWidget->setFixedHeight(useTwoBusRows() ? s.twoRowBusHeight() : s.button());
  buildBusRow();
  channel->addWidget(busRowWidget);

  const Kind kind = stripKind;
  const std::string key = stripKey;
  // The callback holds copies of the kind and key but only a reference to the engine, which must
  // outlive the meter.
  levelMeter =
      new Meter([&engine = engine_, kind, key] { return levelsOf(engine, kind, key); }, this);
  levelMeter->barWidth = s.barWidth();
  levelMeter->setFixedWidth(s.meterWidth());
  // Looks the mute flag up in the store at each call rather than caching it; a missing input or
  // bus is not dimmed.
  levelMeter->dimmed = [this] {
    if (stripKind != InputStrip) {
      const BusState* bus = busState();
      return bus && bus->muted;
    }
    const InputState* in = std::as_const(Store::get()).input(stripKey);
    return in && in->audio.muted;
  };
  body->addWidget(levelMeter, 0);
  volumeFader->wheelEnabled = !Store::get().settings.audio.disableScroll;
  connectControls();
}

// With a full height of 400 and controls that need 250, a panel of 500 gives 400, one of 300 gives
// 300 and one of 200 gives 250.
void Strip::fitHeight(int available) {
  const int full = stripMetrics.stripHeight();
  const bool low = available < full;
  // isHidden tells whether the spacer itself was hidden, whatever its parents do; isVisible would
  // also be false while the panel is not shown.
  for (QWidget* spacer : spacers)
    if (spacer->isHidden() != low) spacer->setVisible(!low);
  int height = full;
  if (low) {
    // Stands for a collapsed strip, which has no layout to ask.
    int least = stripMetrics.header() * 4;
    if (QLayout* outer = layout()) {
      // The layout must take in the spacers just hidden or shown before its minimum is read, or
      // the old minimum would be used.
      outer->activate();
      least = outer->minimumSize().height();
    }
    // std::clamp needs its lower bound to be no greater than its upper one, so the minimum is
    // capped at the full height.
    height = std::clamp(available, std::min(least, full), full);
  }
  // Both are compared because the strip may have the right height without being fixed to it; when
  // both match, no new layout is triggered.
  if (this->height() != height || minimumHeight() != height) setFixedHeight(height);
}

// Each kind fills four places from the top, so that buttons line up across strips: gear, solo,
// auto or info, audio. The Master has no solo button and puts a blank there.
void Strip::buildButtons(QVBoxLayout* column) {
  gearButton = sq("gear", "Audio Settings", this);
  column->addWidget(gearButton);
  if (stripKind == InputStrip) {
    soloButton = sq("", "Solo: listen in the headphones. Right-click to solo several inputs",
                    this, "S");
    column->addWidget(soloButton);
    autoButton = sq("auto", "Automatically Mix Audio (audio follows video)", this);
    column->addWidget(autoButton);
  } else if (stripKind == MasterStrip) {
    auto* blank = new QWidget(this);
    blank->setFixedSize(stripMetrics.button(), stripMetrics.button());
    blank->setStyleSheet("background:transparent;");
    column->addWidget(blank);
    spacers.push_back(blank);
    infoButton = sq("info", "Audio Engine", this);
    column->addWidget(infoButton);
  } else {
    soloButton = sq("", "Solo this bus in the headphones", this, "S");
    column->addWidget(soloButton);
    infoButton = sq("info", "Audio Engine", this);
    column->addWidget(infoButton);
  }
  audioButton = sq("speaker", "Audio on / off (all buses)", this);
  column->addWidget(audioButton);
  column->addStretch();
}

// An input's row gets no layout here, because refreshBusButtons makes it along with the buttons.
void Strip::buildBusRow() {
  const StripMetrics& s = stripMetrics;
  if (stripKind == BusStrip) {
    auto* row = new QHBoxLayout(busRowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    sendToMasterButton = sq("", "Send to Master (adds this bus to Master and the headphones)",
                            busRowWidget, "M");
    row->addWidget(sendToMasterButton, 0, Qt::AlignTop);
    row->addStretch();
  } else if (stripKind == MasterStrip) {
    auto* row = new QHBoxLayout(busRowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(s.gap());
    headphonesButton = sq("headphones", "Headphones on / off", busRowWidget);
    row->addWidget(headphonesButton, 0, Qt::AlignTop);
    headphonesKnob = new Knob(busRowWidget);
    headphonesKnob->setFixedSize(s.button(), s.button());
    headphonesKnob->setToolTip("Headphones level");
    row->addWidget(headphonesKnob, 1, Qt::AlignTop | Qt::AlignHCenter);
  }
}

// The delay line appears only for a positive delay, rounded to whole milliseconds: 12.6 shows as
// 13.
QString Strip::delayTooltip(double delayMs) const {
  QString tip = title();
  if (delayMs > 0)
    tip += QString("\nDelay %1 ms (Audio Settings ▸ General)").arg(std::lround(delayMs));
  return tip + "\nRight-click to collapse";
}

// Reads the store into the widgets. A collapsed strip has none, so it must leave before the first
// of them is touched; it only renews its tooltip and repaints.
void Strip::refresh() {
  if (isCollapsed) {
    setToolTip(title() + "\nRight-click to restore");
    update();
    return;
  }
  const StripMetrics& s = stripMetrics;
  if (stripKind != InputStrip) {
    const QString style = QString("background:%1;color:#FFFFFF;font-weight:600;font-size:%2px;")
                              .arg(busColour())
                              .arg(s.textPx());
    // Setting a style sheet makes Qt restyle the label, so it is done only when the text differs.
    // The string is written just as in build, so the first refresh finds it equal unless the
    // colour has changed.
    if (titleLabel->styleSheet() != style) titleLabel->setStyleSheet(style);
  }
  // Below 11 pixels the label's width is no use for eliding, so the metrics supply one. Otherwise
  // four pixels stay free: a 60 pixel label elides at 56.
  const int elide = titleLabel->width() < 11 ? s.titleElideWidth() : titleLabel->width() - 4;
  titleLabel->setText(titleLabel->fontMetrics().elidedText(title(), Qt::ElideRight, elide));
  if (stripKind == InputStrip)
    refreshInput();
  else
    refreshOutput();
  volumeFader->wheelEnabled = !Store::get().settings.audio.disableScroll;
}

void Strip::refreshOutput() {
  const MixerState& mixer = Store::get().production.audio;
  const BusState* bus = busState();
  // Without a record the widgets keep what they last showed.
  if (!bus) return;
  titleLabel->setToolTip(delayTooltip(bus->delayMs));
  volumeFader->setValue(bus->volume);
  audioButton->setOn(!bus->muted);
  if (stripKind == MasterStrip) {
    // The headphones level and mute belong to the mixer as a whole, not to the Master's bus
    // record. The knob's value is a plain field, so it needs an explicit repaint, made only on a
    // real change.
    if (std::abs(headphonesKnob->value - mixer.headphonesVolume) > 1e-9) {
      headphonesKnob->value = mixer.headphonesVolume;
      headphonesKnob->update();
    }
    headphonesButton->setOn(!mixer.headphonesMuted);
    headphonesButton->setToolTip(mixer.headphonesMuted
                                     ? "Headphones are off: click to turn them on"
                                     : "Headphones are on: click to turn them off");
  } else {
    soloButton->setOn(bus->solo);
    sendToMasterButton->setOn(bus->sendToMaster);
  }
}

// The input counterpart of refreshOutput. The audio button is lit when the strip is not muted, so
// the stored flag is inverted.
void Strip::refreshInput() {
  const InputState* in = std::as_const(Store::get()).input(stripKey);
  if (!in) return;
  const StripSettings& a = in->audio;
  numberLabel->setText(QString::number(in->number));
  titleLabel->setToolTip(title() + "\nRight-click to collapse");
  if (std::abs(balanceSlider->value - a.balance) > 1e-9) {
    balanceSlider->value = a.balance;
    balanceSlider->update();
  }
  volumeFader->setValue(a.volume);
  soloButton->setOn(a.solo);
  soloButton->setToolTip(QString(a.soloPfl ? "Solo (PFL)" : "Solo (AFL)") +
                         ": listen in the headphones. Right-click to solo several inputs");
  autoButton->setOn(a.autoMix);
  audioButton->setOn(!a.muted);
  refreshBusButtons();
}

// Works in two steps: the row is rebuilt only when its set of buttons or its arrangement changes,
// then every button is lit from the input's routing. Ordinary refreshes thus keep the existing
// buttons.
void Strip::refreshBusButtons() {
  FunctionEngine& functions = engine_.functions();
  const InputState* in = std::as_const(Store::get()).input(stripKey);
  if (!in) return;
  const StripBuses& buses = in->audio.buses;
  const bool all = Store::get().settings.audioOutputs.showAllBusButtons;
  const bool twoRows = useTwoBusRows();
  std::string shown;
  // The Master is always offered, a bus only if it has a device or this input is routed to it, so
  // an existing route stays visible without a device. With only A having a device and no routes,
  // the standard set gives "MA".
  for (char letter : std::string(all ? "MABCDEFG" : "MAB"))
    if (letter == 'M' || busHasDevice(letter) || routedTo(buses, letter)) shown += letter;
  // Covers all that the build below depends on: the set also decides the tooltips, and the row
  // count the layout. The example above gives "std1MA" in one row.
  const std::string signature = std::string(all ? "all" : "std") + (twoRows ? "2" : "1") + shown;
  if (signature != busSignature) {
    busSignature = signature;
    // hide takes the old button off the screen at once, while deleteLater lets a button whose own
    // click led here finish its handler before it is destroyed.
    for (Btn* b : busButtons) {
      b->hide();
      b->deleteLater();
    }
    busButtons.clear();
    // A widget accepts no second layout, so the old one must go first. On the first pass there is
    // none, and deleting null does nothing.
    delete busRowWidget->layout();
    const StripMetrics& s = stripMetrics;
    QGridLayout* grid = nullptr;
    QHBoxLayout* line = nullptr;
    if (twoRows) {
      grid = new QGridLayout(busRowWidget);
      grid->setContentsMargins(0, 0, 0, 0);
      grid->setSpacing(s.gap());
    } else {
      line = new QHBoxLayout(busRowWidget);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(s.gap());
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const QString letter(QChar(shown[i]));
      const QString tip = shown[i] == 'M' ? QString("Master")
                          : all           ? QString("Bus %1").arg(letter)
                                          : QString("Bus %1. Right-click for buses C-G").arg(letter);
      Btn* b = nullptr;
      if (twoRows) {
        b = new Btn(letter, tip, busRowWidget);
        b->setFixedSize(s.button(), s.twoRowButtonHeight());
        b->setStyleSheet(QString("QPushButton{padding:0px;font-weight:700;font-size:%1px;"
                                 "min-height:%2px;max-height:%2px;min-width:%3px;max-width:%3px;}")
                             .arg(s.twoRowTextPx())
                             .arg(s.twoRowButtonHeight() - 2)
                             .arg(s.button() - 2));
        // Four buttons to a row: index 5, which is E in the full set, lands in the second row,
        // second column.
        grid->addWidget(b, int(i / 4), int(i % 4), Qt::AlignLeft | Qt::AlignTop);
      } else {
        b = sq("", tip, busRowWidget, letter);
        line->addWidget(b);
      }
      // The lighting loop at the end reads the letter back from this property.
      b->setProperty("bus", letter);
      busButtons.push_back(b);
      // The click handler outlives this loop, so it captures its own copies of the key and letter.
      // It only runs the function; the button's lit state comes from the store at a later refresh.
      const std::string key = stripKey, value = letter.toStdString();
      connect(b, &QPushButton::clicked, this,
              [&functions, key, value] { runMixerFunction(functions, "AudioBus", key, value); });
      connect(b, &Btn::rightClicked, this, [this, b] { busMenu(b); });
    }
    // Keeps a single row packed to the left; the grid does that by alignment.
    if (line) line->addStretch();
  }
  // Runs on every call, as routing can change while the set of buttons stays the same.
  for (Btn* b : busButtons)
    b->setOn(routedTo(buses, b->property("bus").toString().toStdString()[0]));
}

}  // namespace brv
