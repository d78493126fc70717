// The External Output window: whether External runs, what each renderer and
// virtual camera of the External outputs does, and the statistics of the
// External streams, refreshed once a second. Start and Stop run the named
// functions; the window changes nothing itself.
#pragma once

#include <QString>
#include <QTimer>

#include "ui/kit/window.h"

class QLabel;

namespace brv {

class Btn;

class ExternalInfo : public Window {
  Q_OBJECT
 public:
  explicit ExternalInfo(QWidget* parent = nullptr);
  ~ExternalInfo() override;

  void refresh();
  QString text() const { return shown_; }
  Btn* startStop() const { return startStop_; }

 private:
  QTimer timer_;
  QString shown_;
  QLabel* label_ = nullptr;
  Btn* startStop_ = nullptr;
};

// Opens (or raises) the window.
void openExternalInfo();
// The open window, or null.
QWidget* externalInfoWindow();
// The window's text for the state as it stands.
QString externalInfoText();

}  // namespace brv
