// The OpenGL 3.3 core back end: passes and draws are recorded in memory and
// replayed with plain GL calls at `submit`; read-backs go through
// pixel-pack buffers and fences, at most three frames in flight.
#pragma once

#include <QtGui/private/qshaderdescription_p.h>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "render/gpu/gpu.h"

namespace brv {

class GlTex : public GpuTex {
 public:
  GLuint tex = 0;
  GLuint fbo = 0;
  GLenum filter = GL_LINEAR;
  bool borrowed = false;  // a view whose names belong to a surface
  // Pixels the texture holds that were not given to OpenGL yet: a pass
  // started from them drew nothing over them and nothing has read them.
  // Never for a texture named to another context (`named`), which may read
  // it at any time.
  std::shared_ptr<const QByteArray> unloaded;
  int unloadedStride = 0;
  std::atomic<bool> named{false};
};

class GlGpu : public Gpu {
 public:
  ~GlGpu() override;

  // Null with the reason in `error` when the device cannot be made.
  static std::unique_ptr<GlGpu> make(std::string* error);

  void release() override;
  bool isMetal() const override { return false; }
  QString description() const override { return description_; }
  QString vendor() const override { return vendor_; }
  int maxTextureSize() const override { return maxTextureSize_; }
  bool makeCurrent() override;
  void moveToThread(QThread* thread) override;

  GpuTex* createTexture(int width, int height, TexFormat format, bool renderTarget) override;
  void destroyTexture(GpuTex*& texture) override;
  void upload(GpuTex* texture, const void* data, int strideBytes,
              const std::shared_ptr<void>& keepAlive) override;
  GpuTex* defaultTexture() override { return defaultTex_; }
  quint64 nativeTexture(GpuTex* texture) override;
  bool nativeSurfaces() const override { return false; }
  GpuTex* surfaceTexture(void* surface, int plane, TexFormat format, bool renderTarget) override;
  std::shared_ptr<void> newSurface(unsigned fourcc, int width, int height) override;

  bool takesPassPixels() const override { return true; }
  bool beginPassFrom(const RenderTarget& target, std::shared_ptr<const QByteArray> rgba,
                     int strideBytes) override;
  std::shared_ptr<const QByteArray> pendingFill(const GpuTex* texture,
                                                int* strideBytes) const override;
  void beginPass(const RenderTarget& target, bool clear, float r, float g, float b,
                 float a) override;
  void draw(Prog program, const Quad& quad, const void* fsBlock, size_t fsSize,
            GpuTex* const* textures, size_t count, bool blend, const QRect* scissor) override;
  void readBack(GpuTex* texture, std::function<void(const QByteArray&)> done) override;
  void afterFrame(std::function<void()> fn) override;
  quint64 submit(bool wait) override;
  bool hasPendingWork() const override;
  bool readsInFlight() const override;
  void poll() override;

  // Screens: each has its own context, sharing with the device's, made and
  // used only on the screen's present thread; `retain` copies a picture
  // into a pooled texture with a fence that `present` waits on.
  bool screensSupported() const override { return ctx_ != nullptr; }
  void* createScreen(void* window) override;
  void resizeScreen(void* screen, int width, int height, double scale) override;
  void destroyScreen(void* screen) override;
  std::shared_ptr<void> retain(GpuTex* texture) override;
  bool present(void* screen, const std::shared_ptr<void>& retained, int sourceWidth,
               int sourceHeight, bool limited, int barLevel) override;
  void releaseScreen(void* screen) override;
  struct RetainPool;
  // Pictures the screens showed by putting them on their X window without
  // OpenGL (a CPU picture filling the screen pixel for pixel on a software
  // renderer), and whether screens made from now on may (they may unless
  // told otherwise).
  std::uint64_t windowPuts() const;
  void setWindowPuts(bool allowed);

  // One uniform of a program, found by reflection.
  struct Uniform {
    GLint location = -1;
    QShaderDescription::VariableType type = QShaderDescription::Unknown;
    int offset = 0;
    int count = 1;
  };
  struct Program {
    GLuint id = 0;
    std::vector<Uniform> vs;
    std::vector<Uniform> fs;
    int fsSize = 0;
  };

 private:
  GlGpu() = default;
  bool init(std::string* error);
  bool buildPrograms(std::string* error);
  void setUniforms(const std::vector<Uniform>& table, const char* bytes);
  void deleteTextureNow(GlTex* t);
  void ensureFramebuffer(GlTex* t);
  void completeFrames(quint64 target);
  void releaseRetainPool();

  struct Draw {
    Prog program = Prog::Blit;
    bool blend = false;
    bool hasScissor = false;
    QRect scissor;
    GlTex* tex[3] = {nullptr, nullptr, nullptr};
    VsBlock vs{};
    size_t fsOffset = 0;
  };
  struct Pass {
    GlTex* target = nullptr;
    bool clear = false;
    float rgba[4] = {0, 0, 0, 0};
    int width = 0;
    int height = 0;
    std::shared_ptr<const QByteArray> fill;  // the target's pixels first, else null
    int fillStride = 0;
    std::vector<Draw> draws;
  };
  struct ReadRequest {
    GlTex* texture = nullptr;
    std::function<void(const QByteArray&)> done;
  };
  struct Read {
    GLuint buffer = 0;
    GLsizeiptr bytes = 0;
    std::function<void(const QByteArray&)> done;
    GLsync fence = nullptr;  // passed once the read has landed in the buffer
  };
  struct Frame {
    quint64 number = 0;
    GLsync fence = nullptr;
    std::deque<Read> reads;  // in the order issued
    std::vector<std::function<void()>> after;
  };
  // Issues the read-backs whose texture is drawn last by pass `pass` (-1:
  // by none) into `frame`.
  // Gives OpenGL the pixels a texture holds that it was not given yet.
  void load(GlTex* texture);
  void issueReads(int pass, const std::vector<int>& readAfter, Frame& frame);
  // Whether `fence` has passed; waits for it when `wait` is set.
  bool passed(GLsync fence, bool wait);
  void deliver(Read& read);
  struct FreeBuffer {
    GLsizeiptr bytes = 0;
    GLuint buffer = 0;
  };

  QOpenGLContext* ctx_ = nullptr;
  QOffscreenSurface* surface_ = nullptr;
  QOpenGLFunctions_3_3_Core* gl_ = nullptr;
  QString description_;
  QString vendor_;
  int maxTextureSize_ = 0;
  Program programs_[kProgCount];
  GLuint vao_ = 0;
  GLuint vbo_ = 0;
  GlTex* defaultTex_ = nullptr;

  std::vector<Pass> passes_;
  std::vector<char> fsBytes_;
  std::vector<ReadRequest> reads_;
  std::vector<std::function<void()>> after_;
  std::deque<Frame> inFlight_;
  std::deque<FreeBuffer> freeBuffers_;
  std::vector<GlTex*> deferred_;

  std::shared_ptr<RetainPool> retainPool_;
  struct {
    std::atomic<std::uint64_t> count{0};
    bool allowed = true;
  } windowPuts_;

  double traceMs_ = 0;
  int traceCount_ = 0;
};

}  // namespace brv
