// Attaches the media file, stream and list sources to the built-in kinds the
// source rules choose for "Video", "AudioFile", "DVD", "ImageSequence" with a
// video file, "Stream" and "List" inputs.
#include "sources/base/builtin_rule.h"
#include "sources/media/list_media_source.h"
#include "sources/media/media_source.h"
#include "state/module_registry.h"

BRV_REGISTER_MODULE(5, sources_media);

static void brv_module_init_sources_media() {
  using namespace brv;
  setBuiltInMaker(SourceChoice::Kind::Media, [](const InputState& state, const SourceChoice& choice) {
    return std::unique_ptr<Source>(std::make_unique<MediaSource>(state, *choice.media));
  });
  setBuiltInMaker(SourceChoice::Kind::ListMedia,
                  [](const InputState& state, const SourceChoice& choice) {
                    return std::unique_ptr<Source>(
                        std::make_unique<ListMediaSource>(state, *choice.media));
                  });
}
