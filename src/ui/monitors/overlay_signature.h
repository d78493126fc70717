// A cheap record of what a painter was asked to draw, to tell whether an
// overlay changed since it was last drawn into a texture. Every call and
// painter state is written as its parameters; images and pixmaps only by
// their cache key and size (their pixels are not copied), so that an
// overlay showing a large picture costs no more to record than a rectangle.
// Nothing is rasterized.
#pragma once

#include <QByteArray>
#include <QPaintDevice>
#include <QSize>
#include <memory>

namespace brv {

class OverlaySignature : public QPaintDevice {
 public:
  // A device of `size` logical pixels.
  explicit OverlaySignature(QSize size);
  ~OverlaySignature() override;

  // Everything painted on the device since it was made.
  const QByteArray& bytes() const;
  // True when some call drew anything (a state change alone is not).
  bool drew() const;

  QPaintEngine* paintEngine() const override;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  class Engine;
  QSize size_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace brv
