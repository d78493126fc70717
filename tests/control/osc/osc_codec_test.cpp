/*
 * Checks the OSC codec from bytes to messages and back, along with address patterns, time tags and
 * the typed text form of arguments. Decoding flattens nested bundles into one list of messages,
 * each with the time it is due, and reports a fault as a text. The decoding tests with exact
 * expectations go through one helper that turns the outcome into a string, so success and failure
 * can be compared alike. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "control/osc/osc_codec.h"

namespace brv::osc {
namespace {

using namespace std::string_literals;

// Gives "ok" on success and the error text otherwise. A caller that passes a list can also see the
// messages decoded before a fault. The length comes from the string, so NUL bytes inside the
// packet count.
std::string decodeError(const std::string& packet, std::vector<Timed>* out = nullptr) {
  std::vector<Timed> local;
  std::string error;
  const bool ok = decode(packet.data(), packet.size(), out ? *out : local, &error);
  return ok ? "ok" : error;
}

TEST(OscEncode, ByteTables) {
  struct Case {
    Message message;
    std::string wire;
  };
  const Case cases[] = {
      {{"/a", {}}, "/a\0\0,\0\0\0"s},
      {{"/a", {Arg::string("abc")}}, "/a\0\0,s\0\0abc\0"s},
      {{"/a", {Arg::string("abcd")}}, "/a\0\0,s\0\0abcd\0\0\0\0"s},
      {{"/a", {Arg::integer(-1)}}, "/a\0\0,i\0\0\xff\xff\xff\xff"s},
      {{"/a", {Arg::real(0.5f)}}, "/a\0\0,f\0\0\x3f\x00\x00\x00"s},
      {{"/a", {Arg::int64(3000000000)}}, "/a\0\0,h\0\0\0\0\0\0\xb2\xd0\x5e\x00"s},
      {{"/a", {Arg::flag(true), Arg{}, {'I', 0, 0, {}}}}, "/a\0\0,TNI\0\0\0\0"s},
      {{"/a", {{'b', 0, 0, "xyz"}}}, "/a\0\0,b\0\0\0\0\0\x03xyz\0"s},
      {{"/a", {{'d', 0, 1.0, {}}}}, "/a\0\0,d\0\0\x3f\xf0\0\0\0\0\0\0"s},
      {{"/a", {{'r', 0xff0000ff, 0, {}}}}, "/a\0\0,r\0\0\xff\0\0\xff"s},
  };
  for (const Case& c : cases) {
    // Each row is checked both ways: the message must give these bytes, and the bytes must give an
    // equal message.
    EXPECT_EQ(encode(c.message), c.wire) << c.message.address << c.message.typeTags();
    std::vector<Timed> out;
    ASSERT_EQ(decodeError(c.wire, &out), "ok");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, c.message) << c.message.typeTags();
    // A message outside a bundle has no time tag and gets 1, which means now.
    EXPECT_EQ(out[0].time, 1u);
  }
}

TEST(OscEncode, BundleAndNestedTimes) {
  const std::string inner = encodeBundle(0x500, {encode({"/in", {}})});
  const std::string early = encodeBundle(0x100, {encode({"/early", {}})});
  const std::string now = encodeBundle(1, {encode({"/now", {}})});
  // The parent's time is a lower bound for its children: 0x500 stands, while 0x100 is raised to
  // 0x300. Messages come out in the order of the elements.
  const std::string top = encodeBundle(0x300, {encode({"/top", {}}), inner, early, now});
  std::vector<Timed> out;
  ASSERT_EQ(decodeError(top, &out), "ok");
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].time, 0x300u);
  EXPECT_EQ(out[1].time, 0x500u);
  EXPECT_EQ(out[2].time, 0x300u);  // never earlier than its parent
  EXPECT_EQ(out[3].time, 1u);      // 1 means now, whatever the parent says
  out.clear();
  // A time tag of 0 is treated like 1.
  ASSERT_EQ(decodeError(encodeBundle(0, {encode({"/z", {}})}), &out), "ok");
  EXPECT_EQ(out[0].time, 1u);
  // A bundle without elements is valid and yields no messages.
  EXPECT_EQ(decodeError(encodeBundle(7, {})), "ok");
}

TEST(OscDecode, EveryErrorText) {
  // Ten bundles around a message are one too many; nine are still accepted.
  std::string nested = encode({"/deep", {}});
  for (int k = 0; k < 10; ++k) nested = encodeBundle(1, {nested});
  std::string nine = encode({"/deep", {}});
  for (int k = 0; k < 9; ++k) nine = encodeBundle(1, {nine});
  std::string badSize = encodeBundle(1, {encode({"/a", {}})});
  // The header takes 8 bytes and the time tag 8 more, so the first element's size is at bytes 16
  // to 19, big-endian, with its low byte at 19. The true size is 8; 9 breaks the alignment, and 64
  // further down reaches past the packet's end.
  badSize[19] = 9;  // element size not a multiple of 4
  std::string pastEnd = encodeBundle(1, {encode({"/a", {}})});
  pastEnd[19] = 64;

  // The texts also fix which check speaks first. A 10-byte message with half an integer is
  // reported for its arguments, whereas a 19-byte bundle is reported for its size. A bundle
  // shorter than its 16-byte header does not count as a packet.
  const std::pair<std::string, std::string> cases[] = {
      {"/ab", "packet too short"},
      {"/abc", "bad address"},
      {"/a\0\0xyz\0"s, "missing type tags"},
      {"/a\0\0i\0\0\0"s, "missing type tags"},
      {"/a\0\0,i\0\0\0\0"s, "truncated arguments"},
      {"/a\0\0,s\0\0abc"s, "truncated arguments"},          // string without its NUL
      {"/a\0\0,b\0\0\xff\xff\xff\xff"s, "truncated arguments"},  // blob length -1
      {"/a\0\0,b\0\0\x80\0\0\0abcd"s, "truncated arguments"},    // blob length 2^31
      {"/a\0\0,b\0\0\x7f\xff\xff\xff"s, "truncated arguments"},
      {"/a\0\0,h\0\0\0\0\0\0"s, "truncated arguments"},
      {"/a\0\0,x\0\0"s, "unknown type tag 'x'"},
      {"#bundle\0\0\0\0\0\0\0\0\1abc"s, "size is not a multiple of 4"},
      {"xbundle\0\0\0\0\0\0\0\0\1"s, "not an OSC packet"},
      {"#bundle\0\0\0\0\0"s, "not an OSC packet"},
      {nested, "bundles nested too deep"},
      {badSize, "bad bundle element size"},
      {pastEnd, "bad bundle element size"},
      {"#bundle\0\0\0\0\0\0\0\0\1\0\0\0\0"s, "packet too short"},
  };
  for (const auto& [packet, text] : cases) EXPECT_EQ(decodeError(packet), text) << packet.size();
  EXPECT_EQ(decodeError(nine), "ok");
  // A message that ends right after its address is accepted without type tags; one that goes on
  // with something other than a comma is not.
  EXPECT_EQ(decodeError("/a\0\0"s), "ok");
  EXPECT_EQ(decodeError("\x01\x02\x03\x04\x05\x06\x07"s), "size is not a multiple of 4");
}

TEST(OscDecode, ArraysTagsAndWhatCameBeforeAFault) {
  std::vector<Timed> out;
  // The brackets take no data bytes and the arguments stay in one flat list, so two tags inside
  // them give two arguments.
  ASSERT_EQ(decodeError("/a\0\0,[ii]\0\0\0\0\0\0\1\0\0\0\2"s, &out), "ok");
  ASSERT_EQ(out[0].message.args.size(), 2u);
  EXPECT_EQ(out[0].message.args[1].i, 2);
  out.clear();
  // The same four bytes read differently by tag: i is signed and gives -1, r is unsigned and gives
  // 4294967295.
  ASSERT_EQ(decodeError("/a\0\0,ir\0\xff\xff\xff\xff\xff\xff\xff\xff"s, &out), "ok");
  EXPECT_EQ(out[0].message.args[0].i, -1);
  EXPECT_EQ(out[0].message.args[1].i, 4294967295);
  out.clear();
  const std::string broken = encodeBundle(1, {encode({"/first", {}}), "/x\0\0,q\0\0"s});
  // The fault in the second element does not take back the first message, which was already put in
  // the list.
  EXPECT_EQ(decodeError(broken, &out), "unknown type tag 'q'");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].message.address, "/first");
}

TEST(OscDecode, RandomBytesNeverReadOutside) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(7);
  std::string packet(65507, '\0');
  for (int round = 0; round < 20; ++round) {
    for (char& c : packet) c = static_cast<char>(rng());
    // Purely random bytes would seldom get past the first check. Odd rounds start as a message,
    // and rounds 3, 7, 11 and so on are then overwritten with a bundle header, so the deeper code
    // is reached too.
    if (round % 2) packet[0] = '/';
    if (round % 4 == 3) std::memcpy(packet.data(), "#bundle\0", 8);
    std::vector<Timed> out;
    std::string error;
    // The size is rounded down to a multiple of four, from 65507 to 65504; otherwise a bundle
    // would be turned away for its size before its elements are read.
    decode(packet.data(), packet.size() & ~std::size_t(3), out, &error);  // must not crash
  }
  SUCCEED();
}

TEST(OscMatch, PatternTable) {
  // A star stops at a slash. Ranges work in either direction, and a dash at the edge of a bracket
  // stands for itself. An unclosed bracket or brace matches nothing, an empty [] matches no
  // character and [!] matches one. A brace list may hold an empty choice, so x{,y}z accepts xz.
  // Outside brackets and braces the characters ! - , and } are plain text, and case counts.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"/brv/input/*/mute", "/brv/input/3/mute", true},
      {"/brv/input/*/mute", "/brv/input/3/4/mute", false},
      {"/brv/input/[1-3]/mute", "/brv/input/2/mute", true},
      {"/brv/input/[1-3]/mute", "/brv/input/4/mute", false},
      {"/brv/input/[3-1]/mute", "/brv/input/2/mute", true},
      {"/brv/[a-z]x", "/brv/zx", true},   // a range holds both its ends
      {"/brv/[a-z]x", "/brv/ax", true},
      {"/brv/[z-a]x", "/brv/zx", true},
      {"/brv/[a-y]x", "/brv/zx", false},
      {"/brv/[!a-z]x", "/brv/zx", false},
      {"/brv/input/[!1-3]/mute", "/brv/input/4/mute", true},
      {"/brv/input/[!1-3]/mute", "/brv/input/1/mute", false},
      {"/brv/{cut,fade}", "/brv/fade", true},
      {"/brv/{cut,fade}", "/brv/ftb", false},
      {"/brv/x{,y}z", "/brv/xz", true},
      {"/brv/[ab", "/brv/a", false},
      {"/brv/{ab", "/brv/ab", false},
      {"/brv/x", "/brv/x/", false},
      {"/brv/x", "/brv", false},
      {"/brv/?ut", "/brv/cut", true},
      {"/brv/?", "/brv/", false},
      {"/brv/[]", "/brv/a", false},
      {"/brv/[!]", "/brv/a", true},
      {"/brv/[-a]", "/brv/-", true},
      {"/brv/[a-]", "/brv/-", true},
      {"/brv/c**t", "/brv/cut", true},
      {"/brv/*", "/brv/", true},
      {"/*/cut", "/brv/cut", true},
      {"/b*", "/brv/cut", false},
      {"/brv/Cut", "/brv/cut", false},
      {"/brv/a!-,}", "/brv/a!-,}", true},
  };
  for (const auto& [pattern, address, expected] : cases)
    EXPECT_EQ(match(pattern, address), expected) << pattern << " vs " << address;
  EXPECT_TRUE(hasWildcards("/a/{b}"));
  EXPECT_FALSE(hasWildcards("/brv/cut"));
}

