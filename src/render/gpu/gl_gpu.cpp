/*
 * Records passes, draws and read-backs as plain data and turns them into OpenGL 3.3 calls in
 * submit. beginPass or beginPassFrom opens a pass, draw adds to the last one, and readBack and
 * afterFrame queue callbacks. submit replays the passes in order, copies read textures into pixel
 * buffers and files the frame with its fences in inFlight_. completeFrames, called from submit,
 * poll and release, later runs the callbacks, oldest frame first. Pixels given to beginPassFrom
 * stay in main memory, in the texture's unloaded field, until load is needed. Textures destroyed
 * while work is recorded wait in deferred_ for the next submit.
 */
#include "render/gpu/gl_gpu.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QOpenGLVersionFunctionsFactory>
#include <QThread>
#include <cstring>

#include "render/gpu/cudagl.h"

namespace brv {

namespace {

// The same format and type serve allocation, upload and read-back, so pixel bytes have one layout
// in all three.
struct GlFormat {
  GLenum internal;
  GLenum format;
  GLenum type;
};

GlFormat glFormat(TexFormat f) {
  switch (normalisedFormat(f)) {
    case TexFormat::R8:
      return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case TexFormat::RG8:
      return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
    case TexFormat::R16:
      return {GL_R16, GL_RED, GL_UNSIGNED_SHORT};
    case TexFormat::RG16:
      return {GL_RG16, GL_RG, GL_UNSIGNED_SHORT};
    default:
      return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
  }
}

}  // namespace

std::unique_ptr<Gpu> createGlGpu(std::string* error) {
  std::unique_ptr<GlGpu> device = GlGpu::make(error);
  return device;
}

std::unique_ptr<GlGpu> GlGpu::make(std::string* error) {
  std::unique_ptr<GlGpu> device(new GlGpu);
  std::string reason;
  // A failed init may leave some objects made; release copes with any such state, and its second
  // run from the destructor finds ctx_ null and returns.
  if (!device->init(&reason)) {
    if (error) *error = reason;
    device->release();
    return nullptr;
  }
  return device;
}

GlGpu::~GlGpu() { release(); }

// The order is fixed: the surface takes the format the created context really got, and the
// functions can be resolved only once the context is current. `error` must not be null here; make
// passes its own string.
bool GlGpu::init(std::string* error) {
  ctx_ = new QOpenGLContext;
  ctx_->setFormat(QSurfaceFormat::defaultFormat());
  // Where a global share context exists, contexts sharing with it can use the texture names that
  // nativeTexture hands out.
  ctx_->setShareContext(QOpenGLContext::globalShareContext());
  if (!ctx_->create()) {
    *error = "Unable to create an OpenGL 3.3 context";
    return false;
  }
  surface_ = new QOffscreenSurface;
  surface_->setFormat(ctx_->format());
  surface_->create();
  if (!ctx_->makeCurrent(surface_)) {
    *error = "Unable to activate the OpenGL context";
    return false;
  }
  gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(ctx_);
  if (!gl_ || !gl_->initializeOpenGLFunctions()) {
    gl_ = nullptr;
    *error = "OpenGL 3.3 core profile is required";
    return false;
  }
  description_ =
      QString::fromLatin1(reinterpret_cast<const char*>(gl_->glGetString(GL_RENDERER))) +
      " (OpenGL)";
  vendor_ = QString::fromLatin1(reinterpret_cast<const char*>(gl_->glGetString(GL_VENDOR)));
  // Device uploads and capture surfaces need the CUDA driver, which this
  // build does not use; both stay off.
  (void)cudagl::available();
  gl_->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);

  if (!buildPrograms(error)) return false;

