/*
 * Encodes a text into a grid of QR modules. encode splits the text into segments, picks the
 * version and level, packs and pads the bits, adds Reed-Solomon codewords per block and
 * interleaves them. A Symbol then takes the codewords: function patterns must be drawn first,
 * because they mark the cells that data placement and masking have to leave alone. Masks are tried
 * on that one grid and undone again, and the format bits are drawn last for the mask chosen.
 * Nothing is kept between calls; the tables are constants.
 */
#include "sources/generators/qr_encoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace brv::qr {

namespace {

// Error-correction codewords per block and number of blocks, by level and
// version (index 0 unused).
constexpr int kEccPerBlock[4][41] = {
    {-1, 7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
constexpr int kBlocks[4][41] = {
    {-1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};

// A character's position is its value in Alphanumeric mode: 'A' is 10 and ':' is 44.
constexpr const char* kAlphanumeric = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

using Bits = std::vector<bool>;

// Most significant bit first: value 5 in 4 bits appends 0, 1, 0, 1. A count of 0 appends nothing.
void appendBits(Bits& bits, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
}

// `count` is the number of characters or bytes announced in the header; an ECI segment has none
// and leaves it 0.
struct Segment {
  int modeBits = 4;  // 1 Numeric, 2 Alphanumeric, 4 Byte, 7 ECI
  int count = 0;
  Bits data;
};

// The width of the count field grows at versions 10 and 27, so the same segments can take more
// bits in a larger version. ECI falls to the default because it has no such field.
int countBits(int modeBits, int version) {
  const int group = version <= 9 ? 0 : version <= 26 ? 1 : 2;
  static constexpr int kNumeric[3] = {10, 12, 14};
  static constexpr int kAlpha[3] = {9, 11, 13};
  static constexpr int kByte[3] = {8, 16, 16};
  switch (modeBits) {
    case 1: return kNumeric[group];
    case 2: return kAlpha[group];
    case 4: return kByte[group];
    default: return 0;
  }
}

// Modules left for data and error correction once the function patterns are taken off. Version 7
// gives 1744 - 140 - 36 = 1568, or 196 codewords. The result need not divide by 8: version 2 gives
// 359, which is 44 codewords and 7 modules over.
int rawDataModules(int v) {
  int r = (16 * v + 128) * v + 64;
  if (v >= 2) {
    const int n = v / 7 + 2;
    r -= (25 * n - 10) * n - 55;
    if (v >= 7) r -= 36;
  }
  return r;
}

bool allDigits(const std::string& t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int alphaIndex(char c) {
  if (c == 0) return -1;
  // The length of 45 keeps the terminator out of the search. Lower case letters are not found, so
  // they push a text into Byte mode.
  const char* p = std::char_traits<char>::find(kAlphanumeric, 45, c);
  return p ? int(p - kAlphanumeric) : -1;
}

bool allAlphanumeric(const std::string& t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return alphaIndex(c) >= 0; });
}

// A forced mode that cannot hold the text falls through to Byte, so this function has no failure
// result. `modeName` reports the mode really used.
std::vector<Segment> makeSegments(const std::string& text, const Options& options,
                                  std::string& modeName) {
  std::string mode = options.mode;
  if (mode.empty()) {
    if (text.empty())
      mode = "Byte";
    else if (allDigits(text))
      mode = "Numeric";
    else if (allAlphanumeric(text))
      mode = "Alphanumeric";
    else
      mode = "Byte";
  }
  std::vector<Segment> segments;
  if (mode == "Numeric" && allDigits(text)) {
    Segment s;
    s.modeBits = 1;
    s.count = int(text.size());
    for (std::size_t i = 0; i < text.size(); i += 3) {
      const std::size_t n = std::min<std::size_t>(3, text.size() - i);
      // Three digits take 10 bits, two take 7 and one takes 4, which is n * 3 + 1: "12345" becomes
      // 123 in 10 bits and 45 in 7.
      appendBits(s.data, std::uint32_t(std::atoi(text.substr(i, n).c_str())), int(n * 3 + 1));
    }
    modeName = "Numeric";
    segments.push_back(std::move(s));
    return segments;
  }
  if (mode == "Alphanumeric" && allAlphanumeric(text)) {
    Segment s;
    s.modeBits = 2;
    s.count = int(text.size());
    std::size_t i = 0;
    // A pair is one number in base 45: "AB" is 10 * 45 + 11 = 461. The largest, 44 * 45 + 44 =
    // 2024, fits in 11 bits; an odd last character takes 6.
    for (; i + 1 < text.size(); i += 2)
      appendBits(s.data, std::uint32_t(alphaIndex(text[i]) * 45 + alphaIndex(text[i + 1])), 11);
    if (i < text.size()) appendBits(s.data, std::uint32_t(alphaIndex(text[i])), 6);
    modeName = "Alphanumeric";
    segments.push_back(std::move(s));
    return segments;
  }
  modeName = "Byte";
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and never
  // compare as high.
  const bool high = std::any_of(text.begin(), text.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (options.utf8Eci && high) {
    Segment eci;
    eci.modeBits = 7;
    appendBits(eci.data, 26, 8);
    segments.push_back(std::move(eci));
    modeName = "Byte (UTF-8 ECI)";
  }
  Segment s;
  s.modeBits = 4;
  s.count = int(text.size());
  s.data.reserve(text.size() * 8);
  for (char c : text) appendBits(s.data, static_cast<unsigned char>(c), 8);
  segments.push_back(std::move(s));
  return segments;
}

// Bits the segments take in a version, or -1 when a count does not fit.
long long usedBits(const std::vector<Segment>& segments, int version) {
  long long total = 0;
  for (const Segment& s : segments) {
    const int w = countBits(s.modeBits, version);
    // A field of w bits counts up to 2^w - 1, so 256 bytes do not fit in version 9 however much
    // room the symbol has.
    if (s.modeBits != 7 && (long long)s.count >= (1LL << w)) return -1;
    // Mode, count field and data: 20 bytes in version 2 take 4 + 8 + 160 = 172 bits.
    total += 4 + w + (long long)s.data.size();
  }
  return total;
}

// GF(256) with the polynomial 0x11D.
std::uint8_t gfMultiply(std::uint8_t x, std::uint8_t y) {
  int z = 0;
  for (int i = 7; i >= 0; --i) {
    // Goes through y from its top bit: double z, reduce it if it left 8 bits, then add x where the
    // bit is set. 0x80 times 2 becomes 0x100, reduced to 0x1D.
    z = (z << 1) ^ ((z >> 7) * 0x11D);
    z ^= ((y >> i) & 1) * x;
  }
  return std::uint8_t(z);
}

// Multiplies (x + 2^i) for i from 0 to degree - 1. Coefficients run from the highest power down,
// and the leading 1 is implied, not stored: degree 2 gives {3, 2} for x² + 3x + 2. The degree must
// be at least 1, since back() needs an element.
std::vector<std::uint8_t> rsDivisor(int degree) {
  std::vector<std::uint8_t> result(std::size_t(degree), 0);
  result.back() = 1;
  std::uint8_t root = 1;
  for (int i = 0; i < degree; ++i) {
    for (std::size_t j = 0; j < result.size(); ++j) {
      result[j] = gfMultiply(result[j], root);
      if (j + 1 < result.size()) result[j] ^= result[j + 1];
    }
    root = gfMultiply(root, 0x02);
  }
  return result;
}

// Long division of the data by the divisor, one byte at a time; what remains are the block's
// error-correction codewords, as many as the divisor has coefficients.
std::vector<std::uint8_t> rsRemainder(const std::vector<std::uint8_t>& data,
                                      const std::vector<std::uint8_t>& divisor) {
  std::vector<std::uint8_t> result(divisor.size(), 0);
  for (std::uint8_t b : data) {
    const std::uint8_t factor = b ^ result.front();
    result.erase(result.begin());
    result.push_back(0);
    for (std::size_t i = 0; i < result.size(); ++i) result[i] ^= gfMultiply(divisor[i], factor);
  }
  return result;
}

// The grid under construction. `modules_` holds the colours and `function_` marks cells that
// belong to fixed patterns or format data; both are row by row, indexed by (x, y). The side is 4 *
// version + 17, from 21 to 177.
class Symbol {
 public:
  Symbol(int version, Ecc ecc)
      : version_(version), size_(version * 4 + 17), ecc_(ecc),
        modules_(std::size_t(size_) * size_, 0), function_(std::size_t(size_) * size_, 0) {}

  void drawFunctionPatterns() {
    // The timing lines run the full width first; the finders drawn next overwrite their ends.
    for (int i = 0; i < size_; ++i) {
      set(6, i, i % 2 == 0, true);
      set(i, 6, i % 2 == 0, true);
    }
    finder(3, 3);
    finder(size_ - 4, 3);
    finder(3, size_ - 4);
    const std::vector<int> centres = alignmentCentres();
    const std::size_t n = centres.size();
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        // These three centres would land on the finder patterns. Version 1 has no centres, so the
        // loops do not run.
        if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx)
            set(centres[i] + dx, centres[j] + dy, std::max(std::abs(dx), std::abs(dy)) != 1, true);
      }
    // The mask is not known yet. This call reserves the format cells, which placeCodewords would
    // otherwise fill with data.
    drawFormat(0);
    if (version_ >= 7) {
      int rem = version_;
      // Appends a 12-bit remainder to the 6-bit version number; version 7 gives 0x07C94. The 18
      // bits are drawn twice, mirrored across the diagonal.
      for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
      const long bits = (long(version_) << 12) | rem;
      for (int i = 0; i < 18; ++i) {
        const bool bit = ((bits >> i) & 1) != 0;
        const int a = size_ - 11 + i % 3;
        const int b = i / 3;
        set(a, b, bit, true);
        set(b, a, bit, true);
      }
    }
  }

  void drawFormat(int mask) {
    // Indexed by the Ecc value; the codes in the symbol do not follow the order of the enum.
    static constexpr int kLevelBits[4] = {1, 0, 3, 2};
    const int data = kLevelBits[int(ecc_)] << 3 | mask;
    int rem = data;
    // Ten remainder bits follow the five data bits, and the XOR keeps the result from being all
    // zero: level M with mask 0 has data 0 and gives 0x5412.
    for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    const int bits = (data << 10 | rem) ^ 0x5412;
    const auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
    // First copy, bent around the top left finder. Bits 6 to 8 are set singly because row and
    // column 6 belong to the timing lines.
    for (int i = 0; i <= 5; ++i) set(8, i, bit(i), true);
    set(8, 7, bit(6), true);
    set(8, 8, bit(7), true);
    set(7, 8, bit(8), true);
    for (int i = 9; i < 15; ++i) set(14 - i, 8, bit(i), true);
    // Second copy, split between the right end of row 8 and the lower end of column 8. The module
    // at (8, size - 8) is dark whatever the format.
    for (int i = 0; i < 8; ++i) set(size_ - 1 - i, 8, bit(i), true);
    for (int i = 8; i < 15; ++i) set(8, size_ - 15 + i, bit(i), true);
    set(8, size_ - 8, true, true);
  }

  void placeCodewords(const std::vector<std::uint8_t>& codewords) {
    std::size_t i = 0;
    const std::size_t total = codewords.size() * 8;
    for (int right = size_ - 1; right >= 1; right -= 2) {
      // Column 6 is the vertical timing line, so the column pairs shift left by one from here on.
      if (right == 6) right = 5;
      for (int vert = 0; vert < size_; ++vert)
        for (int j = 0; j < 2; ++j) {
          const int x = right - j;
          // The direction alternates from strip to strip: with size 21, the pair at 20 runs upward
          // and the one at 18 downward.
          const bool upward = ((right + 1) & 2) == 0;
          const int y = upward ? size_ - 1 - vert : vert;
          // Modules left over after the last codeword stay 0 here, though masking may still flip
          // them.
          if (function_[index(x, y)] || i >= total) continue;
          modules_[index(x, y)] = (codewords[i >> 3] >> (7 - int(i & 7))) & 1;
          ++i;
        }
    }
  }

  // Applying the same mask twice restores the grid, because it is an XOR that skips function
  // cells; encode relies on this to undo a trial.
  void applyMask(int mask) {
    for (int y = 0; y < size_; ++y)
      for (int x = 0; x < size_; ++x) {
        bool invert = false;
        switch (mask) {
          case 0: invert = (x + y) % 2 == 0; break;
          case 1: invert = y % 2 == 0; break;
          case 2: invert = x % 3 == 0; break;
          case 3: invert = (x + y) % 3 == 0; break;
          case 4: invert = (x / 3 + y / 2) % 2 == 0; break;
          case 5: invert = x * y % 2 + x * y % 3 == 0; break;
          case 6: invert = (x * y % 2 + x * y % 3) % 2 == 0; break;
          default: invert = ((x + y) % 2 + x * y % 3) % 2 == 0; break;
        }
        if (invert && !function_[index(x, y)]) modules_[index(x, y)] ^= 1;
      }
  }

  // Lower is better. Adds up runs of five or more modules (3, plus 1 for each further one),
  // finder-like sequences (40 each), 2 x 2 squares of one colour (3 each) and the imbalance of
  // dark and light. The first pass reads rows, the second columns.
  long long penalty() const {
    long long result = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (int a = 0; a < size_; ++a) {
        bool runColour = false;
        int run = 0;
        int history[7] = {0, 0, 0, 0, 0, 0, 0};
        for (int b = 0; b < size_; ++b) {
          const bool c = pass == 0 ? at(b, a) : at(a, b);
          if (c == runColour) {
            ++run;
            if (run == 5)
              result += 3;
            else if (run > 5)
              ++result;
          } else {
            addHistory(run, history);
            // Checked as a light run ends, when history[0] is light and history[1] is the dark run
            // before it, as countFinderLike expects.
            if (!runColour) result += countFinderLike(history) * 40;
            runColour = c;
            run = 1;
          }
        }
        result += terminate(runColour, run, history) * 40;
      }
    for (int y = 0; y < size_ - 1; ++y)
      for (int x = 0; x < size_ - 1; ++x) {
        const bool c = at(x, y);
        if (c == at(x + 1, y) && c == at(x, y + 1) && c == at(x + 1, y + 1)) result += 3;
      }
    long long dark = 0;
    for (std::uint8_t m : modules_) dark += m;
    const long long total = (long long)size_ * size_;
    // Counts the 5 % steps away from half dark: 265 of 441 modules is about 60.1 % and gives k =
    // 2, adding 20. The total is odd, so exactly half cannot occur and k does not drop to -1.
    const long long k = (std::llabs(dark * 20 - total * 10) + total - 1) / total - 1;
    result += k * 10;
    return result;
  }

  int size() const { return size_; }
  const std::vector<std::uint8_t>& modules() const { return modules_; }

 private:
  std::size_t index(int x, int y) const { return std::size_t(y) * size_ + x; }
  bool at(int x, int y) const { return modules_[index(x, y)] != 0; }

  void set(int x, int y, bool dark, bool function) {
    // Cells outside the grid are dropped, which lets finder() draw its light border past the
    // symbol's edge.
    if (x < 0 || y < 0 || x >= size_ || y >= size_) return;
    modules_[index(x, y)] = dark ? 1 : 0;
    if (function) function_[index(x, y)] = 1;
  }

  void finder(int cx, int cy) {
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        // Distance from the centre in rings: 0, 1 and 3 are dark, 2 is light, and 4 is the light
        // separator.
        const int d = std::max(std::abs(dx), std::abs(dy));
        set(cx + dx, cy + dy, d != 2 && d != 4, true);
      }
  }

  std::vector<int> alignmentCentres() const {
    if (version_ == 1) return {};
    const int n = version_ / 7 + 2;
    // Spacing is rounded to an even number; for version 32 the formula would give 28, hence the
    // exception. Version 7 has step 16 and centres 6, 22 and 38.
    const int step = version_ == 32 ? 26 : (version_ * 4 + n * 2 + 1) / (n * 2 - 2) * 2;
    std::vector<int> result = {6};
    for (int i = 0, pos = size_ - 7; i < n - 1; ++i, pos -= step) result.insert(result.begin() + 1, pos);
    return result;
  }

  void addHistory(int run, int history[7]) const {
    // history[0] is 0 only before a line's first run. That run gets the symbol's size added, as if
    // the light area outside belonged to it.
    if (history[0] == 0) run += size_;
    for (int i = 6; i > 0; --i) history[i] = history[i - 1];
    history[0] = run;
  }

  // Looks for dark and light runs of 1:1:3:1:1 with four units of light on one side and at least
  // one on the other. Wide light on both sides counts twice.
  int countFinderLike(const int h[7]) const {
    const int n = h[1];
    const bool core = n > 0 && h[2] == n && h[3] == n * 3 && h[4] == n && h[5] == n;
    return (core && h[0] >= n * 4 && h[6] >= n ? 1 : 0) + (core && h[6] >= n * 4 && h[0] >= n ? 1 : 0);
  }

  // Closes a line: a final dark run is stored first, then a light run lengthened by the area
  // outside the symbol.
  int terminate(bool runColour, int run, int history[7]) const {
    if (runColour) {
      addHistory(run, history);
      run = 0;
    }
    run += size_;
    addHistory(run, history);
    return countFinderLike(history);
  }

  int version_;
  int size_;
  Ecc ecc_;
  std::vector<std::uint8_t> modules_;
  std::vector<std::uint8_t> function_;
};

}  // namespace

