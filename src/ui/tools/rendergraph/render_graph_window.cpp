/*
 * Opens and feeds the single Render Graph window, lets other widgets toggle it by a click, and
 * answers the status request. A timer calls refresh ten times a second, which takes one snapshot
 * of the compositor's frame log for both the summary and the graph. Pausing stops refresh at its
 * first line, so the last snapshot stays on screen and can be pointed at. The status request takes
 * its own snapshot, so it works with the window closed or paused.
 */
#include "ui/tools/rendergraph/render_graph_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <memory>

#include "engine/engine.h"
#include "engine/frame/frame_loop.h"
#include "net/http/route_registry.h"
#include "render/compositor/compositor.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/marks/new_features.h"
#include "ui/tools/rendergraph/frame_stats.h"
#include "ui/tools/rendergraph/graph_view.h"

namespace brv {

namespace {

// The QPointer becomes null when the window is destroyed, so the next open builds a new one.
QPointer<Window>& slot() {
  static QPointer<Window> window;
  return window;
}

// The handlers hold copies of this struct. The flag is shared, so a pause made through one copy is
// seen by all; the widget pointers are plain, so they must be set before a handler copies them.
struct Context {
  std::shared_ptr<bool> paused = std::make_shared<bool>(false);
  QLabel* summary = nullptr;
  GraphView* view = nullptr;
  QPushButton* pause = nullptr;
};

void refresh(const Context& c) {
  if (*c.paused) return;
  QElapsedTimer timer;
  timer.start();
  const render::Compositor* compositor = render::compositor();
  std::vector<render::FrameRecord> frames;
  std::int64_t now = 0;
  if (compositor) {
    now = compositor->nowNs();
    // Asks for half a second more than is shown, so that the first frame in the window can have a
    // predecessor to measure its interval from. frameStats leaves the extra frames out of its
    // counts.
    frames = compositor->frameLog().snapshot(now - 10'500'000'000LL);
  }
  const QString text = renderGraphSummary(frameStats(frames, now));
  if (c.summary->text() != text) c.summary->setText(text);
  // The move empties the local list, so the statistics have to be taken before it.
  c.view->frames = std::move(frames);
  c.view->nowNs = now;
  c.view->nowMs = QDateTime::currentMSecsSinceEpoch();
  // The same index means another frame in the new list, so the frame under the resting mouse is
  // looked up again.
  if (c.view->hoverIndex >= 0) c.view->hitTest();
  c.view->update();
  c.view->setProperty("refreshMs", timer.nsecsElapsed() / 1e6);
}

void setPaused(const Context& c, bool paused) {
  *c.paused = paused;
  c.pause->setText(paused ? "Resume" : "Pause");
  c.view->paused = paused;
  c.view->update();
  // Resuming shows current frames at once instead of at the next tick; the flag must already be
  // cleared, or refresh would return.
  if (!paused) refresh(c);
}

// Gives a widget the cursor, tooltip and click of a link to the graph. An empty condition counts
// as allowed. While not allowed, the tooltip is held back and presses go on to the widget; an
// allowed left press is consumed, so the widget does not see it.
class Filter : public QObject {
 public:
  Filter(Engine& engine, QWidget* widget, std::function<bool()> enabled)
      : QObject(widget), engine_(engine), enabled_(std::move(enabled)) {}

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    const bool allowed = !enabled_ || enabled_();
    auto* widget = qobject_cast<QWidget*>(object);
    switch (event->type()) {
      case QEvent::Enter:
        // The cursor is set on entering only, so a change of the condition shows when the pointer
        // comes in again.
        if (widget) widget->setCursor(allowed ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return false;
      case QEvent::ToolTip:
        return !allowed;
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !allowed) return false;
        toggleRenderGraph(engine_);
        return true;
      default:
        return false;
    }
  }

 private:
  Engine& engine_;
  std::function<bool()> enabled_;
};

}  // namespace

QWidget* renderGraphWindow() { return slot().data(); }

void toggleRenderGraph(Engine& engine) {
  if (slot() && slot()->isVisible())
    slot()->close();
  else
    openRenderGraph(engine);
}

// The widget owns the filter, which goes with it. The filter calls the condition for each event
// that reaches it, so it should be cheap, and it must stay callable as long as the widget lives.
void linkRenderGraph(Engine& engine, QWidget* widget, std::function<bool()> enabled) {
  widget->installEventFilter(new Filter(engine, widget, std::move(enabled)));
  widget->setCursor(Qt::PointingHandCursor);
  widget->setToolTip(QString::fromUtf8(
      "Click: Render Graph — every frame of the last 10 seconds and how long it took against the "
      "frame budget"));
}

void openRenderGraph(Engine& engine) {
  if (slot()) {
    slot()->raise();
    slot()->activateWindow();
    return;
  }
  seenFeature("renderGraph");
  auto* w = new Window("Render Graph", 1000, 480, MainWindow::instance(), true);
  slot() = w;
  w->setSizeGripEnabled(true);
  Context c;
  c.summary = new QLabel;
  c.summary->setObjectName("renderGraphSummary");
  c.summary->setTextFormat(Qt::RichText);
  c.summary->setWordWrap(true);
  c.summary->setStyleSheet("color:#D8DADD;");
  c.summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Room for two lines whatever the text, so the graph below does not jump when the summary wraps.
  c.summary->setFixedHeight(c.summary->fontMetrics().lineSpacing() * 2 + 6);
  w->bodyLayout->addWidget(c.summary);
  auto* controls = new QHBoxLayout;
  controls->setSpacing(10);
  auto* scale = new QComboBox;
  scale->addItems({"Scale: Auto", "Scale: 2 frames", "Scale: 4 frames", "Scale: 10 frames"});
  auto* interval = new QCheckBox("Interval between frames");
  interval->setChecked(true);
  controls->addWidget(scale);
  controls->addWidget(interval);
  controls->addStretch(1);
  w->bodyLayout->insertLayout(1, controls);
  c.view = new GraphView(engine);
  c.view->setObjectName("renderGraphView");
  w->bodyLayout->addWidget(c.view, 1);
  auto* explain = new QLabel(
      "Each bar is one frame the renderer made, at the time it started; its height is how long the "
      "render thread worked on it. Late: more than 1.5 frame intervals after the frame before "
      "(frames missing on the outputs). Flywheel: the GUI thread was busy, the renderer repeated "
      "the last plan with the newest pictures. Point at a frame for its numbers; click to pause.");
  explain->setWordWrap(true);
  explain->setStyleSheet("color:#AEB4BA;");
  w->bodyLayout->addWidget(explain);
  c.pause = w->addFooterButton("Pause", false, true);
  QPushButton* close = w->addFooterButton("Close", true);

  // Registered after the pause button exists, because the copy of the context carries its pointer.
  // The button and a click on the graph flip the same flag.
  QObject::connect(c.pause, &QPushButton::clicked, w, [c] { setPaused(c, !*c.paused); });
  c.view->onClick = [c] { setPaused(c, !*c.paused); };
  QObject::connect(scale, &QComboBox::currentIndexChanged, w, [c](int i) {
    const int choices[4] = {0, 2, 4, 10};
    // Entry 2 of the list gives 4 budgets. A combo box without a selection reports -1, which the
    // clamp turns into Auto.
    c.view->scaleFrames = choices[std::clamp(i, 0, 3)];
    c.view->update();
  });
  QObject::connect(interval, &QCheckBox::toggled, w, [c](bool on) {
    c.view->showInterval = on;
    c.view->update();
  });
  QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
  // The window owns the timer, which also runs on while paused. The direct refresh below fills the
  // window before it is first shown.
  auto* timer = new QTimer(w);
  timer->setInterval(100);
  QObject::connect(timer, &QTimer::timeout, w, [c] { refresh(c); });
  timer->start();
  refresh(c);
  w->show();
  w->raise();
  w->activateWindow();
}

HttpReply renderGraphStatus(Engine& engine, const HttpRequest& request) {
  const render::Compositor* compositor = render::compositor();
  std::vector<render::FrameRecord> frames;
  std::int64_t now = 0;
  if (compositor) {
    now = compositor->nowNs();
    frames = compositor->frameLog().snapshot(now - 10'000'000'000LL);
  }
  RenderFigures figures;
  figures.open = slot() && slot()->isVisible();
  const auto status = engine.frameLoop().runTimeStatus();
  figures.fps = status->renderFps;
  figures.renderMs = status->renderMs;
  figures.jitterMs = status->renderJitterMs;
  figures.engineFps = engine.fps();
  const auto frameParam = request.query.find("frames");
  // The list is sent when the parameter is there with a value other than 0, even an empty one.
  const bool withFrames = frameParam != request.query.end() && frameParam->second != "0";
  QString list;
  // The list, the snapshot and the statistics use the same moment, so they describe the same
  // window. Without a compositor the reply still goes out, with zero counts and an empty list.
  if (withFrames)
    list = compositor ? render::renderLogJson(compositor->frameLog(), 10, now) : QString("[]");
  return HttpReply{200, "application/json",
                   renderGraphStatusJson(frameStats(frames, now), figures, withFrames ? &list : nullptr)};
}

}  // namespace brv
