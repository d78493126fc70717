// The Fullscreen menu of the top bar: one row per fullscreen slot that has
// a screen (F1 always) with its toggle, what it shows and its name; the
// rows follow the outputs and the settings while the menu is open.
#pragma once

#include <QPoint>
#include <QString>

class QMenu;

namespace brv {

class Engine;

void showFullscreenMenu(Engine& engine, const QPoint& globalPos);
// The toggle's text of slot 0 to 3: "F2  Stage", "F1  not set up".
QString fullscreenSlotLabel(int slot);
// Fills the Fullscreen menu; its rows follow the store while it lives.
void fillFullscreenMenu(Engine& engine, QMenu& menu);

}  // namespace brv
