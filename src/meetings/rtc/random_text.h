#pragma once
// Random ICE user fragments and passwords.
#include <cstddef>
#include <random>
#include <string>

namespace brv::rtc {

// n characters drawn from the 64 letters, digits, '+' and '/' ICE allows.
inline std::string randomText(size_t n) {
  static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/";
  std::random_device rd;
  std::string s;
  for (size_t i = 0; i < n; ++i) s += chars[rd() % 64];
  return s;
}

}  // namespace brv::rtc
