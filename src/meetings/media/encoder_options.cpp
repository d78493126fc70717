/*
 * Tries each setting on the encoder's private options first and falls back to the dictionary.
 */
#include "meetings/media/encoder_options.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

namespace brv::media {

void applyEncoderOptions(AVCodecContext* ctx, AVDictionary** dict, const std::map<std::string, std::string>& options) {
  for (const auto& [name, value] : options) {
    if (ctx && ctx->priv_data && av_opt_find(ctx->priv_data, name.c_str(), nullptr, 0, 0) &&
        av_opt_set(ctx->priv_data, name.c_str(), value.c_str(), 0) >= 0)
      continue;
    // Reached for an unknown name, a refused value or a missing context.
    av_dict_set(dict, name.c_str(), value.c_str(), 0);
  }
}

}  // namespace brv::media
