/*
 * Keeps at most one settings window per input key and fills its pages through builders that run on
 * demand. Controls write through edit() to the store; the store's change signal leads to
 * refresh(), which runs the steps of the page on show and marks the other pages stale until they
 * are selected. Each builder runs with building_ set to its tab name, since addRefreshStep() files
 * a step under that name. The window holds only the key and looks the input up again at each use,
 * because the input can disappear while the window is open.
 */
#include "ui/inputsettings/input_settings_window.h"

#include <QApplication>
#include <QColor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <map>

#include "app/edit_authors.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "ui/inputsettings/picture_geometry.h"
#include "ui/main_window.h"
#include "ui/monitors/gl_view.h"
#include "ui/monitors/output_size.h"

namespace brv {

namespace {

// Entries stay in the map after a window has gone. The QPointer turns null when the window is
// deleted, so a null entry means the same as no entry.
std::map<std::string, QPointer<InputSettingsWindow>>& openWindows() {
  static std::map<std::string, QPointer<InputSettingsWindow>> windows;
  return windows;
}

// The tabs after the registered ones, with the builder of each page. The
// picture pages start empty here; their builders fill them.
using Builder = QWidget* (InputSettingsWindow::*)();
// A null build is allowed and gives an empty standard page.
struct BuiltIn {
  const char* name;
  Builder build;
};

// The order here is the order of the tabs. The names also serve as page keys: selectPosition()
// selects "Position" and onSelect compares with "Triggers", so a renamed tab must be changed there
// too.
const std::vector<BuiltIn>& builtInTabs() {
  static const std::vector<BuiltIn> tabs = {
      {"Colour Adjust", &InputSettingsWindow::buildColourAdjust},
      {"Colour Key", &InputSettingsWindow::buildColourKey},
      {"Mask", &InputSettingsWindow::buildMask},                 {"Colour Correction", &InputSettingsWindow::buildColourCorrection},
      {"Effects", &InputSettingsWindow::buildEffects},              {"Position", &InputSettingsWindow::buildPosition},
      {"Layers", &InputSettingsWindow::buildLayers},               {"Triggers", &InputSettingsWindow::buildTriggers},
      {"Tally Lights", &InputSettingsWindow::buildTally},
      {"PTZ", &InputSettingsWindow::buildPtz},
      {"Advanced", &InputSettingsWindow::buildAdvanced},
  };
  return tabs;
}

}  // namespace

// The page has no parent yet. Its layout must stay a QVBoxLayout, since buildGeneral() casts to
// that type.
QWidget* InputSettingsWindow::standardPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(6);
  return page;
}

