/*
 * Draws through Qt's QRhi, on Vulkan when asked for and available, otherwise on OpenGL. Uploads,
 * passes, draws and read-backs are only recorded as they are called; `submit` turns them into one
 * offscreen frame, delivers the results and then frees what the frame used. Draw uniforms gather
 * in one byte array that goes to one buffer, and each draw keeps offsets into it. Pipelines and
 * binding sets are cached by key, and must be dropped whenever a texture or buffer they name goes
 * away. Textures destroyed while work is pending wait in `deferred_` until that work has run.
 */
#include "render/gpu/rhi_gpu.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QVulkanInstance>
#include <QtGui/private/qrhigles2_p.h>
#include <QtGui/private/qrhivulkan_p.h>
#include <cstring>

#include "render/gpu/shader_pack.h"

namespace brv {

namespace {

constexpr int kInitialUniformBytes = 1 << 20;
// The corners in triangle-strip order: (0,0), (1,0), (0,1), (1,1). Each draw reuses these four
// vertices and differs only in its uniforms and textures.
constexpr float kUnitSquare[8] = {0, 0, 1, 0, 0, 1, 1, 1};

QRhiTexture::Format rhiFormat(TexFormat f) {
  switch (normalisedFormat(f)) {
    case TexFormat::R8:
      return QRhiTexture::R8;
    case TexFormat::RG8:
      return QRhiTexture::RG8;
    case TexFormat::R16:
      return QRhiTexture::R16;
    case TexFormat::RG16:
      return QRhiTexture::RG16;
    default:
      return QRhiTexture::RGBA8;
  }
}

// Size of the fragment stage's block at binding 1 (or of its only block).
int reflectedBlockSize(const QShader& shader) {
  const auto blocks = shader.description().uniformBlocks();
  for (const auto& b : blocks)
    if (b.binding == 1) return b.size;
  // Binding 1 is declared for each program, so a shader without a block still needs a size above
  // zero; it gets 16.
  return blocks.size() == 1 ? blocks.first().size : 16;
}

}  // namespace

// The two render targets refer to the texture, so they go first. Both are null for a texture that
// is not a render target, which delete accepts.
RhiTex::~RhiTex() {
  delete clearing;
  delete preserving;
  delete texture;
}

std::unique_ptr<Gpu> createRhiGpu(std::string* error) {
  const bool vulkan = qgetenv("BRV_RHI").toLower() == "rhi-vulkan";
  return RhiGpu::make(vulkan ? RhiApi::Vulkan : RhiApi::OpenGL, error);
}

std::unique_ptr<RhiGpu> RhiGpu::make(RhiApi api, std::string* error) {
  std::unique_ptr<RhiGpu> device(new RhiGpu);
  // `init` writes its message without checking the pointer, so it gets a local string and the
  // caller's `error` may be null.
  std::string reason;
  if (!device->init(api, &reason)) {
    if (error) *error = reason;
    device->release();
    return nullptr;
  }
  return device;
}

// `release` leaves `rhi_` null, so running it again after an explicit call returns at once.
RhiGpu::~RhiGpu() { release(); }

bool RhiGpu::createRhi(RhiApi api) {
  if (api == RhiApi::Vulkan) {
    vulkan_ = new QVulkanInstance;
    vulkan_->setExtensions(QRhiVulkanInitParams::preferredInstanceExtensions());
    if (vulkan_->create()) {
      QRhiVulkanInitParams params;
      params.inst = vulkan_;
      rhi_ = QRhi::create(QRhi::Vulkan, &params);
    }
    if (rhi_) return true;
    // The QRhi would have used this instance for its whole life; with no QRhi made, nothing needs
    // it and OpenGL is tried next.
    delete vulkan_;
    vulkan_ = nullptr;
    qInfo("GPU: QRhi Vulkan unavailable, using QRhi OpenGL");
  }
  // OpenGL needs a surface to make its context current when there is no window. It is kept until
  // the QRhi has been deleted.
  fallbackSurface_ = QRhiGles2InitParams::newFallbackSurface(QSurfaceFormat::defaultFormat());
  QRhiGles2InitParams params;
  params.format = QSurfaceFormat::defaultFormat();
  params.fallbackSurface = fallbackSurface_;
  // Sharing with the global context lets other contexts in that group use the texture names that
  // `nativeTexture` returns.
  params.shareContext = QOpenGLContext::globalShareContext();
  rhi_ = QRhi::create(QRhi::OpenGLES2, &params);
  return rhi_ != nullptr;
}

bool RhiGpu::init(RhiApi api, std::string* error) {
  if (!createRhi(api)) {
    *error = "Unable to create the GPU device (OpenGL 3.3)";
    return false;
  }
  vertexShader_ = loadShaderPack("quad.vert");
  // Loading each shader here makes a missing one fail device creation, rather than the first draw
  // that needs it.
  for (int i = 0; i < kProgCount; ++i) {
    const char* name = fragmentShaderName(static_cast<Prog>(i));
    fragmentShaders_[i] = loadShaderPack(name);
    if (!fragmentShaders_[i].isValid()) {
      *error = std::string("Missing shader ") + name;
      return false;
    }
    // The size comes from the shader itself, not from `fragmentBlockSize`. It sets the bound range
    // at binding 1 and the least space `draw` reserves for a block.
    fsBlockSizes_[i] = reflectedBlockSize(fragmentShaders_[i]);
  }
  if (!vertexShader_.isValid()) {
    *error = "Missing shader quad.vert";
    return false;
  }
  vbuf_ = rhi_->newBuffer(QRhiBuffer::Immutable, QRhiBuffer::VertexBuffer, sizeof(kUnitSquare));
  vbuf_->create();
  ubufSize_ = kInitialUniformBytes;
  ubuf_ = rhi_->newBuffer(QRhiBuffer::Dynamic, QRhiBuffer::UniformBuffer, ubufSize_);
  ubuf_->create();
  linear_ = rhi_->newSampler(QRhiSampler::Linear, QRhiSampler::Linear, QRhiSampler::None,
                             QRhiSampler::ClampToEdge, QRhiSampler::ClampToEdge,
                             QRhiSampler::Repeat);
  linear_->create();
  nearest_ = rhi_->newSampler(QRhiSampler::Nearest, QRhiSampler::Nearest, QRhiSampler::None,
                              QRhiSampler::ClampToEdge, QRhiSampler::ClampToEdge,
                              QRhiSampler::Repeat);
  nearest_->create();
  // Stands in for each texture slot that a draw leaves null, and fills the sampler slots of the
  // layouts pipelines are built from.
  defaultTex_ = static_cast<RhiTex*>(createTexture(4, 4, TexFormat::RGBA8, false));
  if (!defaultTex_) {
    *error = "Unable to create the GPU device (OpenGL 3.3)";
    return false;
  }
  // 4 x 4 RGBA8 texels make 64 bytes in rows of 16. Passing the owner as keep-alive means `upload`
  // reads them in place at the submit, so the array must not be a plain local.
  auto zeros = std::make_shared<std::array<char, 64>>();
  zeros->fill(0);
  upload(defaultTex_, zeros->data(), 16, zeros);
  // This first frame also uploads the unit square, and leaves the frame number at 1 before a
  // caller records anything.
  submit(true);
  qInfo("GPU: %s", qPrintable(description()));
  return true;
}

// Tears down in order of dependence: recorded work, then textures and caches, then the QRhi, and
// last the surface and instance it runs on. Work not yet submitted is dropped, and its read-back
// callbacks are not called.
void RhiGpu::release() {
  if (!rhi_) return;
  // Deleting OpenGL objects needs their context to be current.
  makeCurrent();
  passes_.clear();
  reads_.clear();
  keepAlive_.clear();
  // An update batch belongs to QRhi's pool, so it is handed back with release() instead of being
  // deleted.
  if (uploads_) uploads_->release();
  uploads_ = nullptr;
  newTargets_.clear();
  for (RhiTex* t : deferred_) delete t;
  deferred_.clear();
  dropCaches();
  for (auto& [key, rp] : passDescriptors_) delete rp;
  passDescriptors_.clear();
  delete defaultTex_;
  defaultTex_ = nullptr;
  delete linear_;
  delete nearest_;
  delete vbuf_;
  delete ubuf_;
  linear_ = nearest_ = nullptr;
  vbuf_ = ubuf_ = nullptr;
  delete rhi_;
  rhi_ = nullptr;
  delete fallbackSurface_;
  fallbackSurface_ = nullptr;
  delete vulkan_;
  vulkan_ = nullptr;
}

bool RhiGpu::isMetal() const { return rhi_ && rhi_->backend() == QRhi::Metal; }

QString RhiGpu::description() const {
  if (!rhi_) return QStringLiteral("Unknown");
  QString name = QString::fromUtf8(rhi_->driverInfo().deviceName).trimmed();
  if (name.isEmpty()) name = QStringLiteral("Unknown");
  return name + " (" + QLatin1String(rhi_->backendName()) + ")";
}

QString RhiGpu::vendor() const {
  if (!rhi_) return {};
  // Four hexadecimal digits padded with zeros: an id of 171 gives "0x00ab".
  return QStringLiteral("0x%1").arg(rhi_->driverInfo().vendorId, 4, 16, QLatin1Char('0'));
}

int RhiGpu::maxTextureSize() const {
  return rhi_ ? rhi_->resourceLimit(QRhi::TextureSizeMax) : 0;
}

bool RhiGpu::makeCurrent() {
  if (!rhi_) return false;
  // Only OpenGL has a context tied to the thread; for the others, having a device is enough.
  if (rhi_->backend() == QRhi::OpenGLES2) return rhi_->makeThreadLocalNativeContextCurrent();
  return true;
}

bool RhiGpu::vertexYUp() const {
  // OpenGL: both up. Metal: frame buffer down, clip space up, so y flips.
  // Vulkan: both down, so clip -1 is already the first row in memory.
  return rhi_ && rhi_->isYUpInFramebuffer() == rhi_->isYUpInNDC();
}

// Only looks up; `createTexture` adds the entry. The result is null until a render target of that
// format has been made, which is the case before a pass can open on one.
QRhiRenderPassDescriptor* RhiGpu::passDescriptor(TexFormat format, bool preserving) {
  auto it = passDescriptors_.find({static_cast<int>(normalisedFormat(format)), preserving});
  return it == passDescriptors_.end() ? nullptr : it->second;
}

GpuTex* RhiGpu::createTexture(int width, int height, TexFormat format, bool renderTarget) {
  if (!rhi_) return nullptr;
  // Sizes of 1, 0 and below all become 1, so callers must read the real size from the texture
  // rather than assume what they asked for.
  const int w = width < 2 ? 1 : width;
  const int h = height < 2 ? 1 : height;
  // QRhi can read a texture back only if it was created with this flag.
  QRhiTexture::Flags flags = QRhiTexture::UsedAsTransferSource;
  if (renderTarget) flags |= QRhiTexture::RenderTarget;
  QRhiTexture* texture = rhi_->newTexture(rhiFormat(format), QSize(w, h), 1, flags);
  if (!texture->create()) {
    qWarning("GPU: unable to create a %dx%d texture", width, height);
    delete texture;
    return nullptr;
  }
  auto* t = new RhiTex;
  t->width = w;
  t->height = h;
  t->format = format;
  t->renderTarget = renderTarget;
  t->texture = texture;
  if (renderTarget) {
    // A clearing and a preserving pass differ in their load operation, so
    // each kind keeps its own (compatible) pass descriptor per format.
    const QRhiTextureRenderTargetDescription desc{QRhiColorAttachment(texture)};
    for (bool preserving : {false, true}) {
      QRhiTextureRenderTarget* rt = rhi_->newTextureRenderTarget(
          desc, preserving ? QRhiTextureRenderTarget::PreserveColorContents
                           : QRhiTextureRenderTarget::Flags{});
      QRhiRenderPassDescriptor* rp = passDescriptor(format, preserving);
      if (!rp) {
        rp = rt->newCompatibleRenderPassDescriptor();
        // The map owns the descriptor, which later targets of the same format and kind reuse. It
        // must outlive them all, so `release` deletes it after the caches.
        passDescriptors_[{static_cast<int>(normalisedFormat(format)), preserving}] = rp;
      }
      rt->setRenderPassDescriptor(rp);
      rt->create();
      (preserving ? t->preserving : t->clearing) = rt;
    }
    // The next `submit` clears the target even if nothing draws into it, since a new texture's
    // contents are undefined. Being listed here also counts as pending work.
    newTargets_.push_back(t);
  }
  return t;
}

// Keys hold plain texture pointers. A stale entry would point at a freed texture, and a later
// texture at the same address could match it.
void RhiGpu::dropBindingsOf(QRhiTexture* texture) {
  for (auto it = bindings_.begin(); it != bindings_.end();) {
    const auto& k = it->first;
    if (std::get<1>(k) == texture || std::get<2>(k) == texture || std::get<3>(k) == texture) {
      delete it->second;
      it = bindings_.erase(it);
    } else {
      ++it;
    }
  }
}

// Layouts go after the pipelines built with them. Binding sets name the uniform buffer, so this
// must also run before that buffer is replaced. Clearing the failed keys lets their warning appear
// again.
void RhiGpu::dropCaches() {
  for (auto& [key, srb] : bindings_) delete srb;
  bindings_.clear();
  for (auto& [key, pipeline] : pipelines_) delete pipeline;
  pipelines_.clear();
  failedPipelines_.clear();
  for (auto& [key, srb] : layouts_) delete srb;
  layouts_.clear();
}

void RhiGpu::deleteDeferred() {
  for (RhiTex* t : deferred_) {
    dropBindingsOf(t->texture);
    delete t;
  }
  deferred_.clear();
}

void RhiGpu::destroyTexture(GpuTex*& texture) {
  if (!texture) return;
  auto* t = static_cast<RhiTex*>(texture);
  texture = nullptr;
  // A target destroyed before its first submit must not be cleared there through a pointer already
  // freed.
  std::erase(newTargets_, t);
  // Any pending work defers the deletion, whether or not it uses this texture: recorded passes,
  // draws and reads hold plain pointers and are not searched.
  if (hasPendingWork()) {
    deferred_.push_back(t);
    return;
  }
  dropBindingsOf(t->texture);
  delete t;
}

void RhiGpu::upload(GpuTex* texture, const void* data, int strideBytes,
                    const std::shared_ptr<void>& keepAlive) {
  if (!texture || !data || !rhi_) return;
  const int row = texture->width * bytesPerPixel(texture->format);
  if (strideBytes < row) {
    qWarning("GPU: upload with a row stride of %d bytes, below %d, refused", strideBytes, row);
    return;
  }
  // The last row needs no padding after it, so the source may end there. For 100 RGBA8 texels, a
  // stride of 512 and 3 rows: 400 + 512 * 2 = 1424 bytes.
  const qsizetype size = qsizetype(row) + qsizetype(strideBytes) * (texture->height - 1);
  // Memory that the caller keeps alive is read in place at the submit;
  // anything else is copied now.
  QByteArray bytes = keepAlive ? QByteArray::fromRawData(static_cast<const char*>(data), size)
                               : QByteArray(static_cast<const char*>(data), size);
  QRhiTextureSubresourceUploadDescription sub(bytes);
  sub.setDataStride(strideBytes);
  // All uploads of a frame share one batch, which runs before the first recorded pass. An upload
  // recorded after a draw is therefore already visible to that draw.
  if (!uploads_) uploads_ = rhi_->nextResourceUpdateBatch();
  countUpload(texture);
  uploads_->uploadTexture(static_cast<RhiTex*>(texture)->texture,
                          QRhiTextureUploadDescription(QRhiTextureUploadEntry(0, 0, sub)));
  // Held until `submit` has handed the bytes to QRhi.
  if (keepAlive) keepAlive_.push_back(keepAlive);
}

quint64 RhiGpu::nativeTexture(GpuTex* texture) {
  return texture ? static_cast<RhiTex*>(texture)->texture->nativeTexture().object : 0;
}

void RhiGpu::beginPass(const RenderTarget& target, bool clear, float r, float g, float b,
                       float a) {
  auto* t = static_cast<RhiTex*>(target.tex);
  // Only render targets have `clearing`; for any other texture no pass is opened.
  if (!t || !t->clearing) return;
  // A pass that keeps what the last pass drew into the same target goes on
  // in that pass.
  if (!clear && !passes_.empty() &&
      (passes_.back().target == t->clearing || passes_.back().target == t->preserving))
    return;
  Pass p;
  // The two targets share one texture and differ in whether its old contents are loaded. The
  // colour set below matters only to the clearing one.
  p.target = clear ? t->clearing : t->preserving;
  p.format = t->format;
  p.clear = QColor::fromRgbF(r, g, b, a);
  p.width = target.width;
  p.height = target.height;
  passes_.push_back(std::move(p));
  countPass(target.width, target.height, clear);
}

// Returns the byte offset of the block, rounded up to the device's alignment because dynamic
// offsets must be multiples of it. With an alignment of 256, a block following 80 used bytes
// starts at 256.
size_t RhiGpu::appendUniform(const void* data, size_t size, size_t reserved) {
  const size_t align = static_cast<size_t>(rhi_->ubufAlignment());
  const size_t offset = (uniforms_.size() + align - 1) / align * align;
  // Reserving the shader's full block keeps the bound range inside the data when the caller passes
  // fewer bytes; the rest reads as zero.
  uniforms_.resize(offset + std::max(size, reserved), 0);
  if (data && size) std::memcpy(uniforms_.data() + offset, data, size);
  return offset;
}

// Records into the pass opened last and makes no QRhi objects. The uniform data is copied now, so
// the caller may reuse its block, but the textures are kept as pointers until `submit`.
void RhiGpu::draw(Prog program, const Quad& quad, const void* fsBlock, size_t fsSize,
                  GpuTex* const* textures, size_t count, bool blend, const QRect* scissor) {
  if (passes_.empty() || !rhi_) return;
  const int index = static_cast<int>(program);
  if (index < 0 || index >= kProgCount) return;
  Pass& pass = passes_.back();
  Draw d;
  d.program = index;
  d.blend = blend;
  const VsBlock vs = vsBlock(quad, vertexYUp());
  d.vsOffset = static_cast<quint32>(appendUniform(vs.data(), sizeof(vs), sizeof(vs)));
  d.fsOffset = static_cast<quint32>(
      appendUniform(fsBlock, fsSize, static_cast<size_t>(fsBlockSizes_[index])));
  // Slots beyond `count` stay null and get the default texture at the submit.
  for (size_t i = 0; i < 3 && i < count && textures; ++i) d.tex[i] = textures[i];
  if (scissor) {
    d.hasScissor = true;
    // QRhi counts scissor rows from the bottom of the frame buffer.
    const int y = rhi_->isYUpInFramebuffer() ? scissor->top() : pass.height - 1 - scissor->bottom();
    // Where rows count downwards in the frame buffer, a scissor on rows 10 to 29 of a 100-row
    // target gives 100 - 1 - 29 = 70, since QRect::bottom() is the last row inside.
    d.scissor = QRhiScissor(scissor->left(), y, scissor->width(), scissor->height());
  }
  pass.draws.push_back(d);
  countDraw(quad, scissor);
}

void RhiGpu::readBack(GpuTex* texture, std::function<void(const QByteArray&)> done) {
  if (!texture) return;
  countRead(texture);
  ReadRequest r;
  r.texture = static_cast<RhiTex*>(texture);
  // QRhi fills the result through a plain pointer, so it lives on the heap and stays put when the
  // request moves within `reads_`.
  r.result = std::make_unique<QRhiReadbackResult>();
  r.done = std::move(done);
  reads_.push_back(std::move(r));
}

void RhiGpu::afterFrame(std::function<void()> fn) { after_.push_back(std::move(fn)); }

// New targets count because they still need their clear, and callbacks because they must run after
// a frame. `destroyTexture` relies on this to decide whether to defer.
bool RhiGpu::hasPendingWork() const {
  return !passes_.empty() || uploads_ || !reads_.empty() || !newTargets_.empty() ||
         !after_.empty();
}

// Gives the pipeline the shape of its bindings: 0 for the vertex block, 1 for the fragment block,
// samplers from 2. The default texture only fills the slots; each draw binds its own set of the
// same shape, built in `submit`.
QRhiShaderResourceBindings* RhiGpu::layoutBindings(int program) {
  auto it = layouts_.find(program);
  if (it != layouts_.end()) return it->second;
  QVarLengthArray<QRhiShaderResourceBinding, 5> b;
  b.append(QRhiShaderResourceBinding::uniformBufferWithDynamicOffset(
      0, QRhiShaderResourceBinding::VertexStage, ubuf_, sizeof(VsBlock)));
  b.append(QRhiShaderResourceBinding::uniformBufferWithDynamicOffset(
      1, QRhiShaderResourceBinding::FragmentStage, ubuf_, fsBlockSizes_[program]));
  for (int i = 0; i < samplerCount(static_cast<Prog>(program)); ++i)
    b.append(QRhiShaderResourceBinding::sampledTexture(
        2 + i, QRhiShaderResourceBinding::FragmentStage, defaultTex_->texture, linear_));
  QRhiShaderResourceBindings* srb = rhi_->newShaderResourceBindings();
  srb->setBindings(b.cbegin(), b.cend());
  srb->create();
  layouts_[program] = srb;
  return srb;
}

QRhiGraphicsPipeline* RhiGpu::pipeline(int program, bool blend, bool scissored, TexFormat format) {
  const PipelineKey key{program, blend, scissored, static_cast<int>(normalisedFormat(format))};
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  QRhiGraphicsPipeline* ps = rhi_->newGraphicsPipeline();
  ps->setShaderStages({{QRhiShaderStage::Vertex, vertexShader_},
                       {QRhiShaderStage::Fragment, fragmentShaders_[program]}});
  QRhiVertexInputLayout layout;
  layout.setBindings({{2 * sizeof(float)}});
  layout.setAttributes({{0, 0, QRhiVertexInputAttribute::Float2, 0}});
  ps->setVertexInputLayout(layout);
  ps->setTopology(QRhiGraphicsPipeline::TriangleStrip);
  QRhiGraphicsPipeline::TargetBlend tb;
  tb.enable = blend;
  // Blending expects colour already multiplied by alpha: result = source + target * (1 - source
  // alpha). A source of 0.25 at alpha 0.5 over 0.8 gives 0.25 + 0.4 = 0.65.
  tb.srcColor = tb.srcAlpha = QRhiGraphicsPipeline::One;
  tb.dstColor = tb.dstAlpha = QRhiGraphicsPipeline::OneMinusSrcAlpha;
  ps->setTargetBlends({tb});
  if (scissored) ps->setFlags(QRhiGraphicsPipeline::UsesScissor);
  ps->setShaderResourceBindings(layoutBindings(program));
  // The clearing descriptor also serves preserving passes, as the two differ only in how the pass
  // loads its contents. One pipeline per format is then enough.
  ps->setRenderPassDescriptor(passDescriptor(format, false));
  if (!ps->create()) {
    // Never bound: its draws are skipped and the build is tried again with
    // the next frame.
    if (failedPipelines_.insert(key).second)
      qWarning("GPU: unable to create a pipeline for program %d", program);
    delete ps;
    return nullptr;
  }
  pipelines_[key] = ps;
  return ps;
}

// On OpenGL, RG8, R16 and RG16 are read by `readNativeGl`. `submit` asks this twice, to leave out
// QRhi's read and later to deliver the native one, so both answers must agree.
bool RhiGpu::readsNatively(const RhiTex* t) const {
  const TexFormat f = normalisedFormat(t->format);
  return rhi_->backend() == QRhi::OpenGLES2 && f != TexFormat::RGBA8 && f != TexFormat::R8;
}

// Reads rows tightly packed through a temporary frame buffer. It returns an empty array when the
// context cannot be made current, and the read-back callback receives that.
QByteArray RhiGpu::readNativeGl(const RhiTex* t) {
  const auto* handles = static_cast<const QRhiGles2NativeHandles*>(rhi_->nativeHandles());
  if (!handles || !handles->context || !rhi_->makeThreadLocalNativeContextCurrent()) return {};
  QOpenGLExtraFunctions* gl = handles->context->extraFunctions();
  const TexFormat f = normalisedFormat(t->format);
  const GLenum format = f == TexFormat::R16 ? GL_RED : GL_RG;
  const GLenum type = f == TexFormat::RG8 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT;
  GLint previousFbo = 0, previousAlignment = 4;
  // The context is shared with QRhi, so the binding and alignment changed here are put back below.
  gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
  gl->glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
  GLuint fbo = 0;
  gl->glGenFramebuffers(1, &fbo);
  gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                             static_cast<GLuint>(t->texture->nativeTexture().object), 0);
  // With an alignment of 4, a row of three R16 texels would be written as 8 bytes instead of 6 and
  // run past the tightly sized array.
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
  QByteArray out(qsizetype(t->width) * t->height * bytesPerPixel(f), Qt::Uninitialized);
  gl->glReadPixels(0, 0, t->width, t->height, format, type, out.data());
  gl->glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
  gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
  gl->glDeleteFramebuffers(1, &fbo);
  return out;
}

