// Clock, date and countdown placeholders for title text: the menu of ready
// formats and the "Clock Options" dialog that composes one.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace brv::titleedit {

struct ClockChoice {
  bool countdown = false;
  QString customFormat = "HH:mm:ss";
  QString targetTime = "3:00 PM";
  QString countdownFormat = "HH:mm:ss";
};
// "{0:format}" or "{0:target|format}"; nothing is checked or escaped.
QString clockPlaceholder(const ClockChoice& choice);

// The formats menu under `button`; `insert` gets the chosen placeholder.
void clockMenu(QWidget* editor, QWidget* button, const std::function<void(const QString&)>& insert);
// The "Clock Options" dialog; the placeholder when "Insert" was chosen.
std::optional<QString> clockOptionsDialog(QWidget* parent);

}  // namespace brv::titleedit