InputSettingsWindow::InputSettingsWindow(Engine& engine, const std::string& key)
    : TabbedWindow("Input", 1100, 760, MainWindow::instance(), true, false),
      engine_(engine),
      key_(key) {
  hideFooter();
  const InputState* in = input();

  auto* head = new QWidget(bodyWidget);
  head->setObjectName("isHead");
  head->setStyleSheet("#isHead{background:#0A0F14;}");
  auto* headLayout = new QHBoxLayout(head);
  headLayout->setContentsMargins(12, 6, 12, 6);
  titleLabel_ = new QLabel(head);
  titleLabel_->setStyleSheet("color:#fff;font-size:13px;font-weight:600;");
  headLayout->addWidget(titleLabel_, 1);
  change_ = new QPushButton("Change", head);
  change_->setToolTip("Replace the source of this input (it keeps its number, layers and settings)");
  // Only for types that have a page in the input selection. This is decided once, when the window
  // is made.
  change_->setEnabled(in && !inputSelectPage(in->type).isEmpty());
  headLayout->addWidget(change_, 0);
  bodyLayout->insertWidget(0, head);
  connect(change_, &QPushButton::clicked, this, [this] {
    // The key is copied and the window closed first. The change runs from the event loop with qApp
    // as its context, so it does not need this window to be alive. asCurrentAuthor is called now,
    // during the click, and not when the timer fires.
    const std::string key = key_;
    close();
    QTimer::singleShot(0, qApp, asCurrentAuthor([key] { changeInput(key, true, true); }));
  });

  const auto onShow = [this] { refresh(); };
  addLazyPage(
      "General",
      [this] {
        // Steps registered during the build are filed under this name. Left set, it would also
        // claim steps added later; cleared, such steps have no page and run on every full refresh.
        building_ = "General";
        QWidget* page = buildGeneral();
        building_.clear();
        return page;
      },
      QString(), onShow);
  if (in) {
    for (const auto& tab : InputSettingsTabRegistry::list()) {
      // A tab without an applies test is shown for every input. The test runs once here, so the
      // set of tabs stays fixed for the life of the window.
      if (tab.applies && !tab.applies(*in)) continue;
      const auto build = tab.build;
      const std::string k = key_;
      const QString name = tab.name;
      addLazyPage(
          tab.name,
          [this, build, k, name]() -> QWidget* {
            building_ = name;
            QWidget* page = build ? build(k) : nullptr;
            building_.clear();
            return page;
          },
          QString(), onShow);
    }
  }
  // These are added even when the input is missing, unlike the registered tabs, whose test needs
  // an input.
  for (const auto& tab : builtInTabs()) {
    const Builder build = tab.build;
    const QString name = tab.name;
    addLazyPage(
        tab.name,
        [this, build, name] {
          building_ = name;
          QWidget* page = build ? (this->*build)() : standardPage();
          building_.clear();
          return page;
        },
        QString(), onShow);
  }

  if (auto* column = findChild<QWidget*>("tabColumn")) {
    auto* copy = new QPushButton("Copy From...", column);
    if (auto* layout = qobject_cast<QVBoxLayout*>(column->layout())) layout->addWidget(copy);
    connect(copy, &QPushButton::clicked, this, [this] { openCopyInputSettings(key_, this); });
  }

  previewPanel_ = new QWidget(bodyWidget);
  previewPanel_->setObjectName("isPrev");
  previewPanel_->setStyleSheet("#isPrev{background:#50545A;}");
  auto* prevLayout = new QHBoxLayout(previewPanel_);
  prevLayout->setContentsMargins(0, 0, 0, 0);
  prevLayout->setSpacing(0);
  ViewKind view;
  view.kind = ViewKind::kInput;
  view.key = key_;
  preview_ = new GLView(engine_, view, 1, previewPanel_);
  preview_->clearColour = QColor("#50545A");
  preview_->checkerboard = true;
  preview_->setMinimumHeight(220);
  preview_->overlay = [this](QPainter& painter, const QRect& rect) { paintOverlay(painter, rect); };
  prevLayout->addWidget(preview_, 1);
  auto* side = new QWidget(previewPanel_);
  side->setObjectName("isSide");
  side->setFixedWidth(34);
  side->setStyleSheet("#isSide{background:#1E2328;}");
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(4, 6, 4, 6);
  auto* height = new QSlider(Qt::Vertical, side);
  height->setRange(160, 520);
  // The slider is connected only further down, so this value does not reach the panel; the same
  // 260 is set on the panel by hand.
  height->setValue(260);
  sideLayout->addWidget(height, 1);
  prevLayout->addWidget(side);
  bodyLayout->addWidget(previewPanel_);
  previewPanel_->setFixedHeight(260);
  connect(height, &QSlider::valueChanged, previewPanel_, [this](int v) {
    previewPanel_->setFixedHeight(v);
  });
  connect(preview_, &GLView::clicked, this, [this](QMouseEvent* event) {
    pickKeyColour(event->position().toPoint());
  });
  // Catches up a page that missed changes while hidden. erase() reports whether the page was
  // marked, so one that is up to date is not run again. Steps without a page are left out because
  // refresh() has already run them.
  onSelect = [this](const QString& name) {
    previewPanel_->setVisible(name != "Triggers");
    if (stale_.erase(name) && input()) runSteps(name, false);
  };
  // Connected last, together with the first refresh, because refresh() uses the title label and
  // the pages set up above.
  connect(&Store::get(), &Store::changed, this, &InputSettingsWindow::onStoreChanged);
  refresh();
}

InputSettingsWindow::~InputSettingsWindow() = default;

InputState* InputSettingsWindow::input() const { return Store::get().input(key_); }

void InputSettingsWindow::onStoreChanged(const StoreChange& change) {
  // Changes of run-time state alone, or of other inputs, cost this window nothing.
  if (change.runTimeOnly() || !change.touchesInput(key_)) return;
  refresh();
}

// Brings the window in line with the store, or closes it when its input no longer exists. closing_
// is set before close(), so a refresh that arrives during or after the closing returns at once.
void InputSettingsWindow::refresh() {
  if (closing_) return;
  const InputState* in = input();
  if (!in) {
    closing_ = true;
    close();
    return;
  }
  const QString title =
      QString("Input: %1 %2").arg(in->number).arg(QString::fromStdString(in->title));
  if (windowTitle() != title) setWindowTitle(title);
  const QString head = QString::fromStdString(in->title);
  if (titleLabel_->text() != head) titleLabel_->setText(head);
  // Only the page on show is brought up to date now (a drag on one page
  // must not re-read ten others on every step); the others when shown.
  const QString shown = current();
  // Only pages already built have steps, so a page never opened is not marked; its builder adds
  // the steps later. With General on show and Mask built, a change runs the General steps and
  // marks Mask.
  for (const PageStep& s : steps_)
    if (!s.page.isEmpty() && s.page != shown) stale_.insert(s.page);
  stale_.erase(shown);
  runSteps(shown, true);
}

void InputSettingsWindow::runSteps(const QString& page, bool always) {
  // A step may run a refresh of its own (an immediate update): iterate by
  // index over a list that only grows.
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    // A step without a page runs only when always is set. A step with a page runs only for that
    // page, whatever always says.
    if (steps_[i].page.isEmpty() ? !always : steps_[i].page != page) continue;
    // Looked up again before each step, since the step before may have changed the store or
    // removed the input.
    const InputState* now = input();
    if (!now) return;
    ++stepsRun_;
    steps_[i].step(*now);
  }
}

