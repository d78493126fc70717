// The audio controls' small self-painted widgets: a stereo peak meter, a
// vertical volume fader, a balance slider and the headphones knob, and the
// texts they show. Volume values run 0 to 100 and read as the linear gain
// (v / 100)^4; meters draw an amplitude x at the fraction x^(1/4).
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

namespace brv {

// "75%   -10.0 dB" style text of a volume value 0 to 100.
QString volumeText(double v);
// "Balance   C", "Balance   L 25", "Balance   R 40".
QString balanceText(double v);

class Meter : public QWidget {
  Q_OBJECT
 public:
  using Levels = std::array<float, 2>;
  using Clock = std::function<std::int64_t()>;  // milliseconds, steady

  explicit Meter(std::function<Levels()> level, QWidget* parent = nullptr);

  // The meter law: amplitude -> fraction of the height, capped at 1.
  static double position(double x);
  // The tool-tip text for the levels and the held peaks.
  QString levelText(const Levels& levels) const;
  // The colour bands as painted for one bar; for tests and the gallery.
  void paintBars(QPainter& painter);

  std::function<Levels()> level;
  std::function<bool()> dimmed;
  int barWidth = 4;
  int gap = 1;
  bool trough = true;
  // The clock of the peak and clip holds (a steady clock by default).
  Clock clock;

  static constexpr float kClipLevel = 0.891f;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void paintBar(QPainter& p, int x, float value, int channel, bool dim, std::int64_t now);

  float peak_[2] = {0, 0};
  std::int64_t peakAt_[2] = {0, 0};
  float clip_[2] = {0, 0};
  std::int64_t clipAt_[2] = {0, 0};
  bool clipEver_[2] = {false, false};
};

class VFader : public QWidget {
  Q_OBJECT
 public:
  explicit VFader(QWidget* parent = nullptr);
  // Clamps to 0..100; no signal.
  void setValue(double v);
  double fromY(int y) const;

  double value = 100;
  bool wheelEnabled = true;

 Q_SIGNALS:
  void valueChanged(double value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int handleTop() const;
  bool dragging_ = false;
  int grabOffset_ = 0;
};

class HBalance : public QWidget {
  Q_OBJECT
 public:
  explicit HBalance(QWidget* parent = nullptr);
  double value = 0;

 Q_SIGNALS:
  void valueChanged(double value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void moveTo(int x, const QPoint& global);
};

class Knob : public QWidget {
  Q_OBJECT
 public:
  explicit Knob(QWidget* parent = nullptr);
  double value = 100;

 Q_SIGNALS:
  void valueChanged(double value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  double pressValue_ = 0;
  int pressY_ = 0;
};

}  // namespace brv
