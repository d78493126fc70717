// Typed OSC arguments from a line that a person wrote (the Value of OSCSend
// and the OSC Monitor's send line).
#include <QString>
#include <cctype>
#include <limits>

#include "control/osc/osc_codec.h"

namespace brv::osc {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

QString qt(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The token as a plain number: digits with at most one '.', an exponent
// after a digit, a sign only in front.
bool looksNumeric(std::string_view token, bool& real) {
  if (token.empty()) return false;
  const char first = token[0];
  if (!isDigit(first) && first != '+' && first != '-' && first != '.') return false;
  // A leading sign sets none of these, so "-" and "." end without a digit and are no numbers.
  bool digit = isDigit(first), dot = first == '.', exponent = false;
  for (std::size_t k = 1; k < token.size(); ++k) {
    const char c = token[k];
    if (isDigit(c)) {
      digit = true;
    } else if (c == '.' && !dot && !exponent) {
      // A second dot, or one after the exponent, fails: "1.5.2" stays text.
      dot = true;
    } else if ((c == 'e' || c == 'E') && digit && !exponent && k + 1 < token.size()) {
      exponent = true;
    } else {
      return false;
    }
  }
  // "5" is whole, while "5.0" and "1e5" are real; real is written only when the whole token fits.
  real = dot || exponent;
  return digit;
}

// A token with a type prefix ("i:5"); false when the number does not read.
bool typed(std::string_view token, Arg& arg) {
  const QString rest = qt(token.substr(2));
  bool ok = true;
  switch (token[0]) {
    case 'i': {
      const qlonglong v = rest.toLongLong(&ok, 10);
      // Keeps the low 32 bits, so i:4294967295 becomes -1.
      arg = Arg::integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
      break;
    }
    case 'f': arg = Arg::real(rest.toFloat(&ok)); break;
    case 'd': arg = {'d', 0, rest.toDouble(&ok), {}}; break;
    case 'h': arg = Arg::int64(rest.toLongLong(&ok, 10)); break;
    // The remaining prefix is 's', which forces text: s:5 gives the string "5".
    default: arg = Arg::string(std::string(token.substr(2))); break;
  }
  return ok;
}

}  // namespace

// Splits at blanks and gives each token the type it looks like. A problem does not stop the
// parsing: the argument is kept as text, and error holds the last message. error is left alone
// when all goes well, so the caller clears it beforehand.
std::vector<Arg> parseArgs(std::string_view text, std::string* error) {
  std::vector<Arg> args;
  auto problem = [&](std::string message) {
    if (error) *error = std::move(message);
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (isBlank(text[i])) {
      ++i;
      continue;
    }
    const char quote = text[i];
    // Quoted text is a string whatever it holds: "5" in quotes is not a number. A quote has this
    // meaning only where an argument starts.
    if (quote == '"' || quote == '\'') {
      std::string value;
      bool closed = false;
      ++i;
      while (i < text.size()) {
        const char c = text[i];
        // A backslash takes the next character as it is, so \" does not close the quote and \n
        // gives the letter n.
        if (c == '\\' && i + 1 < text.size()) {
          value += text[i + 1];
          i += 2;
        } else if (c == quote) {
          closed = true;
          ++i;
          break;
        } else {
          value += c;
          ++i;
        }
      }
      if (!closed) problem("unterminated quote");
      args.push_back(Arg::string(std::move(value)));
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !isBlank(text[end])) ++end;
    const std::string_view token = text.substr(i, end - i);
    i = end;
    Arg arg;
    bool real = false;
    // At least one character must follow the colon: "f:" alone falls through and becomes text.
    if (token.size() >= 3 && token[1] == ':' && std::string_view("ifdhs").find(token[0]) != std::string_view::npos) {
      if (!typed(token, arg)) {
        // The whole token is kept, prefix included: i:abc is passed on as the string "i:abc".
        arg = Arg::string(std::string(token));
        problem("invalid number " + std::string(token));
      }
    } else if (token == "true" || token == "false") {
      arg = Arg::flag(token == "true");
    } else if (token == "nil") {
      arg = Arg{};
    } else if (looksNumeric(token, real)) {
      bool ok = false;
      if (real) {
        const float f = qt(token).toFloat(&ok);
        arg = ok ? Arg::real(f) : Arg::string(std::string(token));
      } else {
        // The smallest type that fits is used: 2147483647 is a 32-bit integer, 2147483648 a 64-bit
        // one, and digits beyond 64 bits stay text.
        const qlonglong v = qt(token).toLongLong(&ok, 10);
        if (!ok)
          arg = Arg::string(std::string(token));
        else if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
          arg = Arg::integer(static_cast<std::int32_t>(v));
        else
          arg = Arg::int64(v);
      }
    } else {
      arg = Arg::string(std::string(token));
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace brv::osc
