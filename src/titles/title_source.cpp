/*
 * Turns a title state into published video frames. Each update settles the output size and the
 * in-animation first, then the progress and the ticker time, and renders only when one of these or
 * a text signature of the visible content calls for it. Restarts just set the start time, ticker
 * time and dirty flag, which the next update acts on. A published frame holds a reference to its
 * picture, which is how the pool knows what it may draw on again.
 */
#include "titles/title_source.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/store.h"
#include "engine/sources/video_frame.h"
#include "state/input_state.h"
#include "titles/image_cache.h"
#include "titles/title_clock.h"
#include "titles/title_state_ops.h"
#include "titles/title_templates.h"
#include "titles/title_text.h"

namespace brv::titles {

// At most three pictures reused between frames; a picture is free when the
// pool holds its only reference (no published frame keeps it).
struct TitleSource::Pool {
  std::vector<std::shared_ptr<QImage>> images;

  // With three pictures pooled, a free one that the first loop passed over must have another size,
  // so its slot goes to the new picture; this is how the pool moves over after a size change.
  std::shared_ptr<QImage> take(int width, int height) {
    for (const auto& image : images)
      if (image.use_count() == 1 && image->width() == width && image->height() == height) return image;
    auto fresh = std::make_shared<QImage>(width, height, QImage::Format_ARGB32_Premultiplied);
    if (images.size() > 2) {
      for (auto& image : images)
        if (image.use_count() == 1) {
          image = fresh;
          return fresh;
        }
      return fresh;  // every pooled picture is in use: this frame only
    }
    images.push_back(fresh);
    return fresh;
  }
};

std::pair<int, int> titleOutputSize() {
  // Every title input asks on every frame: read again only when the text
  // changed (GUI thread).
  static std::string read = "\n";  // no setting's text
  static std::pair<int, int> size{1920, 1080};
  const std::string& text = Store::get().settings.display.outputSize;
  if (text == read) return size;
  read = text;
  int w = 0, h = 0;
  // "1280x720" gives 1280 x 720; a text with one number, or a side of 15 or less, gives 1920 x
  // 1080.
  size = std::sscanf(text.c_str(), "%dx%d", &w, &h) == 2 && w > 15 && h > 15 ? std::make_pair(w, h)
                                                                               : std::make_pair(1920, 1080);
  return size;
}

TitleSource::TitleSource(const InputState& input, TitleSourceEnv env)
    : Source(input), env_(std::move(env)), pool_(std::make_unique<Pool>()) {
  if (input.gt) state_ = std::make_unique<TitleState>(*input.gt);
}

TitleSource::~TitleSource() = default;

// Several triggers can report the same start, so one within 150 ms of the last is dropped: after a
// start at 1000, 1100 is ignored and 1150 counts. The start is at least 1 because 0 means never
// started.
void TitleSource::restartIn(double t) {
  if (inStart_ > 0 && t - inStart_ < 150) return;
  inStart_ = std::max(t, 1.0);
  tickerSeconds_ = 0;
  dirty_ = true;
}

void TitleSource::play() {
  if (!initialised_) return;
  restart();
}

void TitleSource::restart() {
  inStart_ = std::max(titleClockMs(), 1.0);
  tickerSeconds_ = 0;
  dirty_ = true;
}

void TitleSource::reportSize() {
  if (!onInfo) return;
  SourceInfo info;
  info.width = width_;
  info.height = height_;
  info.clearError = true;
  onInfo(info);
}

void TitleSource::start() {
  std::tie(width_, height_) = titleOutputSize();
  // No input is passed here, so the first frame comes from the state copied at construction.
  // dirty_ stays set, so the first update that is not paused renders again.
  if (state_) render(*state_, titleClockMs(), 1.0);
  reportSize();
}

void TitleSource::apply(const InputState& input) {
  if (!input.gt) return;
  if (input.gt->animating && !wasAnimating_) restartIn(std::max(titleClockMs(), 1.0));
  wasAnimating_ = input.gt->animating;
}

std::string TitleSource::signature(const TitleState& state, std::uint64_t revision, double now) {
  if (signedFields_ != state.fields) {
    // The field JSON is rewritten only when the fields change. The shown texts, countdown stage
    // and image generation are added on each call, because they can change while the fields stay
    // the same.
    signedFields_ = state.fields;
    fieldJson_.clear();
    for (const TitleField& field : state.fields) fieldJson_.push_back(json(field).dump(-1, ' ', false));
  }
  const CountdownStage stage = titleCountdownStage(state.countdown, now);
  std::string key = state.templateId + "#" + std::to_string(revision) + "|" + std::to_string(width_) + "x" + std::to_string(height_) + "|" +
                    std::to_string(imageGeneration()) + "|" + stage.colour + (stage.hidden ? "-" : "+");
  for (std::size_t i = 0; i < state.fields.size(); ++i) {
    key += '\x1e';
    key += fieldJson_[i];
    key += '\x1f';
    key += titleFieldDisplay(state, state.fields[i], now);
  }
  return key;
}

void TitleSource::update(double now, const InputState& input) {
  titleClockSync(now);
  if (!input.gt) return;
  const TitleState& state = *input.gt;
  const auto size = titleOutputSize();
  if (size.first != width_ || size.second != height_) {
    std::tie(width_, height_) = size;
    dirty_ = true;
    reportSize();
  }
  const bool onProgram = env_.onProgram && env_.onProgram(key);
  // The first update only takes stock, so an input already on program or animating does not start
  // its in-animation from here.
  if (!initialised_) {
    initialised_ = true;
    wasOnProgram_ = onProgram;
    wasAnimating_ = state.animating;
  }
  if (state.animating && !wasAnimating_) restartIn(std::max(now, 1.0));
  wasAnimating_ = state.animating;
  if (onProgram && !wasOnProgram_) restartIn(std::max(now, 1.0));
  wasOnProgram_ = onProgram;

  // A channel 0.25 of the way out caps the progress at 0.75; with several, the lowest cap wins.
  double overlay = 1;
  for (const OverlayState& channel : Store::get().production.overlays)
    if (channel.input && *channel.input == key && channel.phase == "out")
      overlay = std::min(overlay, 1 - channel.progress);

  const TplPtr tpl = findTemplate(state.templateId);
  const double inLength = tpl ? tpl->inMs : 600;
  double progress = 1;
  // Started at 1000 with a length of 600, a title at 1300 stands at 0.5; one never started is
  // fully in.
  if (inStart_ > 0) progress = inLength > 0 ? std::clamp((now - inStart_) / inLength, 0.0, 1.0) : 1.0;
  if (!(tpl && tpl->stinger)) progress = std::min(progress, overlay);

  // A stall adds at most 250 ms to the ticker. The time is stored before the pause check, so
  // paused time is not made up on resuming.
  const double dt = lastUpdate_ == 0 ? 0 : std::clamp(now - lastUpdate_, 0.0, 250.0);
  lastUpdate_ = now;
  if (state.renderPaused) return;
  tickerSeconds_ += dt / 1000 * std::max(state.tickerSpeed, 0.0) / 5;

  checkImageFiles();
  bool due = dirty_ || std::abs(progress - lastProgress_) > 0.000001;
  if (tpl && tpl->ticker && state.tickerSpeed > 0)
    due = due || onProgram || (env_.onPreview && env_.onPreview(key)) || now - lastRender_ >= 100;
  std::string sig = signature(state, tpl ? tpl->revision : 0, now);
  if (!due && sig == lastKey_) return;
  render(state, now, progress);
  lastKey_ = std::move(sig);
  lastProgress_ = progress;
  dirty_ = false;
  lastRender_ = now;
}

void TitleSource::render(const TitleState& state, double timeMs, double progress) {
  std::shared_ptr<QImage> image = pool_->take(width_, height_);
  image->fill(Qt::transparent);
  {
    QPainter painter(image.get());
    renderTitle(painter, width_, height_, state, timeMs, progress, tickerSeconds_);
  }
  auto frame = std::make_shared<VideoFrame>();
  frame->format = PixFmt::BgraPremultiplied;
  frame->width = image->width();
  frame->height = image->height();
  frame->data[0] = image->bits();
  frame->stride[0] = static_cast<std::int32_t>(image->bytesPerLine());
  // Keeps the pixels alive and the use count above one, so the pool cannot hand this picture out
  // while a consumer holds the frame.
  frame->owner = image;
  std::shared_ptr<const VideoFrame> published = std::move(frame);
  publish(std::move(published));
}

std::unique_ptr<Source> makeTitleSource(const InputState& input, TitleSourceEnv env) {
  return std::make_unique<TitleSource>(input, std::move(env));
}

}  // namespace brv::titles