  // Corners in triangle strip order, so four vertices draw the whole unit square. The quad's
  // placement comes from the vertex uniforms of each draw.
  static const float square[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  gl_->glGenVertexArrays(1, &vao_);
  gl_->glBindVertexArray(vao_);
  gl_->glGenBuffers(1, &vbo_);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  gl_->glBufferData(GL_ARRAY_BUFFER, sizeof(square), square, GL_STATIC_DRAW);
  gl_->glEnableVertexAttribArray(0);
  gl_->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  gl_->glBindVertexArray(0);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Rows are packed without padding. With OpenGL's default alignment of 4, a row of 5 R8 pixels
  // would take 8 bytes, and the buffer sizes computed in issueReads would be too small.
  gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl_->glPixelStorei(GL_PACK_ALIGNMENT, 1);

  // Transparent black, put by draw into texture slots that the caller leaves empty.
  defaultTex_ = static_cast<GlTex*>(createTexture(4, 4, TexFormat::RGBA8, false));
  static const char zeros[64] = {};
  upload(defaultTex_, zeros, 16, {});
  qInfo("GPU: %s", qPrintable(description_));
  return true;
}

// Finishes submitted frames, deletes the OpenGL objects while the context is current, then drops
// the context and its surface. Passes recorded but not submitted are discarded. Pointers are
// nulled, so a second call does nothing.
void GlGpu::release() {
  if (!ctx_) return;
  if (gl_ && ctx_->makeCurrent(surface_)) {
    // Must precede the deletion of freeBuffers_, because each delivered read hands its buffer back
    // to that list.
    completeFrames(submitted);
    for (GlTex* t : deferred_) deleteTextureNow(t);
    deferred_.clear();
    for (const FreeBuffer& b : freeBuffers_) gl_->glDeleteBuffers(1, &b.buffer);
    freeBuffers_.clear();
    if (defaultTex_) deleteTextureNow(defaultTex_);
    defaultTex_ = nullptr;
    for (Program& p : programs_) {
      if (p.id) gl_->glDeleteProgram(p.id);
      p = Program{};
    }
    releaseRetainPool();
    if (vbo_) gl_->glDeleteBuffers(1, &vbo_);
    if (vao_) gl_->glDeleteVertexArrays(1, &vao_);
    vbo_ = vao_ = 0;
    ctx_->doneCurrent();
  }
  passes_.clear();
  reads_.clear();
  after_.clear();
  inFlight_.clear();
  gl_ = nullptr;
  delete ctx_;
  ctx_ = nullptr;
  delete surface_;
  surface_ = nullptr;
}

bool GlGpu::makeCurrent() {
  if (!ctx_) return false;
  if (QOpenGLContext::currentContext() == ctx_) return true;
  if (ctx_->thread() != QThread::currentThread()) return true;
  return ctx_->makeCurrent(surface_);
}

// Has an effect only on the thread that owns the context; calls from other threads return without
// moving it. Qt needs the context not to be current when it is moved, hence doneCurrent first.
void GlGpu::moveToThread(QThread* thread) {
  if (!thread || !ctx_ || ctx_->thread() != QThread::currentThread()) return;
  if (QOpenGLContext::currentContext() == ctx_) ctx_->doneCurrent();
  ctx_->moveToThread(thread);
}

GpuTex* GlGpu::createTexture(int width, int height, TexFormat format, bool renderTarget) {
  if (!gl_ || !makeCurrent()) return nullptr;
  auto* t = new GlTex;
  t->width = width < 2 ? 1 : width;
  t->height = height < 2 ? 1 : height;
  t->format = format;
  t->renderTarget = renderTarget;
  const GlFormat f = glFormat(format);
  gl_->glGenTextures(1, &t->tex);
  gl_->glBindTexture(GL_TEXTURE_2D, t->tex);
  // Null data allocates storage with undefined contents. Render targets are cleared below; other
  // textures hold nothing useful until their first upload.
  gl_->glTexImage2D(GL_TEXTURE_2D, 0, f.internal, t->width, t->height, 0, f.format, f.type,
                    nullptr);
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Remembers the filter OpenGL has for this texture, so submit sets it only when it changes.
  t->filter = GL_LINEAR;
  if (renderTarget) {
    ensureFramebuffer(t);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    gl_->glViewport(0, 0, t->width, t->height);
    gl_->glClearColor(0, 0, 0, 0);
    gl_->glClear(GL_COLOR_BUFFER_BIT);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  return t;
}

// Made on first use, so a texture created without renderTarget can still be drawn into or read
// back. Leaves framebuffer 0 bound after making one, so callers bind theirs afterwards.
void GlGpu::ensureFramebuffer(GlTex* t) {
  if (t->fbo) return;
  gl_->glGenFramebuffers(1, &t->fbo);
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
  gl_->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->tex, 0);
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// For a borrowed texture only the wrapper is deleted; its OpenGL names belong to someone else.
void GlGpu::deleteTextureNow(GlTex* t) {
  if (!t->borrowed && gl_) {
    if (t->fbo) gl_->glDeleteFramebuffers(1, &t->fbo);
    if (t->tex) gl_->glDeleteTextures(1, &t->tex);
  }
  delete t;
}

void GlGpu::destroyTexture(GpuTex*& texture) {
  if (!texture) return;
  auto* t = static_cast<GlTex*>(texture);
  texture = nullptr;
  // Recorded passes, draws and reads hold plain pointers to textures. While anything is recorded
  // the deletion waits until submit has replayed it.
  if (hasPendingWork()) {
    deferred_.push_back(t);
    return;
  }
  if (!t->borrowed && ctx_) makeCurrent();
  deleteTextureNow(t);
}

// Runs at once, ahead of passes recorded but not yet submitted. OpenGL has taken the pixels when
// the call returns, so the owner handle is not kept.
void GlGpu::upload(GpuTex* texture, const void* data, int strideBytes,
                   const std::shared_ptr<void>&) {
  if (!texture || !data || !gl_) return;
  const int bpp = bytesPerPixel(texture->format);
  if (strideBytes < texture->width * bpp) {
    qWarning("GPU: upload with a row stride of %d bytes, below %d, refused", strideBytes,
             texture->width * bpp);
    return;
  }
  makeCurrent();
  countUpload(texture);
  const GlFormat f = glFormat(texture->format);
  // Drops pixels still waiting from an earlier fill; otherwise a later load would write them over
  // this upload.
  static_cast<GlTex*>(texture)->unloaded.reset();
  gl_->glBindTexture(GL_TEXTURE_2D, static_cast<GlTex*>(texture)->tex);
  // Row length counts pixels, not bytes: a stride of 8192 bytes in RGBA8 is 2048 pixels, of which
  // a 1920 wide texture takes the first 1920.
  gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, strideBytes / bpp);
  gl_->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture->width, texture->height, f.format, f.type,
                       data);
  // This setting is shared by all uploads of the context, so it goes back to 0, meaning rows as
  // wide as the texture.
  gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

quint64 GlGpu::nativeTexture(GpuTex* texture) {
  if (!texture) return 0;
  // Another context may read it from now on: its pixels go to OpenGL with
  // each pass.
  static_cast<GlTex*>(texture)->named.store(true, std::memory_order_relaxed);
  return static_cast<GlTex*>(texture)->tex;
}

GpuTex* GlGpu::surfaceTexture(void*, int, TexFormat, bool) {
  // Capture surfaces need the CUDA driver; without it none exist.
  return nullptr;
}

std::shared_ptr<void> GlGpu::newSurface(unsigned, int, int) {
  // The shared CUDA context is always absent, so capture surfaces stay off
  // and callers fall back to read-back frames.
  return {};
}

void GlGpu::beginPass(const RenderTarget& target, bool clear, float r, float g, float b,
                      float a) {
  if (!target.tex) return;
  // A pass that keeps what the last pass drew into the same target goes on
  // in that pass: a software renderer loads and stores the whole target for
  // every pass.
  if (!clear && !passes_.empty() && passes_.back().target == target.tex) return;
  Pass p;
  p.target = static_cast<GlTex*>(target.tex);
  p.clear = clear;
  p.rgba[0] = r;
  p.rgba[1] = g;
  p.rgba[2] = b;
  p.rgba[3] = a;
  p.width = target.width;
  p.height = target.height;
  passes_.push_back(std::move(p));
  countPass(target.width, target.height, clear);
}

// Opens a pass whose starting picture is given as pixels. The last row needs no padding: 1920x1080
// with a stride of 8192 needs 8192 * 1079 + 7680 = 8846848 bytes. On false nothing is recorded.
// The shared pointer keeps the bytes alive until they are uploaded or replaced.
bool GlGpu::beginPassFrom(const RenderTarget& target, std::shared_ptr<const QByteArray> rgba,
                          int strideBytes) {
  if (!target.tex || !rgba || target.tex->format != TexFormat::RGBA8 || strideBytes < target.width * 4 ||
      rgba->size() < qsizetype(strideBytes) * (target.height - 1) + target.width * 4)
    return false;
  Pass p;
  p.target = static_cast<GlTex*>(target.tex);
  p.width = target.width;
  p.height = target.height;
  p.fill = std::move(rgba);
  p.fillStride = strideBytes;
  passes_.push_back(std::move(p));
  countPass(target.width, target.height, false);
  countUpload(target.tex);
  return true;
}

std::shared_ptr<const QByteArray> GlGpu::pendingFill(const GpuTex* texture,
                                                     int* strideBytes) const {
  // Searched from the newest pass back, as only the latest pass into the texture decides. Once
  // that pass has draws, its fill is no longer the whole picture, so null is returned.
  for (auto pass = passes_.rbegin(); pass != passes_.rend(); ++pass) {
    if (pass->target != texture) continue;
    if (!pass->fill || !pass->draws.empty()) return nullptr;
    if (strideBytes) *strideBytes = pass->fillStride;
    return pass->fill;
  }
  return nullptr;
}

// Only records; a call with no pass open is ignored. The quad and the uniform block are copied, so
// the caller may reuse them at once, but the textures are kept as pointers.
void GlGpu::draw(Prog program, const Quad& quad, const void* fsBlock, size_t fsSize,
                 GpuTex* const* textures, size_t count, bool blend, const QRect* scissor) {
  if (passes_.empty()) return;
  const int index = static_cast<int>(program);
  if (index < 0 || index >= kProgCount) return;
  Draw d;
  d.program = program;
  d.blend = blend;
  d.hasScissor = scissor != nullptr;
  if (scissor) d.scissor = *scissor;
  for (size_t i = 0; i < 3; ++i) {
    GpuTex* t = i < count && textures ? textures[i] : nullptr;
    d.tex[i] = static_cast<GlTex*>(t ? t : defaultTex_);
  }
  d.vs = vsBlock(quad, true);
  // Reserves at least the size the program's block declares and fills the rest with zeros: a 32
  // byte block for a program that wants 48 leaves 16 zero bytes, not bytes of the next draw. An
  // offset is stored because the vector may move as it grows.
  const size_t reserved = std::max(fsSize, static_cast<size_t>(programs_[index].fsSize));
  d.fsOffset = fsBytes_.size();
  fsBytes_.resize(fsBytes_.size() + reserved, 0);
  if (fsBlock && fsSize) std::memcpy(fsBytes_.data() + d.fsOffset, fsBlock, fsSize);
  passes_.back().draws.push_back(d);
  countDraw(quad, scissor);
}

// Delivers the texture as it is after the last pass of this frame that draws into it, even a pass
// recorded after this call.
void GlGpu::readBack(GpuTex* texture, std::function<void(const QByteArray&)> done) {
  if (!texture) return;
  countRead(texture);
  reads_.push_back({static_cast<GlTex*>(texture), std::move(done)});
}

void GlGpu::afterFrame(std::function<void()> fn) { after_.push_back(std::move(fn)); }

// Callbacks alone count as work, so submit makes a frame, with a fence, even when there is nothing
// to draw.
bool GlGpu::hasPendingWork() const {
  return !passes_.empty() || !reads_.empty() || !after_.empty();
}

// Covers submitted frames only; reads still being recorded are not counted.
bool GlGpu::readsInFlight() const {
  for (const Frame& f : inFlight_)
    if (!f.reads.empty() || !f.after.empty()) return true;
  return false;
}

void GlGpu::poll() {
  if (inFlight_.empty() || !ctx_) return;
  makeCurrent();
  // Frame numbers are raised before use, so target 0 forces no frame: poll never waits.
  completeFrames(0);
}

// Copies values from a block to the program in use, which must be bound first. Only Vec4 passes
// its element count on; the other types set a single element.
void GlGpu::setUniforms(const std::vector<Uniform>& table, const char* bytes) {
  for (const Uniform& u : table) {
    const char* at = bytes + u.offset;
    const auto* f = reinterpret_cast<const GLfloat*>(at);
    switch (u.type) {
      case QShaderDescription::Float:
        gl_->glUniform1fv(u.location, 1, f);
        break;
      case QShaderDescription::Vec2:
        gl_->glUniform2fv(u.location, 1, f);
        break;
      case QShaderDescription::Vec3:
        gl_->glUniform3fv(u.location, 1, f);
        break;
      case QShaderDescription::Vec4:
        gl_->glUniform4fv(u.location, u.count, f);
        break;
      case QShaderDescription::Int:
      case QShaderDescription::Bool:
        gl_->glUniform1iv(u.location, 1, reinterpret_cast<const GLint*>(at));
        break;
      default:
        break;
    }
  }
}

// Returns the frame's number, which completedFrame reaches once its callbacks have run. With
// `wait` it finishes all submitted frames first. With nothing recorded it makes no frame and only
// collects finished ones.
quint64 GlGpu::submit(bool wait) {
  if (!ctx_ || !gl_) return submitted;
  makeCurrent();
  if (!hasPendingWork()) {
    completeFrames(wait ? submitted : 0);
    return submitted;
  }
  QElapsedTimer timer;
  if (gpuTraceEnabled()) timer.start();
  gl_->glBindVertexArray(vao_);
  gl_->glActiveTexture(GL_TEXTURE0);

  // Each read-back follows the last pass that draws into its texture, with
  // a fence of its own: a capture can be delivered while the frame's later
  // passes are still being drawn.
  Frame frame;
  frame.number = ++submitted;
  frame.after = std::move(after_);
  after_.clear();
  // For each read, the index of the last pass into its texture. With passes into A, B and A, a
  // read of A waits for index 2. A texture no pass touches keeps -1 and is read before the first
  // pass.
  std::vector<int> readAfter(reads_.size(), -1);
  for (std::size_t r = 0; r < reads_.size(); ++r)
    for (std::size_t p = 0; p < passes_.size(); ++p)
      if (passes_[p].target == reads_[r].texture) readAfter[r] = static_cast<int>(p);
  issueReads(-1, readAfter, frame);

  for (std::size_t index = 0; index < passes_.size(); ++index) {
    const Pass& pass = passes_[index];
    if (pass.fill) {
      // Written in the order of the passes, after the draws before it that
      // read or wrote the target; one that draws nothing over its pixels
      // may keep them until something reads the target.
      pass.target->unloaded = pass.fill;
      pass.target->unloadedStride = pass.fillStride;
      if (pass.draws.empty() && !pass.target->named.load(std::memory_order_relaxed)) {
        issueReads(static_cast<int>(index), readAfter, frame);
        continue;
      }
      load(pass.target);
    } else if (pass.clear) {
      // The clear covers the whole target, so waiting pixels are dropped without the cost of
      // uploading them.
      pass.target->unloaded.reset();
    } else {
      // This pass keeps the target's contents, so waiting pixels must be there before it draws.
      load(pass.target);
    }
    ensureFramebuffer(pass.target);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, pass.target->fbo);
    gl_->glViewport(0, 0, pass.width, pass.height);
    if (pass.clear) {
      // The scissor test limits glClear too; left on by an earlier draw, it would keep old pixels
      // outside its rectangle.
      gl_->glDisable(GL_SCISSOR_TEST);
      gl_->glClearColor(pass.rgba[0], pass.rgba[1], pass.rgba[2], pass.rgba[3]);
      gl_->glClear(GL_COLOR_BUFFER_BIT);
    }
    for (const Draw& d : pass.draws) {
      const Program& p = programs_[static_cast<int>(d.program)];
      gl_->glUseProgram(p.id);
      setUniforms(p.vs, reinterpret_cast<const char*>(d.vs.data()));
      setUniforms(p.fs, fsBytes_.data() + d.fsOffset);
      const int samplers = samplerCount(d.program);
      // A loop of its own, because load binds to the active texture unit. Mixed with the bindings
      // below, loading one sampler's texture would replace the one just bound for the sampler
      // before it.
      for (int i = 0; i < samplers; ++i) load(d.tex[i]);
      for (int i = 0; i < samplers; ++i) {
        GlTex* t = d.tex[i];
        gl_->glActiveTexture(GL_TEXTURE0 + i);
        gl_->glBindTexture(GL_TEXTURE_2D, t->tex);
        const GLenum wanted = t->nearest ? GL_NEAREST : GL_LINEAR;
        if (t->filter != wanted) {
          gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, wanted);
          gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, wanted);
          t->filter = wanted;
        }
      }
      gl_->glActiveTexture(GL_TEXTURE0);
      if (d.blend) {
        gl_->glEnable(GL_BLEND);
        // Colours are premultiplied by alpha: source 0.5 at alpha 0.5 over 0.2 gives 0.5 + 0.2 *
        // 0.5 = 0.6.
        gl_->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      } else {
        gl_->glDisable(GL_BLEND);
      }
      if (d.hasScissor) {
        gl_->glEnable(GL_SCISSOR_TEST);
        gl_->glScissor(d.scissor.left(), d.scissor.top(), d.scissor.width(), d.scissor.height());
      } else {
        gl_->glDisable(GL_SCISSOR_TEST);
      }
      gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    issueReads(static_cast<int>(index), readAfter, frame);
  }
  gl_->glDisable(GL_SCISSOR_TEST);
  gl_->glDisable(GL_BLEND);

  gl_->glBindFramebuffer(GL_FRAMEBUFFER, 0);
  frame.fence = gl_->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Sends the fence to the GPU. Checks that do not wait pass no flush flag, so an unflushed fence
  // might never be seen as signalled.
  gl_->glFlush();
  inFlight_.push_back(std::move(frame));

  // Emptied before completeFrames, whose callbacks may already record the next frame; clearing
  // later would lose that work.
  passes_.clear();
  reads_.clear();
  fsBytes_.clear();
  // Nothing recorded points to these textures any more, and OpenGL keeps their storage for
  // commands already issued.
  for (GlTex* t : deferred_) deleteTextureNow(t);
  deferred_.clear();

  // Without `wait`, at most three earlier frames stay unfinished. With frames 7 to 10 in flight
  // the target is 7, so this call waits for 7 and leaves 8 to 10 to finish later.
  quint64 target = 0;
  if (wait)
    target = submitted;
  else if (inFlight_.size() >= 4)
    target = inFlight_[inFlight_.size() - 4].number;
  completeFrames(target);

  if (gpuTraceEnabled()) {
    // The time includes completeFrames, so waits for the GPU and the callbacks count in the
    // average.
    traceMs_ += timer.nsecsElapsed() / 1e6;
    if (++traceCount_ == 120) {
      qInfo("GPU (OpenGL) submit avg ms: %.2f, frames in flight %zu", traceMs_ / 120,
            inFlight_.size());
      traceMs_ = 0;
      traceCount_ = 0;
    }
  }
  return submitted;
}

