// What a network input takes from a sender: the one check every received
// picture and sound block passes before anything is allocated or read for
// it. A sender declares its sizes and rate; past these bounds a frame is
// refused, so no sender can make a receiver hold more than a picture of the
// largest output size or more than a second of sound per block.
#pragma once

#include <cstdint>
#include <string>

namespace brv::netin {

// The largest output size, 7680 x 4320, bounds a picture's pixels; either
// side may be the long one.
inline constexpr int kMaxPictureSide = 7680;
inline constexpr std::int64_t kMaxPicturePixels = 7680ll * 4320;
// Bytes a picture's planes may span with their line strides: the largest
// picture at four bytes a pixel.
inline constexpr std::int64_t kMaxPictureBytes = kMaxPicturePixels * 4;

inline constexpr int kMinSampleRate = 8000;
inline constexpr int kMaxSampleRate = 192000;
inline constexpr int kMaxChannels = 64;

// Why a picture of `width` x `height` whose planes span `bytes` bytes is
// refused; empty when it is taken.
std::string pictureRefusal(std::int64_t width, std::int64_t height, std::int64_t bytes);

// Why a block of `samples` samples per channel at `rate` Hz is refused;
// empty when it is taken. A block holds at most one second of sound.
std::string soundRefusal(std::int64_t rate, std::int64_t channels, std::int64_t samples);

}  // namespace brv::netin
