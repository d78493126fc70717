// Mix contexts: the main mix and one per Mix input, each a Preview and an
// Active input that switching acts on.
#include <charconv>

#include "app/store.h"
#include "engine/switching/mix_inputs.h"
#include "engine/switching/switcher.h"

namespace brv {

namespace {

using switching::isMixInput;

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The decimal integer at the start of `text` (white space skipped, optional
// sign); 0 when the text does not begin with one, and 0 too when it does not
// fit, since no production has that many mixes.
long long leadingInteger(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && isSpace(*p)) ++p;
  if (p < end && *p == '+') {
    ++p;
    if (p < end && *p == '-') return 0;
  }
  long long n = 0;
  const auto [q, ec] = std::from_chars(p, end, n);
  if (ec != std::errc()) return 0;
  return n;
}

}  // namespace

std::string Switcher::mixContextFor(const std::string& mix) const {
  if (mix.empty()) return kMainMix;
  const long long n = leadingInteger(mix);
  if (n <= 0) return kMainMix;
  long long count = 0;
  for (const InputState& in : std::as_const(store_.production.inputs))
    if (isMixInput(in) && ++count == n) return in.key;
  return kMainMix;
}

int Switcher::mixNumber(const std::string& key) const {
  if (key == kMainMix) return 1;
  int number = 1;
  for (const InputState& in : std::as_const(store_.production.inputs)) {
    if (!isMixInput(in)) continue;
    ++number;
    if (in.key == key) return number;
  }
  return 1;
}

Switcher::PreviewActive Switcher::previewAndActive(const std::string& key) const {
  if (key == kMainMix) return {store_.production.preview, store_.production.active};
  if (const InputState* in = std::as_const(store_).input(key); in && in->mix)
    return {in->mix->preview, in->mix->active};
  return {};
}

void Switcher::setPreviewAndActive(const std::string& key, const std::optional<std::string>& preview,
                   const std::optional<std::string>& active) {
  store_.update(
      [&](ProductionState& production) {
        if (key == kMainMix) {
          production.preview = preview;
          production.active = active;
          return;
        }
        // Only the Mix input named is reached for writing.
        ProductionInputs& inputs = production.inputs;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
          if (std::as_const(inputs)[i].key != key) continue;
          if (std::as_const(inputs)[i].mix) {
            InputState& in = inputs.write(i);
            in.mix->preview = preview;
            in.mix->active = active;
          }
          return;
        }
      },
      true);
}

}  // namespace brv
