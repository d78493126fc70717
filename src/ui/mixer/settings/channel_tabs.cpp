// The input's Channel Mixer and Channel Matrix tabs: a fader, a meter and a
// solo button per source channel, and the grid that routes each source
// channel to the 18 destination channels, with its presets.
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/engine.h"
#include "engine/mix/audio_types.h"
#include "ui/kit/button.h"
#include "ui/kit/meters.h"
#include "ui/mixer/mixer_prefs.h"
#include "ui/mixer/settings/settings_pages.h"
#include "ui/mixer/settings/target.h"

namespace brv {

namespace {

// Two rows per destination, left then right: the Master, the headphones and buses A to G make 9 x
// 2. Even rows are therefore left sides and odd rows right ones, which the row % 2 defaults below
// depend on.
constexpr int kRows = 18;
// channelCountOf clamps to this, which keeps the mixer page's meter index n - 1 below
// StripMeters::kChannels.
constexpr int kMaxChannels = StripMeters::kChannels;

// Puts a row of many channels in a scroll area that scrolls sideways only.
void addChannelRow(QVBoxLayout* page, QLayout* row, int channels) {
  if (channels <= 16) {
    page->addLayout(row);
    return;
  }
  auto* inner = new QWidget;
  inner->setLayout(row);
  auto* area = new QScrollArea;
  area->setWidgetResizable(false);
  area->setFrameShape(QFrame::NoFrame);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(inner);
  // The 18 extra pixels leave room for the horizontal scroll bar; the vertical one is switched
  // off, so a covered bottom edge could not be scrolled into view.
  area->setMinimumHeight(inner->sizeHint().height() + 18);
  page->addWidget(area);
}

void setSolo(Engine& engine, const std::string& key, int index) {
  if (AudioEngine* audio = engine.audioEngine()) audio->setChannelSolo(key, index);
}

// Gives the input key and the channel counted from 0. Without an audio engine the index is -1,
// which no solo button has.
std::pair<std::string, int> currentSolo(Engine& engine) {
  if (AudioEngine* audio = engine.audioEngine()) return audio->channelSolo();
  return {std::string(), -1};
}

// Clears this input's channel solo when the page goes with its dialog.
class SoloGuard : public QObject {
 public:
  SoloGuard(Engine& engine, std::string key, QObject* parent)
      : QObject(parent), engine_(engine), key_(std::move(key)) {}
  ~SoloGuard() override {
    // The engine reports one solo at a time, and it may belong to another input by now; clearing
    // without this test would end that one.
    if (currentSolo(engine_).first == key_) setSolo(engine_, std::string(), -1);
  }

