// The compositing engine. The engine posts one frame plan per frame on the
// GUI thread; the compositor draws it on its own render thread through the
// process-wide Gpu, calls the frame hooks and runs the tasks other threads
// queued with runSync. Pacing: one pending plan (a newer one replaces it), a
// token bucket of at most three frames limiting drawing to the frame rate,
// a flywheel that redraws the last plan when plans stop, and a clocked mode
// in which the frames of a clock input set the pace.
//
// Without a render thread (BRV_RENDER_THREAD=0, or a device that cannot
// leave the GUI thread) `post` draws at once on the calling thread.
#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/compositor.h"
#include "engine/plan/frame_plan.h"
#include "render/compositor/blur_rgba.h"
#include "render/compositor/delay_scaler.h"
#include "render/compositor/drop_stats.h"
#include "render/compositor/effects_rgba.h"
#include "render/compositor/frame_log.h"
#include "render/compositor/geometry.h"
#include "render/compositor/merge_items.h"
#include "render/compositor/pacing_clock.h"
#include "render/compositor/planes_rgba.h"
#include "render/compositor/source_conversion.h"
#include "render/compositor/video_delay_ring.h"
#include "render/gpu/gpu.h"

namespace brv {
class FramePlanner;
}

namespace brv::render {

class CaptureConverter;
struct CaptureBuf;
struct CaptureSlot;
namespace multiview {
struct CellBox;
}
struct MonitorCopy;
struct Screen;
struct TurnedQuad;
struct TurnedEdge;

class Compositor : public brv::Compositor {
 public:

  // The clock defaults to the steady clock.
  explicit Compositor(std::unique_ptr<PacingClock> clock = nullptr);
  ~Compositor() override;
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // ---- lifecycle (GUI thread) ----
  bool init(std::string* error) override;
  // (Re)creates the fixed render targets at the output size.
  void allocate();
  void startThread() override;
  void stopThread() override;
  bool threadRunning() const override;

  // ---- frame flow ----
  void post(FramePlan&& plan) override;
  void setClocked(bool on) override;
  bool clocked() const override { return clocked_.load(); }
  void clockKick() override;
  double sinceClockMs() const override;

  // ---- hooks and tasks ----
  // Called on the render thread after every drawn frame; never removed. Not
  // from inside a hook.
  void addFrameHook(FrameHook hook) override;
  std::int64_t frameSlotUs(std::int64_t frame) const override;
  // Runs `fn` on the render thread and returns when it has run; inline on
  // the render thread itself and when no render thread runs.
  void runSync(const std::function<void()>& fn);

  // ---- captures (any thread but the render thread for captureNow) ----
  bool capture(const std::string& id, const ViewKind& view, int width, int height,
               CaptureFormat format, Bytes& bytes, int* age) override;
  int captureAll(const std::string& id, const ViewKind& view, int width, int height,
                 CaptureFormat format, const CaptureCallback& callback,
                 long long frame = -1) override;
  int captureSurfaces(const std::string& id, const ViewKind& view, int width, int height,
                      CaptureFormat format, const SurfaceCallback& callback,
                      long long frame = -1) override;
  bool captureNow(const std::string& id, const ViewKind& view, int width, int height,
                  CaptureFormat format, Bytes& bytes) override;
  void releaseCapture(const std::string& id) override;
  BytesReturn captureReturn(const std::string& id) override;
  std::size_t captureSlotCount() const;
  // Captures of the program made straight from its frame's samples
  // (program_nv12.cpp), counted since the compositor was made.
  std::uint64_t straightNv12Captures() const { return straightNv12Made_.load(); }

  // ---- monitor copies (GUI thread) ----
  struct DisplayTexture {
    quint64 texture = 0;
    int width = 0;
    int height = 0;
    bool valid = false;
    std::int64_t stamp = 0;  // the frame the copy was submitted in
  };
  // The newest finished copy of a view at about the widget's pixel size,
  // keeping the output's aspect; invalid before one finished. A copy is
  // drawn only in a frame that someone asked for it: `drawNext` asks for
  // it in the next frame the render thread starts (a view that will paint
  // then); without it the call only looks, and asks only while the copy
  // has no finished picture yet. A copy not asked for in 31 frames goes.
  DisplayTexture display(const ViewKind& view, int width, int height, bool drawNext = true);
  std::size_t monitorCopyCount() const;

  // ---- fullscreen screens (GUI thread) ----
  // A present target from Gpu::createScreen shown with its own present
  // thread; 0 without a target or a running render thread.
  int addScreen(void* target, const ViewKind& view, bool limitedRange);
  void setScreen(int id, const ViewKind& view, bool limitedRange);
  void removeScreen(int id);

  // ---- size and inputs ----
  void setOutputSize(int width, int height) override;
  // Render thread: replaces the size-bound targets; nothing when unchanged.
  void resize(int width, int height);
  void disposeInput(const std::string& key) override;
  int publishedWidth() const { return publishedWidth_.load(); }
  int publishedHeight() const { return publishedHeight_.load(); }

  // ---- one-off reads: a view as drawn in the current frame, rows top
  // first; a view without a picture reads as opaque black ----
  // Render thread; waits for the GPU.
  QImage readNow(const ViewKind& view, int width, int height);
  // Any thread, through runSync: at the output size, or at width x height.
  QImage readImage(const ViewKind& view);
  QImage readSmall(const ViewKind& view, int width, int height);
  bool readView(const ViewKind& view, int width, int height, Bytes& rgba) override;
  int outputWidth() const override { return publishedWidth_.load(); }
  int outputHeight() const override { return publishedHeight_.load(); }
  // The key of the input a text names in the current frame (key, number or
  // title), empty when none does; any thread, through runSync.
  std::string findInputKey(const std::string& text);

  // ---- geometry and drawing primitives (render thread) ----
  // A negative target size means the output size.
  Mat3 rectMatrix(double x, double y, double w, double h, double targetWidth = -1,
                  double targetHeight = -1) const;
  Placement positionMatrix(const Position& position, double w, double h, bool cropping) const;
  FitBox fitRect(double pictureWidth, double pictureHeight, const std::string& mode) const;
  // Draw into the target whose pass is open.
  void blit(GpuTex* texture, const Mat3& matrix, const BlitOpts& options,
            const QRect* clip = nullptr);
  void fill(const Mat3& matrix, std::array<float, 4> straightColour);
  // Copies the whole of `texture` over the whole of `target`, scaled with
  // linear filtering and unblended, in a pass of its own.
  void copyInto(RenderTarget& target, GpuTex* texture);
  // A scratch target of the output size, a different one per call within
  // one frame; the same ones again in the next frame.
  RenderTarget* tmp();

