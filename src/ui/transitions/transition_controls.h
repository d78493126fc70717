// Binds the transition panel of the monitors to the engine: Quick Play,
// Cut, the four transition buttons with their menus, FTB, the overlay
// buttons and the T-bar; and the T-bar's shown position.
#pragma once

namespace brv {

class Engine;
class MonitorsPanel;
class TBar;

void wireTransitionControls(Engine& engine, MonitorsPanel& panel);
// The running transition's progress while one runs, else the stored
// T-bar position.
void showTbarPosition(const Engine& engine, TBar& tbar);

}  // namespace brv
