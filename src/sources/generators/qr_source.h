// The source of a QR Code input: draws the symbol when its settings or the
// output size change or its logo file changed on disk, and reports an encoding failure as the
// input's error (only when the message changes).
#pragma once

#include <string>

#include "sources/generators/file_watch.h"
#include "sources/generators/gen_source.h"

namespace brv::gen {

class QrSource : public GenSource {
 public:
  explicit QrSource(const InputState& input) : GenSource(input) {}
  ~QrSource() override;

 protected:
  bool render(QImage& image, const json& params, std::int64_t frame, bool changed,
              double t) override;
  // Only a logo's file is looked at between changes.
  bool animated(const json& params) override;
  bool needsFrame(const json& params, std::int64_t frame, bool changed, double t) override;

 private:
  std::string lastError;
  FileWatch logoWatch;
};

}  // namespace brv::gen