  // ---- views and inputs (render thread, while a frame is drawn) ----
  GpuTex* viewTexture(const ViewKind& view);
  // The program of the current frame at the output size: drawn now when
  // this frame left it to its first full-size reader (program_at_size.cpp).
  GpuTex* programView();
  // The preview of the current frame, drawn by its first reader; the views
  // a frame draws only for a reader start here.
  GpuTex* previewView();
  // A Mix input's preview in the current frame, drawn by its first reader
  // like the main preview; the last drawn picture for a mix not in the plan.
  GpuTex* mixPreviewView(const std::string& mixKey);
  // The views the last frame drew, in order: "program", "preview",
  // "multiview1", "multiview2", "mix:<key>", "mixPreview:<key>", and the
  // input and layer views drawn for a reader or a held interest,
  // "input:<key>" ("input:full:<key>", "input:source:<key>" for its
  // variants) and "layers:<mask>" (an input view the program had drawn
  // already is not named); one drawn for a one-off read after the frame is
  // added at its end.
  const std::vector<std::string>& viewsDrawn() const { return viewsDrawn_; }
  // The snapshot of an input's source for the current frame, or null.
  const SourceSnap* source(const std::string& key) const;
  // The converted picture of a snapshot's frame; null without one.
  SourceConversion* sourceTexture(const std::string& sourceKey, const SourceSnap& snap,
                                  bool premultiplied);
  // An input drawn at the output size once per frame; depth counts nesting.
  GpuTex* renderInput(const std::string& key, int depth);
  // `clear` is what the target holds under the picture: transparent for an
  // input's own target, opaque black when drawn straight into a program.
  void drawInput(RenderTarget& target, const InputState& input, const std::string& key, int depth,
                 const std::set<std::string>* without, bool skipSource,
                 const std::array<float, 4>& clear = {0, 0, 0, 0});
  // The active input of a plain cut that nothing else this frame reads
  // through its own target: the program then draws it straight into its own
  // target, which saves a full-frame pass. Empty when that does not hold.
  std::string directActive(const FramePlan& plan);
  // Whether this frame's program is read only by views smaller than the
  // output that can draw it at their size (a plain cut of an input drawn
  // straight, shown only by captures and monitor copies of a smaller size):
  // then it is not drawn at the output size (program_at_size.cpp).
  bool programOnlyAtSize(const FramePlan& plan);
  // Whether this frame's program can be recorded in NV12 at the output size
  // from its frame's own samples (program_nv12.cpp); keeps what that takes.
  bool straightNv12Program(const ProgramPlan& main);
  // Whether the capture is one such recording: the program in NV12 at the
  // output size with plain levels.
  bool straightNv12Capture(const CaptureSlot& slot) const;
  // Records it so when this frame left the program to its readers' sizes
  // and its samples can be taken as they are.
  bool recordStraightNv12(CaptureSlot& slot);
  // Draws the program into its target at the output size, with what the
  // frame keeps of that drawing.
  void drawProgram(const ProgramPlan& plan);
  // Whether a monitor copy or a capture due this frame reads the input's own
  // target (its plain input view).
  bool inputTargetWanted(const std::string& key);
  // Whether the input's own drawing may go straight into a view's target
  // over opaque black: a plain source input that reads nothing back from its
  // own target (no frame delay, flattened layers, effects, view or other
  // input's key fill). With `blurs`, blurs over the whole frame are allowed
  // (drawn at the target's size).
  bool drawableStraight(const InputState& input, const std::string& key, bool blurs = false) const;
  // A view shown at width x height, smaller than the output, that can be
  // drawn at that size (shown_size.cpp): the input it shows, else null.
  const InputState* atSizeInput(const ViewKind& view, int width, int height);
  // Draws such a view straight into `target` at the target's size; false,
  // drawing nothing, for any other.
  bool drawAtSize(const ViewKind& view, RenderTarget& target);
  GpuTex* renderInputFullFrame(const std::string& key);
  GpuTex* renderInputSource(const std::string& key);
  GpuTex* underlayTexture(const ViewKind& view, const std::string& key, int depth);
  // A view's texture as it stands; draws nothing.
  GpuTex* peekTexture(const ViewKind& view);
  // The picture of `frames` compositor frames ago, after recording `target`;
  // `feed` is the serial of the input's own source, and the pictures of
  // another source are never played back for it.
  GpuTex* frameDelay(const std::string& key, const RenderTarget& target, int frames,
                     std::uint64_t feed);
  // The picture of a "VideoDelay" input in this frame: records the picture
  // it delays into its ring (once per frame) and plays the ring back;
  // writes the ring's picture size.
  // `opaque`, when given, says whether that picture is opaque everywhere.
  GpuTex* delayTexture(const InputState& input, int depth, int* width, int* height,
                       bool* opaque = nullptr);
  int delayFrameCount(const std::string& key) override;
  RgbaPicture delayFrame(const std::string& key, int back) override;
  std::vector<RgbaPicture> delayFrames(const std::string& key, int back, int count) override;
  // Makes the oldest queued frame current, keeping at most `keep` queued
  // first; the dropped ones are added to `drops`. False with an empty queue.
  static bool advanceFeed(FrameFeed& feed, int keep, std::int64_t* drops);
  // Whether the snapshot's frame was first drawn in an earlier compositor
  // frame (the same feed counter seen before); records it otherwise.
  bool repeatOf(const std::string& sourceKey, const SourceSnap& snap);
  // Draws a picture into the open pass with the input's position, crop and
  // tilt through the input's processing (colour, keys, mask, deinterlacing,
  // opacity, levels); blended over what the pass holds. The key texture's
  // luma, when given, multiplies the opacity. With `planes` the picture is
  // a frame's YUV planes (`picture` its luma), converted in the same draw.
  // Unblended, the draw replaces what the pass holds.
  void process(GpuTex* picture, const InputState& input, const Placement& placement,
               GpuTex* keyTexture, int pictureWidth, int pictureHeight, bool repeat,
               const SourcePicture* planes = nullptr, bool blend = true);
  // The input's enabled effects in list order, over the whole target. With
  // `overBlack` each leaves its picture over opaque black, as an input drawn
  // straight into a program needs; only blurs over the whole frame may be
  // asked that (blursOverWholeFrame).
  void applyEffects(RenderTarget& target, const InputState& input, bool overBlack = false);
  // One effect ("GaussianBlur", "LUT" or "AlphaMask") over the target; a crop
  // that leaves part of the frame out confines it to that rectangle.
  void applyEffect(RenderTarget& target, const std::string& type, double strength,
                   const std::optional<std::string>& file, const EffectCrop* crop,
                   bool overBlack = false);
  // Whether every enabled effect of the input is a blur over the whole frame:
  // blurring is linear in premultiplied colour, so the blur of a picture
  // over black is the blurred picture over black, and its last pass can
  // put it there.
  static bool blursOverWholeFrame(const InputState& input);
  // Whether a crop leaves part of the frame out; an empty crop counts as none.
  static bool confines(const EffectCrop& crop);
  // The Gaussian blur of `radius` pixels over the whole target: at the
  // output size for a small radius, else over a half or quarter size copy
  // stretched back, which a wide blur cannot tell apart; into a target
  // smaller than the output, at that size with the radius scaled. With
  // `overBlack` the last pass writes the blurred picture over opaque black.
  void blur(RenderTarget& target, double radius, bool overBlack = false);
  // The two targets of 1/divisor the output size a reduced blur draws into.
  std::array<RenderTarget, 2>& blurTargets(int divisor);
  // The target of width x height that the blur of a view drawn at that
  // size draws its first direction into.
  RenderTarget& blurScratch(int width, int height);
  // The colour table of a ".cube" file and its size N, or null; read once
  // per path, a failure included.
  GpuTex* lutTexture(const std::string& path, int* size);
  // An image whose brightness is opacity, rows bottom first, or null; read
  // once per path, a failure included.
  GpuTex* maskTexture(const std::string& path);
  // The whole program picture of a mix: the active input or the running
  // transition, the overlay channels, a stinger and fade to black. `mask`
  // (one flag per overlay channel, stinger slots included) restricts the
  // overlays and stinger parts shown; null shows all.
  void renderProgram(RenderTarget& target, const ProgramPlan& plan,
                     const std::vector<bool>* mask);
  // Draws the blend of A (outgoing) and B (incoming) over the whole target
  // by one of the transition effects; "Merge" draws as "Fade" here.
  void transition(RenderTarget& target, GpuTex* a, GpuTex* b, int effect, double position);
  // The Merge transition between two inputs: the pictures they share glide
  // from their place in one to their place in the other.
  void merge(RenderTarget& target, const std::string& from, const std::string& to,
             double position, bool mergeOnTop);
  // The input and its layers as Merge items.
  std::vector<MergeItem> mergeItems(const std::string& key);
  // The input drawn without the layers whose inputs are in `without`.
  GpuTex* renderInputWithout(const std::string& key, const std::set<std::string>& without,
                             bool skipSource);
  // A multiview (index 0 or 1) with its cells, meters, labels, tallies and
  // alert; the painted overlay is kept until its key changes.
  void renderMultiview(const MultiViewPlan& plan, RenderTarget& target, int index);
  int overlayPaints() const { return overlayPaints_.load(); }