TEST(OscMatch, ManyStarsStayFast) {
  // A plain backtracking matcher takes ages on these; the table takes
  // pattern times text steps. (No timing here: a hang fails the test.)
  std::string pattern = "/brv/";
  for (int k = 0; k < 64; ++k) pattern += "*a";
  // The address holds no b, so the match must fail; failure is what drives a backtracking matcher
  // through all the ways of sharing the letters among the stars.
  pattern += "*b";
  const std::string address = "/brv/" + std::string(200, 'a');
  EXPECT_FALSE(match(pattern, address));
  EXPECT_FALSE(match("/brv/*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", "/brv/" + std::string(60, 'a')));
  EXPECT_TRUE(match("/brv/*a*a*a*b", "/brv/aaab"));
}

TEST(OscTime, TagsAgainstMilliseconds) {
  // The upper 32 bits of a time tag count seconds from 1900, while the milliseconds count from
  // 1970, which is 2208988800 seconds later.
  EXPECT_EQ(timetagFromMs(0), std::uint64_t(2208988800) << 32);
  EXPECT_DOUBLE_EQ(msFromTimetag(std::uint64_t(2208988800) << 32), 0);
  const double ms = 1700000000123.0;
  // The tag stores the fraction in binary steps, so the way back is compared with a small
  // tolerance.
  EXPECT_NEAR(msFromTimetag(timetagFromMs(ms)), ms, 0.001);
  // The lower 32 bits are a fraction of a second: 500 ms is half of 2^32, or 0x80000000.
  EXPECT_EQ(timetagFromMs(500) & 0xffffffffu, 0x80000000u);
}

