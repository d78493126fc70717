// Shared pieces of the browser tests: a fresh production and data folder,
// and a started browser source on a real page.
#pragma once

#include <QTemporaryDir>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/paths.h"
#include "app/store.h"
#include "engine/sources/source.h"
#include "engine/sources/video_frame.h"
#include "sources/base/frame_pixels.h"
#include "sources/browser/browser_environment.h"
#include "sources/browser/web_browser_source.h"
#include "test_support.h"

namespace brv::test {

inline InputState& addBrowserInput(const std::string& key, const std::string& url, int width = 320,
                                   int height = 180, const std::string& css = {}) {
  Store& store = Store::get();
  InputState in;
  in.key = key;
  in.title = "Page " + key;
  in.type = "Browser";
  in.source.url = url;
  in.source.browser = BrowserInputSettings{.width = width, .height = height, .css = css};
  store.production.inputs.push_back(in);
  store.renumber();
  return store.production.inputs.back();
}

struct BrowserFixture : testing::Test {
  BrowserFixture() {
    Paths::setDataDirOverride(dir.path());
    browser::prepareWebEngineEnvironment();
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
  }

  // A started source of a new browser input, with its reports collected.
  browser::WebBrowserSource& startPage(const std::string& key, const std::string& url,
                                       int width = 320, int height = 180,
                                       const std::string& css = {}) {
    const InputState& input = addBrowserInput(key, url, width, height, css);
    sources.push_back(std::make_unique<browser::WebBrowserSource>(input, 30.0));
    browser::WebBrowserSource& source = *sources.back();
    source.onInfo = [this, key](const SourceInfo& info) {
      infos.push_back(info);
      if (info.clearError) ++loads[key];
    };
    source.start();
    return source;
  }
  // Waits until the source has told a load: its document then holds the
  // page's scripts, and the page is not opened anew for want of them.
  bool waitForLoad(const Source& source, int timeoutMs = 20000) {
    return waitFor([&] { return loads[source.key] > 0; }, timeoutMs);
  }

  // The R, G, B of the source's newest frame at (x, y); -1s without one.
  static std::array<int, 3> pixel(Source& source, int x, int y) {
    const auto frame = source.feed->current();
    if (!frame) return {-1, -1, -1};
    const auto p = samplePixel(*frame, x, y);
    if (!p) return {-1, -1, -1};
    return {(*p)[0], (*p)[1], (*p)[2]};
  }
  // Waits until the frame at (x, y) shows `rgb`.
  static bool waitForPixel(Source& source, int x, int y, std::array<int, 3> rgb,
                           int timeoutMs = 20000) {
    return waitFor([&] { return pixel(source, x, y) == rgb; }, timeoutMs);
  }

  QTemporaryDir dir;
  std::vector<std::unique_ptr<browser::WebBrowserSource>> sources;
  std::vector<SourceInfo> infos;
  // The loads each source told, by input key.
  std::map<std::string, int> loads;
};

}  // namespace brv::test
