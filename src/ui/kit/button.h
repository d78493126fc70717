// The application's buttons. A `Btn` takes its whole look from the
// application style sheet through five boolean states kept as dynamic
// properties ("on", "live", "preview", "centre", "warn"); a `SplitBtn` is a
// button with a narrow drop-down arrow that asks its owner for a menu.
#pragma once

#include <QPushButton>

namespace brv {

class Btn : public QPushButton {
  Q_OBJECT
 public:
  Btn(const QString& text, const QString& tooltip = QString(), QWidget* parent = nullptr);

  void setOn(bool value);
  void setLive(bool value);
  void setPreview(bool value);
  void setWarn(bool value);
  // Sets the property and re-polishes on every call.
  void setCentre(bool value);

  bool isOn() const { return on_; }
  bool isLive() const { return live_; }
  bool isPreview() const { return preview_; }
  bool isWarn() const { return warn_; }

 Q_SIGNALS:
  void rightClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void setState(bool& member, const char* property, bool value);
  void repolish();

  bool on_ = false;
  bool live_ = false;
  bool preview_ = false;
  bool warn_ = false;
};

class SplitBtn : public QWidget {
  Q_OBJECT
 public:
  SplitBtn(const QString& text, const QString& tooltip = QString(), QWidget* parent = nullptr);

  Btn* main;
  Btn* arrow;

 Q_SIGNALS:
  void clicked();
  // Where the owner should open its menu, in global coordinates.
  void menuRequested(QPoint globalPos);
};

}  // namespace brv
