// The production-wide root children of a zAro preset that are neither
// audio, streaming, outputs nor shortcuts: program and preview, the current
// playlist, the overlay channels, category names, dynamic slots, safe areas
// and waveform, and, into the application settings, the alerts and the
// first multiview. Import reads what the document has; export writes only
// into elements the document has, and only values that differ.
#pragma once

#include "state/app_settings.h"
#include "state/production_state.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

void readState(const XNode& state, ProductionState& production);
void writeState(XNode& state, const ProductionState& production);
void readOverlays(const XNode& overlays, ProductionState& production);
void writeOverlays(XNode& overlays, const ProductionState& production);
void readCategories(const XNode& categories, ProductionState& production);
void writeCategories(XNode& categories, const ProductionState& production);
void readDynamic(const XNode& dynamic, ProductionState& production);
void writeDynamic(XNode& dynamic, const ProductionState& production);
// SafeAreas and WaveformPreview, both ways (only names of the vocabulary
// are taken).
void readViewModes(const XNode& root, ProductionState& production);
void writeViewModes(XNode& root, const ProductionState& production);
void readAlerts(const XNode& alerts, AppSettings& settings);
void writeAlerts(XNode& alerts, const AppSettings& settings);
void readMultiView(const XNode& root, AppSettings& settings);
void writeMultiView(XNode& root, const AppSettings& settings);

}  // namespace brv::zaro
