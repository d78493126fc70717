// One 1080p frame of 10 textured draws and one read-back: GlGpu against the
// same work done with raw GL calls, in the same run. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/gpu_frame_bench
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>
#include <chrono>
#include <cstring>

#include "render/gpu/gl_gpu.h"
#include "render/gpu/shader_pack.h"
#include "gl_bench_main.h"

using namespace brv;

namespace {

// Times the same 1080p frame twice per iteration, once through GlGpu and once with direct GL calls
// in a context of its own. Both sides start from the same generated pixels, blend ten quads at
// opacity 0.5 into an off-screen texture, wait for the GPU and return the number of bytes read
// back. A frame may only run after its init() has succeeded, and it makes its own context current
// first because the two take turns on one thread. The byte counts are summed and checked at the
// end, so a missing read-back fails the run.
constexpr int kW = 1920, kH = 1080, kDraws = 10;

// Byte i holds i * 7 modulo 256, so the first pixel is 0, 7, 14, 21 and alpha varies along with
// the colours. A row has 7680 bytes and 7680 * 7 is a multiple of 256, so all rows are alike.
QByteArray picture() {
  QByteArray p(kW * kH * 4, 0);
  for (int i = 0; i < p.size(); ++i) p[i] = static_cast<char>(i * 7);
  return p;
}

// DeviceFrame passes this struct as raw bytes (76 of them), so the order and size of the fields
// are part of the contract with the Blit program. RawFrame sends only tint, sizePx and opacity;
// the other fields are zero here, which is also what GL gives a uniform nobody has set since the
// link.
struct BlitBlock {
  float tint[4] = {1, 1, 1, 1};
  float borderColour[4] = {0, 0, 0, 0};
  float fill[4] = {0, 0, 0, 0};
  float sizePx[2] = {kW, kH};
  float opacity = 0.5f;
  float border = 0;
  float radius = 0;
  int noTex = 0;
  int swapRB = 0;
};

// The device under test: one frame through GlGpu.
class DeviceFrame {
 public:
  bool init(std::string* error) {
    gpu_ = GlGpu::make(error);
    if (!gpu_) return false;
    const QByteArray pic = picture();
    src_ = gpu_->createTexture(kW, kH, TexFormat::RGBA8, false);
    gpu_->upload(src_, pic.constData(), kW * 4, {});
    rt_.tex = gpu_->createTexture(kW, kH, TexFormat::RGBA8, true);
    rt_.width = kW;
    rt_.height = kH;
    // Written row by row: x becomes 2x - 1 and y becomes 2y - 1, so the unit square fills clip
    // space from -1 to 1. RawFrame sends the same matrix as the columns m0, m1 and m2.
    quad_.matrix = Mat3{{2, 0, -1, 0, 2, -1, 0, 0, 1}};
    return true;
  }
  // Without a device, after a failed make(), there is nothing to free. Otherwise the textures go
  // back before the device that made them is released.
  ~DeviceFrame() {
    if (!gpu_) return;
    gpu_->destroyTexture(src_);
    gpu_->destroyTexture(rt_.tex);
    gpu_->release();
  }
  qsizetype frame() {
    gpu_->makeCurrent();
    qsizetype bytes = 0;
    GpuTex* textures[] = {src_};
    gpu_->beginPass(rt_, true, 0, 0, 0, 1);
    for (int i = 0; i < kDraws; ++i)
      gpu_->draw(Prog::Blit, quad_, &block_, sizeof(block_), textures, 1, true, nullptr);
    // The callback writes to a local by reference, so it has to run before frame() returns; the
    // waiting submit below is what the count relies on. If it never ran, bytes would stay 0 and
    // the final check would report it.
    gpu_->readBack(rt_.tex, [&](const QByteArray& b) { bytes = b.size(); });
    gpu_->submit(true);
    return bytes;
  }

