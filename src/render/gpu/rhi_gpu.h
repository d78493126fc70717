// The QRhi back end, offscreen only: one pipeline per program, blending,
// scissoring and target format; cached shader resource bindings; one
// dynamic uniform buffer per frame; one synchronous offscreen frame per
// `submit`. Runs on QRhi's OpenGL or Vulkan implementation.
#pragma once

#include <QColor>
#include <QtGui/private/qrhi_p.h>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "render/gpu/gpu.h"

class QOffscreenSurface;
class QVulkanInstance;

namespace brv {

enum class RhiApi { OpenGL, Vulkan };

class RhiTex : public GpuTex {
 public:
  ~RhiTex() override;
  QRhiTexture* texture = nullptr;
  QRhiTextureRenderTarget* clearing = nullptr;
  QRhiTextureRenderTarget* preserving = nullptr;
};

class RhiGpu : public Gpu {
 public:
  ~RhiGpu() override;

  // Null with the reason in `error` when the device cannot be made; a
  // Vulkan device that cannot be made falls back to OpenGL.
  static std::unique_ptr<RhiGpu> make(RhiApi api, std::string* error);

  void release() override;
  bool isMetal() const override;
  QString description() const override;
  QString vendor() const override;
  int maxTextureSize() const override;
  QRhi* rhi() const override { return rhi_; }
  bool makeCurrent() override;

  GpuTex* createTexture(int width, int height, TexFormat format, bool renderTarget) override;
  void destroyTexture(GpuTex*& texture) override;
  void upload(GpuTex* texture, const void* data, int strideBytes,
              const std::shared_ptr<void>& keepAlive) override;
  GpuTex* defaultTexture() override { return defaultTex_; }
  quint64 nativeTexture(GpuTex* texture) override;
  bool nativeSurfaces() const override { return true; }

  void beginPass(const RenderTarget& target, bool clear, float r, float g, float b,
                 float a) override;
  void draw(Prog program, const Quad& quad, const void* fsBlock, size_t fsSize,
            GpuTex* const* textures, size_t count, bool blend, const QRect* scissor) override;
  void readBack(GpuTex* texture, std::function<void(const QByteArray&)> done) override;
  void afterFrame(std::function<void()> fn) override;
  quint64 submit(bool wait) override;
  bool hasPendingWork() const override;

  // The sign of the vertex block's y: +1 when clip-space y and frame buffer
  // rows run the same way, so that clip (-1, -1) lands on memory row 0.
  bool vertexYUp() const;
  // Size in bytes of the dynamic uniform buffer.
  int uniformBufferSize() const { return ubufSize_; }

 private:
  RhiGpu() = default;
  bool init(RhiApi api, std::string* error);
  bool createRhi(RhiApi api);
  size_t appendUniform(const void* data, size_t size, size_t reserved);
  QRhiRenderPassDescriptor* passDescriptor(TexFormat format, bool preserving);
  QRhiShaderResourceBindings* layoutBindings(int program);
  QRhiGraphicsPipeline* pipeline(int program, bool blend, bool scissored, TexFormat format);
  void dropBindingsOf(QRhiTexture* texture);
  void dropCaches();
  void deleteDeferred();
  // QRhi's OpenGL path reads only RGBA8 and R8 textures back correctly;
  // textures of the other formats are read with plain GL calls.
  bool readsNatively(const RhiTex* t) const;
  QByteArray readNativeGl(const RhiTex* t);

  struct Draw {
    int program = 0;
    bool blend = false;
    bool hasScissor = false;
    QRhiScissor scissor;
    GpuTex* tex[3] = {nullptr, nullptr, nullptr};
    quint32 vsOffset = 0;
    quint32 fsOffset = 0;
    QRhiGraphicsPipeline* pipeline = nullptr;
    QRhiShaderResourceBindings* bindings = nullptr;
  };
  struct Pass {
    QRhiTextureRenderTarget* target = nullptr;
    TexFormat format = TexFormat::RGBA8;
    QColor clear;
    int width = 0;
    int height = 0;
    std::vector<Draw> draws;
  };
  struct ReadRequest {
    RhiTex* texture = nullptr;
    std::unique_ptr<QRhiReadbackResult> result;
    std::function<void(const QByteArray&)> done;
  };
  using PipelineKey = std::tuple<int, bool, bool, int>;
  using BindingKey = std::tuple<int, QRhiTexture*, QRhiTexture*, QRhiTexture*, bool, bool, bool>;

  QRhi* rhi_ = nullptr;
  QOffscreenSurface* fallbackSurface_ = nullptr;
  QVulkanInstance* vulkan_ = nullptr;
  QShader vertexShader_;
  QShader fragmentShaders_[kProgCount];
  int fsBlockSizes_[kProgCount] = {};
  QRhiBuffer* vbuf_ = nullptr;
  bool vbufUploaded_ = false;
  QRhiBuffer* ubuf_ = nullptr;
  int ubufSize_ = 0;
  QRhiSampler* linear_ = nullptr;
  QRhiSampler* nearest_ = nullptr;
  RhiTex* defaultTex_ = nullptr;

  std::map<std::pair<int, bool>, QRhiRenderPassDescriptor*> passDescriptors_;
  std::map<PipelineKey, QRhiGraphicsPipeline*> pipelines_;
  std::set<PipelineKey> failedPipelines_;
  std::map<int, QRhiShaderResourceBindings*> layouts_;
  std::map<BindingKey, QRhiShaderResourceBindings*> bindings_;

  std::vector<Pass> passes_;
  std::vector<char> uniforms_;
  QRhiResourceUpdateBatch* uploads_ = nullptr;
  std::vector<std::shared_ptr<void>> keepAlive_;
  std::vector<ReadRequest> reads_;
  std::vector<std::function<void()>> after_;
  std::vector<RhiTex*> newTargets_;
  std::vector<RhiTex*> deferred_;

  double traceRecordMs_ = 0;
  double traceTotalMs_ = 0;
  int traceCount_ = 0;
};

}  // namespace brv
