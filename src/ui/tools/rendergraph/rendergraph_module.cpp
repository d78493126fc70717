/*
 * Hands the application callbacks for its function catalogue, dialog and window registry, HTTP
 * routes and Tools menu, which lead to the functions of render_graph_window.h; the function
 * toggles the window, while the dialog and the menu entry open or raise it.
 */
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
  def.handler = [](Engine& engine, const CallArgs&) { toggleRenderGraph(engine); };
  context.addFunctions("General", {def});
  // The callbacks below refer to the engine itself and outlast this call, so the engine has to
  // outlive them.
  Engine& engine = context.engine;
  DialogRegistry::add("renderGraph", [&engine] { openRenderGraph(engine); });
  DialogRegistry::addWindow("renderGraph", []() -> QObject* { return renderGraphWindow(); });
  HttpRouteRegistry::add("rendergraph", [&engine](const HttpRequest& request) {
    return renderGraphStatus(engine, request);
  });
  ToolsMenuRegistry::add({"Render Graph", [&engine] { openRenderGraph(engine); }, "General", 92});
}

void shutdown() {}

}  // namespace brv::rendergraph
