// The addresses a remote caller may hand the application to open (a web
// page, a stream, a data source, a title's picture): those of other
// machines, and of this machine only the ones the operator lists in the
// web settings ("localAddresses"), never a port of the application's own
// servers. A page, stream or feed the application opens for a remote caller
// runs with the application's own place on this machine, so an address of
// this machine would reach what only local programs reach (its own servers,
// loopback-only services). GUI thread for the checks; the own ports from
// any thread.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

namespace brv {

// Ports the application's servers listen on, told by each server as it
// starts and stops listening.
void addOwnPort(quint16 port);
void removeOwnPort(quint16 port);
// The ports of the servers and those the web settings name for them.
bool isOwnPort(int port);

// Whether `host` (a URL's host, as QUrl gives it) names this machine: empty,
// "localhost" and names below it, this machine's host name, loopback, the
// unspecified address (and their IPv4-mapped and IPv4-compatible forms), an
// address of one of its interfaces, or a name that resolves to any of these
// or whose answer does not come within the lookup's wait (see
// host_lookup.h).
bool hostNamesThisMachine(const QString& host);

// What the address rule reads from the settings, taken on the GUI thread so
// that a thread which connects for a remote caller (a media reader opening
// a playlist's segments) judges each address it connects to by it.
struct RemoteAddressRule {
  // The web settings' localAddresses.
  std::vector<std::string> localAddresses;
  // The ports the web settings name for the application's servers.
  std::vector<int> webPorts;

  bool operator==(const RemoteAddressRule&) const = default;
};
// Why an entry of the web settings' localAddresses is no address the rule
// can use ("host:port", the port 1-65535, no path); empty when it is one.
QString localAddressEntryRefusal(const std::string& entry);

// The rule as the settings now say. GUI thread.
RemoteAddressRule currentRemoteAddressRule();

// Empty when a remote caller may have the application open `address`;
// otherwise the reason, for the log. A plain path or file: address is no
// network address and is left to the file policy.
QString remoteAddressRefusal(const QString& address);
// The same by a rule taken before. Any thread.
QString remoteAddressRefusal(const QString& address, const RemoteAddressRule& rule);

// The addresses a connection made for a remote caller may go to.
struct ApprovedAddresses {
  // In the resolver's order; empty when no connection may be made.
  QList<QHostAddress> addresses;
  // Why there are none: an address the rule refuses, or a name that does
  // not resolve or whose answer did not come in time. Empty when there are.
  QString refusal;
};

// How long a thread that connects waits for a name's answer.
inline constexpr int kConnectLookupWaitMs = 5000;

// Resolves `host` (a URL's host, as QUrl gives it) once and judges every
// address of the answer, with `port`, by `rule`: when the rule refuses any
// of them, the whole answer is refused, as a program that connects may take
// any. A literal address is judged as it stands, without a lookup; a name
// that is this machine's by itself ("localhost", this machine's host name)
// makes each of its addresses count as this machine's.
// The guarantee: the addresses returned are ones the rule approved now. A
// connection made to them, and never to the name again (a name server may
// answer the next lookup of the same name with loopback), goes where the
// check looked. Any thread; waits at most `waitMs` for the name server.
ApprovedAddresses approvedAddresses(const QString& host, int port, const RemoteAddressRule& rule,
                                    int waitMs = kConnectLookupWaitMs);

// Whether a redirect from `from` to `to` takes a request from an address a
// remote caller may open to one it may not: a page elsewhere sending the
// application's request to this machine.
bool redirectEntersThisMachine(const QString& from, const QString& to);

// The words a refused remote address is answered with after "Unable to
// open <address>".
inline constexpr const char* kRemoteAddressRule =
    ": remote callers open addresses of this machine only as set in Settings \u25B8 Web Controller";

}  // namespace brv
