// Fills a video encoder context from a session's VideoSpec and collects the
// encoder family's private options.
#pragma once

#include <string>

#include "outputs/enc/types.h"

struct AVBufferRef;
struct AVCodecContext;
struct AVDictionary;

namespace brv::enc {

// Hardware contexts a configuration may make; the session keeps them.
struct HwContexts {
  AVBufferRef* vaapiDevice = nullptr;
  AVBufferRef* vaapiFrames = nullptr;
  void release();
};

// The render node the VAAPI encoders use.
inline constexpr const char* kVaapiDevice = "/dev/dri/renderD128";

// Gives a VAAPI encoder context its device (the render node) and a frame
// pool of its size; false when either cannot be had.
bool attachVaapi(AVCodecContext* ctx, HwContexts& hw);

// Configures `ctx` for encoder `name`; the options go to `options`. False
// only when a VAAPI encoder cannot get its device or frames.
bool configureVideo(AVCodecContext* ctx, const std::string& name, AVDictionary** options,
                    const VideoSpec& setup, bool globalHeader, HwContexts& hw);

// The GOP length of a setup: the keyframe interval in frames, at least 1.
int gopFrames(const VideoSpec& setup);

}  // namespace brv::enc
