/*
 * Converts single JSON values to the plain types that records hold, finds members, and turns
 * documents into text and back. A conversion reports a value that does not fit by returning false,
 * and jsonGet in the header then keeps or resets the member. Apart from the number triple, a
 * refused value leaves the target untouched.
 */
#include "state/json_map.h"

#include "state/json_reader.h"

#include <cmath>
#include <limits>

namespace brv {

namespace {

// Needs a signed type, because the float case gets its upper bound by negating the minimum:
// 2147483648 for int.
template <class I>
bool convertInteger(const json& v, I& out) {
  using L = std::numeric_limits<I>;
  switch (v.type()) {
    case json::value_t::number_integer: {
      const auto n = v.get<std::int64_t>();
      if (n < static_cast<std::int64_t>(L::min()) || n > static_cast<std::int64_t>(L::max()))
        return false;
      out = static_cast<I>(n);
      return true;
    }
    // The library's parser stores non-negative whole numbers as unsigned, so 5 arrives here and -5
    // above. The unsigned comparison keeps huge values from wrapping into range.
    case json::value_t::number_unsigned: {
      const auto n = v.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(L::max())) return false;
      out = static_cast<I>(n);
      return true;
    }
    case json::value_t::number_float: {
      // Truncating before the range check lets 2147483647.9 fit an int as 2147483647.
      const double d = std::trunc(v.get<double>());
      // Compare against the range as doubles; the upper bound is exclusive
      // because max()+1 is exactly representable while max() may not be.
      if (!std::isfinite(d) || d < static_cast<double>(L::min()) ||
          d >= -static_cast<double>(L::min()))
        return false;
      out = static_cast<I>(d);
      return true;
    }
    case json::value_t::boolean:
      out = v.get<bool>() ? 1 : 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool jsonConvert(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get_ref<const std::string&>();
  return true;
}

bool jsonConvert(const json& v, int& out) { return convertInteger(v, out); }
bool jsonConvert(const json& v, std::int64_t& out) { return convertInteger(v, out); }

bool jsonConvert(const json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

bool jsonConvert(const json& v, double& out) {
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}

bool jsonConvert(const json& v, json& out) {
  if (v.is_null()) return false;
  out = v;
  return true;
}

// Overload resolution prefers this non-template to the general list version, so a stray number
// costs one slot, not the list.
bool jsonConvert(const json& v, SlotList& out) {
  if (!v.is_array()) return false;
  out.clear();
  for (const auto& e : v) {
    if (e.is_string())
      out.emplace_back(e.get_ref<const std::string&>());
    else
      out.emplace_back(std::nullopt);
  }
  return true;
}

// Reading [0.2, 0.4] over 1, 1, 1 returns false and leaves 0.2, 0.4, 1; elements past the third
// are ignored.
bool jsonConvert(const json& v, std::array<double, 3>& out) {
  if (!v.is_array()) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (i >= v.size() || !v[i].is_number()) return false;
    out[i] = v[i].get<double>();
  }
  return true;
}

// The result points into j, so it must not outlive j or a change to that member.
const json* jsonMember(const json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string dumpJson(const json& j, int indent) {
  return j.dump(indent, ' ', false, json::error_handler_t::replace);
}

bool parseJson(const std::string& text, json& out, std::string* error, int maxDepth) {
  JsonLimits limits;
  limits.maxDepth = maxDepth;
  return readJson(text, out, error, limits);
}

}  // namespace brv
