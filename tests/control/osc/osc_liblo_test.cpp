// Our codec against liblo on random messages: what we encode liblo reads
// with the same types and values, and what liblo writes we read back.
#include <gtest/gtest.h>
#include <lo/lo.h>

#include <cmath>
#include <cstring>
#include <random>

#include <QByteArray>

#include "control/osc/osc_codec.h"

namespace brv::osc {
namespace {

// liblo has every tag we write but the RGBA colour "r".
const char kTags[] = "ihfdsSbcmtTFNI";

Message randomMessage(std::mt19937& rng) {
  std::uniform_int_distribution<int> count(0, 8), tag(0, sizeof kTags - 2), len(0, 13), byte(1, 255);
  Message m;
  m.address = "/r";
  for (int k = len(rng) % 4; k >= 0; --k) m.address += "/s" + std::to_string(rng() % 1000);
  const int n = count(rng);
  for (int k = 0; k < n; ++k) {
    Arg a;
    a.tag = kTags[tag(rng)];
    switch (a.tag) {
      case 'i': a.i = static_cast<std::int32_t>(rng()); break;
      case 'h': a.i = static_cast<std::int64_t>((std::uint64_t(rng()) << 32) | rng()); break;
      case 't': a.i = static_cast<std::int64_t>((std::uint64_t(rng()) << 32) | rng()); break;
      case 'c': a.i = rng() % 128; break;
      case 'm': a.i = rng(); break;
      case 'f': a.d = static_cast<float>(std::ldexp(double(std::int32_t(rng())), -int(rng() % 40))); break;
      case 'd': a.d = std::ldexp(double(std::int32_t(rng())), -int(rng() % 60)); break;
      case 's': case 'S':
        for (int c = len(rng); c > 0; --c) a.s += static_cast<char>('a' + rng() % 26);
        break;
      case 'b':
        for (int c = len(rng); c > 0; --c) a.s += static_cast<char>(byte(rng));
        break;
      case 'T': a.i = 1; break;
      default: break;
    }
    m.args.push_back(a);
  }
  return m;
}

// liblo's view of one argument as ours. liblo points into the packed
// message, where an argument is only 4-byte aligned: a number is copied out
// into an aligned lo_arg before it is read, a text or blob read in place.
Arg fromLiblo(char type, lo_arg* packed) {
  Arg a;
  a.tag = type;
  lo_arg number{};
  const bool wide = type == 'h' || type == 't' || type == 'd';
  if (wide || type == 'i' || type == 'c' || type == 'm' || type == 'f')
    std::memcpy(&number, packed, wide ? 8 : 4);
  const lo_arg* v = &number;
  const char* text = reinterpret_cast<const char*>(packed);
  switch (type) {
    case 'i': a.i = v->i; break;
    case 'h': a.i = v->h; break;
    case 't': a.i = static_cast<std::int64_t>((std::uint64_t(v->t.sec) << 32) | v->t.frac); break;
    case 'c': a.i = static_cast<unsigned char>(v->c); break;
    case 'm': a.i = (std::uint32_t(v->m[0]) << 24) | (std::uint32_t(v->m[1]) << 16) | (std::uint32_t(v->m[2]) << 8) | v->m[3]; break;
    case 'f': a.d = v->f; break;
    case 'd': a.d = v->d; break;
    case 's':
      a.s = text;
      break;
    case 'S':
      a.s = text;
      break;
    case 'b':
      a.s.assign(static_cast<const char*>(lo_blob_dataptr(reinterpret_cast<lo_blob>(packed))),
                 lo_blob_datasize(reinterpret_cast<lo_blob>(packed)));
      break;
    case 'T': a.i = 1; break;
    default: break;
  }
  return a;
}

TEST(OscAgainstLiblo, TenThousandRandomMessagesBothWays) {
  std::mt19937 rng(2026);
  for (int round = 0; round < 10000; ++round) {
    const Message m = randomMessage(rng);
    std::string ours = encode(m);
    int result = 0;
    lo_message lm = lo_message_deserialise(ours.data(), ours.size(), &result);
    ASSERT_NE(lm, nullptr) << "liblo refused " << m.typeTags() << " error " << result << " round " << round
                           << " " << QByteArray::fromStdString(ours).toHex().toStdString();
    ASSERT_EQ(std::string(lo_message_get_types(lm)), m.typeTags().substr(1));
    lo_arg** argv = lo_message_get_argv(lm);
    for (std::size_t k = 0; k < m.args.size(); ++k) {
      const Arg theirs = fromLiblo(m.args[k].tag, argv[k]);
      ASSERT_EQ(theirs, m.args[k]) << round << " arg " << k << " " << m.args[k].tag;
    }
    std::size_t size = 0;
    void* back = lo_message_serialise(lm, m.address.c_str(), nullptr, &size);
    std::vector<Timed> out;
    std::string error;
    ASSERT_TRUE(decode(static_cast<const char*>(back), size, out, &error)) << error;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, m) << round;
    EXPECT_EQ(std::string(static_cast<const char*>(back), size), ours) << round;
    std::free(back);
    lo_message_free(lm);
  }
}

}  // namespace
}  // namespace brv::osc
