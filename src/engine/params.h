// How the functions read their text parameters: numbers with a decimal
// comma or point, relative changes ("+=5", "-5"), times ("1:30") and comma
// lists. None of them throws but the require... readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brv {

// The one reader of a number a function takes: the whole of `text` (white
// space around it allowed) must be a decimal number, an optional sign,
// digits with a '.' fraction (or ',' when `decimalComma`), an optional
// exponent, and within a double's range. Nothing else reads: no "0x10",
// "inf" or "nan", no trailing text ("5abc", "50dB", "500ms"), no "1e999".
// The same in every locale.
std::optional<double> readNumberValue(std::string_view text, bool decimalComma = true);

// A whole number a function takes to name one of several (a stream, an
// output, a place): the whole of `text`, blanks around it allowed, as one to
// nine decimal digits; nothing for any other text ("2x", "-1", "1.5", "").
std::optional<int> readWholeValue(std::string_view text);

// readNumberValue of `text`, or `fallback` when the text is empty or is no
// number.
double parseNumber(const std::string& text, double fallback);

// A new value from `text` relative to `current`, clamped to [min, max]:
// "+=n" and "-=n" add or subtract; "+n" adds; "-n" subtracts when `min` is
// not negative and is an absolute value otherwise; anything else is absolute.
// A text without a readable number leaves `current`, and is noted by the
// running UnreadNumberWatch; an empty (or blank) one leaves it unnoted.
double parseRelative(const std::string& text, double current, double min, double max);

// parseNumber for a caller's Value that must read, before anything acts on
// it: an empty (or blank) text gives `fallback`; one that is no number
// throws ApiError "Value is not a number: <text>".
double requireValueNumber(const std::string& text, double fallback);
// The same for another parameter, named in the refusal ("Duration is not a
// number: <text>").
double requireNumberOf(const char* parameter, const std::string& text, double fallback);
// requireNumberOf for a duration in milliseconds: also a number below zero
// throws ApiError "<parameter> is below zero: <text> (a duration is 0 or
// more)".
double requireDurationOf(const char* parameter, const std::string& text, double fallback);

// Notes, on the thread that makes it, the first text parseRelative could
// not read as a number while it lives: the function engine refuses a call
// whose Value did not read, so that the caller is told nothing changed. Watches nest; each sees its
// own span.
class UnreadNumberWatch {
 public:
  UnreadNumberWatch();
  ~UnreadNumberWatch();
  UnreadNumberWatch(const UnreadNumberWatch&) = delete;
  UnreadNumberWatch& operator=(const UnreadNumberWatch&) = delete;
  const std::optional<std::string>& unread() const { return unread_; }
  // Called by the parsers.
  static void note(const std::string& text);

 private:
  UnreadNumberWatch* outer_;
  std::optional<std::string> unread_;
};

// The one reader of a time or a duration a function, a field or a cell
// takes, in milliseconds: the whole of `text`, blanks around it and its
// parts allowed, as
// - seconds ("90", "2.5", "2,5"), "mm:ss" ("1:30") or "hh:mm:ss"
//   ("1:02:03.5"): the parts after the first of one or two digits, a
//   fraction (after a point or a comma) only on the last;
// - hours, minutes and seconds marked "h", "m" or "min", "s" or "sec", in
//   that order ("1h 30m", "90s", "2min", "1h 2m 3.5s"), hours and minutes
//   whole.
// Nothing else reads: no sign, no exponent, no trailing text ("5abc",
// "500ms"), no empty part ("1:", "1::2"), no more than three parts, an
// unmarked number after a marked one ("1h30"), nothing past kMaxTimeMs.
// The same in every locale.
std::optional<double> readTimeValue(std::string_view text);
// readTimeValue after an optional sign ("-1:30" is -90 s), for the values
// whose sign means something: a change, or a clock set past its zero.
std::optional<double> readSignedTimeValue(std::string_view text);
// A time of day in the same forms, counted from midnight: readTimeValue
// below 24:00:00 ("25:00:00" is no time of day).
std::optional<double> readTimeOfDayValue(std::string_view text);
// Beyond any show a countdown or a clock counts: about 31,700 years.
inline constexpr double kMaxTimeMs = 1e15;
inline constexpr double kDayMs = 24.0 * 3600 * 1000;
// The forms readTimeValue takes, in the words a refusal uses.
inline constexpr const char* kTimeForms = "hh:mm:ss, mm:ss or seconds";

// readTimeValue of a caller's Value that must read before anything acts on
// it: an empty (or blank) text throws ApiError "Value is empty: a time is
// needed (hh:mm:ss, mm:ss or seconds)", one that does not read "Value is
// not a time (hh:mm:ss, mm:ss or seconds): <text>".
double requireValueTime(const std::string& text);

// readTimeValue, or 0 for an empty text or one that does not read.
double parseTime(const std::string& text);

// The items between commas, untrimmed; empty items stay, a trailing comma
// adds none, and an empty text gives no items.
std::vector<std::string> splitList(const std::string& text);

}  // namespace brv
