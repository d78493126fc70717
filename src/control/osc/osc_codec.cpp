/*
 * Turns messages into OSC bytes and back, with every number big-endian and every field padded to
 * four bytes. Encoding works in two passes: dataSize measures each argument, then encodeInto
 * writes into one zero-filled block, so both must agree on the width of each tag. Decoding enters
 * at decodePacket, which recurses through bundles and hands each message to decodeMessage. All
 * levels append to the same output vector and stop at the first failure.
 */
#include "control/osc/osc_codec.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace brv::osc {

namespace {

// 70 years of 365 days plus 17 leap days make 25567 days of 86400 seconds.
constexpr double kSecondsFrom1900To1970 = 2208988800.0;

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8. For texts the callers add the
// terminator first, so a text of 4 characters takes 8 bytes.
std::size_t pad4(std::size_t n) { return (n + 3) & ~std::size_t(3); }

// Writes byte by byte, so neither the byte order of the host nor the alignment of p matters.
void put32(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v >> 24);
  p[1] = static_cast<char>(v >> 16);
  p[2] = static_cast<char>(v >> 8);
  p[3] = static_cast<char>(v);
}

void put64(char* p, std::uint64_t v) {
  put32(p, static_cast<std::uint32_t>(v >> 32));
  put32(p + 4, static_cast<std::uint32_t>(v));
}

