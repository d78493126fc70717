// The module "scoreocr_ui": the Scoreboard OCR window as the readers'
// window opener, under its id "scoreOcr", in the Tools menu (Presenter) and
// in the input menu of inputs it can read.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::ocr {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::ocr
