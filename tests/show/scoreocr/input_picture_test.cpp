// The picture of an input: its source's newest frame, converted on the
// calling thread and only read.
#include <gtest/gtest.h>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "show/scoreocr/input_picture.h"

using namespace brv;

namespace {

// Publishes one hand-built NV12 frame on a source made through the engine's registry, then asks
// for the input's picture by key. The picture must have the right size, format and colour, and the
// published frame must keep its bytes. An unknown key, or a source whose frame was taken away,
// must give a null picture. The class adds nothing to Source, so the test decides which frame is
// the newest.
class StillSource : public Source {
 public:
  explicit StillSource(const InputState& in) : Source(in) {}
};

}  // namespace

TEST(OcrInputPicture, TheSourcesNewestFrame) {
  Engine& engine = Engine::get();
  engine.sourceTypes().add({"OcrStill", std::nullopt, [](const InputState& in) {
                              return std::make_unique<StillSource>(in);
                            }});
  Store& store = Store::get();
  InputState input;
  input.key = "board";
  input.title = "Board";
  input.type = "OcrStill";
  store.production.inputs.push_back(input);
  store.renumber();
  engine.sources().createSource(store.production.inputs.back());
  Source* source = engine.sources().source("board");
  ASSERT_NE(source, nullptr);

  auto frame = std::make_shared<VideoFrame>();
  // NV12 holds a full-size luma plane, 64 x 36 = 2304 bytes, then interleaved chroma at half
  // height, 64 x 18 = 1152 bytes.
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(64 * 36 + 64 * 18);
  frame->format = PixFmt::Nv12;
  frame->width = 64;
  frame->height = 36;
  frame->data[0] = pixels->data();
  frame->data[1] = pixels->data() + 64 * 36;
  frame->stride[0] = frame->stride[1] = 64;
  // The data pointers point into this vector, so the frame must share its ownership to stay valid
  // after the test's own pointer is gone.
  frame->owner = pixels;
  // In limited range luma 235 with neutral chroma 128 is full white. Read as full range it would
  // be a light grey and the 0xFFFFFF check below would fail.
  frame->fullRange = false;
  std::fill_n(frame->data[0], frame->stride[0] * 36, 235);
  std::fill_n(frame->data[1], frame->stride[1] * 18, 128);
  // The copy is taken before publishing, because the frame pointer is moved away there.
  const std::vector<std::uint8_t> before(frame->data[0], frame->data[0] + frame->stride[0] * 36);
  source->publish(std::move(frame));

  const QImage picture = ocr::inputPicture(engine, "board");
  ASSERT_EQ(picture.size(), QSize(64, 36));
  EXPECT_EQ(picture.format(), QImage::Format_RGB32);
  EXPECT_EQ(picture.pixel(63, 35) & 0xFFFFFF, 0xFFFFFFu);
  const auto held = source->feed->current();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), held->data[0]));
  // No such input; and no compositor to draw one that has no frame.
  EXPECT_TRUE(ocr::inputPicture(engine, "nothing").isNull());
  source->feed->setLatest(nullptr);
  EXPECT_TRUE(ocr::inputPicture(engine, "board").isNull());
}
