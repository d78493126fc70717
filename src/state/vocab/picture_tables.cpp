/*
 * Supplies the picture and timing word lists through one function per list, each returning a const
 * reference to a vector that lives until the program ends. Entries count both by their text and by
 * their position, so rewording one affects stored text and moving one affects whatever uses its
 * number. The constant at the end runs all the functions through a comma expression that yields
 * true, which builds the lists during static initialisation.
 */
#include "state/vocab/picture_tables.h"

namespace brv::vocab {

const std::vector<std::string>& frameRates() {
  static const std::vector<std::string> list{
      "PAL 50i",       "PAL 25p",    "PAL 50p",      "NTSC 59.94i", "NTSC 29.97p",
      "NTSC 60i",      "NTSC 30p",   "NTSC 59.94p",  "NTSC 60p",    "FILM 23.976psf",
      "FILM 23.98psf", "FILM 24psf", "FILM 23.976p", "FILM 23.98p", "FILM 24p",
      "90p",           "100p",       "120p",         "144p",        "200p",
      "240p"};
  return list;
}

// Ordered by width, then by height, not by area: 2048x1556 stands before 2276x1280 although it has
// more pixels. A new size belongs at its place in that order.
const std::vector<std::string>& outputSizes() {
  static const std::vector<std::string> list{
      "160x120",   "320x240",   "384x216",   "384x288",   "400x300",   "640x360",   "640x480",
      "720x405",   "720x480",   "720x486",   "720x576",   "768x432",   "768x576",   "800x600",
      "854x480",   "864x486",   "1024x576",  "1024x768",  "1280x720",  "1280x1024", "1440x900",
      "1440x1200", "1680x1050", "1920x960",  "1920x1080", "1920x1200", "1920x1440", "2048x1556",
      "2276x1280", "2560x1440", "3412x1920", "3840x1920", "3840x2160", "4096x2160", "7680x4320"};
  return list;
}

// Each size is 4:3, for example 208 x 3 / 4 = 156.
const std::vector<std::string>& inputSizes() {
  static const std::vector<std::string> list{"208x156", "232x174", "240x180",
                                             "288x216", "320x240", "400x300"};
  return list;
}

// Positions are 0 for Normal, 1 for Widescreen and 2 for Anamorphic. Since they are written out as
// numbers, a new mode can only go at the end.
const std::vector<std::string>& aspectRatios() {
  static const std::vector<std::string> list{"Normal", "Widescreen", "Anamorphic"};
  return list;
}

// No fixed offset leads from an effect to its reverse: Wipe 2 pairs with 12, but VerticalWipe 9
// pairs with 14. Look a reverse up by name, and append new effects after 19.
const std::vector<std::string>& transitionEffects() {
  static const std::vector<std::string> list{
      "Fade",                  // 0
      "Zoom",                  // 1
      "Wipe",                  // 2
      "Slide",                 // 3
      "Fly",                   // 4
      "CrossZoom",             // 5
      "FlyRotate",             // 6
      "Cube",                  // 7
      "CubeZoom",              // 8
      "VerticalWipe",          // 9
      "VerticalSlide",         // 10
      "Merge",                 // 11
      "WipeReverse",           // 12
      "SlideReverse",          // 13
      "VerticalWipeReverse",   // 14
      "VerticalSlideReverse",  // 15
      "BarnDoor",              // 16
      "RollerDoor",            // 17
      "AlphaFade",             // 18
      "Cut",                   // 19
  };
  return list;
}

// The names count from 1 and the positions from 0, so "Stinger1" is at position 0.
const std::vector<std::string>& stingers() {
  static const std::vector<std::string> list{"Stinger1", "Stinger2", "Stinger3", "Stinger4",
                                             "Stinger5", "Stinger6", "Stinger7", "Stinger8"};
  return list;
}

// Whether a view includes the preview cannot be told from odd or even positions: the preview form
// comes first in the earlier pairs (1, 3, 5, 7) but last in the final pair (10).
const std::vector<std::string>& waveformModes() {
  static const std::vector<std::string> list{"None",
                                             "Waveform RGB + Preview",
                                             "Waveform RGB",
                                             "Waveform Y + Preview",
                                             "Waveform Y",
                                             "Parade RGB + Preview",
                                             "Parade RGB",
                                             "Vectorscope + Preview",
                                             "Vectorscope",
                                             "Vectorscope + Waveform Y",
                                             "Vectorscope + Waveform Y + Preview"};
  return list;
}

// Compare the whole text, since one name can begin another: "SMPTE/EBU" also starts "SMPTE/EBU
// with 4:3".
const std::vector<std::string>& safeAreas() {
  static const std::vector<std::string> list{
      "None",       "SMPTE/EBU",    "SMPTE/EBU with 4:3", "90% / 80%", "90% / 80% with 4:3",
      "GRID 3",     "GRID 4",       "GRID 8 16:9",        "GRID 16",   "GRID 32",
      "Square 1:1", "Vertical 9:16"};
  return list;
}

namespace {
// The tables are built before main runs, so no thread ever builds them late.
[[maybe_unused]] const bool pictureTablesBuiltAtStart =
    (frameRates(), outputSizes(), inputSizes(), aspectRatios(), transitionEffects(), stingers(),
     waveformModes(), safeAreas(), true);
}  // namespace

}  // namespace brv::vocab
