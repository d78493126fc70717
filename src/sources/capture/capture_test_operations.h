// The capture sources' operations for test scripts ("cameras",
// "pickCamera").
#pragma once

namespace brv::capture {

void registerTestOperations();

}  // namespace brv::capture
