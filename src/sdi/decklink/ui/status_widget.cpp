/*
 * Shows genlock and output latency in a clickable label. makeStatusWidget fills the label once and
 * gives it a timer that calls refreshStatusWidget every 500 ms. Each refresh builds a genlock part
 * from the frame loop and an SDI part from the runners, and hides the label when neither applies.
 */
#include "sdi/decklink/ui/status_widget.h"

#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

#include "app/store.h"
#include "sdi/decklink/output/playout.h"
#include "engine/engine.h"
#include "engine/frame/frame_loop.h"
#include "state/input_state.h"
#include "ui/kit/window_registry.h"

namespace brv::decklink {

namespace {

class StatusWidget : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    openSettings("DeckLink");
  }
};

}  // namespace

QString clockSourceLabel(Engine& engine) {
  const std::string& key = engine.frameLoop().clockSource();
  if (key.empty()) return {};
  // The key can name an input that is not in the store; the result is then empty, as it is for the
  // internal clock.
  const InputState* in = std::as_const(Store::get()).input(key);
  return in ? QString("%1 %2").arg(in->number).arg(QString::fromStdString(in->title)) : QString();
}

void refreshStatusWidget(Engine& engine, QLabel& label) {
  const FrameLoop& loop = engine.frameLoop();
  QStringList parts;
  if (!loop.clockSource().empty()) {
    const QString name = clockSourceLabel(engine).toHtmlEscaped();
    const QString problem = QString::fromStdString(loop.clockProblem());
    // A problem is shown ahead of the locked state. Without one, green means locked and amber
    // means not locked yet.
    if (!problem.isEmpty())
      parts << QString("<span style='color:#E0A030'>GENLOCK %1: %2 (internal clock)</span>")
                   .arg(name, problem.toHtmlEscaped());
    else
      parts << QString("<span style='color:%1'>GENLOCK %2</span>")
                   .arg(loop.genlocked() ? "#39C46A" : "#E0A030", name);
  }
  if (!runners().empty()) {
    // The slowest output stands for all: two runners at 41.6 and 58.2 ms read "SDI ▶ 2" and "58
    // ms".
    double worst = 0;
    for (const auto& [index, runner] : runners()) worst = std::max(worst, runner->latencyMs.load());
    parts << QString::fromUtf8("<span style='color:#39C46A'>SDI \u25B6 %1</span> <span style='color:#AEB4BA'>%2 ms</span>")
                 .arg(runners().size())
                 .arg(worst, 0, 'f', 0);
  }
  label.setVisible(!parts.isEmpty());
  const QString text = parts.join("&nbsp;&nbsp;");
  if (label.text() != text) label.setText(text);
  label.setToolTip(QString::fromUtf8("DeckLink: genlock and render \u2192 card latency (click for Settings \u25B8 DeckLink)"));
}

QWidget* makeStatusWidget(Engine& engine, QWidget* parent) {
  auto* label = new StatusWidget(parent);
  label->setTextFormat(Qt::RichText);
  label->setCursor(Qt::PointingHandCursor);
  // The timer is a child of the label, so it cannot fire after the label is gone.
  auto* timer = new QTimer(label);
  QObject::connect(timer, &QTimer::timeout, label, [&engine, label] { refreshStatusWidget(engine, *label); });
  timer->start(500);
  refreshStatusWidget(engine, *label);
  return label;
}

}  // namespace brv::decklink
