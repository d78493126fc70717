// The application's buttons. A `Btn` takes its look from the application
// style sheet through five boolean states kept as dynamic properties ("on",
// "live", "preview", "centre", "warn"); a `SplitBtn` is a button with a
// narrow drop-down arrow that asks its owner for a menu.
//
// Buttons flip state many times a second (tally, preview, on air), and a
// style sheet re-polish per flip costs more than a frame. So a plain `Btn`
// (the application's style and sheet, no sheet of its own or of a parent,
// not inside a light page, no icon, menu or flat look) paints the faces the
// sheet gives its states itself, from the theme's colours, and a flip only
// repaints it. Any other `Btn` is painted by the style sheet and re-polished
// on each change, as it was.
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
  // Sets the property and re-polishes (or repaints) on every call.
  void setCentre(bool value);

  bool isOn() const { return on_; }
  bool isLive() const { return live_; }
  bool isPreview() const { return preview_; }
  bool isWarn() const { return warn_; }

 Q_SIGNALS:
  void rightClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setState(bool& member, const char* property, bool value);
  void repolish();
  // True when the button paints its own face (see above).
  bool paintsItself() const;

  bool on_ = false;
  bool live_ = false;
  bool preview_ = false;
  bool warn_ = false;
  bool centre_ = false;
  // A state changed while the button painted itself, so the style sheet
  // has not matched it yet.
  bool sheetStale_ = false;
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
