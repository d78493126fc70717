/*
 * Paints a QR symbol from the parameters and passes encoding errors to onInfo. needsFrame picks
 * the ticks that repaint; render then paints and compares the error text with the last one sent.
 */
#include "sources/generators/qr_source.h"

#include <QPainter>

#include "sources/generators/qr_draw.h"

namespace brv::gen {

// Stops the loop while logoWatch and lastError still exist.
QrSource::~QrSource() { stopLoop(); }

namespace {

std::string qrLogoPath(const json& params) {
  const auto it = params.is_object() ? params.find("logo") : params.end();
  return params.is_object() && it != params.end() && it->is_string() ? it->get<std::string>()
                                                                     : std::string();
}

}  // namespace

bool QrSource::animated(const json& params) { return !qrLogoPath(params).empty(); }

bool QrSource::needsFrame(const json& params, std::int64_t, bool changed, double t) {
  // Evaluated before the || below, so the watch is polled even when changed is already true.
  const bool logoChanged = logoWatch.changed({qrLogoPath(params)}, t);
  return changed || logoChanged;
}

bool QrSource::render(QImage& image, const json& params, std::int64_t, bool, double) {
  std::string err;
  {
    QPainter painter(&image);
    paintQr(painter, image.width(), image.height(), params, &err, fileFolders());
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
