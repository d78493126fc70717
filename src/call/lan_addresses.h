// The machine's LAN addresses: IPv4 addresses of interfaces that are up,
// running and not loopback, without link-local ones, in the platform's order.
#pragma once

#include <QList>
#include <QString>

namespace brv::call {

QList<QString> lanAddresses();

}  // namespace brv::call
