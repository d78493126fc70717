// An address shelf kept in memory for the length of a test, in place of the
// credential store the application sets.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "state/address_secret.h"

namespace brv::test {

struct MemoryAddressShelf {
  std::map<std::string, std::string> items;

  MemoryAddressShelf() {
    setAddressShelf({
        .read = [this](const std::string& ref) -> std::optional<std::string> {
          const auto it = items.find(ref);
          return it == items.end() ? std::nullopt : std::optional(it->second);
        },
        .write =
            [this](const std::string& ref, const std::string& address) {
              items[ref] = address;
              return true;
            },
    });
  }
  ~MemoryAddressShelf() { setAddressShelf({}); }
  MemoryAddressShelf(const MemoryAddressShelf&) = delete;
  MemoryAddressShelf& operator=(const MemoryAddressShelf&) = delete;
};

}  // namespace brv::test
