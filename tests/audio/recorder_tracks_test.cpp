// The recorder's track list, file names, tap names and path numbering.
#include <QTemporaryDir>

#include "audio/recorder/recorder_tracks.h"
#include "test_support.h"

namespace brv::test {
namespace {

using namespace brv::audio;
using nlohmann::json;

// Pins down how the track list is read from and written to JSON, and how a track turns into a file
// title, a tap source and a free path. Reading never rejects a blob: unusable values fall back to
// defaults one field at a time. The functions are called directly, with no recorder or engine;
// only the path test touches the disk.
TEST(RecorderTracks, BlobsReadLeniently) {
  const RecorderTrack def{"Track 1"};
  EXPECT_EQ(tracksFromBlob(json::object()), std::vector<RecorderTrack>{def});
  EXPECT_EQ(tracksFromBlob(json{{"tracks", json::array()}}), std::vector<RecorderTrack>{def});
  EXPECT_EQ(tracksFromBlob(json::array()), std::vector<RecorderTrack>{def});

  // Wrong types are dropped singly: 3 and null leave the inputs, name 5 becomes empty, "yes"
  // leaves enabled at true. The bare 7 still yields a default track, so later entries keep their
  // positions.
  const auto t = tracksFromBlob(json::parse(R"({"tracks":[
      {"name":"Voice","inputs":["k1",3,"k2",null]},
      {"name":5,"source":"Bus C","enabled":false},
      7,
      {"enabled":"yes","inputs":"k9"}]})"));
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].source, "Inputs");
  EXPECT_TRUE(t[0].enabled);
  EXPECT_EQ(t[0].inputs, (std::vector<std::string>{"k1", "k2"}));
  EXPECT_EQ(t[1].name, "");
  EXPECT_EQ(t[1].source, "Bus C");
  EXPECT_FALSE(t[1].enabled);
  EXPECT_EQ(t[2], RecorderTrack{});
  EXPECT_TRUE(t[3].enabled);
  EXPECT_TRUE(t[3].inputs.empty());
}

TEST(RecorderTracks, WritingKeepsOtherKeysAndRoundTrips) {
  json blob = {{"other", 1}};
  const std::vector<RecorderTrack> tracks{{"A", "Master", {}, false}, {"B", "Inputs", {"x", "y"}, true}};
  writeBlob(blob, tracks, "/tmp/rec");
  EXPECT_EQ(blob["other"], 1);
  EXPECT_EQ(folderFromBlob(blob), "/tmp/rec");
  EXPECT_EQ(tracksFromBlob(blob), tracks);
  // A blob that is no object is replaced by one. The empty list is stored as it is, though reading
  // it back would give "Track 1".
  json notObject = 3;
  writeBlob(notObject, {}, "");
  EXPECT_TRUE(notObject["tracks"].is_array());
  EXPECT_TRUE(notObject["tracks"].empty());
}

TEST(RecorderTracks, FileTitlesAndTapSources) {
  EXPECT_EQ(trackFileTitle({""}, 2), "Track 2");
  EXPECT_EQ(trackFileTitle({"a:b/c?d e"}, 1), "a_b_c_d e");
  // One underscore for each of the six forbidden characters, without merging neighbours.
  EXPECT_EQ(trackFileTitle({"\\*\"<>|"}, 1), "______");

  // "Bus " plus a single letter names a bus tap, even for Z. "Bus AB" and "Other" do not match and
  // fall through to the sum of their inputs, which may be empty.
  const struct {
    RecorderTrack track;
    std::string tap;
  } cases[] = {
      {{"", "Bus C"}, "BusC"},
      {{"", "Master"}, "Master"},
      {{"", "Inputs", {"a", "b"}}, "sum:a,b"},
      {{"", "Bus Z"}, "BusZ"},
      {{"", "Bus AB", {"k"}}, "sum:k"},
      {{"", "Other"}, "sum:"},
  };
  for (const auto& c : cases) EXPECT_EQ(trackTapSource(c.track), c.tap) << c.track.source;
}

TEST(RecorderTracks, ClashingPathsAreNumbered) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  EXPECT_EQ(freePath(folder, "x - A.wav", {}), folder + "/x - A.wav");
  writeFile(dir.filePath("x - A.wav"), "1");
  EXPECT_EQ(freePath(folder, "x - A.wav", {}), folder + "/x - A 2.wav");
  // "A 2" is not on disk but is in the list of taken paths, so the number moves on to 3.
  EXPECT_EQ(freePath(folder, "x - A.wav", {folder + "/x - A 2.wav"}), folder + "/x - A 3.wav");
}

}  // namespace
}  // namespace brv::test
