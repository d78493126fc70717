// The "VirtualSet" input: a still studio backdrop drawn from one of six
// colour presets, seen through one of four camera shots (its items).
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "engine/sources/source.h"

namespace brv {
struct ModuleContext;
}

namespace brv::presentation {

const std::vector<std::string>& virtualSetNames();
// One preset seen through shot (0..3, taken modulo 4) at w x h.
QImage paintVirtualSet(const std::string& name, int shot, int w, int h);

class VirtualSetSource : public Source {
 public:
  // Starts on the shot the input keeps chosen (a reopened show's).
  explicit VirtualSetSource(const InputState& input);
  void selectIndex(int index) override;
  int itemCount() const override { return 4; }
  void start() override { redraw(); }
  void apply(const InputState& input) override;
  const std::string& name() const { return name_; }
  int shot() const { return shot_; }

 private:
  void redraw();
  std::string name_;
  std::int32_t shot_ = 0;
};

// The module "presentation_virtualset": the input type and the Add Input gallery.
void initVirtualSet(ModuleContext& context);
void shutdownVirtualSet();

}  // namespace brv::presentation
