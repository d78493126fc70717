// The freeze and stills module: "FreezeOutput", "UnfreezeOutput",
// "FreezeOutputToggle" and "SnapshotToInput", the painting of the FROZEN
// badge its ui module puts on the Output monitor, and the watcher that ends
// a freeze when the operator switches away from it.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"

class QPainter;
class QRect;

namespace brv {
struct ModuleContext;
class Engine;
}  // namespace brv

namespace brv::workspace::freezing {

void init(ModuleContext& context);
void shutdown();

std::vector<FunctionDef> freezeFunctions();
// Saves a still of the target under Documents/"Brivane Stills" and adds it
// as an Image input; returns the new input's key.
std::string snapshotToInput(Engine& engine, const std::string& target);
// The stills folder.
QString stillsFolder();
// The badge on the Output monitor while frozen.
void paintFrozenBadge(QPainter& painter, const QRect& area, bool output);

}  // namespace brv::workspace::freezing
