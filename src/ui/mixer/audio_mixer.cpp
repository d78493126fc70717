/*
 * Lays out the mixer panel's tabs and strips from the store's state and keeps them in step with
 * it. Store notices lead to rebuild(), which condenses what is shown into two strings: the layout
 * signature decides whether expanded input strips can be reused, the full signature whether
 * anything is laid out again. After a new layout, relayout() fits the heights to the viewport and
 * updatePreferredWidth() reports the one-row width. Viewport resizes run relayout() alone, and
 * run-time notices only repaint meters.
 */
#include "ui/mixer/audio_mixer.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <type_traits>

#include "app/module_ext.h"
#include "app/store.h"
#include "ui/kit/button.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/kit/meters.h"
#include "ui/kit/modal.h"
#include "ui/kit/small_widgets.h"
#include "ui/kit/window_registry.h"
#include "ui/marks/new_features.h"
#include "ui/mixer/audio_mixer_window.h"
#include "ui/mixer/mixer_prefs.h"
#include "ui/mixer/strip.h"

namespace brv {

namespace {

constexpr int kSpacing = 3;

// The pointers lead into the store's own input list, so they must not be kept past a change of it.
// A category filter of 0 lets every category pass; with filter 2 and hideMixersByCategory on, an
// input of category 3 is left out.
std::vector<const InputState*> shownInputs() {
  const ProductionState& p = Store::get().production;
  const bool byCategory = Store::get().settings.audio.hideMixersByCategory;
  std::vector<const InputState*> out;
  for (const InputState& in : std::as_const(p.inputs)) {
    if (!in.hasAudio || !in.audio.visibleInMixer) continue;
    if (p.ui.categoryFilter != 0 && byCategory && in.category != p.ui.categoryFilter) continue;
    out.push_back(&in);
  }
  return out;
}

}  // namespace

AudioMixer::AudioMixer(Engine& engine, bool detached, QWidget* parent)
    : QWidget(parent), engine_(engine), isDetached(detached) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 3, 2, 2);
  row->setSpacing(4);
  if (!detached) {
    auto* pinColumn = new QVBoxLayout;
    pinColumn->setSpacing(4);
    auto* pin = new Btn(QString(), "Detach the Audio Mixer into its own window", this);
    pin->setIcon(icon("pin", Qt::white, 12));
    pin->setFixedSize(20, 20);
    connect(pin, &QPushButton::clicked, this, [this] { openAudioMixerWindow(engine_); });
    pinColumn->addWidget(pin);
    pinColumn->addStretch();
    row->addLayout(pinColumn, 0);
  }
  scrollArea = new QScrollArea(this);
  scrollArea->setWidgetResizable(true);
  scrollArea->setFrameShape(QFrame::NoFrame);
  scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  contentWidget = new QWidget;
  flowLayout = new FlowLayout(contentWidget);
  flowLayout->setContentsMargins(0, 0, 0, 0);
  flowLayout->setSpacing(kSpacing);
  scrollArea->setWidget(contentWidget);
  scrollArea->viewport()->installEventFilter(this);
  row->addWidget(scrollArea, 1);

  connect(&Store::get(), &Store::changed, this, &AudioMixer::onStoreChanged);
  // A settings change the strips do not show (another module's blob, a
  // step a macro recording keeps) leaves them as they are.
  connect(&Store::get(), &Store::settingsChanged, this, [this] {
    if (!stripSettingsChanged()) return;
    // The signature does not hold every setting, so it is cleared to get past the early return in
    // rebuild(). The layout signature stays, which lets expanded input strips be carried over if
    // it still matches.
    fullSignature.clear();
    rebuild();
  });
  stripSettingsChanged();
  rebuild();
}

AudioMixer::~AudioMixer() = default;

// Every section of the settings but the modules' blobs, of which only the
// mixer's own.
struct AudioMixer::ShownSettings {
  AppSettings sections;
  nlohmann::json prefs;
};

// Updates the kept copy while comparing, so a second call with no change between returns false.
// There is no early exit: every differing section must be copied, or a later call would report it
// again.
bool AudioMixer::stripSettingsChanged() {
  const AppSettings& now = Store::get().settings;
  if (!shown_) shown_ = std::make_unique<ShownSettings>();
  std::vector<const void*> current;
  // The first walk collects the addresses of the current sections; the second walks the copy and
  // casts each address back to the type at the same position. Both walks must therefore visit the
  // sections in the same order.
  forEachSettingsSection(now,
                         [&](const char*, const auto& section) { current.push_back(&section); });
  bool changed = false;
  std::size_t i = 0;
  forEachSettingsSection(shown_->sections, [&](const char* key, auto& section) {
    const auto& newest = *static_cast<const std::decay_t<decltype(section)>*>(current[i++]);
    if (std::string_view(key) == "ext" || section == newest) return;
    section = newest;
    changed = true;
  });
  nlohmann::json prefs = settingsExt("audioMixer");
  if (prefs != shown_->prefs) {
    shown_->prefs = std::move(prefs);
    changed = true;
  }
  return changed;
}

