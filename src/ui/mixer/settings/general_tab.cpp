// The dialog's page and slider row, and its General tab: format, bus name,
// channel mode and pad, gain, automatic gain, delay, noise suppression and
// dereverb.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"
#include "ui/mixer/settings/audio_settings.h"
#include "ui/mixer/settings/settings_pages.h"
#include "ui/mixer/settings/target.h"

namespace brv {

// Returns the page and, through the pointer, the layout the caller fills. The pointer must not be
// null. The layout belongs to the page, and the page has no parent until the caller places it.
QWidget* settingsPage(QVBoxLayout** layout) {
  auto* page = new QWidget;
  auto* box = new QVBoxLayout(page);
  box->setContentsMargins(14, 12, 14, 12);
  box->setSpacing(8);
  *layout = box;
  return page;
}

// The slider counts whole steps and the spin box holds the real value, so slider position 7 with a
// step of 0.5 stands for 3.5. Callers load and watch only the spin box; moves of the slider and
// clicks on Reset reach them through it.
SliderRow sliderRow(QVBoxLayout* layout, const QString& label, const QString& suffix,
                    unsigned ticks, double maximum, double step) {
  auto* row = new QHBoxLayout;
  auto* name = new QLabel(label);
  name->setFixedWidth(125);
  row->addWidget(name);
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setRange(0, int(std::lround(maximum / step)));
  slider->setTickPosition(QSlider::TicksBelow);
  // Converts the number of ticks into slider positions: Gain has 24 / 0.5 = 48 positions and 24
  // ticks, so one tick every 2 positions, or 1 dB. With 0 ticks the interval is longer than the
  // range, so none falls between the ends. The lower bound of 1 matters because Qt takes an
  // interval of 0 as leave to choose its own.
  const int interval = ticks == 0 ? slider->maximum() + 1 : int(maximum / step / ticks);
  slider->setTickInterval(std::max(1, interval));
  row->addWidget(slider, 1);
  auto* spin = new QDoubleSpinBox;
  spin->setRange(0, maximum);
  spin->setSingleStep(step);
  // The spin box rounds its value to its decimals, so a step of 0.5 needs one decimal to be kept.
  spin->setDecimals(step < 1 ? 1 : 0);
  spin->setSuffix(suffix);
  // Measured from one long text whatever the row's own suffix, so that the spin boxes of all rows
  // get the same width and line up.
  spin->setFixedWidth(std::max(60, spin->fontMetrics().horizontalAdvance("2000 milliseconds")) +
                      40);
  row->addWidget(spin);
  auto* reset = new QPushButton("Reset");
  row->addWidget(reset);
  layout->addLayout(row);
  QObject::connect(slider, &QSlider::valueChanged, spin, [spin, step](int v) {
    // A value within half a step of the slider's position is left alone, so a typed value between
    // two steps is not pulled onto the grid.
    if (std::abs(spin->value() - v * step) > step / 2) spin->setValue(v * step);
  });
  QObject::connect(spin, &QDoubleSpinBox::valueChanged, slider, [slider, step](double d) {
    const int e = int(std::lround(d / step));
    if (e != slider->value()) {
      // The slider follows without signalling back. A typed 3.3 with a step of 0.5 gives
      // lround(6.6) = 7, so the slider stands at 3.5 while the spin box keeps 3.3.
      const QSignalBlocker block(slider);
      slider->setValue(e);
    }
  });
  // Goes through the spin box, so the slider and the caller's handler follow as they do for a
  // typed 0.
  QObject::connect(reset, &QPushButton::clicked, spin, [spin] { spin->setValue(0); });
  return {slider, spin, reset};
}

namespace {

QLabel* hint(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Chooses the rows by target: a name for a bus, channel, pad and clean-up rows for an input, gain
// for all. Each widget is loaded before its handler is connected, so that building the tab writes
// nothing to the store. Nothing here listens to the store, so a change made elsewhere does not
// move these widgets.
QWidget* generalTab(const Target& target, TabbedWindow* window) {
  QVBoxLayout* page = nullptr;
  QWidget* widget = settingsPage(&page);
  // The handlers outlive the reference passed in, so they capture this copy.
  const Target t = target;
  const InputState* input = std::as_const(Store::get()).input(t.key);
  const char letter = t.busLetter();

  auto* format = new QHBoxLayout;
  format->addWidget(new QLabel("Format"));
  auto* formatText = new QLabel("48000 Hz 32 Bit Float 2 Channels");
  format->addWidget(formatText);
  format->addStretch();
  page->addLayout(format);

  if (letter) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Name"));
    auto* name = new QLineEdit;
    name->setObjectName("busName");
    name->setPlaceholderText(QString("Bus %1").arg(QChar(letter)));
    if (const BusState* bus = Store::get().production.audio.bus(letter))
      name->setText(QString::fromStdString(bus->name));
    row->addWidget(name, 1);
    page->addLayout(row);
    // editingFinished comes on Enter or when the focus leaves, so the name is stored as a whole
    // and not letter by letter. Outer spaces are cut, and a name of spaces alone is stored as
    // empty. The window title is asked for again after the edit, when the new name is in place.
    QObject::connect(name, &QLineEdit::editingFinished, window, [t, name, window] {
      const std::string text = name->text().trimmed().toStdString();
      t.editBus([text](BusState& b) { b.name = text; });
      window->setWindowTitle(audioSettingsTitle(t));
    });
  }
  if (input) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Channel"));
    auto* mode = new QComboBox;
    mode->setObjectName("channelMode");
    // These texts are themselves the stored values: the handler below writes the chosen text into
    // channelMode. Rewording an entry would change what is saved.
    mode->addItems({"All", "SeparateMono", "Left", "Right"});
    selectStoredValue(mode, QString::fromStdString(input->audio.channelMode));
    row->addWidget(mode);
    row->addStretch();
    auto* pad = new QCheckBox("-20 dB Pad");
    pad->setChecked(input->audio.pad20);
    // For other input types the box is greyed out but still shows the stored setting.
    pad->setEnabled(input->type == "NDI" || input->type == "OMT");
    pad->setToolTip("NDI / OMT sources only");
    row->addWidget(pad);
    page->addLayout(row);
    QObject::connect(mode, &QComboBox::currentTextChanged, widget, [t](const QString& text) {
      const std::string m = text.toStdString();
      t.editInput([m](InputState& in) { in.audio.channelMode = m; });
    });
    QObject::connect(pad, &QCheckBox::toggled, widget,
                     [t](bool on) { t.editInput([on](InputState& in) { in.audio.pad20 = on; }); });
  }