// Runs everything recorded since the last call as one frame. The wait flag is ignored because an
// offscreen QRhi frame has finished on the GPU when it ends, so read-backs are delivered before
// this returns.
quint64 RhiGpu::submit(bool) {
  if (!rhi_) return submitted;
  // Without work the frame number stays as it is, and textures left waiting can go at once.
  if (!hasPendingWork()) {
    deleteDeferred();
    return submitted;
  }
  QElapsedTimer timer;
  timer.start();

  // Must come before any pipeline or binding set is looked up, because those name the buffer
  // replaced here. The size doubles until all blocks fit: 2.5 MiB of uniforms turn 1 MiB into 4
  // MiB.
  if (uniforms_.size() > static_cast<size_t>(ubufSize_)) {
    int size = std::max(ubufSize_, kInitialUniformBytes);
    while (static_cast<size_t>(size) < uniforms_.size()) size *= 2;
    dropCaches();
    delete ubuf_;
    ubufSize_ = size;
    ubuf_ = rhi_->newBuffer(QRhiBuffer::Dynamic, QRhiBuffer::UniformBuffer, ubufSize_);
    ubuf_->create();
  }

  // New targets start transparent black, before anything draws into them.
  std::vector<Pass> clears;
  for (RhiTex* t : newTargets_) {
    Pass p;
    p.target = t->clearing;
    p.format = t->format;
    p.clear = QColor::fromRgbF(0, 0, 0, 0);
    p.width = t->width;
    p.height = t->height;
    clears.push_back(std::move(p));
  }
  newTargets_.clear();
  // After the insertion below, passes before this index are the clears of new targets, and the
  // recorded ones start at it.
  const size_t clearCount = clears.size();
  passes_.insert(passes_.begin(), std::make_move_iterator(clears.begin()),
                 std::make_move_iterator(clears.end()));

  // Pipelines and binding sets are all made before the frame begins, so recording only has to bind
  // them.
  for (Pass& pass : passes_) {
    for (Draw& d : pass.draws) {
      d.pipeline = pipeline(d.program, d.blend, d.hasScissor, pass.format);
      RhiTex* tex[3];
      bool nearest[3];
      for (int i = 0; i < 3; ++i) {
        tex[i] = static_cast<RhiTex*>(d.tex[i] ? d.tex[i] : defaultTex_);
        // The flag is read now, not when the draw was recorded, so its latest value applies to all
        // draws of the frame that use the texture.
        nearest[i] = tex[i]->nearest;
      }
      // Uniform offsets are not part of the key: they are given at draw time, so draws with the
      // same program, textures and filters share one set.
      const BindingKey key{d.program, tex[0]->texture, tex[1]->texture, tex[2]->texture,
                           nearest[0], nearest[1], nearest[2]};
      auto it = bindings_.find(key);
      if (it == bindings_.end()) {
        QVarLengthArray<QRhiShaderResourceBinding, 5> b;
        b.append(QRhiShaderResourceBinding::uniformBufferWithDynamicOffset(
            0, QRhiShaderResourceBinding::VertexStage, ubuf_, sizeof(VsBlock)));
        b.append(QRhiShaderResourceBinding::uniformBufferWithDynamicOffset(
            1, QRhiShaderResourceBinding::FragmentStage, ubuf_, fsBlockSizes_[d.program]));
        for (int i = 0; i < samplerCount(static_cast<Prog>(d.program)); ++i)
          b.append(QRhiShaderResourceBinding::sampledTexture(
              2 + i, QRhiShaderResourceBinding::FragmentStage, tex[i]->texture,
              nearest[i] ? nearest_ : linear_));
        QRhiShaderResourceBindings* srb = rhi_->newShaderResourceBindings();
        srb->setBindings(b.cbegin(), b.cend());
        srb->create();
        it = bindings_.emplace(key, srb).first;
      }
      d.bindings = it->second;
    }
  }

  double recordMs = 0;
  QRhiCommandBuffer* cb = nullptr;
  bool drawn = false;
  if (rhi_->beginOffscreenFrame(&cb) != QRhi::FrameOpSuccess) {
    qWarning("GPU: frame failed");
    if (uploads_) uploads_->release();
    uploads_ = nullptr;
  } else {
    QRhiResourceUpdateBatch* updates = uploads_ ? uploads_ : rhi_->nextResourceUpdateBatch();
    uploads_ = nullptr;
    // The unit square never changes, so it is uploaded only in the first frame that begins.
    if (!vbufUploaded_) {
      updates->uploadStaticBuffer(vbuf_, kUnitSquare);
      vbufUploaded_ = true;
    }
    if (!uniforms_.empty())
      updates->updateDynamicBuffer(ubuf_, 0, static_cast<quint32>(uniforms_.size()),
                                   uniforms_.data());
    QRhiResourceUpdateBatch* readbacks = nullptr;
    for (ReadRequest& r : reads_) {
      if (readsNatively(r.texture)) continue;
      if (!readbacks) readbacks = rhi_->nextResourceUpdateBatch();
      readbacks->readBackTexture(QRhiReadbackDescription(r.texture->texture), r.result.get());
    }
    // The clears of new targets come first and take no updates, so that an
    // upload into a target made in this frame is not cleared away.
    const size_t firstDrawn = clearCount;
    const QRhiCommandBuffer::VertexInput vertexInput(vbuf_, 0);
    // With no recorded pass there is none to attach the batches to, so they run on their own after
    // the clears. A frame of uploads alone comes this way.
    if (firstDrawn == passes_.size()) {
      for (const Pass& pass : passes_) {
        cb->beginPass(pass.target, pass.clear, {1.0f, 0});
        cb->endPass();
      }
      cb->resourceUpdate(updates);
      if (readbacks) cb->resourceUpdate(readbacks);
    }
    // With two new targets and three recorded passes, passes 0 and 1 clear, pass 2 takes the
    // uploads and pass 4 the read-backs.
    for (size_t i = 0; i < passes_.size() && firstDrawn < passes_.size(); ++i) {
      const Pass& pass = passes_[i];
      cb->beginPass(pass.target, pass.clear, {1.0f, 0}, i == firstDrawn ? updates : nullptr);
      for (const Draw& d : pass.draws) {
        if (!d.pipeline) continue;
        cb->setGraphicsPipeline(d.pipeline);
        // After the pipeline: QRhi's Vulkan path reads its flags here.
        cb->setViewport(QRhiViewport(0, 0, pass.width, pass.height));
        // Points bindings 0 and 1 at this draw's own blocks within the shared uniform buffer.
        const QRhiCommandBuffer::DynamicOffset offsets[2] = {{0, d.vsOffset}, {1, d.fsOffset}};
        cb->setShaderResources(d.bindings, 2, offsets);
        cb->setVertexInput(0, 1, &vertexInput);
        if (d.hasScissor) cb->setScissor(d.scissor);
        cb->draw(4);
      }
      // Reads run after the last pass, so they return what the whole frame left in the texture,
      // even if requested between two passes.
      cb->endPass(i + 1 == passes_.size() ? readbacks : nullptr);
    }
    recordMs = timer.nsecsElapsed() / 1e6;
    rhi_->endOffscreenFrame();
    drawn = true;
  }

  // Read-back callbacks run only when the frame could begin; after-frame callbacks further down
  // run either way.
  if (drawn) {
    for (ReadRequest& r : reads_) {
      if (!r.done) continue;
      // Native reads wait until here because the frame's OpenGL commands have been issued only
      // once it has ended.
      if (readsNatively(r.texture)) {
        r.done(readNativeGl(r.texture));
        continue;
      }
      const QByteArray& data = r.result->data;
      const qsizetype rows = r.texture->height;
      const qsizetype tight = qsizetype(r.texture->width) * bytesPerPixel(r.texture->format);
      // Some back ends pad rows. Five R8 texels by 4 rows need 20 bytes; if 32 arrive, each row is
      // 8 bytes long and its first 5 are kept.
      if (rows * tight < data.size() && data.size() % rows == 0) {
        const qsizetype padded = data.size() / rows;
        QByteArray trimmed(rows * tight, Qt::Uninitialized);
        for (qsizetype y = 0; y < rows; ++y)
          std::memcpy(trimmed.data() + y * tight, data.constData() + y * padded, tight);
        r.done(trimmed);
      } else {
        r.done(data);
      }
    }
  }

  if (gpuTraceEnabled()) {
    traceRecordMs_ += recordMs;
    traceTotalMs_ += timer.nsecsElapsed() / 1e6;
    if (++traceCount_ == 120) {
      qInfo("GPU (QRhi) submit avg ms: record %.2f total %.2f", traceRecordMs_ / 120,
            traceTotalMs_ / 120);
      traceRecordMs_ = traceTotalMs_ = 0;
      traceCount_ = 0;
    }
  }

  passes_.clear();
  uniforms_.clear();
  reads_.clear();
  // Uploads read the callers' memory in place, so it may be let go only now that the frame is
  // over.
  keepAlive_.clear();
  deleteDeferred();

  ++submitted;
  // The release order lets a thread that loads this number with acquire see what the read-back
  // callbacks wrote before it.
  completedFrame.store(submitted, std::memory_order_release);
  // The list is moved out first, so a callback may call `afterFrame` without disturbing the loop;
  // what it adds waits for the next submit.
  std::vector<std::function<void()>> after = std::move(after_);
  after_.clear();
  for (auto& fn : after)
    if (fn) fn();
  return submitted;
}

}  // namespace brv
