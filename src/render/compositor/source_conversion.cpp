/*
 * Turns one source's frames into a texture to draw, either by converting them into an RGBA target
 * or by handing out the uploaded planes themselves. Both ways fill the same plane textures through
 * uploadPlanes(), and shown_ says which result counts now. plane() records what converting its
 * upload would take, so a later update() can convert it without a second upload. A failed upload
 * may leave the planes half replaced, so both callers then go through planesLost().
 */
#include "render/compositor/source_conversion.h"

#include "render/compositor/geometry.h"

namespace brv::render {

SourceConversion::~SourceConversion() { release(); }

void SourceConversion::release() {
  Gpu* device = gpu();
  for (int i = 0; i < 3; ++i) {
    if (device)
      device->destroyTexture(planes_[i]);
    else
      planes_[i] = nullptr;
    layouts_[i] = {};
  }
  converted_.dispose();
  // With nothing shown, no reuse test can pass, so the marks of the old pictures need no clearing.
  shown_ = Shown::Nothing;
}

void SourceConversion::dropPlane(Gpu& gpu, int slot) {
  gpu.destroyTexture(planes_[slot]);
  layouts_[slot] = {};
}

ConvertBlock SourceConversion::convertBlock(const VideoFrame& f, bool premultiplied,
                                            bool convertYuvRange) {
  ConvertBlock block;
  block.range = sampleRange(f, convertYuvRange);
  block.format = programFormat(f.format, premultiplied, f.opaque);
  block.colorMatrix = f.matrix;
  block.flip = f.topDown ? 1 : 0;
  block.width = static_cast<float>(f.width);
  return block;
}

void SourceConversion::convertPlanes(Gpu& gpu, const ConvertBlock& block, int width, int height) {
  if (!converted_.tex || converted_.width != width || converted_.height != height) {
    converted_.dispose();
    converted_.create(width, height, TexFormat::RGBA8);
  }
  // The unblended quad writes every pixel: no clear needed.
  converted_.bind(false, {0, 0, 0, 0});
  Gpu::Quad quad;
  quad.matrix = geometry::rectMatrix(0, 0, width, height, width, height);
  gpu.draw(Prog::Convert, quad, &block, sizeof(block), planes_.data(), 3, false, nullptr);
}

// While a plane is shown the target may still hold an older picture, so a texture alone is not
// enough. A held source passes on its feed alone: counter 5 still stands when 8 is asked for, even
// at another size.
bool SourceConversion::convertedCurrent(const Made& wanted, bool hold) const {
  return shown_ == Shown::Converted && converted_.tex && holds(convertedFrom_, wanted, hold);
}

// A converted picture has its own target and survives a failed upload, so only a shown plane
// changes state here.
void SourceConversion::planesLost() {
  if (shown_ == Shown::Plane) shown_ = converted_.tex ? Shown::Converted : Shown::Nothing;
}

bool SourceConversion::update(Gpu& gpu, const std::shared_ptr<const VideoFrame>& frame,
                              FrameMark mark, bool hold, bool premultiplied, bool convertYuvRange) {
  if (!frame || frame->width <= 0 || frame->height <= 0) return false;
  const VideoFrame& f = *frame;
  const Made wanted{mark, premultiplied, convertYuvRange, f.width, f.height};
  if (convertedCurrent(wanted, hold)) return true;
  // The plane shown is converted as it stands when it is this frame's or
  // the source is held.
  if (shown_ == Shown::Plane && holds(planeFrom_, wanted, hold)) {
    // Size and block come from the frame that was uploaded, since under a hold the frame passed in
    // may be a later one of another size.
    convertPlanes(gpu, planeBlock_, planeFrom_.width, planeFrom_.height);
    // Marked as the frame really drawn, not the one wanted, so that once the hold ends a newer
    // frame is still converted.
    convertedFrom_ = planeFrom_;
    shown_ = Shown::Converted;
    return true;
  }
  // A frame whose planes cannot be read whole gives no picture, never a read
  // past its memory.
  if (!framePlanesUsable(f, gpu.maxTextureSize())) return false;
  const std::vector<PlaneSpec> layouts = planeSpecs(f);
  if (!uploadPlanes(gpu, f, layouts, frame)) {
    planesLost();
    return false;
  }
  convertPlanes(gpu, convertBlock(f, premultiplied, convertYuvRange), f.width, f.height);
  convertedFrom_ = wanted;
  shown_ = Shown::Converted;
  return true;
}

bool planesFormat(int format) { return format == 3 || format == 4 || format == 9 || format == 10; }

PlanesBlock planesBlock(const ConvertBlock& c, int format) {
  // convert.frag's toRgb: y' = y * range.x + range.y, chroma likewise with
  // range.z and range.w, then the colour matrix's four coefficients.
  const std::array<float, 4> k = c.colorMatrix == 601    ? std::array<float, 4>{1.402f, 0.344136f, 0.714136f, 1.772f}
                                 : c.colorMatrix == 2020 ? std::array<float, 4>{1.4746f, 0.164553f, 0.571353f, 1.8814f}
                                                         : std::array<float, 4>{1.5748f, 0.187324f, 0.468124f, 1.8556f};
  const float ys = c.range[0], yo = c.range[1], cs = c.range[2], co = c.range[3];
  PlanesBlock b;
  // Each row weighs luma, the two chroma samples and a constant, with range and matrix folded
  // together. For a range of {1, 0, 1, -0.5} and the last coefficient set, red is {1, 0, 1.5748,
  // -0.7874}.
  b.red = {ys, 0, k[0] * cs, yo + k[0] * co};
  b.green = {ys, -k[1] * cs, -k[2] * cs, yo - (k[1] + k[2]) * co};
  b.blue = {ys, k[3] * cs, 0, yo + k[3] * co};
  b.twoPlanes = format == 3 || format == 10 ? 1.0f : 0.0f;
  return b;
}

SourcePicture SourceConversion::plane(Gpu& gpu, const std::shared_ptr<const VideoFrame>& frame,
                                      FrameMark mark, bool hold, bool premultiplied,
                                      bool convertYuvRange, bool yuv) {
  if (!frame || frame->width <= 0 || frame->height <= 0) return {};
  const VideoFrame& f = *frame;
  const Made wanted{mark, premultiplied, convertYuvRange, f.width, f.height};
  if (convertedCurrent(wanted, hold)) return {converted_.tex, 0, false};
  // A YUV picture is not reused for a caller that did not ask for one, as it could only draw the
  // luma plane.
  if (shown_ == Shown::Plane && holds(planeFrom_, wanted, hold) && (yuv || !planePicture_.yuv))
    return planePicture_;
  const int format = programFormat(f.format, premultiplied, f.opaque);
  const bool planar = yuv && planesFormat(format);
  const int sampling = planeSampling(f.format, premultiplied, f.opaque);
  // Refused before any upload, so what the source shows now stays as it was.
  if ((sampling < 0 && !planar) || f.pixelBuffer || f.cudaContext) return {};
  if (!framePlanesUsable(f, gpu.maxTextureSize())) return {};
  if (!uploadPlanes(gpu, f, planeSpecs(f), frame)) {
    planesLost();
    return {};
  }
  shown_ = Shown::Plane;
  planeFrom_ = wanted;
  planeBlock_ = convertBlock(f, premultiplied, convertYuvRange);
  // Assigning the whole picture also clears the YUV fields of the one before. A planar frame may
  // have a negative sampling, hence the 0.
  planePicture_ = {planes_[0], planar ? 0 : sampling, f.topDown};
  if (planar) {
    planePicture_.yuv = true;
    // With no third plane both chroma entries name the second, so neither is null on that account.
    planePicture_.chroma = {planes_[1], planes_[2] ? planes_[2] : planes_[1]};
    planePicture_.block = planesBlock(planeBlock_, format);
  }
  return planePicture_;
}

bool SourceConversion::uploadPlanes(Gpu& gpu, const VideoFrame& f,
                                    const std::vector<PlaneSpec>& layouts,
                                    const std::shared_ptr<const VideoFrame>& keep) {
  const int count = static_cast<int>(layouts.size());
  if (f.pixelBuffer && gpu.surfacesSupported()) {
    // Views of the platform surface, no copy.
    for (int i = 0; i < 3; ++i) dropPlane(gpu, i);
    for (int i = 0; i < count; ++i) {
      planes_[i] = gpu.surfaceTexture(f.pixelBuffer, i, layouts[i].format, false);
      if (!planes_[i]) return false;
      planes_[i]->nearest = layouts[i].nearest;
      layouts_[i] = layouts[i];
    }
    wrapped_ = true;
    return true;
  }
  // Shares ownership of the frame rather than copying it, so its memory can outlive the caller's
  // reference while an upload needs it.
  const std::shared_ptr<void> keepAlive = std::const_pointer_cast<VideoFrame>(keep);
  for (int i = 0; i < 3; ++i) {
    // All three slots are visited, so going from three planes to two drops slot 2. Surface views
    // are dropped too, as they are not textures to upload into.
    if (i >= count || wrapped_) {
      dropPlane(gpu, i);
      if (i >= count) continue;
    }
    if (!planes_[i] || !(layouts_[i] == layouts[i])) {
      gpu.destroyTexture(planes_[i]);
      planes_[i] = gpu.createTexture(layouts[i].width, layouts[i].height, layouts[i].format, false);
      layouts_[i] = layouts[i];
      if (!planes_[i]) return false;
    }
    planes_[i]->nearest = layouts[i].nearest;
    if (f.cudaContext) {
      if (!gpu.uploadFromDevice(planes_[i], f.cudaContext,
                                reinterpret_cast<quint64>(f.data[i]),
                                static_cast<size_t>(f.stride[i])))
        return false;
    } else {
      gpu.upload(planes_[i], f.data[i], f.stride[i], keepAlive);
    }
  }
  // Cleared only once every plane is in: after a failure part way the next call drops the slots
  // again.
  wrapped_ = false;
  return true;
}

}  // namespace brv::render
