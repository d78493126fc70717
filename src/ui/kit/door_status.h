// The status bar's warning that a control door could not open: it names
// the shut doors ("⚠ Web Controller shut"), its tooltip gives each one's
// reason as the log has it, and a click opens the Settings page that sets
// the first of them. Hidden while every door opened (or is off).
#pragma once

class QWidget;

namespace brv {

QWidget* makeDoorStatus(QWidget* parent);

}  // namespace brv
