/*
 * Keeps the secret part of an address out of what is shown: the visible URL becomes its masked
 * form and the whole one is held beside it. For an input the whole address sits in the params
 * under "address", either as "secret" or, once shelved, as a "secretRef" that the shelf resolves;
 * a stream destination holds it in its own field and never uses the shelf. Connecting joins the
 * two again, but only while the shown URL is still the mask of the kept one. The shelf is one
 * shared object, and until its functions are set, secrets stay in the params.
 */
#include "state/address_secret.h"

#include <QUuid>

#include "state/masked_address.h"

namespace brv {

namespace {

AddressShelf& shelf() {
  static AddressShelf s;
  return s;
}

const json* addressOf(const InputSource& source) {
  if (!source.params || !source.params->is_object()) return nullptr;
  const auto address = source.params->find("address");
  return address != source.params->end() && address->is_object() ? &*address : nullptr;
}

std::string text(const json& address, const char* key) {
  const auto it = address.find(key);
  return it != address.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> shelved(const std::string& ref) {
  if (ref.empty() || !shelf().read) return std::nullopt;
  return shelf().read(ref);
}

// The params' own copy when they have one (emptied in a copy that is
// written without its secrets), else the shelved address.
std::string keptAddress(const InputSource& source) {
  const json* address = addressOf(source);
  if (!address) return {};
  if (address->contains("secret")) return text(*address, "secret");
  return shelved(text(*address, "secretRef")).value_or("");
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

bool showsAddressSecret(const InputSource& source) {
  return source.url && maskedAddress(*source.url) != *source.url;
}

bool keepsAddressApart(const InputSource& source) { return addressOf(source) != nullptr; }

// True only when the source was changed. A URL that masking leaves alone keeps an older secret in
// place, which does no harm to connecting: it is ignored unless its mask equals the shown URL.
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

void setAddressShelf(AddressShelf s) { shelf() = std::move(s); }

void shelveAddressSecret(InputSource& source) {
  const json* kept = addressOf(source);
  if (!kept || !shelf().write) return;
  const std::string secret = text(*kept, "secret");
  if (secret.empty()) return;
  std::string ref = text(*kept, "secretRef");
  std::optional<std::string> held = shelved(ref);
  // A changed secret gets a new reference instead of overwriting the entry, so a copy of the input
  // with the old reference still finds its own address. A reference with nothing readable behind
  // it is used again.
  if (ref.empty() || (held && *held != secret)) {
    ref = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    held.reset();
  }
  // An equal entry needs no write. If writing fails, the secret stays in the params and is not
  // lost.
  if (!held && !shelf().write(ref, secret)) return;
  json& address = (*source.params)["address"];
  address.erase("secret");
  address["secretRef"] = ref;
}

// The reference is left in place, so shelving the same secret again finds its entry and writes
// nothing.
void revealAddressSecret(InputSource& source) {
  const json* kept = addressOf(source);
  if (!kept || kept->contains("secret")) return;
  if (auto whole = shelved(text(*kept, "secretRef")))
    (*source.params)["address"]["secret"] = *whole;
}

std::string connectUrl(const StreamDestination& destination) {
  return whole(destination.url, destination.urlSecret);
}

// True only when a whole URL was just split; false may still have dropped a kept secret that no
// longer belongs to the shown URL.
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
