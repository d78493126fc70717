// Plug-in editor windows: the plug-in's own view embedded as an X11 child
// window (its timers and file descriptors served by the host's run loop),
// or, where the view is missing or cannot be attached, a generic editor
// with one control per parameter. Windows delete themselves when closed
// and run their close callback once. GUI thread.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace brv::vst {

class VstPlugin;

QWidget* openEditorWindow(VstPlugin& plugin, void* controller, const QString& title,
                          std::function<void()> onClosed);
// Opens the generic editor of a plug-in.
QWidget* openGenericEditor(VstPlugin& plugin, const QString& title, std::function<void()> onClosed);
// The name the operator knows an owner by: "Master", a bus's name, an
// input's title, or the owner itself.
std::string ownerTitle(const std::string& owner);

}  // namespace brv::vst
