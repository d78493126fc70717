// The Shortcuts panel: the operator's shortcuts as a board of clickable
// tiles coloured by the tally of their input; a click runs the shortcut as
// its key would.
#pragma once

#include <QImage>
#include <QWidget>

#include "state/settings_controls.h"

namespace brv {

class Engine;
class Window;

// Opens the single panel, or raises it.
void openShortcutsPanel(Engine& engine);
// The open panel, or null.
QWidget* shortcutsPanelWindow();

class ShortcutTile : public QWidget {
 public:
  // A click runs the shortcut through `engine`, whose tally colours it.
  ShortcutTile(Engine& engine, const Shortcut& shortcut, QWidget* parent = nullptr);
  const Shortcut& shortcut() const { return shortcut_; }
  // The background colour the tile paints now.
  QColor background() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Engine& engine_;
  Shortcut shortcut_;
  QImage picture_;
  bool flash_ = false;
  bool known_ = true;  // the function exists
};

}  // namespace brv
