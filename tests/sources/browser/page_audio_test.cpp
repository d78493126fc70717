// The page sound's program side: chunks decoded, streams aligned and summed
// into the input's ring, on a fake clock.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <vector>

#include "engine/mix/audio_types.h"
#include "sources/browser/page_audio.h"

namespace brv::browser {
namespace {

// A chunk of `frames` stereo frames, every left sample `left` and right
// `right`, as the capture script posts it (without the page's tag).
QString chunk(const char* id, std::size_t frames, float left, float right) {
  // Left and right floats alternate, so 1024 frames become 2048 floats, which are 8192 bytes
  // before the base64 step.
  std::vector<float> samples;
  for (std::size_t i = 0; i < frames; ++i) {
    samples.push_back(left);
    samples.push_back(right);
  }
  const QByteArray bytes(reinterpret_cast<const char*>(samples.data()),
                         static_cast<qsizetype>(samples.size() * sizeof(float)));
  return QString(id) + ":" + QString::fromLatin1(bytes.toBase64());
}

// Empties the ring. queued() counts stereo frames, hence two floats for each one.
std::vector<float> readAll(AudioRing& ring) {
  std::vector<float> out(ring.queued() * 2);
  ring.read(out.data(), ring.queued());
  return out;
}

struct PageAudioTest : testing::Test {
  AudioRing ring{2, 48000};
  PageAudioMixer mixer{"in1"};
};

TEST_F(PageAudioTest, OnlyWholeStereoFramesCountAndMalformedMessagesAreIgnored) {
  // Three floats are 12 bytes, one and a half stereo frames. 0.25 and -0.5 form the frame that
  // counts; 0.75 has no right sample and is dropped.
  const float twelve[3] = {0.25f, -0.5f, 0.75f};
  const QByteArray b12(reinterpret_cast<const char*>(twelve), 12);
  mixer.handle(QString("a:") + b12.toBase64(), 0, &ring);
  EXPECT_EQ(ring.queued(), PageAudioMixer::kCushionFrames + 1);
  const std::vector<float> got = readAll(ring);
  // The mixed frame lies behind the cushion of silence, so it is looked for at the end.
  EXPECT_EQ(got[got.size() - 2], 0.25f);
  EXPECT_EQ(got.back(), -0.5f);

  // An empty text, 7 bytes (a stereo frame needs 8), no colon, and an empty id: mid(2) cuts "x:"
  // off a valid chunk.
  const QStringList ignored = {"", "a:" + QString::fromLatin1(QByteArray(7, 'x').toBase64()),
                               "nocolon", ":" + chunk("x", 4, 1, 1).mid(2)};
  for (const QString& message : ignored) mixer.handle(message, 1, &ring);
  // readAll has drained the ring, so zero means that not even a cushion was written.
  EXPECT_EQ(ring.queued(), 0u);
  mixer.handle(chunk("b", 4, 1, 1), 2, nullptr);
  EXPECT_EQ(mixer.streamCount(), 1u);  // only "a"; a chunk without a ring is dropped
}

TEST_F(PageAudioTest, TwoStreamsAreSummedFrameByFrame) {
  mixer.handle(chunk("a", 1024, 0.25f, 0.5f), 0, &ring);
  readAll(ring);
  // "b" has to wait here, because "a" is still a known stream and its first chunk is already
  // mixed.
  mixer.handle(chunk("b", 1024, 0.125f, -1.0f), 5, &ring);
  EXPECT_EQ(ring.queued(), 0u);  // "a" has nothing pending
  mixer.handle(chunk("a", 1024, 0.25f, 0.5f), 10, &ring);
  ASSERT_EQ(mixer.mixBuffer().size(), 2048u);
  // 0.25 + 0.125 on the left and 0.5 - 1.0 on the right.
  EXPECT_FLOAT_EQ(mixer.mixBuffer()[0], 0.375f);
  EXPECT_FLOAT_EQ(mixer.mixBuffer()[1], -0.5f);
  // The ring was drained before this mix, so a new cushion precedes the 1024 frames.
  EXPECT_EQ(ring.queued(), PageAudioMixer::kCushionFrames + 1024);
}

TEST_F(PageAudioTest, AStreamSilentFor251MsIsDroppedWithItsSamples) {
  mixer.handle(chunk("a", 1024, 0.25f, 0.25f), 0, &ring);
  mixer.handle(chunk("b", 512, 0.5f, 0.5f), 0, &ring);
  // At 250 ms "a" still counts and holds "b" back; one millisecond more ends it, and the 0.5 of
  // "b" comes out unsummed.
  mixer.handle(chunk("b", 512, 0.5f, 0.5f), 250, &ring);
  EXPECT_EQ(mixer.streamCount(), 2u);
  mixer.handle(chunk("b", 512, 0.5f, 0.5f), 251, &ring);
  EXPECT_EQ(mixer.streamCount(), 1u);
  EXPECT_EQ(mixer.pendingFrames("a"), 0u);
  EXPECT_FLOAT_EQ(mixer.mixBuffer()[0], 0.5f);
}

TEST_F(PageAudioTest, AStreamRunningAheadIsTrimmedTo200MsOverTheSlowest) {
  mixer.handle(chunk("slow", 100, 0, 0), 0, &ring);   // mixed alone at once
  mixer.handle(chunk("fast", 5000, 0, 0), 1, &ring);  // waits for "slow"
  EXPECT_EQ(mixer.pendingFrames("fast"), 5000u);
  mixer.handle(chunk("slow", 100, 0, 0), 2, &ring);  // 100 mixed
  EXPECT_EQ(mixer.pendingFrames("fast"), 4900u);
  // 4900 + 6000 = 10900 frames would wait against none of "slow", so the excess over
  // kMaxLeadFrames goes.
  mixer.handle(chunk("fast", 6000, 0, 0), 3, &ring);
  EXPECT_EQ(mixer.pendingFrames("fast"), PageAudioMixer::kMaxLeadFrames);
  EXPECT_EQ(mixer.pendingFrames("slow"), 0u);
}

TEST_F(PageAudioTest, ACushionOfSilenceOnlyGoesIntoAnEmptyRingAndAFullRingDropsTheRest) {
  mixer.handle(chunk("a", 1024, 1, 1), 0, &ring);
  // The first chunk is still unread, so this one follows it without a second cushion.
  mixer.handle(chunk("a", 1024, 1, 1), 20, &ring);
  EXPECT_EQ(ring.queued(), PageAudioMixer::kCushionFrames + 2048);
  const std::vector<float> got = readAll(ring);
  EXPECT_EQ(got[2 * PageAudioMixer::kCushionFrames - 1], 0.0f);
  EXPECT_EQ(got[2 * PageAudioMixer::kCushionFrames], 1.0f);

  // 61440 more frames with no read between them; the ring stops one frame below its capacity.
  for (int i = 0; i < 60; ++i) mixer.handle(chunk("a", 1024, 1, 1), 40 + i, &ring);
  EXPECT_EQ(ring.queued(), ring.capacity() - 1);
}

TEST_F(PageAudioTest, AnUncapturableUrlIsLoggedOnce) {
  // Static, because a message handler is a plain function pointer and its lambda can capture
  // nothing.
  static QStringList lines;
  lines.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        lines << text;
      });
  mixer.handle(u"!https://other.site/a.mp3", 0, &ring);
  mixer.handle(u"!https://other.site/a.mp3", 1, &ring);
  mixer.handle(u"!https://other.site/b.mp3", 2, &ring);
  // Put back before the assertions, since a failing ASSERT leaves the test at once.
  qInstallMessageHandler(previous);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0],
            "Web Browser in1 - media from another site without CORS cannot be captured (no "
            "sound): https://other.site/a.mp3");
  EXPECT_EQ(ring.queued(), 0u);
}

}  // namespace
}  // namespace brv::browser
