// The Statistics window: per input and for the program output, per SRT
// connection, encoder, NDI / OMT path and fill and key pair, refreshed
// every second in one table under five tabs.
#pragma once

#include <QString>

class QWidget;

namespace brv {

// Opens the window on `tab` ("Overview", "SRT", "Encoders", "NDI / OMT",
// "Fill + Key"), or raises the open window on its current tab.
class Engine;

// Opens the window on `engine`'s figures at `tab`.
void openStatistics(Engine& engine, const QString& tab);
// The open window, or null.
QWidget* statisticsWindow();

}  // namespace brv
