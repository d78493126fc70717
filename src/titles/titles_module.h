// The module "titles": the "Title" input type with its source, the title
// service slots of the catalog, the test functions "__TitleSet",
// "__TitleSheet" and "__TitleRender", and a title state for every Title
// input that lacks one.
#pragma once

#include <string>

#include "state/function_call.h"

namespace brv {

class Engine;
struct ModuleContext;

namespace titles {

void init(ModuleContext& context);
void shutdown();

// Gives every Title input without a state (or with a state whose fields are
// still empty) the fields of its template; touches the store only when an
// input needs it.
void completeTitleInputs();
// The test functions; true for the names it answers.
bool handleTitleFunction(Engine& engine, const std::string& name, const FunctionCall& call);
// The Add Input dialog's title gallery (320 x 180 thumbnails).
void fillTitleGallery();
void clearTitleGallery();

}  // namespace titles
}  // namespace brv
