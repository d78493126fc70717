// The status-bar label: refreshed four times a second and on every
// settings change; hidden while the settings say so.
#include "insight/loudness/ui/loudness_status.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "insight/loudness/loudness_config.h"
#include "insight/loudness/loudness_service.h"

namespace brv::insight {

namespace {

// Shows one loudness value as rich text, with the other readings in the tooltip. The timer, the
// settings signal and the constructor all lead to refresh, which reads the configuration and the
// service anew each time, so the label keeps no state of its own. A left click opens the window
// registered under "loudness".
class LoudnessStatus : public QLabel {
 public:
  explicit LoudnessStatus(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("loudnessStatus"));
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(104);
    setTextFormat(Qt::RichText);
    setStyleSheet(QStringLiteral("background:transparent;"));
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { refresh(); });
    timer->start(250);
    connect(&Store::get(), &Store::settingsChanged, this, [this] { refresh(); });
    refresh();
  }
  ~LoudnessStatus() override = default;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) DialogRegistry::open(QStringLiteral("loudness"));
  }

 private:
  void refresh() {
    const LoudnessConfig c = loudnessConfig();
    // True just when the wanted and the current state differ, so setVisible is not called on each
    // tick. The timer runs on while the label is hidden.
    if (c.statusBar == isHidden()) setVisible(c.statusBar);
    if (!c.statusBar) return;
    LoudnessService& service = LoudnessService::get();
    const loud::Readings r = service.readings();
    const bool paused = service.paused;
    // Any text other than "M" or "I" selects the short-term value.
    const double value = c.statusValue == "M"   ? r.momentary
                         : c.statusValue == "I" ? r.integrated
                                                : r.shortTerm;
    const QColor colour = paused ? idleColour : levelColour(value, c.target, c.tolerance);
    // The setting's text is escaped because the label renders rich text. The multi-argument arg
    // replaces all places in one pass, so a % in an inserted text is not expanded again.
    const QString html =
        QStringLiteral(
            "<span style='color:#8C949C;'>%1</span> <span style='color:%2;font-weight:700;'>%3"
            "</span> <span style='color:#AEB4BA;'>LUFS</span>%4")
            .arg(QString::fromStdString(c.statusValue).toHtmlEscaped(), colour.name(),
                 fmtLevel(value, 1),
                 paused ? QStringLiteral(" <span style='color:#8C949C;'>\u2016</span>") : QString());
    // Setting the text only on a change spares the label needless updates four times a second.
    if (html != text()) setText(html);
    const QString tip =
        QStringLiteral(
            "Loudness (%1, target %2 LUFS)\nMomentary %3 \u00B7 Short-term %4 \u00B7 Integrated "
            "%5 LUFS\nRange %6 LU \u00B7 True peak max %7 dBTP\nClick to open the Loudness Meter")
            .arg(QString::fromStdString(loudnessSourceLabel(service.source())),
                 fmtLevel(c.target, 1), fmtLevel(r.momentary, 1), fmtLevel(r.shortTerm, 1),
                 fmtLevel(r.integrated, 1), QString::number(r.range, 'f', 1),
                 fmtLevel(r.truePeakMax, 1));
    if (tip != toolTip()) setToolTip(tip);
  }
};

}  // namespace

QWidget* createLoudnessStatus(QWidget* parent) { return new LoudnessStatus(parent); }

}  // namespace brv::insight