// Uploads waiting pixels once; with none waiting it costs nothing. It binds the texture on the
// active unit, so it must run before other bindings are set up.
void GlGpu::load(GlTex* t) {
  if (!t || !t->unloaded) return;
  const std::shared_ptr<const QByteArray> pixels = std::move(t->unloaded);
  t->unloaded.reset();
  gl_->glBindTexture(GL_TEXTURE_2D, t->tex);
  // Divided by 4 because beginPassFrom accepts RGBA8 targets only.
  gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, t->unloadedStride / 4);
  gl_->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width, t->height, GL_RGBA, GL_UNSIGNED_BYTE,
                       pixels->constData());
  gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Starts the reads due after the given pass. It leaves a read's framebuffer bound, which is
// harmless as each drawing pass binds its own.
void GlGpu::issueReads(int pass, const std::vector<int>& readAfter, Frame& frame) {
  bool issued = false;
  for (std::size_t i = 0; i < reads_.size(); ++i) {
    if (readAfter[i] != pass) continue;
    ReadRequest& r = reads_[i];
    GlTex* t = r.texture;
    load(t);
    ensureFramebuffer(t);
    const GlFormat f = glFormat(t->format);
    const GLsizeiptr bytes = GLsizeiptr(t->width) * t->height * bytesPerPixel(t->format);
    GLuint buffer = 0;
    // Buffers are reused only at exactly the same size, so a steady capture allocates nothing
    // after its first few frames.
    for (auto it = freeBuffers_.begin(); it != freeBuffers_.end(); ++it)
      if (it->bytes == bytes) {
        buffer = it->buffer;
        freeBuffers_.erase(it);
        break;
      }
    if (!buffer) {
      gl_->glGenBuffers(1, &buffer);
      gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
      gl_->glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    }
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    // With a pack buffer bound, the null pointer means offset 0 in it, and the copy runs on the
    // GPU without holding up this thread.
    gl_->glReadPixels(0, 0, t->width, t->height, f.format, f.type, nullptr);
    gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    frame.reads.push_back(
        {buffer, bytes, std::move(r.done), gl_->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)});
    issued = true;
  }
  // Sends the copies and their fences off now, while later passes are still being issued.
  if (issued) gl_->glFlush();
}

