// The one UDP port call media is asked to use (so a firewall needs one
// rule): a port another program holds is not taken, and the last port
// found usable is remembered for the next calls, which take it without a
// test (this program's own earlier call may hold it by then: calls at once
// share one socket of that port).
#pragma once

namespace brv::call {

// Whether this program could bind `port` for UDP alone: the IPv4
// any-address binds it without sharing, and the IPv6 any-address either
// binds it or fails for a reason other than the port being held.
bool udpPortUsable(int port);
// The port a new call binds: `port` when it is the remembered one, the
// shared socket of our own calls holds it, or it passes the test, else 0 (any port) with a warning naming it. 0 or less
// (or no port number at all) asks for no port and gives 0.
int takeUdpPort(int port);
// Forgets the remembered port, so the next call tests it again (a call on
// it could not be set up).
void forgetUdpPort();

}  // namespace brv::call
