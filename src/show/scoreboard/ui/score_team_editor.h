// The editor of one scoreboard side: name, short name, colour, text colour
// and logo. It keeps no team of its own: it reads the team through a getter
// and hands each operator edit to the caller as a change function, so the
// same editor serves the Add Input page's working copy and a stored input.
// GUI thread.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>

#include "show/scoreboard/score_params.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace brv::scoreboard {

struct TeamEditor {
  QGroupBox* box = nullptr;  // owns every widget below; the caller places it
  QLineEdit* name = nullptr;
  QLineEdit* shortName = nullptr;
  QLineEdit* logo = nullptr;
  QPushButton* colour = nullptr;
  QPushButton* textColour = nullptr;
  // Reads the team again and shows it; fields with keyboard focus keep what
  // the operator is typing.
  std::function<void()> refresh;
};

using TeamGetter = std::function<Team()>;
using TeamEdit = std::function<void(const std::function<void(Team&)>& change)>;

// `edit` is called once per operator edit, with a change that sets one
// member. The editor has been refreshed once when it is returned.
TeamEditor teamEditor(const QString& title, TeamGetter get, TeamEdit edit);

// A button showing a colour; a click opens the colour dialog titled `title`
// on the colour `get` gives, and a picked colour goes to `set` as "#RRGGBB".
QPushButton* colourButton(const QString& title, std::function<QString()> get,
                          std::function<void(const QString&)> set);
// A 36 x 14 swatch of the colour (black when the text is no colour) with a
// one-pixel grey frame.
QIcon colourSwatch(const QString& colour);

}  // namespace brv::scoreboard
