// The narrow stereo meter of the monitors area: the master bus (kind
// Master), or the meter between the monitors (kind Centre) whose source the
// operator picks with a right click: the preview input, the headphones mix,
// or off. Levels come from the frame loop's run-time status; the meter
// repaints on every rendered frame while visible.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

namespace brv {

class Engine;

class MasterMeter : public QWidget {
  Q_OBJECT
 public:
  enum Kind { Master = 0, Centre = 1 };

  MasterMeter(Engine& engine, QWidget* parent, Kind kind);

  void setLetter(bool on);
  bool letter() const { return letter_; }
  Kind kind() const { return kind_; }
  // "Preview", "Solo" or "Off", from the "monitors" settings blob.
  static QString centreSource();
  // Stores the centre source in the "monitors" settings blob.
  static void setCentreSource(const QString& value);
  // The (left, right) levels, with whether the source is muted and its name.
  std::array<float, 2> level(bool* muted, QString* label) const;
  QString levelText() const;

  // Steady milliseconds for the peak hold; tests install their own.
  std::function<std::int64_t()> clock;
  std::array<std::int64_t, 2> peakAt;

 protected:
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void onFrame();

  Engine& engine_;
  Kind kind_;
  bool letter_ = false;
};

}  // namespace brv