// Without `wait` it only asks. With it, it blocks for up to 1000000000 ns, one second, and then
// returns true in any case, so that completeFrames goes on instead of hanging.
bool GlGpu::passed(GLsync fence, bool wait) {
  const GLenum result = gl_->glClientWaitSync(fence, wait ? GL_SYNC_FLUSH_COMMANDS_BIT : 0,
                                              wait ? 1000000000ull : 0);
  if (result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED) return true;
  if (wait) qWarning("GPU: OpenGL frame did not finish");
  return wait;
}

// Runs the read's callback on the mapped buffer, then returns the buffer to the pool. A callback
// that needs the bytes afterwards must make a deep copy.
void GlGpu::deliver(Read& r) {
  gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
  const void* p = gl_->glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, r.bytes, GL_MAP_READ_BIT);
  if (p) {
    // The mapped bytes themselves, no copy: valid until the unmap.
    if (r.done) r.done(QByteArray::fromRawData(static_cast<const char*>(p), r.bytes));
    // Bound again because the callback may have submitted a frame, which changes this binding.
    gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
    gl_->glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  freeBuffers_.push_back({r.bytes, r.buffer});
  // Keeps at most 16 spare buffers and deletes the oldest first, so sizes no longer in use fade
  // out.
  while (freeBuffers_.size() > 16) {
    gl_->glDeleteBuffers(1, &freeBuffers_.front().buffer);
    freeBuffers_.pop_front();
  }
}