  // ---- statistics (any thread) ----
  std::int64_t rendererDropped(const std::string& key) const { return drops_.rendererDropped(key); }
  std::int64_t frameQueueSavable(const std::string& key) const {
    return drops_.frameQueueSavable(key);
  }
  void resetRendererDropped() { drops_.resetRendererDropped(); }
  const FrameLog& frameLog() const { return log_; }
  // The pacing clock's time in ns, the time base of the log's records.
  std::int64_t nowNs() const { return clock_->now(); }
  // Frames of the log from the last `seconds` as JSON text.
  QString renderLogJson(double seconds) const;

  std::atomic<std::int64_t> frameCounter{0};  // last frame number handed out
  std::atomic<std::int32_t> stallMs{0};       // the next frame sleeps this long once
  // After a slow frame the multiviews keep their last pictures for one
  // frame, so that the program keeps its rate. The application's compositor
  // turns it on; a compositor of a test or a tool, whose frames are not
  // paced by a clock, draws every multiview it is asked for unless it asks.
  std::atomic<bool> multiviewGivesWay{false};
  // Frames that drew nothing new: what they show was drawn by earlier ones.
  std::atomic<std::int64_t> unchangedFrames{0};

  // ---- tests: the hand-over of a running render thread, with the cycles
  // of its loop run by the caller, which counts as the render thread ----
  void startStepping();
  // One cycle of the loop; false once stopped.
  bool step();
  // The plan drawn last (render thread).
  const std::optional<FramePlan>& lastPlan() const { return last_; }
  // Whether a plain YUV frame covering a target pixel for pixel is turned
  // into RGBA by the CPU and written into the target instead of drawn by
  // the Planes program: chosen when the device renders in software (its
  // shader costs many times the CPU's loop there). Tests switch it.
  void setCpuPictures(bool on) { cpuPictures_ = on; }
  bool cpuPictures() const { return cpuPictures_; }
  // The workers that scale the video delays' pictures (made on first use).
  DelayScaler& delayScaler();
  // The workers that scale and convert captures of the CPU's pictures.
  CaptureConverter& captureConverter() { return *captureConverter_; }
  // Per-input targets kept by the drawing code, by input key.
  std::size_t inputTargetCount() const { return inputTargets_.size(); }
  RenderTarget& inputTarget(const std::string& key) { return inputTargets_[key]; }
  // The fixed targets and the kept conversions, for tests that follow
  // textures through a frame.
  const RenderTarget& programTarget() const { return program_; }
  const RenderTarget& previewTarget() const { return preview_; }
  const RenderTarget& programCopy() const { return programCopy_; }
  const RenderTarget& previewCopy() const { return previewCopy_; }
  const std::map<std::string, SourceConversion>& conversions() const { return conversions_; }
  const std::map<std::string, RenderTarget>& levelsViews() const { return levelsViews_; }
  std::int64_t frameNumber() const { return frameNumber_; }
  // A video delay input's ring: targets of width x height, frames recorded
  // since it was made, capacity in frames and play position (-1 before
  // playback starts).
  struct VideoDelayRing {
    // The pictures the device holds (none for one held in `pixels`); frames
    // recorded in one drawn frame share one.
    std::vector<RenderTarget> targets;
    std::vector<int> users;  // per target, the frames in `frames` showing it
    // Per target, whether its picture is opaque everywhere (a copy of the
    // program, which is drawn over opaque black).
    std::vector<bool> opaque;
    // Per recorded frame (at most `capacity`, oldest overwritten first),
    // the target holding its picture.
    std::vector<int> frames;
    std::int64_t count = 0;
    int width = 0;
    int height = 0;
    int capacity = 0;
    double position = -1;
    std::int64_t drawnFrame = -1;  // the compositor frame last shown
    GpuTex* shown = nullptr;
    bool shownOpaque = false;
    videodelay::RingClock clock;
    // The target last recorded into and, for a ring of the program, the
    // program's version it holds (0 for another source): frames recorded
    // while the program has not been drawn again share that target.
    int lastInto = -1;
    std::uint64_t recordedVersion = 0;
    // The target shown, and whether this frame shows the same picture as
    // the frame before (the same target, not recorded into since).
    int shownTarget = -1;
    bool still = false;
    // The ring's number for the delay workers, new whenever it is rebuilt.
    std::uint64_t id = 0;
    // Per target, the worker's job whose picture it waits for (0: none, it
    // holds its picture). A frame whose target still waits is not shown:
    // the picture shown before stays until its own is in.
    std::vector<std::uint64_t> waitsFor;
    // Per target, the frame whose pass last wrote it.
    std::vector<std::int64_t> writtenFrame;
    // Whether `shownTarget` stands in for a frame not in yet.
    bool held = false;
    // Per target, the picture in memory when the workers made it (its
    // render target is then not kept), shown through `showTarget`.
    std::vector<std::shared_ptr<const QByteArray>> pixels;
    RenderTarget showTarget;
    int uploadedTarget = -1;  // whose picture `showTarget` holds
    std::int64_t uploadedWritten = -1;
    // The shown picture's pixels when it is one in memory.
    std::shared_ptr<const QByteArray> shownPixels;
    // The last frame that showed the ring over the whole of an output-size
    // target, where the CPU draws a picture in memory: while it does, the
    // pictures the device copies are read back into memory too.
    std::int64_t wholeFrame = -1;
    // Per target, the write whose picture was asked of the device.
    std::vector<std::int64_t> readFrom;
  };
  const std::map<std::string, VideoDelayRing>& videoDelayRings() const { return videoDelays_; }
  // What each kept texture is, such as "program", "input:cam" or
  // "delay:cam/1", for logs of a frame's passes.
  std::map<const GpuTex*, std::string> targetNames() const;