 private:
  Engine& engine_;
  std::string key_;
};

// Pairs start at odd channels, and a last channel without a partner gets no pair: 5 channels add
// "3 + 4" and then "Channel 1" to "Channel 5", while 2 channels add nothing. "Current" must stay
// first, because a cell click selects index 0.
QStringList presetItems(int channels) {
  QStringList items{"Current", "Default", "1 + 2", "Mono", "Left", "Right", "Swap"};
  for (int a = 3; a + 1 <= channels; a += 2) items << QString("%1 + %2").arg(a).arg(a + 1);
  if (channels >= 3)
    for (int n = 1; n <= channels; ++n) items << QString("Channel %1").arg(n);
  return items;
}

// A matrix of fewer than 18 rows counts as not set and shows the default, channel 1 to left rows
// and channel 2 to right ones: row 5 (Bus A R) lights channel index 1. In a full matrix a gain
// above 0 is on, and a channel beyond the row's gains is off.
bool cellOn(const std::vector<std::vector<double>>& matrix, int row, int channel) {
  if (int(matrix.size()) < kRows) return channel == row % 2;
  const std::vector<double>& gains = matrix[std::size_t(row)];
  return channel < int(gains.size()) && gains[std::size_t(channel)] > 0;
}

}  // namespace

// At least 2, so a mono source and a missing input both get a stereo pair of controls.
int channelCountOf(const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  return in ? std::clamp(in->audioSourceChannels, 2, kMaxChannels) : 2;
}

// Writes out the default that cellOn merely assumes before it flips anything, so the first click
// on an unset matrix changes one cell and leaves the other defaults routed. Clicking row 0,
// channel 0 of an empty matrix switches Master L off; Master R still takes channel index 1.
void toggleMatrixCell(std::vector<std::vector<double>>& matrix, int row, int channel) {
  if (int(matrix.size()) < kRows) {
    matrix.assign(kRows, std::vector<double>(kMaxChannels, 0.0));
    for (int r = 0; r < kRows; ++r) matrix[std::size_t(r)][std::size_t(r % 2)] = 1.0;
  }
  std::vector<double>& gains = matrix[std::size_t(row)];
  if (channel >= int(gains.size())) gains.resize(kMaxChannels, 0.0);
  double& gain = gains[std::size_t(channel)];
  // A partial gain counts as on: 0.5 goes to 0, and the next click gives 1, not 0.5.
  gain = gain > 0 ? 0.0 : 1.0;
}

QWidget* channelMixerTab(Engine& engine, const Target& target, std::shared_ptr<StripMeters> meters,
                         QWidget* window) {
  FunctionEngine& functions = engine.functions();
  QVBoxLayout* page = nullptr;
  QWidget* widget = settingsPage(&page);
  const std::string key = target.key;
  const int channels = channelCountOf(key);
  const InputState* in = std::as_const(Store::get()).input(key);
  // A copy taken once: the faders start from it and do not follow later store changes.
  const std::vector<double> levels = in ? in->audio.channelMixer : std::vector<double>{};
  auto* row = new QHBoxLayout;
  std::vector<Btn*> solos;
  for (int n = 1; n <= channels; ++n) {
    auto* column = new QVBoxLayout;
    auto* pair = new QHBoxLayout;
    auto* fader = new VFader;
    fader->setObjectName(QString("channel%1").arg(n));
    fader->setFixedHeight(240);
    fader->setValue(n - 1 < int(levels.size()) ? levels[std::size_t(n - 1)] : 100);
    // Capturing the shared pointer keeps the meter block alive as long as this function. Both
    // levels carry the same peak, as one source channel has a single reading here.
    auto* meter = new Meter([meters, n] {
      const float peak = meters ? meters->channels[std::size_t(n - 1)][0].load() : 0.0f;
      return Meter::Levels{peak, peak};
    });
    meter->setFixedSize(11, 240);
    pair->addWidget(fader);
    pair->addWidget(meter);
    column->addLayout(pair);
    auto* number = new QLabel(QString::number(n));
    number->setAlignment(Qt::AlignCenter);
    column->addWidget(number);
    auto* solo = new Btn("S",
                         QString("Solo channel %1: listen to it alone in the headphones. Click "
                                 "again to stop; closing this window stops it too")
                             .arg(n));
    solo->setFixedSize(26, 20);
    column->addWidget(solo, 0, Qt::AlignHCenter);
    row->addLayout(column);
    solos.push_back(solo);
    QObject::connect(fader, &VFader::valueChanged, widget, [&functions, key, n](double v) {
      runMixerFunction(functions, "SetVolumeChannelMixer", key,
                       std::to_string(n) + "," + fixedNumber(v, 1));
    });
    // Clicking the soloed channel stops the solo; another channel's button moves it there. The
    // buttons' look changes with the next poll, not here.
    QObject::connect(solo, &QPushButton::clicked, widget, [&engine, key, n] {
      const auto [soloKey, index] = currentSolo(engine);
      if (soloKey == key && index == n - 1)
        setSolo(engine, std::string(), -1);
      else
        setSolo(engine, key, n - 1);
    });
    QObject::connect(&Store::get(), &Store::changed, meter, [meter](const StoreChange& change) {
      if (change.runTimeOnly() && meter->isVisible()) meter->update();
    });
  }
  row->addStretch();
  addChannelRow(page, row, channels);
  auto* hint = new QLabel(
      channels == 2
          ? QString("One fader per source channel (channel 1 = left, 2 = right). A source with "
                    "more channels (a multichannel file, SDI, an audio device with All channels) "
                    "gets a fader for each.")
          : QString("One fader per source channel (this source has %1). Channels 1 + 2 are the "
                    "input's stereo pair; route the others to Master or the buses on the Channel "
                    "Matrix tab.")
                .arg(channels));
  hint->setWordWrap(true);
  page->addWidget(hint);
  page->addStretch();

  // Owned by the page, so its destructor ends the solo when the page is destroyed; poll covers a
  // dialog that is merely hidden.
  new SoloGuard(engine, key, widget);
  QPointer<QWidget> dialog(window);
  auto* timer = new QTimer(widget);
  // Reads the engine's state instead of remembering clicks, so a solo set elsewhere shows too.
  // Clearing soloKey turns the buttons off in this same pass.
  const auto poll = [&engine, key, solos, dialog] {
    auto [soloKey, index] = currentSolo(engine);
    if (soloKey == key && (!dialog || !dialog->isVisible())) {
      setSolo(engine, std::string(), -1);
      soloKey.clear();
    }
    for (std::size_t j = 0; j < solos.size(); ++j)
      solos[j]->setWarn(soloKey == key && int(j) == index);
  };
  QObject::connect(timer, &QTimer::timeout, widget, poll);
  timer->start(250);
  // The first poll waits for the event loop, when openAudioSettings has shown the window. Run
  // directly here it would find the window hidden and end a solo this input already had.
  QTimer::singleShot(0, widget, poll);
  return widget;
}

QWidget* channelMatrixTab(Engine& engine, const Target& target) {
  FunctionEngine& functions = engine.functions();
  QVBoxLayout* page = nullptr;
  QWidget* widget = settingsPage(&page);
  const std::string key = target.key;
  const int channels = channelCountOf(key);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Preset"));
  auto* presets = new QComboBox;
  presets->setObjectName("matrixPreset");
  presets->addItems(presetItems(channels));
  top->addWidget(presets);
  top->addStretch();
  page->addLayout(top);

  static const char* const kLabels[kRows] = {
      "Master L", "Master R", "Headphones L", "Headphones R", "Bus A L", "Bus A R",
      "Bus B L",  "Bus B R",  "Bus C L",      "Bus C R",      "Bus D L", "Bus D R",
      "Bus E L",  "Bus E R",  "Bus F L",      "Bus F R",      "Bus G L", "Bus G R"};
  auto* grid = new QGridLayout;
  grid->setSpacing(2);
  for (int n = 1; n <= channels; ++n) {
    auto* number = new QLabel(QString::number(n));
    number->setAlignment(Qt::AlignCenter);
    grid->addWidget(number, 0, n);
  }
  const int w = channels <= 16 ? 30 : 20;
  std::vector<std::vector<Btn*>> cells(kRows);
  for (int r = 0; r < kRows; ++r) {
    grid->addWidget(new QLabel(kLabels[r]), r + 1, 0);
    for (int c = 0; c < channels; ++c) {
      auto* cell = new Btn(QString());
      cell->setFixedSize(w, 16);
      // A style sheet's sizes are the contents' and the button's 1-pixel
      // border comes around them: these keep the cell at w x 16 once polished.
      cell->setStyleSheet(
          QString("min-height:14px;max-height:14px;min-width:%1px;max-width:%1px;padding:0;")
              .arg(w - 2));
      grid->addWidget(cell, r + 1, c + 1);
      cells[std::size_t(r)].push_back(cell);
      QObject::connect(cell, &QPushButton::clicked, widget, [key, r, c, presets] {
        if (!std::as_const(Store::get()).input(key)) return;
        Store::get().updateInput(
            key,
            [r, c](InputState& in) {
              toggleMatrixCell(in.audio.matrix, r, c);
              in.audio.matrixPreset = "Current";
            },
            true);
        const QSignalBlocker block(presets);
        // A hand-edited grid no longer stands for a preset, so the list returns to "Current".
        presets->setCurrentIndex(0);
      });
    }
  }
  grid->setColumnStretch(channels + 1, 1);
  const auto show = [key, cells] {
    const InputState* in = std::as_const(Store::get()).input(key);
    if (!in) return;
    for (int r = 0; r < kRows; ++r)
      for (std::size_t c = 0; c < cells[std::size_t(r)].size(); ++c)
        cells[std::size_t(r)][c]->setOn(cellOn(in->audio.matrix, r, int(c)));
  };
  show();
  QObject::connect(&Store::get(), &Store::changed, widget, [show](const StoreChange& change) {
    if (!change.runTimeOnly()) show();
  });
  // activated comes from the user's choice, not from setCurrentIndex, so the reset after a cell
  // click applies no preset. The cells follow through the store's change signal.
  QObject::connect(presets, &QComboBox::activated, widget, [&functions, key, presets](int index) {
    const QString item = presets->itemText(index);
    if (item != "Current")
      runMixerFunction(functions, "AudioChannelMatrixApplyPreset", key, item.toStdString());
  });
  addChannelRow(page, grid, channels);
  page->addStretch();
  return widget;
}

}  // namespace brv
