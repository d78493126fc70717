// The built-in reference charts and the colour functions every part of
// chart matching shares: the Rec.709 transfer, luminance, reference colours
// as video RGB, CIE Lab and the CIEDE2000 difference.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace brv::cm {

// R, G, B (or L, a, b).
using Rgb = std::array<double, 3>;

// One reference chart of 24 patches, numbered row by row from the top-left
// patch of the chart held upright.
struct Chart {
  std::string id;
  std::string title;
  std::string patchSet;  // charts with the same colours in the same layout
  int columns = 6;
  int rows = 4;
  double patchSize = 0.8;  // patch edge over the distance between centres
  std::array<Rgb, 24> reference{};  // L*, a*, b* under D50
  std::array<std::string, 24> names{};
  std::vector<int> greys;  // neutral patches, lightest first
  std::array<std::string, 4> cornerNames{};  // top-left, top-right, bottom-right, bottom-left
};

// The three built-in charts, built once; pointers into the list stay valid.
const std::vector<Chart>& charts();
// The chart with exactly this id, or null.
const Chart* chart(const std::string& id);

double toLinear(double x);
Rgb toLinear(const Rgb& v);
double toVideo(double x);
Rgb toVideo(const Rgb& v);
// Y of a linear RGB triple.
double luminance(const Rgb& linear);

// The video RGB a camera should show of patch i.
Rgb referenceVideo(const Chart& chart, int i);
// referenceVideo of every patch, in patch order.
std::vector<Rgb> chartTarget(const Chart& chart);

// CIE Lab (D65 white) of a video RGB triple.
Rgb labOfVideo(const Rgb& rgb);
// The CIEDE2000 difference of two Lab colours.
double deltaE2000(const Rgb& lab1, const Rgb& lab2);
// The CIE76 (Euclidean) difference of two Lab colours.
double deltaE76(const Rgb& lab1, const Rgb& lab2);

}  // namespace brv::cm
