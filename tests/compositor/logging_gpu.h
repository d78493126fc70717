// A recording Gpu that also keeps every pass and draw of a frame, with the
// fragment block of each draw, so that tests can follow what was drawn
// where; and a small builder of frame states with solid-colour frames.
#pragma once

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compositor_fakes.h"
#include "engine/plan/frame_plan.h"
#include "engine/sources/frame_feed.h"
#include "engine/sources/video_frame.h"

namespace brv::test {

class LoggingGpu : public RecordingGpu {
 public:
  struct Pass {
    const GpuTex* target = nullptr;
    bool clear = false;
    std::array<float, 4> colour{};
  };
  struct Draw {
    std::size_t pass = 0;
    Prog program = Prog::Blit;
    std::vector<const GpuTex*> textures;
    std::vector<char> block;
    bool blend = false;
  };

  void beginPass(const RenderTarget& t, bool clear, float r, float g, float b, float a) override {
    RecordingGpu::beginPass(t, clear, r, g, b, a);
    passList.push_back({t.tex, clear, {r, g, b, a}});
  }
  void draw(Prog p, const Quad& quad, const void* block, size_t size, GpuTex* const* textures,
            size_t count, bool blend, const QRect* scissor) override {
    RecordingGpu::draw(p, quad, block, size, textures, count, blend, scissor);
    Draw d;
    d.pass = passList.size() - 1;
    d.program = p;
    for (size_t i = 0; i < count; ++i) d.textures.push_back(textures[i]);
    d.block.assign(static_cast<const char*>(block), static_cast<const char*>(block) + size);
    d.blend = blend;
    draws.push_back(std::move(d));
    quads.push_back(quad);
  }
  void upload(GpuTex* t, const void* data, int stride, const std::shared_ptr<void>& keep) override {
    RecordingGpu::upload(t, data, stride, keep);
    ++uploads;
  }
  void clearLog() {
    passList.clear();
    draws.clear();
    quads.clear();
  }
  int drawsOf(Prog p) const {
    int n = 0;
    for (const Draw& d : draws) n += d.program == p ? 1 : 0;
    return n;
  }
  const GpuTex* targetOf(const Draw& d) const { return passList[d.pass].target; }
  template <typename T>
  T blockOf(const Draw& d) const {
    T t{};
    std::memcpy(&t, d.block.data(), std::min(sizeof(T), d.block.size()));
    return t;
  }

  // One line per pass and per draw, with the textures named by `names`.
  std::string text(const std::map<const GpuTex*, std::string>& names) const {
    static const char* programs[] = {"Convert", "Process", "Blit", "Transition", "Blur",
                                     "Lut",     "Yuv",     "Copy", "Planes", "ProcessColour",
                                     "ProcessPlanes", "BlurNarrow"};
    static_assert(std::size(programs) == kProgCount);
    auto name = [&](const GpuTex* t) -> std::string {
      if (!t) return "-";
      const auto n = names.find(t);
      return n == names.end() ? "plane" : n->second;
    };
    std::ostringstream out;
    std::size_t next = 0;
    for (std::size_t p = 0; p < passList.size(); ++p) {
      const Pass& pass = passList[p];
      out << "pass " << name(pass.target);
      if (pass.clear)
        out << " clear " << pass.colour[0] << "," << pass.colour[1] << "," << pass.colour[2]
            << "," << pass.colour[3];
      out << "\n";
      for (; next < draws.size() && draws[next].pass == p; ++next) {
        const Draw& d = draws[next];
        out << "  " << programs[static_cast<int>(d.program)];
        const std::size_t shown = d.program == Prog::Convert ? 1 : d.textures.size();
        for (std::size_t i = 0; i < shown && i < d.textures.size(); ++i)
          out << " " << name(d.textures[i]);
        out << (d.blend ? " blend" : " copy") << "\n";
      }
    }
    return out.str();
  }

  std::vector<Pass> passList;
  std::vector<Draw> draws;
  std::vector<Quad> quads;
  int uploads = 0;
};

// A solid RGBA frame of w x h.
inline std::shared_ptr<const VideoFrame> solidFrame(int w, int h, std::uint8_t r, std::uint8_t g,
                                                    std::uint8_t b, std::uint8_t a = 255) {
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < pixels->size(); i += 4) {
    (*pixels)[i] = r;
    (*pixels)[i + 1] = g;
    (*pixels)[i + 2] = b;
    (*pixels)[i + 3] = a;
  }
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::Rgba;
  f->width = w;
  f->height = h;
  f->data[0] = pixels->data();
  f->stride[0] = w * 4;
  f->owner = pixels;
  return f;
}

// A mix whose program shows `active`.
inline MixPlan mixPlan(const std::string& key, const std::string& active,
                       const std::string& preview = {}) {
  MixPlan mix;
  mix.key = key;
  mix.program.active = active;
  mix.previewKey = preview;
  return mix;
}

// Builds the frame state of a plan.
struct SceneBuilder {
  std::shared_ptr<FrameState> state = std::make_shared<FrameState>();

  InputState& add(const std::string& key, const std::string& type = "Colour") {
    state->index.emplace(key, state->inputs.size());
    InputState in;
    in.key = key;
    in.title = key;
    in.type = type;
    in.number = static_cast<int>(state->inputs.size()) + 1;
    state->inputs.push_back(in);
    return state->inputs.back();  // valid until the next add
  }
  InputState& at(const std::string& key) { return state->inputs[state->index.at(key)]; }
  SourceSnap& snap(const std::string& key, std::shared_ptr<const VideoFrame> frame,
                   std::uint64_t generation = 1) {
    SourceSnap& s = state->sources[key];
    s.frame = std::move(frame);
    s.generation = generation;
    return s;
  }
  // Every source shows a new picture, as live ones do in each frame: a
  // frame of the scene then never equals the one before. Fixtures that draw
  // frames call it for each frame while `livePictures` is set.
  bool livePictures = false;
  void advance() {
    // A scene without pictures gets a new one in each input all the same
    // (with no frame, so nothing more is drawn): what the program shows
    // changes, not only what no input shows.
    if (state->sources.empty())
      for (const InputState& input : state->inputs) state->sources[input.key];
    for (auto& [key, s] : state->sources) ++s.generation;
  }
  void layer(const std::string& key, int index, const std::string& input) {
    at(key).layers[static_cast<size_t>(index)].input = input;
  }
};

}  // namespace brv::test