 private:
  bool cycle(std::unique_lock<std::mutex>& lock);
  void loop();
  void runTasks(std::vector<std::function<void()>>& tasks);
  void render(const FramePlan& plan);
  void flywheel(FramePlan& plan, double elapsedMs);
  void refreshSnapshot(const std::string& key, const SourceSnap& snap);
  void countFrame();
  void afterFrame();
  void logFrame(std::int64_t start, std::int64_t renderEnd, std::int64_t hooksEnd,
                std::int64_t postTime, std::uint16_t flags, float pictureWait,
                const Gpu::Counts& before, const Gpu::Counts& after);
  // After a frame of the loop: a rest as long as the frame took when it
  // and the frame before each took more than half a period.
  void planRest(std::int64_t periodNs);
  void drawAndLog(const FramePlan& plan, std::int64_t start, std::uint16_t flags, float pictureWait,
                  const char* traceWhat);
  double periodMs() const { return 1000.0 / std::max(fps_, 1.0); }
  // Disposes the target's texture once the GPU is surely done with it, and
  // empties the target.
  void retire(RenderTarget& target);
  void disposeAllTargets();
  void disposeSizeBound();
  // Render thread: frees what the compositor keeps for the input (targets,
  // delay rings, conversion); forgetRemovedInputs does so for every input
  // the current frame state no longer has.
  void forgetInput(const std::string& key);
  void forgetRemovedInputs();
  void advanceQueuedFeeds();
  RenderTarget& targetIn(std::map<std::string, RenderTarget>& map, const std::string& key);
  GpuTex* levelsView(const ViewKind& view);
  // An input view (its own target, or a variant) for a reader.
  GpuTex* inputView(const ViewKind& view);
  GpuTex* layerView(int mask);
  GpuTex* drawVariant(std::map<std::string, RenderTarget>& targets, const std::string& key,
                      InputState&& copy);
  void drawLayers(RenderTarget& target, const InputState& input, const std::string& key,
                  int depth, const std::set<std::string>* without);
  // The source picture of an input that shows just that picture over the
  // whole frame (no processing but opacity, no effects, layers, underlay,
  // key fill or delay); null for any other input. Drawing it in place of
  // the input's own target saves the target and a second resampling. The
  // picture is the frame's own plane when a Blit draw can read it so, else
  // the converted one; `options` (the draw's, texture rectangle set) take
  // the input's opacity and how to read the picture. A border must not
  // take the opacity, so a bordered draw takes only opaque inputs.
  GpuTex* plainPicture(const std::string& key, int depth, BlitOpts& options);
  // The source snapshot of such an input, with its processing's opacity in
  // `alpha`; null for any other input.
  const SourceSnap* plainSource(const std::string& key, int depth, float* alpha);
  // Whether such an input is an opaque YUV frame the CPU turns into its
  // picture, and the block converting it: the Planes program's draw of it,
  // asked of the CPU without its planes going to the device. `depth` is the
  // nesting it is drawn at, as for `plainSource`.
  bool plainYuvForCpu(const std::string& key, PlanesBlock& block, int depth = 1);
  // An input a multiview cell shows, drawn at the cell's size into a target
  // of its own when the compositor can draw it straight (layers and blurs
  // over the whole frame allowed); null when it cannot, or when its own
  // full-size target holds this frame's picture already.
  GpuTex* cellPicture(const std::string& key, int width, int height);
  // A multiview cell's picture as the device draws it: `opaque` when it is
  // over opaque black already, `plain` when drawn with `options` (else
  // premultiplied as it stands), `exact` when it holds just the `pixels`
  // the cell covers.
  struct CellPicture {
    GpuTex* picture = nullptr;
    BlitOpts options;
    bool opaque = false, plain = false, exact = false;
    QRect pixels;
  };
  // Gets the cell's picture, drawing whatever it is drawn from (which may
  // open other passes); then draws it into the open pass.
  CellPicture cellSource(const MultiViewTile& tile, const multiview::CellBox& box);
  void drawCell(const CellPicture& cell, const multiview::CellBox& box);
  // A plain input's picture that is not drawn from YUV planes, over opaque
  // black in a target holding just the pixels of the multiview that `cell`
  // (given top down, in output pixels) covers; drawn again only when what
  // it is drawn from changes, so a still costs a copy per frame.
  GpuTex* stillCell(const std::string& key, GpuTex* picture, const BlitOpts& options,
                    const QRect& pixels, const QRectF& cell);
  // The input's processing block for a picture of width x height drawn
  // whole, the frame's deinterlacing methods set.
  ProcessBlock sourceBlock(const InputState& input, int width, int height) const;
  // Whether the input's processing changes a picture of width x height
  // only by its opacity, and that opacity.
  bool plainProcessing(const InputState& input, int width, int height) const;
  // Whether the processing can read the input's frame of width x height
  // straight from its YUV planes: only the colour stages (deinterlacing
  // counts rows from the bottom of a converted picture) and no key fill
  // (its sampler carries a plane).
  bool processesPlanes(const InputState& input, int width, int height) const;
  float processAlpha(const InputState& input, int width, int height) const;
  // A rectangle of a target whose picture the CPU draws (a multiview cell,
  // an input's layer): a YUV frame scaled into it, or a picture the CPU
  // made already (the program's), RGBA rows bottom first.
  struct CpuCell {
    const VideoFrame* frame = nullptr;
    PlanesBlock block;
    std::shared_ptr<const QByteArray> rgba;
    int rgbaStride = 0, rgbaWidth = 0, rgbaHeight = 0;
    ScaledCell cell;
    // A frame drawn into a quad turned in the target's plane or tilted:
    // `cell` then holds just the pixels around it.
    std::shared_ptr<const TurnedQuad> turned;
    // A quad's border band and rounded edge: then drawn from `rgba`, the
    // frame converted first, as the Blit program draws it.
    std::shared_ptr<const TurnedEdge> edge;
    // Whether it leaves an opaque picture under it opaque: a YUV frame's
    // pixels are, and so are its edge's blended over opaque ones; a
    // picture made already may be see-through.
    bool keepsOpaque() const { return !rgba || edge; }
  };
  // The rows `first` to `last` (top down) of each cell's picture, in order,
  // into a target of `height` rows whose bottom row is first in memory.
  static void drawCpuCells(const std::vector<CpuCell>& cells, int first, int last,
                           std::uint8_t* out, int stride, int height);
  // The columns of row `r` (top down) that the cells write, clamped to the
  // target's `width`, in order from the left: a cell writes every pixel of
  // its rectangle, unless it draws nothing at all (a turned one is left
  // out: it writes only some of them).
  static void cellSpans(const std::vector<CpuCell>& cells, int r, int width,
                        std::vector<std::pair<int, int>>& spans);
  // The input's layers, as `drawLayers` would draw them into a target of
  // width x height, as pictures the CPU draws: each one a plain opaque YUV
  // frame (`plainYuvForCpu`), placed upright or turned or tilted, with its
  // border and rounded edge. False when a layer is anything else; the
  // device then draws them all.
  bool cpuLayers(const InputState& input, const std::string& key, int depth,
                 const std::set<std::string>* without, int width, int height,
                 std::vector<CpuCell>& layers);
  // The input's picture placed by `placed` (from `position`, with `border`)
  // in a target of width x height as a rectangle the CPU draws, as
  // `cpuLayers` takes a layer; its pixel columns empty when it lies outside
  // the target, and cut at the target's edges. Cropped (`placed.uv`), its
  // cell is the place of the whole picture whose crop fills the rectangle,
  // with the rectangle's pixels. Turned in the target's plane, mirrored or
  // tilted by `position` (its rotateX and rotateY), it is a turned quad
  // (`CpuCell::turned`). False when the CPU does not draw it so.
  bool cpuCellAt(const std::string& key, const Placement& placed, const Position& position,
                 const Border& border, int depth, int width, int height, CpuCell& c);
  // The place of `frame` under `placed` (from `position`) in a target of
  // width x height, as `cpuCellAt` puts it: `c.cell`, or `c.turned` with
  // the pixels around it; `asQuad`, always the latter. False when the CPU
  // does not draw it so (a crop turned over, a corner behind the eye).
  static bool placedCell(const VideoFrame& frame, const Placement& placed, const Position& position,
                         int width, int height, CpuCell& c, bool asQuad = false);
  // Where an upright `placed` unit square lies in a target of width x
  // height, top down: its place and the pixels a draw of it shades (empty
  // columns when it lies outside the target).
  static ScaledCell cellIn(const Placement& placed, int width, int height);
  // The same for a rectangle given in the target's pixels, top down.
  static ScaledCell cellAt(const QRectF& place, int width, int height);
  // Opens a pass into `target` holding the input's `frame` as the Planes or
  // Process program would draw it over the whole target, converted by the
  // CPU, then processed by `processing` (null: opaque and unchanged) and
  // taken through `effects` in their order; with `overBlack` each blur
  // leaves it over opaque black (without effects, the processed picture goes
  // there), else it stays over transparent; `layers` are drawn over all
  // that. False when the device cannot take the pixels.
  bool fillFromCpu(RenderTarget& target, const VideoFrame& frame, const InputState& input,
                   const ProcessBlock* processing, const CpuEffects& effects, bool overBlack,
                   const std::vector<CpuCell>& layers);
  // Opens a pass into `target` holding the input's plain `frame` (a YUV
  // frame the CPU converts, or a premultiplied, opaque or straight RGBA or
  // BGRA picture) placed in its `fit` box by its main position, zoomed, panned,
  // cropped, turned or tilted, as the Planes or Blit program draws it there
  // at `opacity` (0 to 1) over the target's clear (opaque black when
  // `clearOpaque`, else transparent), with `layers` over it. False when the
  // CPU does not draw it so or the device cannot take the pixels.
  bool positionedFromCpu(RenderTarget& target, const VideoFrame& frame, const InputState& input,
                         const FitBox& fit, float opacity, bool clearOpaque,
                         const std::vector<CpuCell>& layers);
  // Opens a pass into `target` holding the input's `frame` as the Planes
  // program would draw it over the whole target, or upright where `placed`
  // puts it (a picture of another aspect, its bars `clear`: transparent or
  // opaque black), scaled and converted by the CPU, taken through
  // `effects` in their order (with `blursOverBlack` each blur leaves it
  // over opaque black), with `layers` over it. False when the device
  // cannot take the pixels.
  bool fillScaledFromCpu(RenderTarget& target, const VideoFrame& frame, const InputState& input,
                         const std::vector<CpuCell>& layers, const Placement* placed = nullptr,
                         bool clearOpaque = false, const CpuEffects& effects = {},
                         bool blursOverBlack = false);
  // Opens a pass into `target` from a premultiplied RGBA or BGRA `frame` drawn
  // over the whole target as a copy of it draws it there, scaled by the
  // CPU, at full alpha when `opaque`, taken through `effects` as above,
  // with `layers` over it; a `straight` one (alpha not yet applied)
  // premultiplied texel by texel before it is scaled. False when the device
  // cannot take the pixels.
  bool rgbaFillFromCpu(RenderTarget& target, const VideoFrame& frame, bool opaque,
                       const std::vector<CpuCell>& layers, bool straight = false,
                       const CpuEffects& effects = {}, bool blursOverBlack = false);
  // After a picture the CPU made and took through the pixel effects before
  // its first blur: its blurs from blur `from` on (`overBlack` as in
  // fillFromCpu), the pixel effects after the last and `layers` over all.
  static void blursFromCpu(const CpuEffects& effects, std::size_t from,
                           const std::vector<CpuCell>& layers, std::uint8_t* out, int stride,
                           int width, int height, bool overBlack);
  // A rectangle of whole pixels (top down) the CPU blends a premultiplied
  // colour over, as a blended fill draws it.
  struct CpuFill {
    QRect pixels;
    std::array<float, 4> colour;
  };
  // Opens the multiview's pass from pixels the CPU made: `background` with
  // each cell's picture, then `fills` blended over them and, where given,
  // the overlay image (premultiplied, rows top first) inside its
  // rectangles. False, opening nothing, when it cannot.
  bool multiviewFromCpu(RenderTarget& target, const std::array<float, 4>& background,
                        const std::vector<CpuCell>& cells, const std::vector<CpuFill>& fills,
                        const QImage* overlay, const std::vector<QRect>& overlayRects);
  // Opens a pass into `target` from the CPU's pixels of a picture the CPU
  // made already (`rgba`, rows bottom first) scaled over the whole target;
  // false, opening nothing, when the device cannot take them.
  bool scaledFromCpu(RenderTarget& target, const QByteArray& rgba, int stride, int width,
                     int height);
  // Opens a pass into `target` from the pixels a pass into `picture` (of
  // the target's size) started from this frame, over opaque black: the
  // same pixels when they are opaque already, else a copy at full alpha.
  // False, opening nothing, when the picture holds no such pixels or the
  // device cannot take them.
  bool overBlackFromCpu(RenderTarget& target, const GpuTex& picture);
  // The pixels the last pass into `picture` started from this frame on the
  // CPU (`Gpu::pendingFill`), with their stride, when it is an RGBA8
  // texture of width x height and nothing was drawn over them; null
  // otherwise, or when the CPU's pictures are off.
  std::shared_ptr<const QByteArray> cpuPixels(const GpuTex* picture, int width, int height,
                                              int* stride) const;
  // As cpuPixels, with the empty texture taken as a transparent picture of
  // width x height (one kept, zeroed, of the last size asked).
  std::shared_ptr<const QByteArray> cpuPixelsOrTransparent(const GpuTex& picture, int width,
                                                           int height, int* stride);
  // Opens a pass into `target` from the CPU's `buffer` (rows `stride`
  // bytes apart), marked opaque when every pixel is; false, opening
  // nothing, when the device cannot take it, after which the CPU's
  // pictures are refused.
  bool passFromCpu(RenderTarget& target, const std::shared_ptr<const QByteArray>& buffer,
                   int stride, bool opaque);
  // Opens a pass into `target` from its CPU pixels with the pixels a pass
  // into `picture` (of the target's size) started from blended over them
  // at `opacity`; false, opening nothing, when either has no such pixels.
  // With `part` below 1 the picture is first taken at that part of itself,
  // rounded as a picture fading in is stored before it is blended.
  bool overlayFromCpu(RenderTarget& target, const GpuTex& picture, float opacity, double part = 1);
  // Opens a pass into `target` from the pixels of `under` (of the target's
  // size: the target's own, another picture the CPU made, or the empty
  // texture as a transparent picture) with a stinger's layers blended over
  // them in turn: the incoming picture `b` through `matte` (mode: bit 0
  // luma, bit 1 inverted) before the stinger's `picture`, or after it when
  // `matteOver`; either may be null. False, opening nothing, when one of
  // them has no such pixels.
  bool stingerFromCpu(RenderTarget& target, const GpuTex& under, const GpuTex* picture,
                      const GpuTex* b, const GpuTex* matte, int matteMode, bool matteOver);
  // Opens a pass into `target` from its CPU pixels with the input's picture
  // drawn over them at `opacity`, with `border`, as a rectangle the CPU
  // draws (`cpuCellAt`); false,
  // opening nothing, when the target has no such pixels or the CPU does
  // not draw the picture so.
  bool pipFromCpu(RenderTarget& target, const std::string& key, const Placement& placed,
                  const Position& position, const Border& border, float opacity);
  // Opens a pass into `target` from its CPU pixels faded towards black by
  // `level` (0 to 1); false, opening nothing, when it has no such pixels.
  bool fadeFromCpu(RenderTarget& target, double level);
  // Opens a pass into `target` from the pixels the passes into `a` and `b`
  // (of the target's size) started from this frame, mixed from a to b by
  // `position` (0 to 1) as the Fade transition mixes them; false, opening
  // nothing, when either has no such pixels.
  bool fadeBetweenFromCpu(RenderTarget& target, const GpuTex& a, const GpuTex& b, double position);
  // The same for the transitions whose pictures move or are revealed along
  // rows or columns without being scaled (the wipes, the barn door, the
  // slides) and for the alpha fade and the cut, drawn as transition
  // `effect` draws them at `position`; false, opening nothing, for another
  // effect. The empty texture as `a` is a transparent picture (an overlay
  // coming in).
  bool transitionFromCpu(RenderTarget& target, const GpuTex& a, const GpuTex& b, int effect,
                         double position);
  // A pixel buffer of `bytes` for the CPU's fills, reused while the device
  // holds no other reference to it.
  std::shared_ptr<QByteArray> cpuFillBuffer(qsizetype bytes);
  // The input's enabled effects as the CPU does them over a target of
  // width x height (none when it has none; a colour table or mask the device
  // leaves off, its file missing or unusable, left off too), or nothing when
  // one of them is confined to a crop or a blur wide enough to be drawn over
  // a reduced copy.
  std::optional<CpuEffects> cpuEffects(const InputState& input, int width, int height);
  // A colour table as the CPU reads it, read as `lutTexture` reads it; null
  // where the device has none.
  std::shared_ptr<const LutTable> cpuLutTable(const std::string& path);
  // A mask's factors over a target of width x height, read as `maskTexture`
  // reads it; null where the device has none.
  std::shared_ptr<const std::vector<std::uint16_t>> cpuMaskFactors(const std::string& path,
                                                                   int width, int height);
  void drawUnderlay(GpuTex* texture);
  // The picture over opaque black filling the target; opaque black alone
  // without a picture.
  void drawOverBlack(RenderTarget& target, GpuTex* picture);
  // Copies a picture over the whole frame into the open pass, unblended.
  void copyOver(GpuTex* picture, const QRect* clip);
  void disposeEffectTextures();
  void disposeVideoDelay(const std::string& key);
  // Whether the delay records the program (its source is "Output" or names
  // no input), and the rings of such delays stepped at the start of a
  // frame, from the program the frame before left: which of them show the
  // same picture as in the frame before.
  bool delaysProgram(const InputState& input) const;
  void stepProgramDelays();
  // Takes the pictures the workers finished into their rings' slots.
  void takeDelayPictures();
  // Asks the device for the pictures of the ring's next frames.
  void readAhead(VideoDelayRing& ring, int capacity, int steps);
  // Draws a video delay's picture in memory over the whole of an
  // output-size target by the CPU, as the device would copy it there; false
  // when it is not one such or the device refuses the pixels.
  bool delayFromCpu(RenderTarget& target, const InputState& input, const std::string& key, int pw,
                    int ph, bool opaque, const std::array<float, 4>& clear);
  // Reads targets back at once with one wait for the GPU, rows as the
  // device delivers them; a null image for a target without a texture or
  // one the device did not deliver.
  std::vector<QImage> readTargets(const std::vector<const RenderTarget*>& targets);
  const InputState* inputOf(const std::string& key) const;
  bool previewShownByInput() const;
  // Whether the preview draws its input straight: a plain input whose own
  // target this frame has not drawn, not refused while it stays on preview.
  bool straightPreview(const InputState& input);
  // Draws B seen through a matte onto `target` (mode: bit 0 luma, bit 1
  // inverted).
  void drawMatte(RenderTarget& target, GpuTex* b, GpuTex* matte, int mode);
  // Captures: configuring, taking and recording a slot (capture lock held).
  CaptureSlot& slotFor(const std::string& id);
  // How a call reads a slot: the newest frame (asking for the next one),
  // every frame (keeping the slot recorded every frame), or only taking
  // what is there.
  enum class SlotRead { Newest, All, Take };
  void prepareCapture(CaptureSlot& slot, const ViewKind& view, int width, int height,
                      CaptureFormat format, bool surfaces, SlotRead read);
  bool captureLocked(CaptureSlot& slot, const ViewKind& view, int width, int height,
                     CaptureFormat format, Bytes& bytes, int* age, long long frame,
                     SlotRead read = SlotRead::Newest);
  void recordCapture(CaptureSlot& slot);
  void recordSurface(CaptureSlot& slot, GpuTex* picture);
  void yuvPass(RenderTarget& target, GpuTex* picture, int plane, int width, int height);
  void recordCaptures();
  // Whether the slot is recorded this frame (capture lock held).
  bool captureDue(const CaptureSlot& slot) const;
  // Before the program is drawn: whether a capture of the whole program in
  // NV12 (a recording's) is due this frame, whose bytes the CPU then makes
  // beside the program's picture, a band of rows at a time while they are
  // in the cache, instead of the capture's workers reading it all again.
  void prepareProgramNv12();
  // Has the render thread record a slot not recorded since it was made or
  // changed, after the frame it is drawing, without waiting for the next.
  void recordUnrecordedSoon(const std::string& id);
  void drawMonitorCopies();
  void stampMonitorCopies(std::int64_t submitted);
  // Unchanged frames (frame_sameness.cpp): whether the frame shows what the
  // one before showed, so the targets drawn since the last change still
  // hold its pictures. `sameState` tells whether the plan's frame state
  // draws as the one before did.
  void markUnchanged(const FramePlan& plan, bool sameState);
  static bool drawsAlike(const FrameState& a, const FrameState& b);
  // A target holds this frame's picture.
  bool holdsCurrent(const RenderTarget& target) const { return target.renderedFrame >= validSince_; }
  void disposeCaptures();
  // Screens: the pictures of this frame, handed over after the submit.
  void collectScreens();
  void handOverScreens();
  void presentLoop(std::shared_ptr<Screen> screen);
  void removeAllScreens();

