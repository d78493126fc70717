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
#include <cstring>

#include "render/gpu/gl_gpu.h"
#include "render/gpu/shader_pack.h"

using namespace brv;

namespace {

constexpr int kW = 1920, kH = 1080, kDraws = 10;

QByteArray picture() {
  QByteArray p(kW * kH * 4, 0);
  for (int i = 0; i < p.size(); ++i) p[i] = static_cast<char>(i * 7);
  return p;
}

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

void BM_GlGpuFrame(benchmark::State& state) {
  std::string error;
  auto gpu = GlGpu::make(&error);
  if (!gpu) {
    state.SkipWithError(error.c_str());
    return;
  }
  const QByteArray pic = picture();
  GpuTex* src = gpu->createTexture(kW, kH, TexFormat::RGBA8, false);
  gpu->upload(src, pic.constData(), kW * 4, {});
  GpuTex* dst = gpu->createTexture(kW, kH, TexFormat::RGBA8, true);
  RenderTarget rt;
  rt.tex = dst;
  rt.width = kW;
  rt.height = kH;
  Gpu::Quad quad;
  quad.matrix = Mat3{{2, 0, -1, 0, 2, -1, 0, 0, 1}};
  const BlitBlock block;
  GpuTex* textures[] = {src};
  qsizetype bytes = 0;
  for (auto _ : state) {
    gpu->beginPass(rt, true, 0, 0, 0, 1);
    for (int i = 0; i < kDraws; ++i)
      gpu->draw(Prog::Blit, quad, &block, sizeof(block), textures, 1, true, nullptr);
    gpu->readBack(dst, [&](const QByteArray& b) { bytes = b.size(); });
    gpu->submit(true);
  }
  if (bytes != qsizetype(kW) * kH * 4) state.SkipWithError("read-back missing");
  gpu->destroyTexture(src);
  gpu->destroyTexture(dst);
  gpu->release();
}
BENCHMARK(BM_GlGpuFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same frame with plain GL: one program, a framebuffer, a pixel-pack
// buffer and a fence per frame.
void BM_RawGlFrame(benchmark::State& state) {
  QOpenGLContext ctx;
  ctx.setFormat(QSurfaceFormat::defaultFormat());
  QOffscreenSurface surface;
  surface.setFormat(ctx.format());
  surface.create();
  if (!ctx.create() || !ctx.makeCurrent(&surface)) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(&ctx);
  gl->initializeOpenGLFunctions();
  const QShaderKey key(QShader::GlslShader, QShaderVersion(330));
  const QByteArray vsText = loadShaderPack("quad.vert").shader(key).shader();
  const QByteArray fsText = loadShaderPack("blit.frag").shader(key).shader();
  auto compile = [&](GLenum stage, const QByteArray& text) {
    const GLuint s = gl->glCreateShader(stage);
    const char* t = text.constData();
    gl->glShaderSource(s, 1, &t, nullptr);
    gl->glCompileShader(s);
    return s;
  };
  const GLuint program = gl->glCreateProgram();
  const GLuint vs = compile(GL_VERTEX_SHADER, vsText), fs = compile(GL_FRAGMENT_SHADER, fsText);
  gl->glAttachShader(program, vs);
  gl->glAttachShader(program, fs);
  gl->glBindAttribLocation(program, 0, "a_pos");
  gl->glLinkProgram(program);
  gl->glUseProgram(program);
  auto loc = [&](const char* name) { return gl->glGetUniformLocation(program, name); };
  const GLint lm0 = loc("vsu.m0"), lm1 = loc("vsu.m1"), lm2 = loc("vsu.m2");
  const GLint luv = loc("vsu.uvRect"), lrot = loc("vsu.rot"), ltint = loc("fsu.u_tint");
  const GLint lsize = loc("fsu.u_sizePx"), lopacity = loc("fsu.u_opacity");
  const float m0[4] = {2, 0, 0, 0}, m1[4] = {0, 2, 0, 0}, m2[4] = {-1, -1, 1, 0};
  const float uv[4] = {0, 0, 1, 1}, rot[4] = {0, 0, 0.35f, 1};
  const BlitBlock block;

  const float square[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  GLuint vao = 0, vbo = 0;
  gl->glGenVertexArrays(1, &vao);
  gl->glBindVertexArray(vao);
  gl->glGenBuffers(1, &vbo);
  gl->glBindBuffer(GL_ARRAY_BUFFER, vbo);
  gl->glBufferData(GL_ARRAY_BUFFER, sizeof(square), square, GL_STATIC_DRAW);
  gl->glEnableVertexAttribArray(0);
  gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

  const QByteArray pic = picture();
  GLuint tex[2], fbo = 0, pbo = 0;
  gl->glGenTextures(2, tex);
  for (int i = 0; i < 2; ++i) {
    gl->glBindTexture(GL_TEXTURE_2D, tex[i]);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     i == 0 ? pic.constData() : nullptr);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  gl->glGenFramebuffers(1, &fbo);
  gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[1], 0);
  gl->glGenBuffers(1, &pbo);
  gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
  gl->glBufferData(GL_PIXEL_PACK_BUFFER, kW * kH * 4, nullptr, GL_STREAM_READ);
  gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);

  qsizetype bytes = 0;
  for (auto _ : state) {
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl->glViewport(0, 0, kW, kH);
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl->glBindTexture(GL_TEXTURE_2D, tex[0]);
    for (int i = 0; i < kDraws; ++i) {
      gl->glUniform4fv(lm0, 1, m0);
      gl->glUniform4fv(lm1, 1, m1);
      gl->glUniform4fv(lm2, 1, m2);
      gl->glUniform4fv(luv, 1, uv);
      gl->glUniform4fv(lrot, 1, rot);
      gl->glUniform4fv(ltint, 1, block.tint);
      gl->glUniform2fv(lsize, 1, block.sizePx);
      gl->glUniform1f(lopacity, block.opacity);
      gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    gl->glDisable(GL_BLEND);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
    gl->glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLsync fence = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl->glFlush();
    gl->glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
    gl->glDeleteSync(fence);
    const void* p = gl->glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, kW * kH * 4, GL_MAP_READ_BIT);
    QByteArray copy(static_cast<const char*>(p), kW * kH * 4);
    bytes = copy.size();
    gl->glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  }
  benchmark::DoNotOptimize(bytes);
  gl->glDeleteBuffers(1, &pbo);
  gl->glDeleteBuffers(1, &vbo);
  gl->glDeleteVertexArrays(1, &vao);
  gl->glDeleteFramebuffers(1, &fbo);
  gl->glDeleteTextures(2, tex);
  gl->glDeleteShader(vs);
  gl->glDeleteShader(fs);
  gl->glDeleteProgram(program);
  ctx.doneCurrent();
}
BENCHMARK(BM_RawGlFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  QSurfaceFormat::setDefaultFormat(format);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
