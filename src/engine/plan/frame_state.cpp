// Looking inputs up in a frame state, and effect codes.
#include "engine/params.h"
#include "engine/plan/frame_plan.h"
#include "state/ascii.h"
#include "state/vocab/picture_tables.h"

namespace brv {

namespace {

std::string trimBlanksAndTabs(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

}  // namespace

// Tries the exact key, then the trimmed text as an input number, then as a whole title, then as
// the start of a title. Text made of digits never reaches the titles.
const InputState* FrameState::find(const std::string& key) const {
  if (auto it = index.find(key); it != index.end() && it->second < inputs.size())
    return &inputs[it->second];
  const std::string text = trimBlanksAndTabs(key);
  if (text.empty()) return nullptr;
  if (text.find_first_not_of("0123456789") == std::string::npos) {
    // A number too long for any input names none.
    if (text.size() > 9) return nullptr;
    // At most nine digits get here, so the value fits an int and stoi cannot throw; "007" finds
    // input 7.
    const int number = std::stoi(text);
    for (const InputState& in : inputs)
      if (in.number == number) return &in;
    return nullptr;
  }
  // Whole titles are tried over the full list before prefixes, so "cam" finds "Cam" even when
  // "Camera 2" comes earlier.
  const std::string lower = asciiLower(text);
  for (const InputState& in : inputs)
    if (asciiLower(in.title) == lower) return &in;
  for (const InputState& in : inputs)
    if (asciiLower(in.title).rfind(lower, 0) == 0) return &in;
  return nullptr;
}

// An unknown name gives 0, the same code as the first effect.
int effectIndex(const std::string& name) {
  const auto& effects = kTransitionEffects.list();
  for (std::size_t i = 0; i < effects.size(); ++i)
    if (effects[i] == name) return static_cast<int>(i);
  return 0;
}

}  // namespace brv