StripMetrics AudioMixer::metrics() const { return {stripSizeScale(currentStripSize)}; }

void AudioMixer::onStoreChanged(const StoreChange& change) {
  if (change.runTimeOnly()) {
    repaintMeters();
    return;
  }
  // rebuild() returns early when the full signature matches, so the strips are refreshed
  // separately to pick up changes that the signature leaves out.
  rebuild();
  for (Strip* strip : stripList) strip->refresh();
}

void AudioMixer::repaintMeters() {
  if (!isVisible()) return;
  for (Strip* strip : stripList)
    if (Meter* meter = strip->meter(); meter && strip->isVisible()) meter->update();
}

VTab* AudioMixer::addTab(const QString& text, bool& shown, const QString& hideTip,
                         const QString& showTip) {
  const StripMetrics m = metrics();
  auto* tab = new VTab(text, contentWidget);
  tab->setFixedSize(m.tabWidth(), m.stripHeight());
  tab->active = shown;
  tab->setToolTip(shown ? hideTip : showTip);
  bool* flag = &shown;
  connect(tab, &VTab::clicked, this, [this, flag] {
    *flag = !*flag;
    fullSignature.clear();
    // This replaces the clicked tab while its own signal is still running, which works because
    // rebuild() removes it with deleteLater().
    rebuild();
  });
  flowLayout->addWidget(tab);
  return tab;
}

void AudioMixer::rebuild() {
  const AppSettings& settings = Store::get().settings;
  // Must be set before metrics() is called, which scales by this member.
  currentStripSize = mixerStripSize();
  const StripMetrics m = metrics();
  // With both groups open, the option off, size Compact and devices on A and C, this gives
  // "OI-Compact", the strip height, then A and C in their places and a dash for each other bus. A
  // change in any of these makes all strips anew.
  std::string layout = std::string(outputsShown ? "O" : "o") + (inputsShown ? "I" : "i") +
                       (settings.audioOutputs.showAllBusButtons ? "a" : "-") +
                       currentStripSize.toStdString() + std::to_string(m.stripHeight());
  std::string busesWithDevice;
  for (char l : kBusLetters) {
    const bool device = busHasDevice(l);
    layout += device ? l : '-';
    if (device) busesWithDevice += l;
  }
  const std::vector<const InputState*> inputs = inputsShown ? shownInputs()
                                                            : std::vector<const InputState*>{};
  // Inputs k1 and k2, with k2 collapsed, add "|k1|k2c", so a change of order, membership or
  // collapsing leads to a new layout.
  std::string full = layout;
  for (const InputState* in : shownInputs())
    full += "|" + in->key + (in->audio.stripCollapsed ? "c" : "");
  if (outputsShown) {
    full += Strip::outputCollapsed("M") ? "Mc" : "M";
    for (char l : busesWithDevice)
      if (Strip::outputCollapsed(std::string(1, l))) full += l;
  }
  if (full == fullSignature) return;
  fullSignature = full;
  const bool reuse = layout == layoutSignature;
  layoutSignature = layout;

  std::map<std::string, Strip*> kept;
  if (reuse)
    for (Strip* strip : stripList)
      if (strip->kind() == Strip::InputStrip && !strip->collapsed()) kept[strip->key()] = strip;
  stripList.clear();
  while (QLayoutItem* item = flowLayout->takeAt(0)) {
    QWidget* w = item->widget();
    auto* strip = qobject_cast<Strip*>(w);
    // The pointer is compared as well as the key, so an output strip that shares a key with a kept
    // input strip is still removed. count() goes first because operator[] would add an empty
    // entry.
    const bool keep = strip && kept.count(strip->key()) && kept[strip->key()] == strip;
    if (w && !keep) {
      // Deletion waits for the event loop, so the widget is hidden at once to keep it from showing
      // amid the new strips.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }

  const auto addStrip = [&](Strip::Kind kind, const std::string& key, bool collapsedInput) {
    Strip* strip = nullptr;
    const auto it = kept.find(key);
    if (kind == Strip::InputStrip && !collapsedInput && it != kept.end()) {
      strip = it->second;
      kept.erase(it);
    } else {
      strip = new Strip(engine_, kind, key, m, contentWidget);
    }
    flowLayout->addWidget(strip);
    stripList.push_back(strip);
  };
  addTab("OUTPUTS", outputsShown, "Hide the output strips", "Show the output strips");
  if (outputsShown) {
    addStrip(Strip::MasterStrip, "M", false);
    for (char l : busesWithDevice) addStrip(Strip::BusStrip, std::string(1, l), false);
  }
  addTab("INPUTS", inputsShown, "Hide the input strips", "Show the input strips");
  for (const InputState* in : inputs)
    addStrip(Strip::InputStrip, in->key, in->audio.stripCollapsed);
  // Children made under a visible parent stay hidden until shown, and updatePreferredWidth() skips
  // hidden items, so this must come before it.
  for (int i = 0; i < flowLayout->count(); ++i)
    if (QWidget* w = flowLayout->itemAt(i)->widget()) w->show();
  // Strips that addStrip() reused were erased from the map, so what is left has no place in the
  // new layout.
  for (auto& [key, strip] : kept) {
    strip->hide();
    strip->deleteLater();
  }
  relayout();
  updatePreferredWidth();
}

void AudioMixer::relayout() {
  // On a low panel the strips and tabs take its height, so their lowest
  // rows show without scrolling where their controls fit; a panel not shown
  // has no height of its own yet and keeps them whole.
  const int available = scrollArea->viewport()->isVisible() ? scrollArea->viewport()->height()
                                                            : std::numeric_limits<int>::max();
  for (Strip* strip : stripList) strip->fitHeight(available);
  const int full = metrics().stripHeight();
  for (VTab* tab : contentWidget->findChildren<VTab*>(Qt::FindDirectChildrenOnly)) {
    // With a full height of 300, a viewport of 200 gives 200, one of 40 gives 60 and one of 1000
    // gives 300. The min() keeps the lower bound from passing the upper one, which std::clamp does
    // not allow.
    const int height = std::clamp(available, std::min(full, 60), full);
    if (tab->height() != height) tab->setFixedHeight(height);
  }
  const int width = scrollArea->viewport()->width();
  // Measured after the heights above are set, as the rows depend on them. This minimum makes the
  // scroll area scroll when the rows need more than the viewport.
  contentWidget->setMinimumHeight(std::max(1, flowLayout->heightForWidth(width)));
  flowLayout->invalidate();
}

// Each item counts with its gap and the last gap is taken off: widths of 20, 80 and 80 give 189 -
// 3 = 186. A docked panel adds 24, the pin button's 20 and the row's spacing of 4.
void AudioMixer::updatePreferredWidth() {
  int sum = 0;
  for (int i = 0; i < flowLayout->count(); ++i) {
    QLayoutItem* item = flowLayout->itemAt(i);
    if (item->isEmpty()) continue;
    sum += item->sizeHint().width() + kSpacing;
  }
  int width = std::max(0, sum - kSpacing);
  if (!isDetached) width += 24;
  width += scrollArea->verticalScrollBar()->sizeHint().width() + 6;
  if (width != preferredWidth) {
    preferredWidth = width;
    Q_EMIT preferredWidthChanged(width);
  }
}

bool AudioMixer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrollArea->viewport() && event->type() == QEvent::Resize) relayout();
  return QWidget::eventFilter(watched, event);
}