 private:
  std::unique_ptr<GlGpu> gpu_;
  GpuTex* src_ = nullptr;
  RenderTarget rt_;
  Gpu::Quad quad_;
  BlitBlock block_;
};

// The same frame with plain GL: one program, a framebuffer, a pixel-pack
// buffer and a fence per frame.
class RawFrame {
 public:
  // The context must exist and be current before the function table is fetched and any object is
  // made. On an early return gl_ is still null, which tells the destructor that there is nothing
  // to delete.
  bool init() {
    ctx_.setFormat(QSurfaceFormat::defaultFormat());
    surface_.setFormat(ctx_.format());
    surface_.create();
    if (!ctx_.create() || !ctx_.makeCurrent(&surface_)) return false;
    gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(&ctx_);
    gl_->initializeOpenGLFunctions();
    const QShaderKey key(QShader::GlslShader, QShaderVersion(330));
    program_ = gl_->glCreateProgram();
    const GLuint vs = compile(GL_VERTEX_SHADER, loadShaderPack("quad.vert").shader(key).shader());
    const GLuint fs = compile(GL_FRAGMENT_SHADER, loadShaderPack("blit.frag").shader(key).shader());
    gl_->glAttachShader(program_, vs);
    gl_->glAttachShader(program_, fs);
    // An attribute binding only takes effect at the next link, so it has to come before
    // glLinkProgram. Slot 0 is the one the vertex array fills below.
    gl_->glBindAttribLocation(program_, 0, "a_pos");
    gl_->glLinkProgram(program_);
    // The shaders are still attached, so GL only marks them here and frees them together with the
    // program.
    gl_->glDeleteShader(vs);
    gl_->glDeleteShader(fs);
    // A name the linked program does not use gives -1, and glUniform calls ignore that location.
    auto loc = [&](const char* name) { return gl_->glGetUniformLocation(program_, name); };
    lm0_ = loc("vsu.m0");
    lm1_ = loc("vsu.m1");
    lm2_ = loc("vsu.m2");
    luv_ = loc("vsu.uvRect");
    lrot_ = loc("vsu.rot");
    ltint_ = loc("fsu.u_tint");
    lsize_ = loc("fsu.u_sizePx");
    lopacity_ = loc("fsu.u_opacity");

    // Corners in triangle strip order: the first three points make one half of the unit square,
    // the last three the other.
    const float square[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    gl_->glGenVertexArrays(1, &vao_);
    // Bound before the attribute calls because the vertex array records them; frame() then only
    // has to bind it again.
    gl_->glBindVertexArray(vao_);
    gl_->glGenBuffers(1, &vbo_);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl_->glBufferData(GL_ARRAY_BUFFER, sizeof(square), square, GL_STATIC_DRAW);
    gl_->glEnableVertexAttribArray(0);
    gl_->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    const QByteArray pic = picture();
    gl_->glGenTextures(2, tex_);
    for (int i = 0; i < 2; ++i) {
      gl_->glBindTexture(GL_TEXTURE_2D, tex_[i]);
      gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        i == 0 ? pic.constData() : nullptr);
      // The default minifying filter needs mipmaps, and these textures have only level 0, so
      // without this line they would be incomplete.
      gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    gl_->glGenFramebuffers(1, &fbo_);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl_->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_[1], 0);
    gl_->glGenBuffers(1, &pbo_);
    gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo_);
    gl_->glBufferData(GL_PIXEL_PACK_BUFFER, kW * kH * 4, nullptr, GL_STREAM_READ);
    gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl_->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return true;
  }
  ~RawFrame() {
    // The delete calls act on the current context, so this one has to be current before they run.
    if (!gl_ || !ctx_.makeCurrent(&surface_)) return;
    gl_->glDeleteBuffers(1, &pbo_);
    gl_->glDeleteBuffers(1, &vbo_);
    gl_->glDeleteVertexArrays(1, &vao_);
    gl_->glDeleteFramebuffers(1, &fbo_);
    gl_->glDeleteTextures(2, tex_);
    gl_->glDeleteProgram(program_);
    ctx_.doneCurrent();
  }
  qsizetype frame() {
    ctx_.makeCurrent(&surface_);
    const float m0[4] = {2, 0, 0, 0}, m1[4] = {0, 2, 0, 0}, m2[4] = {-1, -1, 1, 0};
    const float uv[4] = {0, 0, 1, 1}, rot[4] = {0, 0, 0.35f, 1};
    gl_->glUseProgram(program_);
    gl_->glBindVertexArray(vao_);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl_->glViewport(0, 0, kW, kH);
    gl_->glClearColor(0, 0, 0, 1);
    gl_->glClear(GL_COLOR_BUFFER_BIT);
    gl_->glEnable(GL_BLEND);
    // Source colours count as already multiplied by alpha: the result is source + target * (1 -
    // source alpha).
    gl_->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl_->glBindTexture(GL_TEXTURE_2D, tex_[0]);
    // The uniforms are sent again for each draw although they never change, as GlGpu is also
    // handed its quad and block on each draw.
    for (int i = 0; i < kDraws; ++i) {
      gl_->glUniform4fv(lm0_, 1, m0);
      gl_->glUniform4fv(lm1_, 1, m1);
      gl_->glUniform4fv(lm2_, 1, m2);
      gl_->glUniform4fv(luv_, 1, uv);
      gl_->glUniform4fv(lrot_, 1, rot);
      gl_->glUniform4fv(ltint_, 1, block_.tint);
      gl_->glUniform2fv(lsize_, 1, block_.sizePx);
      gl_->glUniform1f(lopacity_, block_.opacity);
      gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    gl_->glDisable(GL_BLEND);
    gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo_);
    // With a pixel-pack buffer bound, the null pointer means offset 0 in that buffer, not client
    // memory.
    gl_->glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Placed after glReadPixels so that the fence covers the transfer as well as the draws. The
    // wait is limited to 1,000,000,000 ns, one second.
    GLsync fence = gl_->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl_->glFlush();
    gl_->glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
    gl_->glDeleteSync(fence);
    const void* p = gl_->glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, kW * kH * 4, GL_MAP_READ_BIT);
    // The mapped pointer dies with glUnmapBuffer, so the pixels are copied first, inside the timed
    // span. A null pointer from a failed map gives an empty array, whose size of 0 shows up in the
    // byte check.
    const QByteArray copy(static_cast<const char*>(p), kW * kH * 4);
    gl_->glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return copy.size();
  }

 private:
  GLuint compile(GLenum stage, const QByteArray& text) {
    const GLuint s = gl_->glCreateShader(stage);
    const char* t = text.constData();
    gl_->glShaderSource(s, 1, &t, nullptr);
    gl_->glCompileShader(s);
    return s;
  }

  QOpenGLContext ctx_;
  QOffscreenSurface surface_;
  QOpenGLFunctions_3_3_Core* gl_ = nullptr;
  GLuint program_ = 0, vao_ = 0, vbo_ = 0, fbo_ = 0, pbo_ = 0, tex_[2] = {0, 0};
  GLint lm0_ = -1, lm1_ = -1, lm2_ = -1, luv_ = -1, lrot_ = -1, ltint_ = -1, lsize_ = -1,
        lopacity_ = -1;
  BlitBlock block_;
};

