// The compressor of one strip: an enable switch, the style, automatic
// make-up gain, nine knobs and, above them, a graph of the static transfer
// curve beside a scrolling history of input, output and gain reduction.
// The editor reads the strip's settings once and writes the whole record on
// every change; it never processes sound.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>

#include "state/audio_strip.h"

class QCheckBox;
class QComboBox;
class QTimer;

namespace brv {

class ParamKnob;
struct StripMeters;

namespace audio {
struct DetailedMeters;
}

class CompressorGraph : public QWidget {
  Q_OBJECT
 public:
  explicit CompressorGraph(QWidget* parent = nullptr);

  CompressorSettings settings;
  std::shared_ptr<StripMeters> meters;

  // Draws the whole graph; the paint event's body.
  void paint(QPainter& p);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintBackdrop(QPainter& p);

  QTimer* timer_;
  QPixmap backdrop_;  // the parts that do not move, for the current size
};

class CompressorEditor : public QWidget {
  Q_OBJECT
 public:
  using Getter = std::function<CompressorSettings()>;
  using Setter = std::function<void(const CompressorSettings&)>;

  CompressorEditor(Getter getter, Setter setter, std::shared_ptr<StripMeters> meters,
                   QWidget* parent = nullptr);
  void refresh();

  Getter getter;
  Setter setter;
  CompressorGraph* graph;
  QCheckBox* enableBox;
  QCheckBox* autoGainBox;
  QComboBox* styleBox;
  ParamKnob* thresholdKnob;
  ParamKnob* ratioKnob;
  ParamKnob* kneeKnob;
  ParamKnob* attackKnob;
  ParamKnob* releaseKnob;
  ParamKnob* rangeKnob;
  ParamKnob* lookaheadKnob;
  ParamKnob* gainKnob;
  ParamKnob* mixKnob;
  bool updating = false;

 private:
  void apply(const std::function<void(CompressorSettings&)>& change);
};

// The Ratio knob's text: "∞:1" from 99.5, else "4.0:1" below 10, "20:1" above.
QString ratioText(double ratio);
// The compressor meter of a meter block, or null when it has none.
const audio::DetailedMeters* detailedMeters(const StripMeters* meters);

}  // namespace brv
