// What a meeting client connects to for a meeting a remote caller named:
// its HTTPS requests and signalling go through the application's connector
// (app/remote_connector.h), which resolves each host once, judges every
// address by the address rule and connects only to an approved one; its
// media sends nothing to a candidate or ICE server at an address the rule
// refuses. The operator's meetings connect as before.
#pragma once

#include <QNetworkProxy>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

namespace brv::meet {

// The connector with a remote caller's login for `remote`, else the
// default (no proxy of the client's own). GUI thread.
QNetworkProxy meetingProxy(bool remote);

using RefusedAddress = std::function<bool(const std::string& address, std::uint16_t port)>;
// For `remote`, the address rule as the settings now say, for the media
// threads; else empty. A meeting whose server (`link`'s host) is on this
// machine by the operator's list (web.localAddresses) may have its media
// on this machine too: the server names the media ports it opens. GUI
// thread.
RefusedAddress meetingAddressRule(bool remote, const QString& link);

}  // namespace brv::meet
