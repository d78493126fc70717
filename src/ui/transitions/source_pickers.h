// The module "transitions_sourcemenu": submenus at the top of an input's thumbnail menu
// that switch what a capture, NDI or OMT input shows without re-adding it.
#pragma once

#include <QString>
#include <string>

namespace brv {

struct InputState;
struct ModuleContext;

// A row's text: ampersands doubled, cut to 67 characters and "…" when the
// doubled text is longer than 70.
QString pickerRowText(const QString& name);
// The title after the source changes from `oldName` to `newName`: a title
// that followed the source (or is empty, or the type name) follows it.
std::string replacementTitle(const InputState& input, const std::string& oldName,
                             const std::string& newName);

namespace sourcemenu {

void init(ModuleContext& context);
void shutdown();

}  // namespace sourcemenu
}  // namespace brv