  std::unique_ptr<PacingClock> clock_;
  // Targets drawn in this frame or later show the current content; it is
  // the frame number except while frames go on unchanged.
  std::int64_t validSince_ = 0;
  bool reuse_ = false;  // this frame draws again nothing that is current
  int alikeFrames_ = 0;
  // Frames in a row whose main program drew what the one before drew, and
  // whether this frame keeps the program's pair of targets as they are.
  int programAlikeFrames_ = 0;
  bool keepProgram_ = false;
  // The program was left undrawn at the output size in the frame that last
  // set it (only views of a smaller size read it, each drawing it at its
  // size); the first full-size reader since draws it.
  bool programDeferred_ = false;
  // Whether its input may be drawn straight into it, judged in frame
  // `deferredAt_` as the program was left.
  std::string deferredDirect_;
  std::int64_t deferredAt_ = -1;
  // The frame of a target that a deferred program left without a picture:
  // what the program copy then holds is shown by nobody.
  static constexpr std::int64_t kLeftUndrawn = -2;
  // This frame keeps the multiviews' last pictures, as the frame before took
  // most of its period; never two frames in a row.
  bool multiviewHeld_ = false;
  bool tasksRan_ = false;
  struct SourceMark {
    std::string key;
    std::uint64_t feed = 0;
    std::uint64_t generation = 0;
    const void* frame = nullptr;
    bool paused = false;
    bool operator==(const SourceMark&) const = default;
  };
  std::vector<SourceMark> lastSources_;
  std::optional<FramePlan> lastDrawing_;  // the last plan without its state
  int lastWidth_ = 0, lastHeight_ = 0;
  std::int64_t lastNumber_ = -1;

