// The module "transitions_quickedit": small editing panels at the top of an input's
// thumbnail menu: one text box per text field of a title, and team names,
// scores, period and game clock of a scoreboard. Every change runs a named
// function; the panels follow the production while the menu is open.
#pragma once

#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

namespace brv {

struct ModuleContext;

// A text box tied to a getter and a setter: the setter runs once per
// changed commit (Return or leaving the box), and a store change puts the
// stored value back unless the box has the focus.
QLineEdit* quickLineEdit(QWidget* parent, std::function<QString()> getter,
                         std::function<void(const QString&)> setter, int width);

namespace quickedit {

void init(ModuleContext& context);
void shutdown();

}  // namespace quickedit
}  // namespace brv
