/*
 * Builds the two monitor columns and the transition controls once, then keeps them in step with
 * the store. Store signals lead to refresh, which updates texts, states and visibility and calls
 * applyPosition only when the transition display moved or was toggled. The panel has no layout of
 * its own: layoutMonitors places the children by hand from monitorGeometry, on a resize, a new
 * position or, at the bottom, a changed size hint. The last position and visibility are kept as
 * members, and the geometry and minimum size are worked out from those.
 */
#include "ui/monitors/monitors_panel.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "ui/kit/button.h"
#include "ui/guides/guide_menus.h"
#include "ui/guides/monitor_guides.h"
#include "ui/kit/icons.h"
#include "ui/monitors/browser_view_forwarder.h"
#include "ui/monitors/monitor_view.h"
#include "ui/monitors/monitor_geometry.h"
#include "ui/monitors/monitor_header.h"
#include "ui/monitors/output_size.h"
#include "ui/transport/transport_bar.h"
#include "ui/transitions/tbar.h"
#include "ui/transitions/transition_controls.h"

namespace brv {

namespace {

// The button goes at the end of the header's own layout, so calls add buttons from left to right.
// Its height of 19 matches the header's fixed height.
Btn* headerButton(const QString& icon, const QString& tip, MonitorHeader* header) {
  auto* b = new Btn(QString(), tip, header);
  b->setIcon(brv::icon(icon, Qt::white, 14));
  b->setFixedSize(22, 19);
  b->setStyleSheet(
      "QPushButton{background:transparent;border:none;padding:0;} "
      "QPushButton:hover{background:rgba(255,255,255,0.15);}");
  header->layout()->addWidget(b);
  return b;
}

// Does nothing when no input is on the monitor or when no handler for opening settings is set in
// the catalog.
void openSettingsOf(const std::optional<std::string>& key) {
  if (!key) return;
  if (const auto& open = UiCatalog::openInputSettings()) open(*key, QString());
}

double outputAspect() {
  const QSize s = monitorOutputSize();
  // The height is raised to at least 1 so that an output without one does not divide by zero.
  return double(s.width()) / std::max(s.height(), 1);
}

}  // namespace

MonitorsPanel::MonitorsPanel(Engine& engine, QWidget* parent) : QWidget(parent), engine_(engine) {
  previewColumn = buildColumn(true);
  outputColumn = buildColumn(false);
  buildTransitionPanel();
  buildMeters();
  connect(&engine_, &Engine::frameRendered, this, [] { guides::updateScope(); });
  // This and the refresh below use the buttons and the T-bar, so they have to come after the build
  // calls.
  wireTransitionControls(engine_, *this);
  connect(&Store::get(), &Store::settingsChanged, this, [this] { refresh(); });
  connect(&Store::get(), &Store::changed, this, &MonitorsPanel::refresh);
  transitionPanel->installEventFilter(this);
  refresh();
  // refresh sets the minimum size only when the stored position or visibility differs from the
  // members' initial values; this call covers the case where they already agree.
  fitMinimum();
}

// Returns a column whose view alone stretches. The geometry gives a column 45 pixels more than the
// picture's height, 19 of which go to the header, so a taller header or transport bar would
// squeeze the picture unless that figure changed too.
QWidget* MonitorsPanel::buildColumn(bool preview) {
  auto* column = new QWidget(this);
  auto* box = new QVBoxLayout(column);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  auto* header = new MonitorHeader(preview, column);
  ViewKind kind;
  kind.kind = preview ? ViewKind::kPreview : ViewKind::kOutput;
  auto* view = new MonitorView(engine_, kind, 1, column);
  view->overlay = preview ? &guides::paintPreview : &guides::paintOutput;
  view->installEventFilter(new BrowserViewForwarder(view, !preview));
  auto* transport = new TransportBar(engine_, !preview, column);
  (preview ? previewTransport : outputTransport) = transport;
  box->addWidget(header, 0);
  box->addWidget(view, 1);
  box->addWidget(transport, 0);
  if (preview) {
    previewHeader = header;
    previewView = view;
    Btn* bars = headerButton("bars", "Waveform Monitor", header);
    connect(bars, &QPushButton::clicked, this, [bars] { guides::waveformMenu(bars); });
    Btn* safe = headerButton("safe", "Safe Area", header);
    connect(safe, &QPushButton::clicked, this, [safe] { guides::safeAreaMenu(safe); });
    // The key is read from the store at the click, not captured here, so the button follows
    // whichever input is on preview by then.
    connect(headerButton("gear", "Input Settings", header), &QPushButton::clicked, this,
            [] { openSettingsOf(Store::get().production.preview); });
    connect(view, &MonitorView::clicked, this, [this] {
      const auto& preview = Store::get().production.preview;
      // Quick play needs both the option and an input on preview; otherwise the click has no
      // effect here.
      if (Store::get().settings.options.quickPlayOnPreviewClick && preview)
        engine_.switcher().quickPlay(*preview);
    });
  } else {
    outputHeader = header;
    outputView = view;
    connect(headerButton("gear", "Input Settings", header), &QPushButton::clicked, this,
            [] { openSettingsOf(Store::get().production.active); });
  }
  return column;
}

// Controls are added in the order they appear, top to bottom or, once applyPosition turns the
// layout, left to right. Visibility is left to refresh.
void MonitorsPanel::buildTransitionPanel() {
  transitionPanel = new QWidget(this);
  transitionPanel->setObjectName("transitionPanel");
  transitionLayout_ = new QVBoxLayout(transitionPanel);
  transitionLayout_->setContentsMargins(0, 0, 0, 0);
  transitionLayout_->setSpacing(4);
  const auto centreStyle = [](Btn* b) {
    b->setCentre(true);
    b->setMinimumHeight(30);
    b->setStyleSheet("QPushButton{font-weight:600;}");
  };
  quickPlayButton = new Btn(
      "Quick Play", "Transition from Preview to Output using the Transition effect configured in "
                    "Settings", transitionPanel);
  cutButton = new Btn("Cut", "Cut", transitionPanel);
  centreStyle(quickPlayButton);
  centreStyle(cutButton);
  transitionLayout_->addWidget(quickPlayButton);
  transitionLayout_->addWidget(cutButton);
  // refresh indexes these four buttons and the eight overlay buttons below with fixed counts, so a
  // changed count must change there and in applyPosition as well.
  for (int i = 0; i < 4; ++i) {
    auto* b = new SplitBtn("Fade", QString("Transition %1").arg(i + 1), transitionPanel);
    centreStyle(b->main);
    b->arrow->setCentre(true);
    b->arrow->setMinimumHeight(30);
    transitionButtons.push_back(b);
    transitionLayout_->addWidget(b);
  }
  ftbButton = new Btn("FTB", "Toggle fade to black on Output", transitionPanel);
  centreStyle(ftbButton);
  transitionLayout_->addWidget(ftbButton);
  overlayGrid_ = new QGridLayout;
  overlayGrid_->setSpacing(2);
  for (int i = 0; i < 8; ++i) {
    auto* b = new Btn(QString::number(i + 1),
                      QString("Turn on or off Overlay%1 using last used Input").arg(i + 1),
                      transitionPanel);
    b->setCentre(true);
    b->setMinimumHeight(22);
    b->setStyleSheet("QPushButton{padding:0px;}");
    // Two rows of four: i = 5, the button labelled 6, lands in row 1, column 1.
    overlayGrid_->addWidget(b, i / 4, i % 4);
    overlayButtons.push_back(b);
  }
  transitionLayout_->addLayout(overlayGrid_);
  tbar = new TBar(transitionPanel);
  tbar->setObjectName("tbar");
  transitionLayout_->addWidget(tbar);
  // The stretch takes up leftover space, keeping the controls together at the start of the panel.
  transitionLayout_->addStretch(1);
}

bool MonitorsPanel::panelAtBottom() const { return atBottom(position_); }

QRect MonitorsPanel::centreRect() const { return transitionPanel->geometry(); }

void MonitorsPanel::refresh() {
  const ProductionState& p = Store::get().production;
  const AppSettings& s = Store::get().settings;
  const auto headerOf = [&](MonitorHeader* header, const std::optional<std::string>& key) {
    // A missing key and a key the store has no input for end the same way: number 0 and an empty
    // title.
    const InputState* in = key ? Store::get().input(*key) : nullptr;
    header->set(in ? in->number : 0, in ? QString::fromStdString(in->title) : QString());
  };
  headerOf(previewHeader, p.preview);
  headerOf(outputHeader, p.active);

  const TransitionDisplay& td = s.options.transitionDisplay;
  // Rearranging is kept for real changes, since refresh runs on each store change. The members are
  // updated first because applyPosition and what it calls read them, not the store.
  if (td.position != position_ || td.visible != panelShown_) {
    position_ = td.position;
    panelShown_ = td.visible;
    transitionPanel->setVisible(panelShown_);
    applyPosition();
  }
  const bool basic = p.ui.basic;
  // Showing or hiding controls from here on can change the layout's size hint after applyPosition
  // has run; the resulting layout request reaches eventFilter, which fits the panel again.
  quickPlayButton->setVisible(td.quickPlay);
  cutButton->setVisible(!basic);
  for (int i = 0; i < 4; ++i) {
    SplitBtn* b = transitionButtons[i];
    // With fewer than four transitions in the store, the remaining buttons keep the text they had.
    if (i < int(p.transitions.size())) b->main->setText(QString::fromStdString(p.transitions[i].effect));
    b->setVisible(!basic && (i == 0 || td.transitions24));
  }
  ftbButton->setVisible(td.ftb && !basic);
  ftbButton->setLive(p.fadeToBlack);
  for (int i = 0; i < 8; ++i) {
    // An overlay lights up only with an input set and a phase other than "off", so it stays lit
    // through any phase in between.
    const bool on = i < int(p.overlays.size()) && p.overlays[i].input && p.overlays[i].phase != "off";
    overlayButtons[i]->setOn(on);
    overlayButtons[i]->setVisible(td.overlay && !basic);
  }
  refreshMeters();
  tbar->setVisible(td.tbar && !basic);
  showTbarPosition(engine_, *tbar);
  // Asks for a paint now, as the view otherwise repaints on an engine frame only when it finds
  // something changed.
  outputView->repaintSoon();
}

void MonitorsPanel::applyPosition() {
  const bool bottom = panelAtBottom();
  transitionLayout_->setDirection(bottom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // Along the bottom, the overlay buttons take a fixed height from the Cut button: a hint of 32
  // gives 30 for both min-height and max-height, the single arg filling both places.
  const int height = cutButton->sizeHint().height() - 2;
  for (int i = 0; i < 8; ++i) {
    Btn* b = overlayButtons[i];
    // Each button is taken out of its old cell before it is added at the new one; at the bottom
    // all eight share row 0.
    overlayGrid_->removeWidget(b);
    overlayGrid_->addWidget(b, bottom ? 0 : i / 4, bottom ? i : i % 4);
    b->setMinimumWidth(bottom ? 26 : 0);
    b->setStyleSheet(bottom ? QString("QPushButton{padding:0px;min-height:%1px;max-height:%1px;}")
                                  .arg(height)
                            : QString("QPushButton{padding:0px;}"));
  }
  tbar->setMinimumWidth(bottom ? 140 : 0);
  // Comes after the direction and cells are set, because the minimum is computed from the hint
  // they produce.
  fitMinimum();
  if (width() >= 1) layoutMonitors();
}

void MonitorsPanel::fitMinimum() {
  setMinimumSize(monitorsMinimum(position_, panelShown_, transitionLayout_->sizeHint(),
                                 transitionLayout_->minimumSize()));
}

void MonitorsPanel::layoutMonitors() {
  // Applies pending layout changes before the size hint is read below. Only the bottom arrangement
  // takes its size from that hint.
  if (panelShown_ && panelAtBottom()) transitionLayout_->activate();
  const MonitorGeometry g =
      monitorGeometry(width(), height(), outputAspect(), position_, panelShown_,
                      Store::get().settings.audio.showMasterMeter, transitionLayout_->sizeHint());
  previewColumn->setGeometry(g.preview);
  transitionPanel->setGeometry(g.transition);
  // Sent once the transition panel has its new place, so a listener calling centreRect gets the
  // new rectangle; the output column has not moved yet.
  Q_EMIT centreMoved();
  outputColumn->setGeometry(g.output);
  placeMeter();
}

bool MonitorsPanel::eventFilter(QObject* object, QEvent* event) {
  if (object == transitionPanel && event->type() == QEvent::LayoutRequest) {
    // The filter sees the request before the panel handles it, so the fitting waits for the event
    // loop. With this as context, the call is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [this] {
      fitMinimum();
      // Beside or without the panel, the geometry does not depend on the hint, so a new minimum is
      // enough.
      if (panelAtBottom() && width() >= 1) layoutMonitors();
    });
  }
  return QWidget::eventFilter(object, event);
}

void MonitorsPanel::resizeEvent(QResizeEvent*) { layoutMonitors(); }

}  // namespace brv