// The one way the controls here write to the input. If the input has gone, the change is not
// called and the store gets an empty update instead.
void InputSettingsWindow::edit(const std::function<void(InputState&)>& change, bool markUnsaved) {
  Store& store = Store::get();
  if (std::as_const(store).input(key_))
    store.updateInput(key_, change, markUnsaved);
  else
    store.update([](ProductionState&) {}, markUnsaved);
}

void InputSettingsWindow::addRefreshStep(Step step) {
  steps_.push_back({building_, std::move(step)});
}

// The target is stored and the hook told before the tab is selected, so a page built by that
// selection already finds the right target.
void InputSettingsWindow::selectPosition(int index) {
  positionTarget_ = index;
  if (positionHook) positionHook(index);
  select("Position");
}

void InputSettingsWindow::setKeyPickArmed(bool armed) {
  keyPickArmed_ = armed;
  // Repaints at once, because the overlay draws the frame and the hint from this flag.
  if (preview_) preview_->update();
}

bool InputSettingsWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only watches the press and lets it travel on. Widgets of other windows are passed over, even
  // when the filter is installed on them.
  if (event->type() == QEvent::MouseButtonPress && rowPressHook) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this) rowPressHook(watched);
  }
  return TabbedWindow::eventFilter(watched, event);
}

void InputSettingsWindow::keyPressEvent(QKeyEvent* event) {
  // Accepted here so that Enter does not reach the base class or a parent.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  TabbedWindow::keyPressEvent(event);
}

void InputSettingsWindow::paintOverlay(QPainter& painter, const QRect& rect) {
  const InputState* in = input();
  if (!in) return;
  if (positionGuideState().inputKey == key_) drawPositionGuides(painter, rect);
  const QRect text = rect.adjusted(6, 4, -6, -4);
  if (in->colourKey.enabled || in->colourKey.lumaKey > 0) {
    painter.setPen(QColor(255, 255, 255, 120));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, "Keyed");
  }
  if (keyPickArmed_) {
    QPen pen(QColor("#FFD800"), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The 2 pixel pen is centred on the line, so the rectangle is drawn inset to keep the whole
    // frame inside the picture.
    painter.drawRect(rect.adjusted(1, 1, -2, -2));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, "Click the colour to key");
  }
}

// Turns a click into a key colour by reading the pixel from the rendered picture and not from the
// screen. The pick is disarmed first, so a click beside the picture or a failed read also ends it.
void InputSettingsWindow::pickKeyColour(const QPoint& at) {
  if (!keyPickArmed_) return;
  setKeyPickArmed(false);
  const QRect r = preview_->videoRect();
  if (!r.contains(at) || r.width() <= 0 || r.height() <= 0) return;
  Compositor* compositor = monitorCompositor();
  if (!compositor) return;
  // The read needs the engine's GL context to be current.
  engine_.makeCurrent();
  Compositor::Bytes rgba;
  const QSize size = monitorOutputSize();
  if (!compositor->readView(preview_->kind(), size.width(), size.height(), rgba)) return;
  const int w = size.width(), h = size.height();
  // Four bytes per pixel; the check keeps the offset computed below inside the buffer.
  if (w <= 0 || h <= 0 || rgba.size() < std::size_t(w) * h * 4) return;
  // Scales from the preview to the output size. With a picture 400 wide and an output of 1920, a
  // click 100 pixels in gives 100 * 1920 / 400 = 480. The last pixel, 399, gives 1915, so x stays
  // below w.
  const int x = (at.x() - r.left()) * w / r.width();
  const int y = (at.y() - r.top()) * h / r.height();
  const std::uint8_t* p = rgba.data() + (std::size_t(y) * w + x) * 4;
  // Stored as upper-case hex: 255, 128, 0 becomes "#FF8000".
  const std::string colour = QColor(p[0], p[1], p[2]).name().toUpper().toStdString();
  edit([colour](InputState& s) {
    s.colourKey.enabled = true;
    s.colourKey.colour = colour;
  });
}

InputSettingsWindow* inputSettingsWindow(const std::string& key) {
  // Uses find() because operator[] would add an empty entry for each key asked about.
  auto it = openWindows().find(key);
  return it == openWindows().end() ? nullptr : it->second.data();
}

void openInputSettings(Engine& engine, const std::string& key, const QString& tab) {
  if (!std::as_const(Store::get()).input(key)) return;
  // The reference stays valid while the window is made, since a std::map does not move its entries
  // when others are added.
  QPointer<InputSettingsWindow>& slot = openWindows()[key];
  if (slot) {
    slot->raise();
    slot->activateWindow();
    if (!tab.isEmpty()) slot->select(tab);
    return;
  }
  slot = new InputSettingsWindow(engine, key);
  // The page asked for is built before the window is on the screen: built
  // after, the window would stand empty while it is made.
  if (!tab.isEmpty()) slot->select(tab);
  slot->show();
}

}  // namespace brv
