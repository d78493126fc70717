// The module "insight": the loudness meter and the as-run log.
#pragma once

class QPainter;
class QRect;

namespace brv {
struct ModuleContext;
}

namespace brv::insight {

void init(ModuleContext& context);
void shutdown();

// Registers the loudness functions, status readout and route, and starts
// the live measurement.
void initLoudness(ModuleContext& context);

// Registers the as-run log's functions and route, then starts the log.
void initAsRun(ModuleContext& context);

// The marker flash, painted by the ui module over the Output monitor's
// picture (`area`) while a marker's text shows; nothing on other monitors.
void paintFlash(QPainter& painter, const QRect& area, bool output);

}  // namespace brv::insight