  // Production parameters (render thread).
  int width_ = 1920;
  int height_ = 1080;
  std::atomic<int> publishedWidth_{1920};
  std::atomic<int> publishedHeight_{1080};
  double fps_ = 29.97;
  std::string aspect_ = "Widescreen";
  std::string deintCamera_ = "Motion Adaptive";
  std::string deintVideo_ = "Motion Adaptive";
  bool convertYuvRange_ = true;

  // Current frame (render thread).
  std::shared_ptr<const FrameState> frameState_;
  std::int64_t frameNumber_ = 0;
  // The newest frame whose drawing has been submitted to the GPU.
  std::atomic<std::int64_t> drawnFrame_{0};
  ProgramPlan lastProgramPlan_;
  // What the preview shows this frame, kept for a reader that draws it.
  std::string previewKey_;
  std::vector<OverlayPlan> previewOverlays_;
  // An input of the frame state shows the preview (a "Preview" input, or
  // one with the preview as its underlay): it is then drawn every frame,
  // for the next frame's copy.
  bool previewShownByInput_ = false;
  std::vector<std::string> viewsDrawn_;
  std::map<std::string, SourceSnap> refreshedSnaps_;
  AdvancedFeeds advancedFeeds_;
  int dropsThisFrame_ = 0;
  bool renderClocked_ = false;

