// The Quick Setup window: a gallery of the production templates, one input
// chooser per role (a new placeholder or an existing input), switches for
// the compositions, the graphics and a new production first, and Create.
// At most one exists.
#pragma once

#include <QImage>

namespace brv {
class Engine;
}

namespace brv::workspace {

struct ProductionTemplate;

// The window builds the chosen template on `engine`.
void openQuickSetup(Engine& engine);
void closeQuickSetup();
// The gallery picture of a template: its first composition's boxes in the
// colours of the roles that fill them.
QImage templateThumbnail(const ProductionTemplate& production);

}  // namespace brv::workspace
