#pragma once
// How a peer connection gathers and chooses its network paths.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brv::rtc {

struct IceServer {
  enum class Type { Stun, Turn };
  enum class RelayType { TurnUdp, TurnTcp, TurnTls };

  // "stun:host[:port]", "turn:[user:password@]host[:port][?transport=udp|tcp]",
  // "turns:..."; an IPv6 host goes in brackets. Throws std::invalid_argument.
  explicit IceServer(const std::string& url);
  IceServer(std::string hostname, uint16_t port);  // STUN
  IceServer(std::string hostname, uint16_t port, std::string username, std::string password,
            RelayType relayType = RelayType::TurnUdp);  // TURN

  std::string hostname;
  uint16_t port = 3478;
  Type type = Type::Stun;
  std::string username;
  std::string password;
  RelayType relayType = RelayType::TurnUdp;
};

enum class TransportPolicy { All, Relay };

struct Configuration {
  std::vector<IceServer> iceServers;
  // With an address, only that local address is gathered.
  std::optional<std::string> bindAddress;
  uint16_t portRangeBegin = 1024;
  uint16_t portRangeEnd = 65535;
  TransportPolicy iceTransportPolicy = TransportPolicy::All;
  // Off: a remote offer is answered at once; on: the owner calls
  // setLocalDescription itself.
  bool disableAutoNegotiation = false;
  // With a single port (begin = end), every connection of the process on
  // that port shares one UDP socket, each told apart by its ICE
  // credentials and the addresses its checks learn. TURN and relay-only
  // paths need a socket of their own: a connection that asks for them
  // binds one as without this.
  bool enableIceUdpMux = false;
  std::optional<size_t> mtu;
  std::optional<size_t> maxMessageSize;
  // Asked of every address ICE would send to before it does: the remote
  // candidates and the address each ICE server resolves to (once; the
  // server is then reached at that address). True leaves it out. Empty:
  // every address is taken.
  std::function<bool(const std::string& address, uint16_t port)> refusedAddress;
};

// Whether a connection of `config` runs ICE on the shared socket of its port.
bool sharesUdpPort(const Configuration& config);

}  // namespace brv::rtc