  // Render targets.
  RenderTarget program_, preview_, multiview_[2], empty_, programCopy_, previewCopy_;
  std::map<std::string, RenderTarget> inputTargets_, fullFrameTargets_, sourceOnlyTargets_;
  std::map<std::string, RenderTarget> mixPrograms_, mixPreviews_;
  std::map<std::string, std::string> mixPreviewKeys_;  // mix key -> its preview input, this frame
  std::map<int, RenderTarget> layerViews_;
  std::map<std::string, RenderTarget> levelsViews_;
  std::deque<RenderTarget> scratch_;  // a deque keeps handed-out targets in place
  std::map<int, std::array<RenderTarget, 2>> blurTargets_;  // by divisor
  std::map<std::pair<int, int>, RenderTarget> blurScratch_;  // by width and height
  std::map<std::string, RenderTarget> cellTargets_;  // by input key and cell size
  std::map<std::string, std::string> cellSources_;  // what a still's cell target was drawn from
  std::size_t scratchIndex_ = 0;

  // Input drawing (render thread).
  struct DelayRing {
    std::vector<RenderTarget> targets;
    std::size_t write = 0;
    std::size_t filled = 0;
    std::uint64_t feed = 0;  // the source whose pictures it holds
  };
  struct RepeatMark {
    FrameMark picture;
    std::int64_t firstFrame = 0;
  };
  std::map<std::string, SourceConversion> conversions_;  // by source key
  bool cpuPictures_ = false;
  // Set once the device has refused the CPU's pixels for an 8-bit target (a
  // back end that cannot take them): no more are made for it.
  bool cpuFillRefused_ = false;
  // The CPU's pictures for the device, reused once it has written them.
  std::vector<std::shared_ptr<QByteArray>> cpuFills_;
  // A transparent picture's pixels, for transitions from nothing.
  std::shared_ptr<const QByteArray> transparentPixels_;
  // Those of them whose every pixel the CPU made opaque, since they were
  // last handed out for filling.
  std::set<const QByteArray*> opaqueFills_;
  // The program's NV12 made beside it this frame (prepareProgramNv12): the
  // buffer of the capture it is for, its bytes and the picture they were
  // made from (null until the program's fill has made them).
  std::shared_ptr<CaptureBuf> programNv12Buffer_;
  std::vector<std::uint8_t> programNv12_;
  const QByteArray* programNv12From_ = nullptr;
  // The frame and layers this frame's program is recorded from as they are
  // (straightNv12Program), for the frame `at`.
  struct StraightNv12 {
    std::shared_ptr<const VideoFrame> frame;
    std::vector<CpuCell> layers;
    std::int64_t at = -1;
  };
  StraightNv12 straightNv12_;
  std::atomic<std::uint64_t> straightNv12Made_{0};
  std::map<std::string, DelayRing> delayRings_;
  std::map<std::string, VideoDelayRing> videoDelays_;  // by input key
  // Counts the frames that drew the program: what `program_` holds.
  std::uint64_t programVersion_ = 1;
  // The program's picture the program delays record this frame (null: the
  // program copy), and the keys of those showing the same picture as in the
  // frame before.
  GpuTex* delayProgram_ = nullptr;
  bool delayProgramDrawn_ = false;
  // The pixels the CPU made the program from in the frame that last drew
  // it, when nothing was drawn over them: what `programFillTex_` holds.
  std::shared_ptr<const QByteArray> programFill_;
  int programFillStride_ = 0;
  const GpuTex* programFillTex_ = nullptr;
  std::unique_ptr<DelayScaler> delayScaler_;
  // Ring pictures the device copied, read back into memory (filled by the
  // device's read-back calls on this thread, taken with the workers').
  struct DelayReadBack {
    std::uint64_t ring = 0;
    int target = 0;
    std::int64_t written = 0;  // the frame that copied it
    std::shared_ptr<const QByteArray> pixels;
  };
  std::shared_ptr<std::vector<DelayReadBack>> delayReadBacks_ =
      std::make_shared<std::vector<DelayReadBack>>();
  std::uint64_t delayRingIds_ = 0;
  std::uint64_t delayJobs_ = 0;
  std::set<std::string> stillDelays_;
  std::map<std::string, GpuTex*> delayed_;  // this frame's frameDelay result, by input key
  std::map<std::string, RepeatMark> repeats_;  // by source key
  std::set<std::string> inProgress_;
  // The active input the main program drew straight into its target this
  // frame; one whose own target was drawn in the same frame all the same is
  // refused while it stays active.
  std::string directActive_, directDrawn_, directRefused_;
  // The last frame that read the refused input's own target.
  std::int64_t directReadFrame_ = 0;
  // The same for the preview's input, drawn straight into the preview.
  std::string previewDrawn_, previewRefused_;
  struct LutEntry {
    GpuTex* texture = nullptr;
    int size = 0;
    std::int64_t stamp = 0;  // the file's modification time when read
  };
  // By file path, read again when the file's modification time changes;
  // null entries are failures.
  std::map<std::string, LutEntry> luts_;
  std::map<std::string, GpuTex*> masks_;  // by file path; null entries are failures
  // The same tables and masks as the CPU reads them, read the same way.
  struct CpuLutEntry {
    std::shared_ptr<const LutTable> table;
    std::int64_t stamp = 0;
  };
  std::map<std::string, CpuLutEntry> cpuLuts_;
  struct CpuMaskEntry {
    QImage image;  // null when it could not be read
    std::map<std::pair<int, int>, std::shared_ptr<const std::vector<std::uint16_t>>> factors;
  };
  std::map<std::string, CpuMaskEntry> cpuMasks_;
  mutable std::mutex copiesMutex_;  // guards retired_ and copies_
  std::vector<std::pair<std::int64_t, RenderTarget>> retired_;