// Works from the oldest frame on and stops at the first fence not yet passed, unless the frame's
// number is at most `target`. Within a frame the reads are delivered first, then the afterFrame
// functions run. The front is fetched anew in each round, since a callback may change the queue.
void GlGpu::completeFrames(quint64 target) {
  while (!inFlight_.empty()) {
    Frame& frame = inFlight_.front();
    const bool mustFinish = frame.number <= target;
    // The frame's read-backs in order, each once its own fence has passed.
    // Taken out first: a callback may record and submit the next frame.
    if (!frame.reads.empty()) {
      if (!passed(frame.reads.front().fence, mustFinish)) return;
      Read read = std::move(frame.reads.front());
      frame.reads.pop_front();
      gl_->glDeleteSync(read.fence);
      deliver(read);
      continue;
    }
    if (!passed(frame.fence, mustFinish)) return;
    // Removed from the queue before its functions run: one of them may submit and so enter
    // completeFrames again, which must not find this frame.
    Frame done = std::move(frame);
    inFlight_.pop_front();
    gl_->glDeleteSync(done.fence);
    for (auto& fn : done.after)
      if (fn) fn();
    // Stored after the callbacks, with release order, so a thread that reads the number with
    // acquire also sees what they wrote.
    completedFrame.store(done.number, std::memory_order_release);
  }
}

}  // namespace brv
