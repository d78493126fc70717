// The pre and post meters at the right of the Audio Settings pages: two bars
// each with a peak readout, beside a dBFS scale, repainted with the
// run-time notices while visible.
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <functional>

#include "app/store.h"
#include "engine/mix/audio_types.h"
#include "ui/kit/meters.h"
#include "ui/mixer/settings/settings_pages.h"
#include "ui/mixer/settings/target.h"

namespace brv {

namespace {

// A stretch of the scale in dB with its two colours. The dim one is used for the Pre meter at all
// times and for the Post meter while the strip is muted.
struct Zone {
  double from, to;
  const char* normal;
  const char* dim;
};
// Each zone starts where the one before it ends, so the bar has no gaps. The outer limits lie
// beyond what amplitudeOf converts and become 0 and 1, the two ends of the bar.
constexpr Zone kZones[] = {{-200, -36, "#008000", "#008080"},
                           {-36, -18, "#00C000", "#00C0C0"},
                           {-18, -6, "#00FF00", "#00FFFF"},
                           {-6, -1, "#FFFF00", "#FAFF74"},
                           {-1, 6, "#FF0000", "#FF0000"}};

// Turns dB into a linear amplitude held between 0 and 1: -20 gives 0.1, -200 gives 0 and 6 gives
// 1.
double amplitudeOf(double db) {
  if (db < -150) return 0;
  if (db > 0) return 1;
  return std::pow(10.0, db / 20);
}

class MeterBlock : public QWidget {
 public:
  MeterBlock(std::shared_ptr<StripMeters> m, std::function<bool()> muted, QWidget* parent)
      : QWidget(parent), meters_(std::move(m)), muted_(std::move(muted)) {
    setObjectName("meterBlock");
    setFixedWidth(138);
    connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
      if (change.runTimeOnly() && isVisible()) update();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor("#0A0F14"));
    QFont f = font();
    f.setPixelSize(10);
    p.setFont(f);
    // M is the height of the bars and B the y just below them, leaving 22 px above and 22 below. A
    // widget 300 px high has M = 256 and B = 278.
    const int H = height(), M = H - 44, B = H - 22;
    // Without meters every level reads as 0, so the block draws empty bars and "-Inf".
    const auto load = [this](std::atomic<float> StripMeters::*field) {
      return meters_ ? double((meters_.get()->*field).load()) : 0.0;
    };
    drawMeter(p, 2, "Pre", load(&StripMeters::preL), load(&StripMeters::preR), true, M, B);
    drawMeter(p, 46, "Post", load(&StripMeters::postL), load(&StripMeters::postR),
              muted_ && muted_(), M, B);
    p.setPen(QColor("#D8DADD"));
    // Numbers are dB below full scale, printed without the minus sign. They pass through the same
    // Meter::position as the bars, so a mark stands level with a bar of that loudness.
    for (int u : {1, 3, 6, 9, 12, 18, 24, 36, 90}) {
      const int y = B - int(std::floor(Meter::position(std::pow(10.0, -u / 20.0)) * M));
      p.drawLine(92, y, 96, y);
      p.drawText(QRect(QPoint(98, y - 7), QPoint(121, y + 6)), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::number(u));
    }
    p.drawText(QRect(QPoint(92, B + 3), QPoint(135, B + 16)), Qt::AlignLeft | Qt::AlignVCenter,
               "dBFS");
  }

 private:
  static void drawMeter(QPainter& p, int a, const char* name, double left, double right, bool dim,
                        int M, int B) {
    // A QRect made from two points includes both corners, so a to a + 39 is 40 px wide, and each
    // bar below is 14 px wide.
    const QRect header(QPoint(a, 2), QPoint(a + 39, 17));
    p.fillRect(header, QColor("#00008B"));
    p.setPen(Qt::white);
    p.drawText(header, Qt::AlignCenter, name);
    for (const auto& [x, level] : {std::pair{a + 4, left}, std::pair{a + 22, right}}) {
      p.fillRect(QRect(QPoint(x, 22), QPoint(x + 13, B - 1)), Qt::black);
      const int o = int(std::floor(M * Meter::position(level)));
      for (const Zone& z : kZones) {
        // y grows downwards, so the larger value cuts the zone off at the level. With the level at
        // 150 px, a zone from 100 to 200 px is drawn from B - 150 to B - 101, which is 50 rows. A
        // zone starting at 180 px gets bottom B - 181, above its top, and is skipped.
        const int top = std::max(B - int(std::floor(Meter::position(amplitudeOf(z.to)) * M)), B - o);
        const int bottom = B - int(std::floor(Meter::position(amplitudeOf(z.from)) * M)) - 1;
        if (bottom >= top)
          p.fillRect(QRect(QPoint(x, top), QPoint(x + 13, bottom)), QColor(dim ? z.dim : z.normal));
      }
    }
    const auto [text, red] = meterReadout(std::max(left, right));
    p.setPen(red ? QColor("#FF4040") : QColor(Qt::white));
    p.drawText(QRect(QPoint(a, B + 3), QPoint(a + 39, B + 16)), Qt::AlignCenter, text);
  }

  std::shared_ptr<StripMeters> meters_;
  std::function<bool()> muted_;
};

}  // namespace

// Gives the text and whether it is red. A peak of 0.5 reads "-6.0" in white. The red test uses the
// unrounded value, so 0.893, about -0.98 dB, prints "-1.0" in red. The negated comparison also
// sends NaN to "-Inf".
std::pair<QString, bool> meterReadout(double peak) {
  // A peak that decays after the sound stops never reaches 0: below the
  // meter's floor of -100 dB it reads as silence.
  if (!(peak > 1e-5)) return {"-Inf", false};
  const double db = 20 * std::log10(peak);
  return {QString::number(db, 'f', 1), db > -1};
}

QWidget* meterBlock(const Target& target, std::shared_ptr<StripMeters> meters, QWidget* parent) {
  const Target t = target;
  return new MeterBlock(
      std::move(meters),
      [t] {
        // Looked up anew at each call and never kept as a pointer, so an input or bus that has
        // gone simply counts as not muted.
        if (t.isInput()) {
          const InputState* in = std::as_const(Store::get()).input(t.key);
          return in && in->audio.muted;
        }
        const MixerState& mixer = Store::get().production.audio;
        const BusState* bus = t.isMaster() ? &mixer.master : mixer.bus(t.busLetter());
        return bus && bus->muted;
      },
      parent);
}

}  // namespace brv
