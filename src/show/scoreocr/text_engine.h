// Text recognition for the scoreboard readers, through libtesseract: the
// engine's one-time description (its languages, whether it reads Russian, a
// note for the operator) and the recognition of one picture. Each worker
// thread keeps one recogniser of its own (tesseract's API object is not
// thread-safe), made on first use and kept for the thread's life.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brv::ocr {

// 32-bit premultiplied pixels, bytes B, G, R, A, rows back to back.
struct Bgra {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> data;
  bool empty() const { return width < 1 || height < 1; }
};

struct TextOptions {
  std::string language;  // "Russian", "English", anything else both
};

struct TextReading {
  std::string text;        // the words in reading order, joined by single spaces
  double confidence = -1;  // 0..1; 0 when nothing was found; -1 when recognition did not run
  std::string error;       // why it did not run
};

struct TextEngineInfo {
  bool available = false;  // a recognition language is installed
  bool russian = false;
  std::string engine = "Tesseract";
  std::vector<std::string> languages;  // the installed data, as tesseract names it
  std::string note;                    // for the operator; empty when Russian is read
};

// Made once, on the first call from any thread.
const TextEngineInfo& textEngineInfo();
// For a test that changes the data folder: the next call probes again and
// each thread's recogniser loads again. No reading may run meanwhile.
void resetTextEngineForTests();
TextEngineInfo probeTextEngine();
// The note of an engine with these installed languages.
TextEngineInfo describeEngine(const std::vector<std::string>& languages);

// The tesseract language string for a region's language on this engine:
// "rus+eng" for both, falling back to "eng" when none is installed.
std::string tesseractLanguages(const std::string& language,
                               const std::vector<std::string>& installed);

// Recognises on the calling thread; tesseract starts no threads of its own.
TextReading recogniseText(const Bgra& picture, const TextOptions& options);
// Keeps tesseract's parallel work on the calling thread from now on (what
// recogniseText does on every thread it runs on).
void keepRecognitionOnCallingThread();

// A recognised word's box, in picture pixels with the origin top left.
struct TextBox {
  double x = 0, y = 0, width = 0, height = 0;
};
// Indices of the boxes in reading order: lines from the top (a box belongs
// to a line when its centre lies within half the smaller height of the
// line's first box), each line left to right.
std::vector<std::size_t> readingOrder(const std::vector<TextBox>& boxes);

// The recogniser the region reading calls: recogniseText unless replaced
// (an empty function restores it).
using Recogniser = std::function<TextReading(const Bgra&, const TextOptions&)>;
void setRecogniser(Recogniser recogniser);
TextReading recognise(const Bgra& picture, const TextOptions& options);

}  // namespace brv::ocr
