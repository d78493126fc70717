// Helpers of the updater tests: the loopback server, package signing and
// the key files of tests/updater/data.
#pragma once

#include "loopback_server.h"
#include "package_signing.h"
#include "test_support.h"

namespace brv::test {

inline QString testKeyPath() { return dataPath("update-test-key.pem"); }
inline QString otherKeyPath() { return dataPath("other-key.pem"); }

}  // namespace brv::test
