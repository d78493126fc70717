// Whether an output that ended wrote the pictures its time asked for.
#pragma once

#include <cstdint>
#include <string>

namespace brv::out {

// Why an output that ran `ranMs` at `fps` and wrote `frames` pictures
// (leaving `dropped` slots out) holds too few of them to count as done: no
// picture at all, or under half of what its time holds once that is a
// second or more. Empty when it holds enough.
std::string pictureShortfall(std::int64_t frames, std::int64_t dropped, double ranMs, double fps);

}  // namespace brv::out