// Alternates the two frames so that both see the same machine load; the
// counters give each one's mean and their ratio (target: at most 1.2).
void BM_FrameGlGpuAgainstRawGl(benchmark::State& state) {
  std::string error;
  DeviceFrame device;
  RawFrame raw;
  // The raw context is only tried once the device is up. An empty error text therefore means that
  // RawFrame failed, and the general message is used.
  if (!device.init(&error) || !raw.init()) {
    state.SkipWithError(error.empty() ? "no OpenGL context" : error.c_str());
    return;
  }
  double deviceMs = 0, rawMs = 0;
  qsizetype bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    bytes += device.frame();
    // This one reading ends the device's span and starts the raw one, so no time falls between
    // them.
    auto t1 = std::chrono::steady_clock::now();
    bytes += raw.frame();
    auto t2 = std::chrono::steady_clock::now();
    deviceMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    rawMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  // Each iteration must bring back two frames of 1920 * 1080 * 4 = 8,294,400 bytes, 16,588,800
  // together.
  if (bytes != qsizetype(n) * 2 * kW * kH * 4) state.SkipWithError("read-back missing");
  state.counters["glgpu_ms"] = deviceMs / n;
  state.counters["raw_gl_ms"] = rawMs / n;
  state.counters["ratio"] = deviceMs / rawMs;
}
BENCHMARK(BM_FrameGlGpuAgainstRawGl)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks(argc, argv, 3.0); }