  const FxSettings fx = t.read();
  // The row runs from 0 to 24 dB, so this gain can only raise the level. Loading the spin box also
  // moves the slider, through the connection made in sliderRow.
  SliderRow gain = sliderRow(page, "Gain", " dB", 24, 24, 0.5);
  gain.spin->setObjectName("gainDb");
  gain.spin->setValue(fx.gainDb);
  QObject::connect(gain.spin, &QDoubleSpinBox::valueChanged, widget,
                   [t](double v) { t.edit([v](FxFields& f) { f.gainDb = v; }); });
  auto* agc = new QCheckBox("Automatic Gain Control");
  agc->setChecked(fx.agc);
  page->addWidget(agc);
  QObject::connect(agc, &QCheckBox::toggled, widget,
                   [t](bool on) { t.edit([on](FxFields& f) { f.agc = on; }); });

  if (!t.isInput()) {
    SliderRow delay = sliderRow(page, "Delay", " milliseconds", 40, 2000, 1);
    delay.spin->setObjectName("busDelay");
    // The Master is a member of its own, while a bus is looked up by letter and may be missing;
    // the row then stays at 0.
    const BusState* bus =
        t.isMaster() ? &Store::get().production.audio.master : Store::get().production.audio.bus(letter);
    if (bus) delay.spin->setValue(bus->delayMs);
    const QString who = t.isMaster() ? QString("the Master") : QString("Bus %1").arg(QChar(letter));
    const QString tip =
        QString("Delays everything %1 sends out: its audio output, recordings, streams and other "
                "outputs that take it%2. Its meters, Solo and the headphones stay live, so a mute "
                "or a fader move reaches the outputs with the same delay.")
            .arg(who, t.isMaster() ? QString() : QString(", and its Send To Master"));
    delay.spin->setToolTip(tip);
    delay.slider->setToolTip(tip);
    page->addWidget(hint(QString("Delay compensates a picture that reaches the screen or the stream "
                                 "later than this %1's sound. The headphones, meters and Solo are "
                                 "not delayed; mix-minus returns of calls are not delayed.")
                             .arg(t.isMaster() ? "mix" : "bus")));
    QObject::connect(delay.spin, &QDoubleSpinBox::valueChanged, widget, [t](double v) {
      const double ms = std::clamp(v, 0.0, 2000.0);
      t.editBus([ms](BusState& b) { b.delayMs = ms; });
    });
  }
  if (input) {
    const StripSettings& a = input->audio;
    // Captures by reference because it is called only while the tab is being built. The handler it
    // connects lives longer and takes copies of the target and the member pointer; that pointer
    // lets the three rows share one handler.
    const auto inputRow = [&](const QString& label, const QString& suffix, unsigned ticks,
                              double maximum, const char* name, double value,
                              double StripSettings::*field, const QString& tip) {
      SliderRow row = sliderRow(page, label, suffix, ticks, maximum, 1);
      row.spin->setObjectName(name);
      row.spin->setValue(value);
      if (!tip.isEmpty()) row.spin->setToolTip(tip);
      QObject::connect(row.spin, &QDoubleSpinBox::valueChanged, widget, [t, field](double v) {
        t.editInput([field, v](InputState& in) { in.audio.*field = v; });
      });
    };
    inputRow("Delay", " milliseconds", 40, 2000, "inputDelay", a.delayMs, &StripSettings::delayMs,
             QString());
    // Percent rows pass 0 ticks; 100 of them would crowd the slider.
    inputRow("Noise Suppression", " %", 0, 100, "denoise", a.denoise, &StripSettings::denoise,
             "Lowers steady background noise (fans, hum, traffic) under speech. 0 = off; on, it "
             "delays the sound by about 21 ms.");
    inputRow("Dereverb", " %", 0, 100, "dereverb", a.dereverb, &StripSettings::dereverb,
             "Lowers the echo of the room that rings on after each word (a microphone far from "
             "the speaker, a hall). It cannot remove the first reflections, and high values make "
             "the voice thinner. 0 = off; on, it delays the sound by about 21 ms.");
    page->addWidget(hint("Gain is applied after the compressor. Delay compensates audio that "
                         "arrives earlier than video. Noise Suppression and Dereverb work on the "
                         "sound before the plugins and EQ."));
  }
  page->addStretch();
  return widget;
}

}  // namespace brv
