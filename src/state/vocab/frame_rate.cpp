/*
 * Turns frame-rate names into frame rates, render rates and short labels, and picks a default name
 * by region. A name is looked up for its frames per second, doubled if interlaced, and the result
 * is formatted for the label. The lookup tables and the default are local statics, built on first
 * use.
 */
#include "state/vocab/frame_rate.h"

#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "state/vocab/frame_rate_region.h"

namespace brv {

namespace {

constexpr double kFallbackFps = 29.97;

// The empty test must come first, because back() on an empty string is undefined. "FILM 24psf"
// ends in "f", so it is not doubled.
bool endsInI(const std::string& name) { return !name.empty() && name.back() == 'i'; }

// A rate written as a whole number when it is one (within 1e-6), else with
// two decimals. std::to_chars ignores the C locale, which the application
// sets from the environment, so a German machine still writes "29.97".
std::string rateText(double fps) {
  char buf[64];
  const double whole = std::round(fps);
  std::to_chars_result res;
  // The tolerance absorbs rounding noise: 50 prints as "50", while 23.976 goes to the other branch
  // and prints as "23.98".
  if (std::fabs(fps - whole) < 0.000001)
    res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(whole));
  else
    res = std::to_chars(buf, buf + sizeof buf, fps, std::chars_format::fixed, 2);
  // A failed conversion, such as one that overflows the buffer, gives an empty text.
  return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string();
}

}  // namespace

// Interlaced entries hold half the number in their name: "PAL 50i" is 25 and "NTSC 60i" is 30.
double frameRateToFps(const std::string& name) {
  static const std::map<std::string, double> fps{
      {"PAL 50i", 25},
      {"PAL 25p", 25},
      {"PAL 50p", 50},
      {"NTSC 59.94i", 29.97},
      {"NTSC 29.97p", 29.97},
      {"NTSC 60i", 30},
      {"NTSC 30p", 30},
      {"NTSC 59.94p", 59.94},
      {"NTSC 60p", 60},
      {"FILM 23.976psf", 23.976},
      {"FILM 23.98psf", 23.98},
      {"FILM 24psf", 24},
      {"FILM 23.976p", 23.976},
      {"FILM 23.98p", 23.98},
      {"FILM 24p", 24},
      {"90p", 90},
      {"100p", 100},
      {"120p", 120},
      {"144p", 144},
      {"200p", 200},
      {"240p", 240},
  };
  const auto it = fps.find(name);
  return it == fps.end() ? kFallbackFps : it->second;
}

// The suffix is tested even for unknown names, so one ending in "i" gives 29.97 * 2 = 59.94.
double renderFps(const std::string& name) { return frameRateToFps(name) * (endsInI(name) ? 2 : 1); }

// "1280x720" with "PAL 50p" gives "720p50"; a size without an "x" is labelled as 1080.
std::string formatLabel(const std::string& size, const std::string& rate) {
  const auto x = size.find('x');
  const std::string height = x == std::string::npos ? std::string("1080") : size.substr(x + 1);
  return height + (endsInI(rate) ? "i" : "p") + rateText(renderFps(rate));
}

std::string defaultFrameRateFor(QLocale::Territory territory) {
  using T = QLocale::Territory;
  static const std::set<T> ntsc{
      T::UnitedStates,
      T::Canada,
      T::Mexico,
      T::Japan,
      T::SouthKorea,
      T::Taiwan,
      T::Philippines,
      T::Brazil,
      T::Colombia,
      T::Peru,
      T::Ecuador,
      T::Venezuela,
      T::Bolivia,
      T::Chile,
      T::Suriname,
      T::Guatemala,
      T::Honduras,
      T::ElSalvador,
      T::Nicaragua,
      T::CostaRica,
      T::Panama,
      T::Belize,
      T::Cuba,
      T::DominicanRepublic,
      T::Haiti,
      T::PuertoRico,
      T::Bahamas,
      T::Bermuda,
      T::Barbados,
      T::TrinidadAndTobago,
      T::SaintKittsAndNevis,
      T::Aruba,
      T::Curacao,
      T::UnitedStatesVirginIslands,
      T::Guam,
      T::AmericanSamoa,
      T::NorthernMarianaIslands,
      T::Micronesia,
      T::MarshallIslands,
      T::Palau,
  };
  return ntsc.count(territory) ? "NTSC 29.97p" : "PAL 50p";
}

std::string defaultFrameRate() {
  // A later change of the system locale has no effect, so records built at different times in one
  // run share the same default rate.
  static const std::string rate = defaultFrameRateFor(QLocale::system().territory());
  return rate;
}

}  // namespace brv
