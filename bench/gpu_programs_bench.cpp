// What one 1080p draw of each shader program costs on this device: CPU
// seconds of the whole process (a software renderer draws on threads of its
// own) and wall time per frame of one full-frame draw, submitted and waited
// for. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/gpu_programs_bench
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <ctime>

#include "gl_bench_main.h"
#include "render/compositor/program_blocks.h"
#include "render/gpu/gl_gpu.h"

using namespace brv;

namespace {

// Runs one full-frame draw per iteration with the shader program that the benchmark's argument
// selects. The textures and most parameter blocks are prepared once for all variants before the
// loop, and a switch then issues the one draw that is wanted. The process CPU clock is read before
// the pass and after the waiting submit, so the figure covers recording, drawing and waiting,
// while wall time comes from the benchmark library. The CPU total is turned into time per frame
// and megapixels per CPU second at the end.
constexpr int kW = 1920, kH = 1080;

// Sums the CPU time of all threads, so it can grow faster than the wall clock: four threads busy
// for 10 ms add 0.04 s.
double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The values serve as benchmark arguments and as indexes into names[]. A new variant needs its
// label at the same position there and a higher end in DenseRange, or runs get wrong labels or are
// left out.
enum Variant {
  kBlitBlended, kBlitOpaque, kBlitNearest, kCopy, kConvertI420, kYuvLuma, kProcess, kPlanes, kPlanesBlended, kBlur,
  kProcessColour, kProcessPlanes, kProcessKeyed, kBlurNarrow
};

// Everything made here is freed by hand at the end, so a return added in between would skip that.
// Without a device the function leaves before anything is created.
void BM_OneFullFrameDraw(benchmark::State& state) {
  const auto variant = static_cast<Variant>(state.range(0));
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  QByteArray rgba(kW * kH * 4, 0);
  for (int i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<char>(i * 7);
  GpuTex* picture = device->createTexture(kW, kH, TexFormat::RGBA8, false);
  device->upload(picture, rgba.constData(), kW * 4, {});
  GpuTex* planes[3] = {device->createTexture(kW, kH, TexFormat::R8, false),
                       device->createTexture(kW / 2, kH / 2, TexFormat::R8, false),
                       device->createTexture(kW / 2, kH / 2, TexFormat::R8, false)};
  // Each plane reads its bytes from the start of the RGBA buffer, one byte per pixel, with its own
  // width as the stride: 1920 for the first, 960 for the two chroma planes. The largest needs
  // 2,073,600 of the 8,294,400 bytes.
  for (int i = 0; i < 3; ++i) device->upload(planes[i], rgba.constData(), planes[i]->width, {});
  if (variant == kBlitNearest) picture->nearest = true;
  RenderTarget target;
  // The luma variant draws into a one-channel target, the others into RGBA.
  target.tex = device->createTexture(kW, kH, variant == kYuvLuma ? TexFormat::R8 : TexFormat::RGBA8, true);
  target.width = kW;
  target.height = kH;
  Gpu::Quad quad;
  quad.matrix = Mat3{{2, 0, -1, 0, 2, -1, 0, 0, 1}};
  render::BlitBlock blit;
  blit.sizePx = {kW, kH};
  render::ConvertBlock convert;
  convert.format = 4;
  convert.width = kW;
  render::ProcessBlock process;
  process.alpha = 1;
  process.stretch = {0, 1};
  process.texel = {1.0f / kW, 1.0f / kH};
  process.ccOn = 1;
  process.gain = {1, 1, 1, 1};
  process.gamma = {1, 1, 1, 1};
  // Passed to the Yuv program as raw bytes, so the order of the fields matters.
  struct {
    float texel[2] = {1.0f / kW, 1.0f / kH};
    int plane = 0;
  } yuv;
  const render::PlanesBlock planesBlock;
  double cpu = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const double before = processCpu();
    device->beginPass(target, false, 0, 0, 0, 0);
    switch (variant) {
      case kBlitBlended:
      case kBlitOpaque:
      case kBlitNearest:
        device->draw(Prog::Blit, quad, &blit, sizeof(blit), &picture, 1, variant == kBlitBlended, nullptr);
        break;
      case kCopy:
        device->draw(Prog::Copy, quad, nullptr, 0, &picture, 1, false, nullptr);
        break;
      case kConvertI420:
        device->draw(Prog::Convert, quad, &convert, sizeof(convert), planes, 3, false, nullptr);
        break;
      case kYuvLuma:
        device->draw(Prog::Yuv, quad, &yuv, sizeof(yuv), &picture, 1, false, nullptr);
        break;
      case kPlanes:
      case kPlanesBlended:
        device->draw(Prog::Planes, quad, &planesBlock, sizeof(planesBlock), planes, 3, variant == kPlanesBlended,
                     nullptr);
        break;
      case kBlur: {
        // Built inside the timed part, so preparing the block counts as a cost of the draw. The
        // narrow variant below takes the same step of one pixel along x and the same radius, which
        // makes the two figures comparable.
        const render::BlurBlock blur = render::blurBlock({1.0f / kW, 0}, 3.2);
        device->draw(Prog::Blur, quad, &blur, sizeof(blur), &picture, 1, false, nullptr);
        break;
      }
      case kBlurNarrow: {
        const render::BlurBlock blur = *render::narrowBlurBlock({1.0f / kW, 0}, 3.2);
        device->draw(Prog::BlurNarrow, quad, &blur, sizeof(blur), &picture, 1, false, nullptr);
        break;
      }
      case kProcess: {
        GpuTex* textures[] = {picture, picture};
        device->draw(Prog::Process, quad, &process, sizeof(process), textures, 2, true, nullptr);
        break;
      }
      case kProcessColour: {
        GpuTex* textures[] = {picture, picture, picture};
        device->draw(Prog::ProcessColour, quad, &process, sizeof(process), textures, 3, true, nullptr);
        break;
      }
      case kProcessPlanes:
      case kProcessKeyed: {
        // Luma, second chroma, first chroma.
        GpuTex* textures[] = {planes[0], planes[2], planes[1]};
        // A copy, so the plane and key settings stay out of the block that the other Process
        // variants share. The plain and keyed variants use one program and differ only in the key
        // and hue values set below.
        render::ProcessBlock block = process;
        block.yuv = 1;
        block.red = planesBlock.red;
        block.green = planesBlock.green;
        block.blue = planesBlock.blue;
        if (variant == kProcessKeyed) {
          block.keyOn = 1;
          block.keyColourTol = {0, 1, 0, 0.5f};
          block.keyRGBSoft = {0, 0, 0, 0.05f};
          block.hue = 0.17f;
        }
        device->draw(Prog::ProcessPlanes, quad, &block, sizeof(block), textures, 3, true, nullptr);
        break;
      }
    }
    device->submit(true);
    // Read after submit(true) has waited, so that work done on the renderer's threads for this
    // frame is included.
    cpu += processCpu() - before;
    ++frames;
  }
  static const char* names[] = {"Blit blended", "Blit unblended", "Blit nearest",
                                "Copy",         "Convert I420",   "Yuv luma",
                                "Process (correction on)", "Planes I420 unblended", "Planes I420 blended",
                                "Blur (one direction, radius 3.2)", "ProcessColour (correction on)",
                                "ProcessPlanes I420 (correction on)", "ProcessPlanes I420 (correction, hue, key on)",
                                "BlurNarrow (one direction, radius 3.2)"};
  state.SetLabel(names[variant]);
  // Both figures fall back to 0 rather than divide by zero. A frame is 2.0736 megapixels, so 100
  // frames in 2 CPU seconds give 20 ms per frame and 103.68 megapixels per CPU second.
  state.counters["cpu_ms_per_frame"] = frames ? 1000 * cpu / frames : 0;
  state.counters["mpx_per_cpu_s"] = cpu > 0 ? frames * (kW * kH / 1e6) / cpu : 0;
  device->destroyTexture(target.tex);
  device->destroyTexture(picture);
  for (GpuTex*& p : planes) device->destroyTexture(p);
  // The shared device pointer is cleared before the release, so that it does not outlive the
  // device.
  setGpu(nullptr);
  device->release();
}
// Both ends are included, which gives one run for each of the 14 variants.
BENCHMARK(BM_OneFullFrameDraw)->DenseRange(0, 13)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runGlBenchmarks(argc, argv, 1.0); }