TEST(OscArgs, ParseTypingTable) {
  // Starts with a marker text to show that a parse without errors leaves the caller's string
  // untouched.
  std::string error = "none";
  const auto args = parseArgs("5 0.5 hello true i:7 s:12", &error);
  const std::vector<Arg> expected = {Arg::integer(5), Arg::real(0.5f), Arg::string("hello"),
                                     Arg::flag(true), Arg::integer(7), Arg::string("12")};
  EXPECT_EQ(args, expected);
  EXPECT_EQ(error, "none");

  // Without a prefix the form of the text decides. A whole number too big for 32 bits becomes h,
  // and one too big for 64 bits stays a string. An exponent with a sign is not taken as a number,
  // so 1e5 is a float but 1e-5 is text. With the prefix i: the value 4294967295 wraps to -1.
  const std::tuple<const char*, char, std::string> tokens[] = {
      {"3000000000", 'h', "3000000000"}, {"1e5", 'f', "100000"}, {"1e-5", 's', "1e-5"},
      {"1e+5", 's', "1e+5"},             {"-7", 'i', "-7"},      {".5", 'f', "0.5"},
      {"false", 'F', "0"},               {"nil", 'N', ""},       {"True", 's', "True"},
      {"d:2.5", 'd', "2.5"},             {"h:5", 'h', "5"},      {"f:1", 'f', "1"},
      {"i:4294967295", 'i', "-1"},       {"1.2.3", 's', "1.2.3"}, {"e5", 's', "e5"},
      {"99999999999999999999", 's', "99999999999999999999"},
  };
  for (const auto& [text, tag, plain] : tokens) {
    std::string err;
    const auto one = parseArgs(text, &err);
    ASSERT_EQ(one.size(), 1u) << text;
    EXPECT_EQ(one[0].tag, tag) << text;
    EXPECT_EQ(one[0].text(), plain) << text;
    EXPECT_EQ(err, "") << text;
  }
}

