#include "state/address_secret.h"

#include "state/masked_address.h"

namespace brv {

namespace {

std::string keptAddress(const InputSource& source) {
  if (!source.params || !source.params->is_object()) return {};
  const auto address = source.params->find("address");
  if (address == source.params->end() || !address->is_object()) return {};
  const auto secret = address->find("secret");
  return secret != address->end() && secret->is_string() ? secret->get<std::string>()
                                                         : std::string();
}

// The kept address while the shown one is still its masked form: a shown
// address the operator edited since is what connects.
std::string whole(const std::string& shown, const std::string& kept) {
  return !kept.empty() && maskedAddress(kept) == shown ? kept : shown;
}

}  // namespace

std::string connectAddress(const InputSource& source) {
  return whole(source.url.value_or(""), keptAddress(source));
}

bool keepAddressSecret(InputSource& source) {
  if (!source.url) return false;
  const std::string masked = maskedAddress(*source.url);
  if (masked == *source.url) return false;
  if (!source.params || !source.params->is_object()) source.params = json::object();
  json& address = (*source.params)["address"];
  if (!address.is_object()) address = json::object();
  address["secret"] = *source.url;
  source.url = masked;
  return true;
}

std::string connectUrl(const StreamDestination& destination) {
  return whole(destination.url, destination.urlSecret);
}

bool keepUrlSecret(StreamDestination& destination) {
  const std::string masked = maskedAddress(destination.url);
  if (masked == destination.url) {
    // Still the masked form of the kept address, or a new address that
    // carries nothing secret.
    if (!destination.urlSecret.empty() && maskedAddress(destination.urlSecret) != destination.url)
      destination.urlSecret.clear();
    return false;
  }
  destination.urlSecret = destination.url;
  destination.url = masked;
  return true;
}

}  // namespace brv
