// The tools module: the Triggers Manager, Video Tools, Media Converter and
// Diagnostics windows by window id, and the test harness's media jobs.
#pragma once

#include <QString>

namespace brv {
struct ModuleContext;
}

namespace brv::tools {

void init(ModuleContext& context);
void shutdown();

// The harness's "mediaJob": kind "remux", "repair", "images" or "prores"
// (HQ), a source and a target; "" on success, else the error text.
// Runs the job on a worker thread while the event loop goes on.
QString runMediaJob(const QString& kind, const QString& source, const QString& target);

}  // namespace brv::tools