TEST(OscArgs, QuotesAndErrors) {
  std::string error;
  // A closing quote ends the argument even without a space, so the x behind it becomes an argument
  // of its own.
  auto args = parseArgs(R"('it\'s' "a b"x)", &error);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0].s, "it's");
  EXPECT_EQ(args[1].s, "a b");
  EXPECT_EQ(args[2].s, "x");
  EXPECT_EQ(error, "");
  // A missing closing quote is reported, but the rest of the line is still delivered as the last
  // argument.
  args = parseArgs("1 \"rest of line", &error);
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[1].s, "rest of line");
  EXPECT_EQ(error, "unterminated quote");
  error.clear();
  // A prefix with an unusable number keeps the whole token as a string and parsing goes on, so
  // both arguments arrive along with the error.
  args = parseArgs("i:x 2", &error);
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0], Arg::string("i:x"));
  EXPECT_EQ(error, "invalid number i:x");
  // A backslash at the very end has nothing to escape and is kept.
  args = parseArgs("\"end\\", &error);
  EXPECT_EQ(args[0].s, "end\\");
}

// text() gives the plain value, while display() is for reading: it shortens 0.123456 to 0.1235,
// puts strings in quotes and shows a blob by its length.
TEST(OscArgs, TextAndDisplayForms) {
  EXPECT_EQ(Arg::real(2.0f).text(), "2");
  EXPECT_EQ(Arg::real(0.5f).text(), "0.5");
  EXPECT_EQ((Arg{'d', 0, 1e15, {}}).text(), "1e+15");
  EXPECT_EQ(Arg::real(0.123456f).display(), "0.1235");
  EXPECT_EQ(Arg::string("x").display(), "\"x\"");
  EXPECT_EQ((Arg{'b', 0, 0, "abc"}).display(), "<blob 3 bytes>");
  // The four bytes are printed from the highest down, so 0x90403f00 reads 90 40 3F 00.
  EXPECT_EQ((Arg{'m', 0x90403f00, 0, {}}).display(), "midi 90 40 3F 00");
  EXPECT_EQ((Arg{'r', 0xff8000ff, 0, {}}).display(), "#FF8000FF");
  EXPECT_EQ((Arg{'t', 1, 0, {}}).display(), "time 1");
  EXPECT_EQ(Arg::flag(false).display(), "false");
  EXPECT_EQ(Arg{}.display(), "nil");
  // number() reads numeric strings, ignoring spaces around them, and otherwise returns the
  // fallback it is given. A MIDI argument gives the fallback too, although its integer field is 5.
  EXPECT_EQ(Arg::string(" 2.5 ").number(0), 2.5);
  EXPECT_EQ(Arg::string("on").number(7), 7);
  EXPECT_EQ((Arg{'m', 5, 0, {}}).number(-1), -1);
  EXPECT_TRUE(Arg::flag(true).isNumber());
  // isNumber() goes by the type, so a string of digits does not count as a number.
  EXPECT_FALSE(Arg::string("1").isNumber());
}

}  // namespace
}  // namespace brv::osc
