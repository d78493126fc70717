// The Streaming Status window: the encoding abilities, one line per
// streaming destination with its live state, and the outputs log,
// refreshed once a second; "View Log Files" saves what it shows. Every
// target and log line is shown with its secrets masked.
#pragma once

#include <QString>
#include <QTimer>

#include "ui/kit/window.h"

class QPlainTextEdit;

namespace brv {

class StreamingStatusWin : public Window {
 public:
  explicit StreamingStatusWin(QWidget* parent = nullptr);
  void refresh();
  void saveLog();
  QPlainTextEdit* view() const { return view_; }

 private:
  QPlainTextEdit* view_ = nullptr;
  QTimer timer_;
  QString last_;
};

// The text of the window for the state as it stands.
QString streamingStatusText();
void openStreamingStatus();
QWidget* streamingStatusWindow();

}  // namespace brv
