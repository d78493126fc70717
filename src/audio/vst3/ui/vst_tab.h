// The "VST Plugins" page of the Settings window: the extra plug-in folders,
// a full rescan, the plug-ins found and the modules that failed.
#pragma once

class QWidget;

namespace brv::vst {

QWidget* createVstTab();

}  // namespace brv::vst
