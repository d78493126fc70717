// Where a snapshot goes and in which image format. A local caller may name
// any path (relative ones go into the recording folder); a remote caller
// names a plain file in the recording folder only, with an image suffix,
// and an existing file is never overwritten: the name is numbered instead.
#pragma once

#include <functional>
#include <string>

namespace brv::out {

struct SnapshotTarget {
  std::string path;
  std::string format;  // "PNG", "JPG" or "BMP"
  bool alpha = false;  // keep the alpha channel
  std::string refusal;  // not empty when the path may not be written
};

SnapshotTarget snapshotTarget(const std::string& folder, const std::string& value, bool input, bool remote,
                              const std::function<bool(const std::string&)>& taken);

}  // namespace brv::out