std::uint32_t get32(const unsigned char* p) {
  // The casts come before the shifts: a byte of 0x80 or more, promoted to a signed int, would be
  // shifted into the sign bit.
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

std::uint64_t get64(const unsigned char* p) {
  return (std::uint64_t(get32(p)) << 32) | get32(p + 4);
}

// Bytes of an argument's data on the wire.
std::size_t dataSize(const Arg& a) {
  // encodeInto advances by these widths, so a tag added there needs its width here too. A blob of
  // 5 bytes takes 4 for its length and 8 for its padded data; tags such as T, F and N take none.
  switch (a.tag) {
    case 'i': case 'c': case 'm': case 'r': case 'f': return 4;
    case 'h': case 't': case 'd': return 8;
    case 's': case 'S': return pad4(a.s.size() + 1);
    case 'b': return 4 + pad4(a.s.size());
    default: return 0;
  }
}

std::string fromQt(const QString& s) { return s.toStdString(); }

std::string hexText(const char* format, std::uint32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Returns false in every case, so that a caller can report and leave in one statement. A null
// error just drops the reason.
bool fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// Offsets count from the start of the message, and padding is computed on them. pos never passes
// n, so n - pos cannot wrap below zero; each read relies on that.
bool decodeMessage(const unsigned char* p, std::size_t n, std::uint64_t time,
                   std::vector<Timed>& out, std::string* error) {
  const void* nul = std::memchr(p, 0, n);
  if (!nul) return fail(error, "bad address");
  const std::size_t addressEnd = static_cast<const unsigned char*>(nul) - p;
  Timed timed;
  timed.time = time;
  timed.message.address.assign(reinterpret_cast<const char*>(p), addressEnd);
  std::size_t off = pad4(addressEnd + 1);
  // An address with nothing after it counts as a message without arguments: "/a" with its padding
  // has off 4 and n 4.
  if (off >= n) {
    out.push_back(std::move(timed));
    return true;
  }
  const void* tagNul = std::memchr(p + off, 0, n - off);
  if (!tagNul || p[off] != ',') return fail(error, "missing type tags");
  const std::size_t tagEnd = static_cast<const unsigned char*>(tagNul) - p;
  // Clamped because the last field may come without its full padding.
  std::size_t pos = std::min(pad4(tagEnd + 1), n);
  std::vector<Arg>& args = timed.message.args;
  // The comma was checked above, so tagEnd is at least off + 1 and the subtraction cannot wrap.
  args.reserve(tagEnd - off - 1);
  for (std::size_t k = off + 1; k < tagEnd; ++k) {
    const char tag = static_cast<char>(p[k]);
    Arg arg;
    arg.tag = tag;
    switch (tag) {
      case 's':
      case 'S': {
        // Even an empty text needs its terminator, so having no bytes left is an error here, not
        // an empty text.
        const void* end = pos < n ? std::memchr(p + pos, 0, n - pos) : nullptr;
        if (!end) return fail(error, "truncated arguments");
        const std::size_t e = static_cast<const unsigned char*>(end) - p;
        arg.s.assign(reinterpret_cast<const char*>(p + pos), e - pos);
        pos = std::min(pad4(e + 1), n);
        break;
      }
      case 'b': {
        if (n - pos < 4) return fail(error, "truncated arguments");
        // Signed on the wire: a negative length is as bad as one too long.
        const std::int64_t length = static_cast<std::int32_t>(get32(p + pos));
        // Compared with the bytes left instead of adding length to pos, so a huge length cannot
        // overflow the sum.
        if (length < 0 || static_cast<std::uint64_t>(length) > n - pos - 4)
          return fail(error, "truncated arguments");
        arg.s.assign(reinterpret_cast<const char*>(p + pos + 4), static_cast<std::size_t>(length));
        pos = std::min(pad4(pos + 4 + static_cast<std::size_t>(length)), n);
        break;
      }
      case 'i':
      case 'c':
      case 'm':
      case 'r': {
        if (n - pos < 4) return fail(error, "truncated arguments");
        const std::uint32_t v = get32(p + pos);
        // Only i is sign-extended: the word 0xFFFFFFFF becomes -1 for i but 4294967295 for c, m
        // and r. The narrowing cast in encodeInto restores the same word for both.
        arg.i = tag == 'i' ? std::int64_t(std::int32_t(v)) : std::int64_t(v);
        pos += 4;
        break;
      }
      case 'f': {
        if (n - pos < 4) return fail(error, "truncated arguments");
        const std::uint32_t v = get32(p + pos);
        float f;
        std::memcpy(&f, &v, 4);
        arg.d = f;
        pos += 4;
        break;
      }
      case 'd': {
        if (n - pos < 8) return fail(error, "truncated arguments");
        const std::uint64_t v = get64(p + pos);
        std::memcpy(&arg.d, &v, 8);
        pos += 8;
        break;
      }
      case 'h':
      case 't': {
        if (n - pos < 8) return fail(error, "truncated arguments");
        // Time tags with the top bit set become negative here; display casts them back to
        // unsigned.
        arg.i = static_cast<std::int64_t>(get64(p + pos));
        pos += 8;
        break;
      }
      case 'T': arg.i = 1; break;
      case 'F':
      case 'N':
      case 'I': break;
      // Here continue belongs to the for loop and skips the push_back below, so the tags [ii]
      // yield the same two arguments as ii.
      case '[':
      case ']': continue;
      default: return fail(error, std::string("unknown type tag '") + tag + "'");
    }
    args.push_back(std::move(arg));
  }
  // Reached only once every argument has been read, so a message that fails leaves nothing of
  // itself in out.
  out.push_back(std::move(timed));
  return true;
}

// inherited is the time of the enclosing bundle, and depth the number of bundles around this
// packet.
bool decodePacket(const unsigned char* p, std::size_t n, std::uint64_t inherited, int depth,
                  std::vector<Timed>& out, std::string* error) {
  if (n <= 3) return fail(error, "packet too short");
  // Tested before the size rule, so a message whose last padding is cut short still reaches
  // decodeMessage.
  if (p[0] == '/') return decodeMessage(p, n, inherited, out, error);
  if (n % 4 != 0) return fail(error, "size is not a multiple of 4");
  if (n < 16 || std::memcmp(p, "#bundle\0", 8) != 0) return fail(error, "not an OSC packet");
  // Bounds the recursion, whose depth is otherwise set by the input.
  if (depth >= 9) return fail(error, "bundles nested too deep");
  const std::uint64_t own = get64(p + 8);
  // A tag of 1 means at once and overrides the enclosing time. Any other tag is held back to the
  // enclosing one: 50 inside a bundle due at 80 becomes 80.
  const std::uint64_t time = own == 1 ? 1 : std::max(own, inherited);
  std::size_t off = 16;
  while (off < n) {
    if (n - off < 4) return fail(error, "bad bundle element size");
    const std::int64_t size = static_cast<std::int32_t>(get32(p + off));
    // A size of 0 passes this test and is then refused by the recursive call as too short.
    if (size < 0 || size % 4 != 0 || static_cast<std::uint64_t>(size) > n - off - 4)
      return fail(error, "bad bundle element size");
    if (!decodePacket(p + off + 4, static_cast<std::size_t>(size), time, depth + 1, out, error))
      return false;
    off += 4 + static_cast<std::size_t>(size);
  }
  return true;
}

}  // namespace

// ---- Arg ----

bool Arg::isNumber() const {
  switch (tag) {
    case 'F': case 'T': case 'c': case 'd': case 'f': case 'h': case 'i': return true;
    default: return false;
  }
}

double Arg::number(double fallback) const {
  switch (tag) {
    case 'F': case 'T': case 'c': case 'h': case 'i': return static_cast<double>(i);
    case 'd': case 'f': return d;
    case 's':
    case 'S': {
      bool ok = false;
      // The whole trimmed text has to be a number: " 0.5 " gives 0.5, while "5 dB" gives the
      // fallback.
      const double v = QString::fromStdString(s).trimmed().toDouble(&ok);
      return ok ? v : fallback;
    }
    default: return fallback;
  }
}

std::string Arg::text() const {
  switch (tag) {
    case 'F': return "0";
    case 'T': return "1";
    case 'c': case 'h': case 'i': return std::to_string(i);
    case 'd':
    case 'f': {
      // Whole values print as integers, since six significant digits would turn 1234567 into
      // 1.23457e+06. The limit keeps the cast to long long in range, and isfinite keeps NaN and
      // infinity away from it.
      if (std::isfinite(d) && std::fabs(d) < 1e15) {
        const double r = std::round(d);
        if (std::fabs(d - r) <= 1e-9) return std::to_string(static_cast<long long>(r));
      }
      return fromQt(QString::number(d, 'g', 6));
    }
    case 's': case 'S': return s;
    default: return {};
  }
}

std::string Arg::display() const {
  switch (tag) {
    case 'f': return fromQt(QString::number(d, 'g', 4));
    case 's': case 'S': return "\"" + s + "\"";
    case 'b': return "<blob " + std::to_string(s.size()) + " bytes>";
    case 'm': {
      const auto v = static_cast<std::uint32_t>(i);
      char buf[32];
      std::snprintf(buf, sizeof buf, "midi %02X %02X %02X %02X", (v >> 24) & 0xff, (v >> 16) & 0xff,
                    (v >> 8) & 0xff, v & 0xff);
      return buf;
    }
    case 'r': return hexText("#%08X", static_cast<std::uint32_t>(i));
    case 't': return "time " + std::to_string(static_cast<std::uint64_t>(i));
    case 'T': return "true";
    case 'F': return "false";
    case 'N': return "nil";
    case 'I': return "impulse";
    default: return text();
  }
}

std::string Message::typeTags() const {
  std::string tags(1, ',');
  tags.reserve(args.size() + 1);
  for (const Arg& a : args) tags += a.tag;
  return tags;
}

// ---- encoding ----

void encodeInto(const Message& message, std::string& out) {
  // The address needs one extra byte for its terminator, the tags two, for the comma and the
  // terminator: three arguments make 5 bytes, padded to 8.
  const std::size_t addressBytes = pad4(message.address.size() + 1);
  const std::size_t tagBytes = pad4(message.args.size() + 2);
  std::size_t total = addressBytes + tagBytes;
  for (const Arg& a : message.args) total += dataSize(a);
  const std::size_t start = out.size();
  // The zero fill supplies every terminator and padding byte, none of which is written below.
  // Earlier content of out stays in front.
  out.resize(start + total, '\0');
  char* p = out.data() + start;
  std::memcpy(p, message.address.data(), message.address.size());
  p += addressBytes;
  p[0] = ',';
  for (std::size_t k = 0; k < message.args.size(); ++k) p[1 + k] = message.args[k].tag;
  p += tagBytes;
  for (const Arg& a : message.args) {
    switch (a.tag) {
      case 'i': case 'c': case 'm': case 'r':
        put32(p, static_cast<std::uint32_t>(a.i));
        break;
      case 'f': {
        const float f = static_cast<float>(a.d);
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        put32(p, v);
        break;
      }
      case 'd': {
        std::uint64_t v;
        std::memcpy(&v, &a.d, 8);
        put64(p, v);
        break;
      }
      case 'h': case 't':
        put64(p, static_cast<std::uint64_t>(a.i));
        break;
      case 's': case 'S':
        std::memcpy(p, a.s.data(), a.s.size());
        break;
      case 'b':
        put32(p, static_cast<std::uint32_t>(a.s.size()));
        std::memcpy(p + 4, a.s.data(), a.s.size());
        break;
      default: break;
    }
    p += dataSize(a);
  }
}

std::string encode(const Message& message) {
  std::string out;
  out.reserve(message.address.size() + 8 * message.args.size() + 32);
  encodeInto(message, out);
  return out;
}

// Each element goes in behind its own size word, so one element of 12 bytes gives 16 + 4 + 12 =
// 32. decodePacket accepts only element sizes that are multiples of 4.
std::string encodeBundle(std::uint64_t timeTag, const std::vector<std::string>& elements) {
  std::size_t total = 16;
  for (const auto& e : elements) total += 4 + e.size();
  std::string out(total, '\0');
  std::memcpy(out.data(), "#bundle", 7);
  put64(out.data() + 8, timeTag);
  std::size_t off = 16;
  for (const auto& e : elements) {
    put32(out.data() + off, static_cast<std::uint32_t>(e.size()));
    std::memcpy(out.data() + off + 4, e.data(), e.size());
    off += 4 + e.size();
  }
  return out;
}

bool decode(const char* data, std::size_t size, std::vector<Timed>& out, std::string* error) {
  // Starting with time 1 makes a message outside any bundle due now.
  return decodePacket(reinterpret_cast<const unsigned char*>(data), size, 1, 0, out, error);
}

// ---- time tags ----

std::uint64_t timetagFromMs(double ms) {
  // For 1500 ms the seconds are 2208988801.5: the upper half is 2208988801 and the lower 0.5 *
  // 2^32 = 2147483648. At this magnitude a double resolves about half a microsecond.
  const double seconds = ms / 1000.0 + kSecondsFrom1900To1970;
  const double whole = std::floor(seconds);
  const auto upper = static_cast<std::uint64_t>(whole);
  const auto lower = static_cast<std::uint64_t>((seconds - whole) * 4294967296.0);
  return (upper << 32) | (lower & 0xffffffffu);
}

double msFromTimetag(std::uint64_t tag) {
  // Signed, so that times before 1970 come out as negative milliseconds.
  const auto upper = static_cast<std::int64_t>(tag >> 32);
  const auto lower = static_cast<double>(tag & 0xffffffffu);
  return static_cast<double>(upper - static_cast<std::int64_t>(kSecondsFrom1900To1970)) * 1000.0 +
         lower / 4294967296.0 * 1000.0;
}

std::string firstAddress(const char* data, std::size_t size) {
  const char* p = data;
  std::size_t n = size;
  // Into the first element of nested bundles, a few levels at most.
  for (int depth = 0; depth < 8 && n >= 20 && std::memcmp(p, "#bundle", 8) == 0; ++depth) {
    const auto* b = reinterpret_cast<const unsigned char*>(p + 16);
    const std::size_t element = (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) |
                                (std::size_t{b[2]} << 8) | std::size_t{b[3]};
    // The loop condition guarantees n >= 20, so the subtraction cannot wrap. After the break p
    // still points at the bundle header, and the result is the byte count.
    if (element > n - 20) break;
    p += 20;
    n = element;
  }
  if (n > 0 && p[0] == '/') {
    // An address with no terminator in its first 1024 bytes is also named by the packet's size.
    const void* end = std::memchr(p, '\0', std::min<std::size_t>(n, 1024));
    if (end) return std::string(p, static_cast<const char*>(end));
  }
  return "(" + std::to_string(size) + " bytes)";
}

}  // namespace brv::osc
