/*
 * Fills the routing grid from the store and runs the AudioBus function on a click. The
 * constructor, a filter change and store changes all call update(), which compares a signature of
 * the rows and columns with the last one. If they match it only sets the buttons' on states, else
 * it tears the grid down and builds it again. Routing is not part of the signature, so a routing
 * change takes the short way.
 */
#include "ui/mixer/bus_manager.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <utility>

#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "state/vocab/interface_tables.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/toast.h"
#include "ui/kit/window_registry.h"
#include "ui/main_window.h"
#include "ui/mixer/mixer_prefs.h"

namespace brv {

namespace {

// Filter texts and the input type each selects.
const std::pair<const char*, const char*> kTypeFilters[] = {
    {"All", ""},
    {"Video", "Video"},
    {"List", "List"},
    {"Camera", "Camera"},
    {"NDI", "NDI"},
    {"OMT", "OMT"},
    {"Stream / SRT", "Stream"},
    {"Audio", "AudioFile"},
    {"Audio Input", "AudioInput"},
    {"Instant Replay", "Replay"},
    {"Web Browser", "Browser"},
    {"Video Call", "VideoCall"},
    {"Zoom", "Zoom"},
    {"Telemost", "Telemost"},
    {"Jitsi", "Jitsi"},
    {"Teams", "Teams"},
    {"MTS Link", "MtsLink"},
};

// There is no range check: i must be an index of categoryNames(). The callers here pass 1 to 6.
QString standardCategory(int i) {
  return QString::fromStdString(vocab::categoryNames()[std::size_t(i)]);
}

// The QPointer turns null by itself when the window is destroyed, so current() does not return a
// dangling pointer.
QPointer<BusManagerWindow>& openWindow() {
  static QPointer<BusManagerWindow> window;
  return window;
}

}  // namespace

BusManagerWindow* BusManagerWindow::current() { return openWindow().data(); }

BusManagerWindow::BusManagerWindow(Engine& engine, QWidget* parent)
    : Window("Audio Bus Manager", 640, 480, parent, true), engine_(engine) {
  const ProductionState& p = Store::get().production;
  // Entry i - 1 belongs to category i, and an empty or absent name falls back to the standard one.
  for (int i = 1; i <= 6; ++i)
    categoryLabels_ << (std::size_t(i) < p.categoryNames.size() && !p.categoryNames[i].empty()
                            ? QString::fromStdString(p.categoryNames[std::size_t(i)])
                            : standardCategory(i));
  auto* top = new QHBoxLayout;
  filter_ = new QComboBox;
  filter_->setObjectName("busFilter");
  for (const auto& [text, type] : kTypeFilters) filter_->addItem(text);
  filter_->addItems(categoryLabels_);
  top->addWidget(filter_);
  count_ = new QLabel;
  count_->setObjectName("busCount");
  count_->setStyleSheet("color:#8A939C;");
  top->addWidget(count_);
  top->addStretch();
  bodyLayout->addLayout(top);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  content_ = new QWidget;
  content_->setStyleSheet("background:#0A0F14;");
  scroll->setWidget(content_);
  bodyLayout->addWidget(scroll, 1);
  connect(addFooterButton("Close", true), &QPushButton::clicked, this, &QDialog::close);
  // Connected after the filter is filled, so that adding its items does not set off update()
  // early.
  connect(filter_, &QComboBox::currentTextChanged, this, [this] { update(); });
  connect(&Store::get(), &Store::changed, this, [this] { update(); });
  update();
}

// The first match decides: "All", then the input types, then the categories by standard name or
// label. A text that matches nothing lets the input pass.
bool BusManagerWindow::passes(const InputState& in) const {
  const QString text = filter_->currentText();
  if (text == "All") return true;
  for (const auto& [name, type] : kTypeFilters)
    if (text == name) return in.type == type;
  for (int i = 1; i <= 6; ++i)
    if (text == standardCategory(i) || text == categoryLabels_[i - 1])
      return in.category == i;
  return true;
}

Btn* BusManagerWindow::cell(const std::string& key, char letter) const {
  for (const Cell& c : cells_)
    if (c.key == key && c.letter == letter) return c.button.data();
  return nullptr;
}

void BusManagerWindow::update() {
  FunctionEngine& functions = engine_.functions();
  const ProductionState& p = Store::get().production;
  // Holds one letter per grid column, the Master first: devices on A and C give "MAC". The letter
  // at index c stands in grid column c + 2, after the gear and the name.
  std::string columns = "M";
  std::string signature = filter_->currentText().toStdString();
  for (char l : kBusLetters) {
    const bool on = busHasDevice(l);
    signature += on ? l : '-';
    if (on) columns += l;
  }
  for (const InputState& in : std::as_const(p.inputs))
    signature += "|" + in.key + in.title + (in.hasAudio ? "a" : "") + std::to_string(in.category);
  if (signature == signature_) {
    for (const Cell& c : cells_) {
      const InputState* in = std::as_const(Store::get()).input(c.key);
      if (c.button && in) c.button->setOn(routedTo(in->audio.buses, c.letter));
    }
    return;
  }
  signature_ = signature;
  ++rebuilds_;
  cells_.clear();
  // A widget holds one layout, so the old one must go before a new one is set. Deleting it leaves
  // the widgets alive, hence the loop. deleteLater() is used because update() may be running from
  // a click on one of them, and it leaves the child list unchanged during the walk.
  delete content_->layout();
  for (QObject* child : content_->children())
    if (auto* w = qobject_cast<QWidget*>(child)) {
      w->hide();
      w->deleteLater();
    }
  auto* grid = new QGridLayout(content_);
  grid->setSpacing(2);
  grid->setContentsMargins(6, 6, 6, 6);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    auto* head = new QLabel(QString(QChar(columns[c])), content_);
    head->setAlignment(Qt::AlignCenter);
    head->setStyleSheet("font-weight:700;color:#fff;");
    grid->addWidget(head, 0, int(c) + 2);
  }
  int row = 1;
  for (const InputState& in : std::as_const(p.inputs)) {
    if (!in.hasAudio || !passes(in)) continue;
    // Copied for the click handlers, as the reference to the input may be stale by the time they
    // run.
    const std::string key = in.key;
    auto* gear = new Btn(QString(), "Audio Settings", content_);
    gear->setIcon(icon("gear", QColor("#D8DADD"), 16));
    gear->setFixedSize(26, 26);
    connect(gear, &QPushButton::clicked, this, [key] { openAudioSettingsOf(key); });
    grid->addWidget(gear, row, 0);
    auto* name = new QLabel(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                            content_);
    name->setMinimumWidth(200);
    grid->addWidget(name, row, 1);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      auto* b = new Btn(QString(), QString(), content_);
      b->setFixedSize(32, 32);
      b->setOn(routedTo(in.audio.buses, columns[c]));
      const std::string value(1, columns[c]);
      connect(b, &QPushButton::clicked, this,
              [&functions, key, value] { runMixerFunction(functions, "AudioBus", key, value); });
      grid->addWidget(b, row, int(c) + 2);
      cells_.push_back({key, columns[c], b});
    }
    ++row;
  }
  // The empty row and column past the last ones take the spare space, which keeps the cells
  // together at the top left.
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(int(columns.size()) + 2, 1);
  // Row 0 is the header, so three inputs leave row at 4 and the text reads "3 audio inputs".
  const int rows = row - 1;
  count_->setText(QString("%1 audio input%2").arg(rows).arg(rows == 1 ? "" : "s"));
}

void openAudioBusManager(Engine& engine) {
  if (BusManagerWindow* open = BusManagerWindow::current()) {
    open->raise();
    return;
  }
  auto* window = new BusManagerWindow(engine, MainWindow::instance());
  openWindow() = window;
  window->show();
}

}  // namespace brv