  // Hand-over (plan lock).
  mutable std::mutex planMutex_;
  std::condition_variable planCv_;
  std::optional<FramePlan> pending_;
  std::vector<std::function<void()>> tasks_;
  bool stop_ = false;
  bool running_ = false;
  bool stepping_ = false;
  bool kicked_ = false;
  std::array<std::int64_t, 8> kickTimes_{};
  std::int32_t kickCount_ = 0;
  std::thread thread_;
  std::atomic<std::thread::id> renderThreadId_{};

  // Pacing (render thread).
  std::optional<FramePlan> last_;
  // The slots of the last frames drawn: frame number and slot time (ns).
  std::array<std::pair<std::int64_t, std::int64_t>, 16> drawnSlots_{};
  std::int64_t deadline_ = 0;
  double tokens_ = 0;
  std::int64_t tokenTime_ = 0;
  std::int64_t lastRender_ = 0;
  std::int64_t restUntil_ = 0;  // no frame is drawn before this time
  bool lastSlow_ = false;       // the last frame took more than half a period
  bool lastShaded_ = false;     // the last frame ran the device's programs (draws)
  // When the GUI thread last posted a plan (it posts one each frame turn).
  std::atomic<std::int64_t> lastPostAt_{0};
  bool prevClocked_ = false;
  std::atomic<bool> clocked_{false};
  std::atomic<std::int64_t> lastPicture_{0};
  bool glPoll_ = true;
  bool trace_ = false;
  // The previous cycle, for the trace.
  double lastRenderMs_ = 0, lastHooksMs_ = 0, lastTasksMs_ = 0;
  std::size_t lastTaskCount_ = 0;

  // Measurements.
  std::int64_t lastFrameTime_ = 0;
  FrameLog log_;
  DropStats drops_;

  // The multiviews' painted overlays (render thread).
  struct MultiviewOverlay {
    std::string key;
    RenderTarget target;
    std::shared_ptr<QImage> image;  // what the target holds, rows top first
  };
  std::array<MultiviewOverlay, 2> overlays_;
  std::atomic<int> overlayPaints_{0};

  // Captures (capture lock), monitor copies (copies lock), screens.
  mutable std::mutex captureMutex_;
  std::map<std::string, std::unique_ptr<CaptureSlot>> captures_;
  std::unique_ptr<CaptureConverter> captureConverter_;
  std::map<std::string, std::unique_ptr<MonitorCopy>> copies_;
  mutable std::mutex screensMutex_;
  std::map<int, std::shared_ptr<Screen>> screens_;
  int nextScreenId_ = 1;
  std::vector<std::pair<std::shared_ptr<Screen>, GpuTex*>> screenPictures_;

  std::mutex hookMutex_;
  std::vector<FrameHook> hooks_;
};

// The running application's compositor; null before the engine made it
// and after it is gone.
Compositor* compositor();

// Makes the engine create this compositor; called at start-up before the
// engine starts. A harness script's "watchView" holds its interests in
// `planner`.
void installCompositor(FramePlanner& planner);

}  // namespace brv::render
