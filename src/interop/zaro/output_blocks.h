// The output settings of a zAro preset, which the application keeps in its
// settings: the two recorders, the output format, ZiredAvazoz and the
// streaming block (destinations into the production, the encoder quality
// into the selected streaming profile). Writers change only what differs.
#pragma once

#include <QString>

#include "state/app_settings.h"
#include "state/production_state.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

QString providerFromZaro(const QString& text);
QString zaroProvider(const QString& name);

void readStreaming(const XNode& streamingSettings, ProductionState& production,
                   AppSettings& settings);
void writeStreaming(XNode& streamingSettings, const ProductionState& production,
                    const AppSettings& settings);

void readRecorder(const XNode& block, RecorderSettings& recorder);
void writeRecorder(XNode& block, const RecorderSettings& recorder);

// OutputFormat, RecordingSettings, RecordingSettings2 and
// ZiredAvazozSettings of the root, each way.
void readOutputs(const XNode& root, AppSettings& settings);
void writeOutputs(XNode& root, const ProductionState& production, const AppSettings& settings);

}  // namespace brv::zaro
