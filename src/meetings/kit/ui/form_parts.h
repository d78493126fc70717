// Small widgets and menu pieces the meeting clients' windows share: the
// grey hint label, the "ⓘ" mark with a wrapping tooltip, combo boxes of a
// fixed list, fitting a dialog on its screen, checkable menu items, the
// participant choices of an input, and the refresh key that combines a
// service's change counter with the store's. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QRect;
class QWidget;

namespace brv::meet {

// A word-wrapped label in "color:#555;font-size:12px;".
QLabel* hintLabel(const QString& text);
// "ⓘ" in `colour` with the What's This cursor and `text` as a tooltip that
// wraps.
QLabel* infoMark(const QString& text, const QString& colour);
// One item per text, in order; shows the item equal to `current` (exactly,
// case-sensitive), else the first.
QComboBox* listCombo(const QStringList& items, const QString& current);
// Shows the item whose text equals `text` exactly; false (nothing changes)
// when there is none.
bool selectText(QComboBox* combo, const QString& text);
// Sizes a freshly shown dialog to its content: word-wrapped labels keep
// the height their width needs, the dialog keeps its width, its height
// stays 60 pixels inside the available area of the main window's screen,
// and it sits centred 30 pixels below the area's top. A dialog cut lower
// than its content scrolls its body, so its footer stays in view.
void fitOnScreen(QWidget* dialog);
// The same in a given available area.
void fitOnScreen(QWidget* dialog, const QRect& area);
// Writes a dialog's message and, where its form scrolls on a low screen,
// scrolls the message into view, where the operator who pressed a button
// sees it.
void showFormMessage(QLabel* message, const QString& text);
// A checkable item of `menu`, ticked when `checked`, running `run` when
// chosen.
QAction* addCheck(QMenu* menu, const QString& text, bool checked, std::function<void()> run);
// `version` XOR (the store's change counter << 20): one comparison tells a
// polling window whether the meeting or the production moved.
std::uint64_t changeKey(std::uint64_t version);
// The string member `key` of a parameters object, else `fallback` (also for
// a member of another type).
std::string textParam(const nlohmann::json& params, const char* key, const std::string& fallback);

// The choices of an input's participant: "First Participant" (the empty
// name), each distinct name in order, and a stored name nobody in the
// meeting has, marked " (not in the meeting)".
struct ParticipantChoice {
  QString label;
  std::string name;
  bool absent = false;
};
std::vector<ParticipantChoice> participantChoices(const std::vector<std::string>& names,
                                                  const std::string& stored);

}  // namespace brv::meet
