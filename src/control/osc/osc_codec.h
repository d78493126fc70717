// The OSC 1.0 codec: messages and bundles to and from UDP payloads, address
// patterns, time tags and a line of typed arguments written by a person.
// Pure functions without state; callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brv::osc {

// One argument; `tag` says which field holds the value.
struct Arg {
  char tag = 'N';
  std::int64_t i = 0;  // i h c m r t; 1 for T, 0 for F
  double d = 0;        // f (widened) and d
  std::string s;       // s and S texts, b bytes

  // True for F, T, c, d, f, h and i.
  bool isNumber() const;
  // The value as a number; texts are read as numbers; `fallback` otherwise.
  double number(double fallback) const;
  // The value as plain text; empty for tags without a text form.
  std::string text() const;
  // The value as the log shows it.
  std::string display() const;

  static Arg integer(std::int32_t v) { return {'i', v, 0, {}}; }
  static Arg int64(std::int64_t v) { return {'h', v, 0, {}}; }
  static Arg real(float v) { return {'f', 0, v, {}}; }
  static Arg string(std::string v) { return {'s', 0, 0, std::move(v)}; }
  static Arg flag(bool v) { return {v ? 'T' : 'F', v ? 1 : 0, 0, {}}; }

  bool operator==(const Arg&) const = default;
};

struct Message {
  std::string address;
  std::vector<Arg> args;

  // "," and every argument's tag.
  std::string typeTags() const;
  bool operator==(const Message&) const = default;
};

// A decoded message with its due time tag (1: now).
struct Timed {
  std::uint64_t time = 1;
  Message message;
};

// The payload of one message.
std::string encode(const Message& message);
// Appends the payload of one message to `out` (no allocation when it has room).
void encodeInto(const Message& message, std::string& out);
// A bundle of already encoded elements.
std::string encodeBundle(std::uint64_t timeTag, const std::vector<std::string>& elements);

// Appends every message of the packet to `out`; false on a malformed packet,
// with the reason in `error`. Messages decoded before the fault stay in `out`.
bool decode(const char* data, std::size_t size, std::vector<Timed>& out,
            std::string* error = nullptr);

// How a packet names itself without decoding it: its first message's
// address (of its first bundle element, for a bundle), else "(N bytes)".
std::string firstAddress(const char* data, std::size_t size);

// True when the text holds any of ? * [ ] { }.
bool hasWildcards(std::string_view text);
// Whether an address pattern matches an address; wildcards never cross "/".
// Runs in time proportional to pattern length times address length.
bool match(std::string_view pattern, std::string_view address);

// NTP time tags against milliseconds since 1970.
std::uint64_t timetagFromMs(double ms);
double msFromTimetag(std::uint64_t tag);

// The arguments of a line such as `5 0.5 "a text" true i:7`. The last problem
// met goes to `error`; the arguments read are returned in any case.
std::vector<Arg> parseArgs(std::string_view text, std::string* error = nullptr);

}  // namespace brv::osc