void AudioMixer::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  QMenu* sizes = menu.addMenu("Strip Size");
  const std::pair<const char*, const char*> choices[] = {{"Compact", "Compact (zAro)"},
                                                         {"Large", "Large"}};
  for (const auto& [value, text] : choices) {
    QAction* a = sizes->addAction(text);
    a->setCheckable(true);
    a->setChecked(currentStripSize == value);
    a->setData(QString(value));
  }
  QAction* showAll = menu.addAction("Show all Bus Buttons");
  showAll->setCheckable(true);
  showAll->setChecked(Store::get().settings.audioOutputs.showAllBusButtons);
  menu.addSeparator();
  QAction* recorder = menu.addAction("Audio Recorder…" + newSuffix("audioRecorder"));
  menu.addSeparator();
  QAction* restore = menu.addAction("Restore all collapsed strips");
  QAction* chosen = runMenu(menu, event->globalPos());
  event->accept();
  if (!chosen) return;
  if (chosen == showAll) {
    // Choosing a checkable action has already flipped it, so this is the new state.
    const bool on = chosen->isChecked();
    Store::get().updateSettings([on](AppSettings& s) { s.audioOutputs.showAllBusButtons = on; });
  } else if (chosen == recorder) {
    seenFeature("audioRecorder");
    toggleDialogByName("audioRecorder");
  } else if (chosen == restore) {
    // The collapsed state lives in two places: the settings blob for the Master and bus strips,
    // the production for the inputs.
    setMixerPref("collapsed", nlohmann::json::object());
    Store::get().update(
        [](ProductionState& p) {
          for (InputState& in : p.inputs) in.audio.stripCollapsed = false;
        },
        true);
  } else if (chosen->data().isValid()) {
    setMixerPref("stripSize", chosen->data().toString().toStdString());
  }
}

}  // namespace brv
