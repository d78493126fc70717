/*
 * Holds the measured patch colours and names of the built-in charts and assembles them into one
 * constant list on first use. Patch order ties everything together: the colour tables, the name
 * tables, the grey indices and the corner names all follow the same row-by-row numbering, so a
 * change to one has to be matched in the others.
 */
#include "charts.h"

namespace brv::cm {

namespace {

// Six patches make a chart row, although the source lines hold four. Entry i belongs to
// kClassicNames[i].
const std::array<Rgb, 24> kClassicLab{{
    {37.54, 14.37, 14.92},  {64.66, 19.27, 17.5},   {49.32, -3.82, -22.54}, {43.46, -12.74, 22.72},
    {54.94, 9.61, -24.79},  {70.48, -32.26, -0.37}, {62.73, 35.83, 56.5},   {39.43, 10.75, -45.17},
    {50.57, 48.64, 16.67},  {30.1, 22.54, -20.87},  {71.77, -24.13, 58.19}, {71.51, 18.24, 67.37},
    {28.37, 15.42, -49.8},  {54.38, -39.72, 32.27}, {42.43, 51.05, 28.62},  {81.8, 2.67, 80.41},
    {50.63, 51.28, -14.12}, {49.57, -29.71, -28.32}, {95.19, -1.03, 2.93},  {81.29, -0.57, 0.44},
    {66.89, -0.75, -0.06},  {50.76, -0.13, 0.14},   {35.63, -0.46, -0.48},  {20.64, 0.07, -0.46},
}};

const std::array<std::string, 24> kClassicNames{
    "Dark skin",   "Light skin",    "Blue sky",   "Foliage",      "Blue flower", "Bluish green",
    "Orange",      "Purplish blue", "Moderate red", "Purple",     "Yellow green", "Orange yellow",
    "Blue",        "Green",         "Red",        "Yellow",       "Magenta",     "Cyan",
    "White 9.5",   "Neutral 8",     "Neutral 6.5", "Neutral 5",   "Neutral 3.5", "Black 2"};

// Four patches per row, so each source line is one chart row here. The first column is the grey
// scale, falling from L* 96.04 to 16.91.
const std::array<Rgb, 24> kSpyderLab{{
    {96.04, 2.16, 2.6},    {47.12, -32.5, -28.75}, {60.94, 38.21, 61.31}, {70.19, -31.9, 1.98},
    {80.44, 1.17, 2.05},   {50.49, 53.45, -13.55}, {37.8, 7.3, -43.04},   {54.38, 8.84, -25.71},
    {65.52, 0.69, 1.86},   {83.61, 3.36, 87.02},   {49.81, 48.5, 15.76},  {42.03, -15.8, 22.93},
    {49.62, 0.58, 1.56},   {41.05, 60.75, 31.17},  {28.88, 19.36, -24.48}, {48.82, -5.11, -23.08},
    {33.55, 0.35, 1.4},    {54.14, -40.8, 34.75},  {72.45, -23.6, 60.47}, {65.1, 18.14, 18.68},
    {16.91, 1.43, -0.81},  {24.75, 13.78, -49.48}, {71.65, 23.74, 72.28}, {36.13, 14.15, 15.78},
}};

const std::array<std::string, 24> kSpyderNames{
    "Card White",   "Primary Cyan",    "Primary Orange", "Aqua",           "20% Gray",
    "Primary Magenta", "Blueprint",    "Lavender",       "40% Gray",       "Primary Yellow",
    "Pink",         "Evergreen",       "60% Gray",       "Primary Red",    "Violet",
    "Steel Blue",   "80% Gray",        "Primary Green",  "Apple Green",    "Classic Light Skin",
    "Card Black",   "Primary Blue",    "Sunflower",      "Classic Dark Skin"};

std::vector<Chart> buildCharts() {
  // The list gets its full size first, so the references taken into it below stay valid; growing
  // it later would invalidate them.
  std::vector<Chart> list(3);
  Chart& classic = list[0];
  classic.id = "ColorCheckerClassic";
  classic.title = "ColorChecker Classic 24 (X-Rite / Calibrite)";
  classic.patchSet = "cc24";
  classic.columns = 6;
  classic.rows = 4;
  classic.patchSize = 0.86;
  classic.reference = kClassicLab;
  classic.names = kClassicNames;
  // The last row, patches 18 to 23, ordered from L* 95.19 down to 20.64.
  classic.greys = {18, 19, 20, 21, 22, 23};
  classic.cornerNames = {"Dark skin", "Bluish green", "Black", "White"};

  Chart& passport = list[1];
  // The copy has to come after classic is completely filled in. It keeps the colours, names,
  // layout and patchSet, so only the id, title and patch size are replaced.
  passport = classic;
  passport.id = "ColorCheckerPassportVideo";
  passport.title = "ColorChecker Passport Video, Classic side";
  passport.patchSize = 0.8;

  Chart& spyder = list[2];
  spyder.id = "SpyderCheckr24";
  spyder.title = "SpyderCheckr 24 (Datacolor)";
  spyder.patchSet = "spyder24";
  spyder.columns = 4;
  spyder.rows = 6;
  spyder.patchSize = 0.82;
  spyder.reference = kSpyderLab;
  spyder.names = kSpyderNames;
  // Every fourth patch, the left column of a four-column chart.
  spyder.greys = {0, 4, 8, 12, 16, 20};
  // Clockwise from the top left, these are patches 0, 3, 23 and 20.
  spyder.cornerNames = {"Card White", "Aqua", "Classic Dark Skin", "Card Black"};
  return list;
}

}  // namespace

const std::vector<Chart>& charts() {
  static const std::vector<Chart> list = buildCharts();  // thread-safe once
  return list;
}

// Compares ids exactly, including case. The pointer refers into the static list, so callers may
// keep it and must not delete it.
const Chart* chart(const std::string& id) {
  for (const Chart& c : charts())
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace brv::cm
