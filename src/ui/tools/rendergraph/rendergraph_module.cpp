#include "ui/tools/rendergraph/rendergraph_module.h"

#include <QWidget>

#include "app/registries/dialog_registry.h"
#include "engine/catalog/function_catalog.h"
#include "engine/module.h"
#include "net/http/route_registry.h"
#include "ui/tools/rendergraph/render_graph_window.h"

namespace brv::rendergraph {

void init(ModuleContext& context) {
  FunctionDef def;
  def.name = "RenderGraphShowHide";
  def.category = "General";
  def.help =
      "Show or hide the Render Graph: every frame of the last 10 seconds, how long it took against "
      "the frame budget.";
  def.owner = "rendergraph";
  def.handler = [](Engine&, const CallArgs&) { toggleRenderGraph(); };
  context.addFunctions("General", {def});
  DialogRegistry::add("renderGraph", [] { openRenderGraph(); });
  DialogRegistry::addWindow("renderGraph", []() -> QObject* { return renderGraphWindow(); });
  HttpRouteRegistry::add("rendergraph", &renderGraphStatus);
  ToolsMenuRegistry::add({"Render Graph", [] { openRenderGraph(); }, "General"});
}

void shutdown() {}

}  // namespace brv::rendergraph
