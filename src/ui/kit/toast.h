// How windows tell the operator something or ask a short question: a toast
// that disappears by itself, a Yes/No question, an error box, and the
// question before an input is closed. Text first, title second.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace brv {

class InputList;

// A frameless label centred over the main window (or the primary screen),
// its top 90 pixels above the bottom edge, for `ms` milliseconds; over the
// window of `over` when given, so that a dialog's answer shows where the
// operator looks. A text wider than the window (at most 900 pixels) wraps
// within it, the toast growing upwards, so that the whole of it is read.
void showToast(const QString& text, int ms, const QWidget* over = nullptr);
// A start-up notice (the crash recovery's): a toast shown once the main
// window is on the screen, for `ms` from then. Shown at once it could be
// covered by the main window the window manager maps after it, or spend
// its time before a slow first picture came.
void showStartupToast(const QString& text, int ms);
// A toast just below `field` (above it where the screen ends there), for
// what the field refused: the reason shows where the operator typed, also
// in a window far from the main window's foot. As showToast without a
// visible field.
void showFieldToast(const QString& text, int ms, const QWidget* field);
// True only when Yes was pressed.
bool askYesNo(const QString& text, const QString& title = QStringLiteral("Brivane"));
// As askYesNo, for a question about something of the show (an input, a
// data source, a list): it closes unanswered (false), telling `gone`, once
// `present` says that is gone (a controller, a script or an open took it).
bool askYesNoAbout(const QString& text, const QString& title, std::function<bool()> present,
                   const QString& gone);
void showError(const QString& text, const QString& title = QStringLiteral("Brivane"));
// Removes the input (with undo) after the question the settings ask for;
// nothing when the input is missing or the production is locked.
void closeInputConfirm(InputList& inputs, const std::string& key);

}  // namespace brv