int dataCodewords(int version, Ecc ecc) {
  const int level = int(ecc);
  return rawDataModules(version) / 8 - kEccPerBlock[level][version] * kBlocks[level][version];
}

Code encode(const std::string& text, const Options& options, std::string* error) {
  const auto fail = [&] {
    if (error) *error = "Text is too long for a QR code (" + std::to_string(text.size()) + " bytes)";
    return Code{};
  };
  std::string modeName;
  const std::vector<Segment> segments = makeSegments(text, options, modeName);
  const int minVersion = std::max(options.minVersion, 1);
  const int maxVersion = std::min(options.maxVersion, 40);
  // An empty version range gives the same message as a text that is too long.
  if (minVersion > maxVersion) return fail();
  int version = 0;
  long long used = 0;
  for (int v = minVersion; v <= maxVersion; ++v) {
    // Measured anew for each version because the count field changes: 172 bits exceed the 128 of
    // version 1 at level M but fit the 224 of version 2.
    used = usedBits(segments, v);
    if (used >= 0 && used <= 8LL * dataCodewords(v, options.ecc)) {
      version = v;
      break;
    }
  }
  if (version == 0) return fail();
  Ecc ecc = options.ecc;
  // Tried from H downward in the version already chosen. Those 172 bits do not fit level H (128)
  // but do fit Q (176), so a request for M ends as Q and code.ecc says so.
  if (options.boostEcc)
    for (Ecc higher : {Ecc::H, Ecc::Q, Ecc::M}) {
      if (int(higher) <= int(options.ecc)) continue;
      if (used <= 8LL * dataCodewords(version, higher)) {
        ecc = higher;
        break;
      }
    }

  Bits bits;
  for (const Segment& s : segments) {
    appendBits(bits, std::uint32_t(s.modeBits), 4);
    if (s.modeBits != 7) appendBits(bits, std::uint32_t(s.count), countBits(s.modeBits, version));
    bits.insert(bits.end(), s.data.begin(), s.data.end());
  }
  const std::size_t capacity = std::size_t(dataCodewords(version, ecc)) * 8;
  // Up to four zero bits end the data, fewer when the symbol is nearly full. The difference cannot
  // wrap, since the bits were checked against this capacity.
  appendBits(bits, 0, int(std::min<std::size_t>(4, capacity - bits.size())));
  appendBits(bits, 0, int((8 - bits.size() % 8) % 8));
  for (std::uint8_t pad = 0xEC; bits.size() < capacity; pad ^= 0xEC ^ 0x11) appendBits(bits, pad, 8);
  std::vector<std::uint8_t> data(bits.size() / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) data[i >> 3] |= std::uint8_t(1 << (7 - (i & 7)));

  // Blocks with their error correction, interleaved.
  const int level = int(ecc);
  const int blocks = kBlocks[level][version];
  const int eccLen = kEccPerBlock[level][version];
  const int raw = rawDataModules(version) / 8;
  // The first blocks are one data codeword shorter when the total does not divide evenly. Version
  // 5 at Q has 134 codewords in 4 blocks: two of 33 with 15 data codewords and two of 34 with 16.
  const int shortBlocks = blocks - raw % blocks;
  const int shortLen = raw / blocks;
  const std::vector<std::uint8_t> divisor = rsDivisor(eccLen);
  std::vector<std::vector<std::uint8_t>> parts;
  for (int i = 0, k = 0; i < blocks; ++i) {
    const int dataLen = shortLen - eccLen + (i < shortBlocks ? 0 : 1);
    std::vector<std::uint8_t> block(data.begin() + k, data.begin() + k + dataLen);
    k += dataLen;
    const std::vector<std::uint8_t> ecw = rsRemainder(block, divisor);
    if (i < shortBlocks) block.push_back(0);  // the empty place of a short block
    block.insert(block.end(), ecw.begin(), ecw.end());
    parts.push_back(std::move(block));
  }
  std::vector<std::uint8_t> codewords;
  codewords.reserve(std::size_t(raw));
  // Takes one codeword from each block in turn. The filler gives all blocks the same length, so
  // one index serves them all, and it is skipped here to keep it out of the symbol.
  for (std::size_t place = 0; place < parts[0].size(); ++place)
    for (int i = 0; i < blocks; ++i)
      if (place != std::size_t(shortLen - eccLen) || i >= shortBlocks)
        codewords.push_back(parts[std::size_t(i)][place]);

  Symbol symbol(version, ecc);
  symbol.drawFunctionPatterns();
  symbol.placeCodewords(codewords);
  int mask = options.mask;
  if (mask < 0 || mask > 7) {
    long long best = LLONG_MAX;
    for (int k = 0; k < 8; ++k) {
      symbol.applyMask(k);
      // The format bits are part of what is scored, so they must match the mask on trial.
      symbol.drawFormat(k);
      const long long p = symbol.penalty();
      // The strict comparison lets the lowest mask number win a tie.
      if (p < best) {
        best = p;
        mask = k;
      }
      symbol.applyMask(k);
    }
  }
  symbol.applyMask(mask);
  // Replaces the format bits left by the last trial, or by the reserving call when the mask was
  // forced.
  symbol.drawFormat(mask);

  Code code;
  code.version = version;
  code.size = symbol.size();
  code.mask = mask;
  code.ecc = ecc;
  code.mode = modeName;
  code.modules = symbol.modules();
  return code;
}

}  // namespace brv::qr
