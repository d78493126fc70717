/*
 * Owns the one OscServer and ties its life to the module's init and shutdown. The OSCSend handler
 * asks for the instance at each call instead of keeping a pointer, so a call made while none is
 * set ends in an ApiError.
 */
#include "control/osc/osc_module.h"

#include <memory>

#include "control/osc/osc_server.h"
#include "engine/module.h"
#include "state/api_error.h"

namespace brv::osc {

namespace {

std::unique_ptr<OscServer> gServer;

FunctionDef oscSendFunction() {
  FunctionDef def;
  def.name = "OSCSend";
  def.category = "Remote";
  def.help =
      "Send an OSC message. Value = host:port /address arg1 arg2 \u2026 (args typed automatically: 5 int, "
      "0.5 float, text string; \"quoted text\"; true / false). Without host:port it goes to the OSC "
      "feedback targets.";
  def.parameters = {"Value"};
  def.owner = "osc";
  def.handler = [](Engine&, const CallArgs& args) {
    OscServer* server = OscServer::instance();
    if (!server) throw ApiError("OSC is not running");
    server->sendCommand(args.value);
  };
  return def;
}

}  // namespace

void init(ModuleContext& context) {
  gServer = std::make_unique<OscServer>(context.engine, context.store);
  OscServer::setInstance(gServer.get());
  context.addFunctions("Remote", {oscSendFunction()});
  gServer->init();
}

void shutdown() {
  // The shared pointer is cleared first, so that nobody is handed a server already being
  // destroyed.
  OscServer::setInstance(nullptr);
  gServer.reset();
}

}  // namespace brv::osc
