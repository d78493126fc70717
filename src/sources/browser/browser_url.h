// What a Web Browser input loads and at which size: the URL as the page
// gets it and the clamped picture size.
#pragma once

#include <QString>
#include <string>

namespace brv {

struct InputState;

namespace browser {

// The URL to load for the text an operator typed: blank text is
// "about:blank"; Chromium's debug pages that crash or hang the engine
// ("chrome://gpucrash", any chrome host holding "crash") are "about:blank"
// too; text without "://" that does not start with "about:", "data:" or
// "file:" gets "https://" in front; anything else loads as typed (trimmed).
QString normaliseBrowserUrl(const std::string& text);

// The page size and style of an input: its browser record clamped to 16 to
// 7680 pixels wide and 16 to 4320 high; 1920 x 1080 and no CSS without one.
struct PageLayout {
  int width = 1920;
  int height = 1080;
  std::string css;
};
PageLayout pageLayoutOf(const InputState& input);
int clampPageWidth(int width);
int clampPageHeight(int height);

}  // namespace browser
}  // namespace brv
