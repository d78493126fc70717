// Encoder settings as a map from option name to text: an encoder's own
// private options are set on the context, all others go into the
// dictionary the caller passes to avcodec_open2.
#pragma once

#include <map>
#include <string>

struct AVCodecContext;
struct AVDictionary;

namespace brv::media {

void applyEncoderOptions(AVCodecContext* ctx, AVDictionary** dict, const std::map<std::string, std::string>& options);

}  // namespace brv::media
