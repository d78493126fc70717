/*
 * Checks the yes-or-no answers inputTypeHas gives about an input type name: audio, video, frame
 * queue and playable. A table holds the four expected answers for each name, and a single test
 * asks all four for every row. Names have to match exactly, including case and spaces, and a name
 * that is not known counts as having video and nothing else.
 */
#include "state/vocab/input_types.h"

#include <gtest/gtest.h>

namespace brv {
namespace {

struct TypeCase {
  // The rows fill these members by position. Swapping two flags here would still compile but would
  // compare the wrong answers.
  const char* type;
  bool audio;
  bool video;
  bool frameQueue;
  bool playable;
};

// Every input type the questions name, plus types they must not know.
const TypeCase kTypes[] = {
    // type            audio  video  queue  playable
    {"Video", true, true, false, true},
    {"List", true, true, false, true},
    {"AudioFile", true, false, false, true},
    {"AudioInput", true, false, false, false},
    {"Camera", true, true, true, false},
    {"NDI", true, true, true, false},
    {"OMT", true, true, true, false},
    {"DeckLink", true, true, true, false},
    {"Syphon", false, true, true, false},
    {"Stream", true, true, false, false},
    {"Browser", true, true, false, false},
    {"Replay", true, true, false, true},
    {"VideoCall", true, true, false, false},
    {"Zoom", true, true, false, false},
    {"Telemost", true, true, false, false},
    {"Jitsi", true, true, false, false},
    {"Teams", true, true, false, false},
    {"MtsLink", true, true, false, false},
    {"DVD", true, true, false, true},
    {"ImageSequence", false, true, false, true},
    {"Photos", false, true, false, true},
    {"Title", false, true, false, true},
    {"PowerPoint", false, true, false, true},
    {"Colour", false, true, false, false},
    {"Image", false, true, false, false},
    {"Desktop", false, true, false, false},
    {"Mix", false, true, false, false},
    {"VideoDelay", false, true, false, false},
    // Unknown and mis-cased names: pictures only.
    {"", false, true, false, false},
    {"video", false, true, false, false},
    {"camera", false, true, false, false},
    {"audiofile", false, true, false, false},
    {"Video ", false, true, false, false},
    // Add Input page names are not type names.
    {"Audio Input", false, true, false, false},
    {"Instant Replay", false, true, false, false},
};

// The four answers do not follow from one another: "Syphon" has a frame queue but no audio, and
// "AudioFile" is playable without video.
TEST(VocabInputTypes, Questions) {
  for (const auto& c : kTypes) {
    // The quotes make the empty name and the trailing space of "Video " visible in a failure
    // message.
    SCOPED_TRACE(std::string("type \"") + c.type + "\"");
    // These checks do not stop at a failure, so one wrong answer does not hide the others for the
    // same name.
    EXPECT_EQ(inputTypeHas(c.type, SourceCap::Audio), c.audio);
    EXPECT_EQ(inputTypeHas(c.type, SourceCap::Video), c.video);
    EXPECT_EQ(inputTypeHas(c.type, SourceCap::FrameQueue), c.frameQueue);
    EXPECT_EQ(inputTypeHas(c.type, SourceCap::Playable), c.playable);
  }
}

}  // namespace
}  // namespace brv
