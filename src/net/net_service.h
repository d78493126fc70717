// Queries about the control service, the object of the module "net" that
// runs the remote-control servers from the web settings.
#pragma once

#include <QString>
#include <QStringList>

namespace brv {
struct ModuleContext;
}

namespace brv::net {

// The module "net": starts the control service and has it follow the web
// settings; shutdown stops the servers and frees the service.
void init(ModuleContext& context);
void shutdown();


// The machine's IPv4 addresses for LAN use: every non-loopback IPv4 address
// of the interfaces that are up, running and not loopback, in system order.
QStringList lanAddresses();

// The address of the running web controller; empty while no HTTP server
// runs.
QString webControllerUrl();

// Status of each server: "disabled", its address ("tcp://0.0.0.0:8099") or
// "error: " and the reason it could not start.
QString httpStatus();
QString tcpStatus();

// The folder of the LAN stream files (liveLanFolder): "brivane-livelan" in
// the user's runtime folder ($XDG_RUNTIME_DIR, else the data folder),
// readable by the user only. Empty when that folder belongs to someone else.
QString liveLanDir();

}  // namespace brv::net
