// Who issued a call, or made an item that runs calls later: the operator (a
// local window, a file the operator opened, the harness, a local script) or
// a remote caller, with the surface it came over. What a caller stores keeps
// its origin, saved with the item, and its calls run with that origin
// whoever triggers them: the path policy, the hidden names and the local-only
// functions judge the author, not the trigger.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace brv {

class CallOrigin {
 public:
  // The surface a remote caller came over; None for the operator.
  enum class Surface : std::uint8_t { None, Tcp, Http, Osc, Other };

  constexpr CallOrigin() = default;
  constexpr explicit CallOrigin(Surface surface) : surface_(surface) {}

  static const CallOrigin Local;
  // A remote caller whose surface is not named.
  static const CallOrigin Remote;
  static const CallOrigin Tcp;
  static const CallOrigin Http;
  static const CallOrigin Osc;

  constexpr bool remote() const { return surface_ != Surface::None; }
  constexpr Surface surface() const { return surface_; }

  // The stored form: "local", "tcp", "http", "osc" or "remote".
  std::string_view name() const;
  // The stored form read back. Any other text is a remote caller's: a file
  // never makes an item local by a spelling this build does not know.
  static CallOrigin fromName(std::string_view name);
  // What the operator reads beside an item: empty for a local one, else
  // "from a remote caller (HTTP)" and the like.
  std::string label() const;

  // Equal when both are local or both remote: the surface only tells
  // remote callers apart, it never changes what they may do.
  friend constexpr bool operator==(CallOrigin a, CallOrigin b) { return a.remote() == b.remote(); }

 private:
  Surface surface_ = Surface::None;
};

inline constexpr CallOrigin CallOrigin::Local{};
inline constexpr CallOrigin CallOrigin::Remote{CallOrigin::Surface::Other};
inline constexpr CallOrigin CallOrigin::Tcp{CallOrigin::Surface::Tcp};
inline constexpr CallOrigin CallOrigin::Http{CallOrigin::Surface::Http};
inline constexpr CallOrigin CallOrigin::Osc{CallOrigin::Surface::Osc};

// The JSON form is the stored name. Reading takes a text only (another value
// leaves the origin as it was); a field list writes it only for a remote
// origin, so a local item's document reads as it did before origins were
// kept.
bool jsonConvert(const nlohmann::json& v, CallOrigin& out);
void jsonPut(nlohmann::json& j, const char* key, const CallOrigin& origin);

}  // namespace brv
