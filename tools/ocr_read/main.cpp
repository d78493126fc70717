// Reads one region of a picture file as the scoreboard readers do and
// prints the result document with the text engine's description:
//   ocr_read PNG ['REGION-JSON' [OUT.png]]
//   ocr_read --engine        (the text engine's description alone)
// The document is printed either way; the exit code is 1 when it holds an
// error (no picture, no recognition data, an output it could not write).
#include <algorithm>
#include <cstdio>
#include <string>

#include <QGuiApplication>

#include "show/scoreocr/read_file.h"
#include "show/scoreocr/region.h"
#include "show/scoreocr/text_engine.h"

namespace {

nlohmann::json engineJson() {
  const brv::ocr::TextEngineInfo& info = brv::ocr::textEngineInfo();
  return nlohmann::json{{"engine", info.engine},
                        {"available", info.available},
                        {"russian", info.russian},
                        {"note", info.note},
                        {"languages", info.languages}};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: ocr_read PNG ['REGION-JSON' [OUT.png]] | --engine\n");
    return 2;
  }
  const std::string first = argv[1];
  if (first != "--engine" && first.rfind('-', 0) == 0) {
    std::fprintf(stderr, "usage: ocr_read PNG ['REGION-JSON' [OUT.png]] | --engine\n");
    return 2;
  }
  if (first == "--engine") {
    std::printf(
        "%s\n",
        engineJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
  }
  if (argc > 2) {
    // A region the readers would pass over (not JSON, or of a kind they do
    // not know) would read the picture with the default region instead.
    const nlohmann::json region = nlohmann::json::parse(argv[2], nullptr, false);
    if (!region.is_object()) {
      std::fprintf(stderr, "ocr_read: the region is not a JSON object: %s\n", argv[2]);
      return 2;
    }
    const auto kind = region.find("kind");
    if (kind != region.end() &&
        (!kind->is_string() ||
         std::find(brv::ocr::REGION_KINDS.begin(), brv::ocr::REGION_KINDS.end(),
                   kind->get<std::string>()) == brv::ocr::REGION_KINDS.end())) {
      std::fprintf(stderr, "ocr_read: unknown region kind %s (Digits, Number or Text)\n",
                   kind->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
      return 2;
    }
  }
  std::string value = first;
  if (argc > 2) value += std::string("|") + argv[2];
  if (argc > 3) value += std::string("|") + argv[3];
  nlohmann::json doc = brv::ocr::readFileDocument(value);
  doc["textRecognition"] = engineJson();
  std::printf("%s\n", doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  const auto error = doc.find("error");
  return error != doc.end() && error->is_string() && !error->get<std::string>().empty() ? 1 : 0;
}
