// Attaches the media file, stream and list sources to the built-in kinds the
// source rules choose for "Video", "AudioFile", "DVD", "ImageSequence" with a
// video file, "Stream" and "List" inputs. Those type names carry the
// built-in factory (registerBuiltInSources); this gives it the makers.
#include "sources/base/builtin_rule.h"
#include "sources/media/list_media_source.h"
#include "sources/media/media_source.h"
#include "sources/sources_module.h"

namespace brv::sources {

void registerMediaSources() {
  setBuiltInMaker(SourceChoice::Kind::Media, [](const InputState& state, const SourceChoice& choice) {
    return std::unique_ptr<Source>(std::make_unique<MediaSource>(state, *choice.media));
  });
  setBuiltInMaker(SourceChoice::Kind::ListMedia,
                  [](const InputState& state, const SourceChoice& choice) {
                    return std::unique_ptr<Source>(
                        std::make_unique<ListMediaSource>(state, *choice.media));
                  });
}

}  // namespace brv::sources
