// What a monitor, screen, output or capture shows.
#pragma once

#include <string>

namespace brv {

struct ViewKind {
  // The kinds of view.
  static constexpr int kPreview = 0;
  static constexpr int kOutput = 1;      // the program of the main mix
  static constexpr int kInput = 2;       // one input, named by `key`
  static constexpr int kMultiView = 3;   // `index` 0 or 1
  static constexpr int kMixPreview = 4;  // a mix's preview, named by `key`
  static constexpr int kMix = 5;         // a mix's program, named by `key`
  static constexpr int kLayers = 7;      // the program with the overlay layers in the mask `index`

  int kind = kOutput;
  std::string key;  // input key for kInput, mix key for kMix and kMixPreview, else empty
  int index = 0;    // multiview number, variant of kInput, or the layer mask for kLayers
  int black = 0;    // 0 to 254; 0 leaves the picture unchanged
  int white = 255;  // 1 to 255; 255 leaves the picture unchanged

  bool operator==(const ViewKind&) const = default;
};

}  // namespace brv
