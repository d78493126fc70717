#include "sources/generators/qr_source.h"

#include <QPainter>

#include "sources/generators/qr_draw.h"

namespace brv::gen {

QrSource::~QrSource() { stopLoop(); }

bool QrSource::render(QImage& image, const json& params, std::int64_t, bool, double) {
  std::string err;
  {
    QPainter painter(&image);
    paintQr(painter, image.width(), image.height(), params, &err);
  }
  if (err != lastError) {
    lastError = err;
    if (onInfo) {
      SourceInfo info;
      if (err.empty())
        info.clearError = true;
      else
        info.error = err;
      onInfo(info);
    }
  }
  return true;
}

}  // namespace brv::gen
