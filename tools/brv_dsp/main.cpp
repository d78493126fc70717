// brv-dsp: runs Brivane's sound processors on WAV files, and prints an
// equaliser band's filter sections, so that they can be checked against
// other tools.
//
//   brv-dsp [--band TYPE:FREQ:GAIN:Q[:SLOPE]]... [--gain DB]
//           [--denoise PCT] [--dereverb PCT] IN.wav OUT.wav
//   brv-dsp --coefficients --band TYPE:FREQ:GAIN:Q[:SLOPE]
//
// Files are processed in 480-frame blocks at 48 kHz: the denoiser first, then
// the equaliser. The denoiser's latency (1,024 samples) is taken out, so the
// output lines up with the input. Coefficients are printed one section per
// line as "b0 b1 b2 a0 a1 a2" (a0 = 1), the argument order of sox's biquad.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "audio/dsp/denoiser.h"
#include "audio/dsp/eq_band_filter.h"
#include "audio/dsp/levels.h"
#include "audio/dsp/parametric_eq.h"
#include "wav_file.h"

namespace {

using brv::EqBand;

constexpr int kBlock = 480;

int usage() {
  std::fprintf(stderr,
               "usage: brv-dsp [--band TYPE:FREQ:GAIN:Q[:SLOPE]]... [--gain DB]\n"
               "               [--denoise PCT] [--dereverb PCT] IN.wav OUT.wav\n"
               "       brv-dsp --coefficients --band TYPE:FREQ:GAIN:Q[:SLOPE]\n");
  return 2;
}

bool parseNumber(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0';
}

bool parseBand(const std::string& text, EqBand& band) {
  std::vector<std::string> parts;
  std::stringstream ss(text);
  for (std::string p; std::getline(ss, p, ':');) parts.push_back(p);
  if (parts.size() < 4 || parts.size() > 5) return false;
  band.type = parts[0];
  double slope = 12;
  if (!parseNumber(parts[1], band.freq) || !parseNumber(parts[2], band.gain) ||
      !parseNumber(parts[3], band.q) || (parts.size() == 5 && !parseNumber(parts[4], slope)))
    return false;
  band.slope = int(slope);
  return true;
}

void runDenoiser(brv::dsptool::WavData& wav, double amount, double dereverb) {
  const size_t latency = brv::dsp::Denoiser::kFrame;
  const size_t frames = wav.left.size();
  wav.left.resize(frames + latency, 0.0f);
  wav.right.resize(frames + latency, 0.0f);
  brv::dsp::Denoiser denoiser;
  for (size_t at = 0; at < wav.left.size(); at += kBlock) {
    const int n = int(std::min<size_t>(kBlock, wav.left.size() - at));
    denoiser.process(&wav.left[at], &wav.right[at], n, amount, dereverb);
  }
  if (!denoiser.active()) {
    wav.left.resize(frames);
    wav.right.resize(frames);
    return;
  }
  wav.left.erase(wav.left.begin(), wav.left.begin() + latency);
  wav.right.erase(wav.right.begin(), wav.right.begin() + latency);
}

void runEq(brv::dsptool::WavData& wav, const brv::EqSettings& settings) {
  brv::dsp::ParametricEq eq;
  eq.configure(settings);
  for (size_t at = 0; at < wav.left.size(); at += kBlock) {
    const int n = int(std::min<size_t>(kBlock, wav.left.size() - at));
    eq.process(&wav.left[at], &wav.right[at], n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  brv::EqSettings eq;
  eq.enabled = true;
  bool coefficients = false;
  double denoise = 0, dereverb = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--coefficients") {
      coefficients = true;
    } else if (a == "--band" && hasValue) {
      EqBand band;
      if (!parseBand(argv[++i], band)) return usage();
      eq.bands.push_back(band);
    } else if (a == "--gain" && hasValue) {
      if (!parseNumber(argv[++i], eq.outputGain)) return usage();
    } else if (a == "--denoise" && hasValue) {
      if (!parseNumber(argv[++i], denoise)) return usage();
    } else if (a == "--dereverb" && hasValue) {
      if (!parseNumber(argv[++i], dereverb)) return usage();
    } else if (!a.starts_with("--")) {
      files.push_back(a);
    } else {
      return usage();
    }
  }

  if (coefficients) {
    if (eq.bands.size() != 1 || !files.empty()) return usage();
    brv::dsp::EqBandFilter filter;
    filter.design(eq.bands[0], brv::dsp::kSampleRate);
    for (const auto& s : filter.sections())
      std::printf("%.17g %.17g %.17g 1 %.17g %.17g\n", s.b0, s.b1, s.b2, s.a1, s.a2);
    return 0;
  }
  if (files.size() != 2) return usage();

  brv::dsptool::WavData wav;
  std::string error;
  if (!brv::dsptool::readWav(files[0], wav, error)) {
    std::fprintf(stderr, "brv-dsp: %s\n", error.c_str());
    return 1;
  }
  if (wav.sampleRate != 48000) {
    std::fprintf(stderr, "brv-dsp: %s is at %d Hz; the processors run at 48000 Hz\n",
                 files[0].c_str(), wav.sampleRate);
    return 1;
  }
  runDenoiser(wav, std::clamp(denoise, 0.0, 100.0) / 100.0,
              std::clamp(dereverb, 0.0, 100.0) / 100.0);
  runEq(wav, eq);
  if (!brv::dsptool::writeWav(files[1], wav, error)) {
    std::fprintf(stderr, "brv-dsp: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
