#include "show/scoreocr/text_engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>

#include <dlfcn.h>

#include <tesseract/baseapi.h>

namespace brv::ocr {

namespace {

constexpr const char* kNoData =
    "No text recognition data is installed (tesseract-ocr-eng): text regions cannot be read; digit "
    "regions work.";
constexpr const char* kNoRussian =
    "Russian text needs the tesseract-ocr-rus package: Latin text is read, Cyrillic is not.";

// Options that tesseract takes only when it loads its data: no dictionary
// correction (scoreboards show names and figures, not prose), no debug file.
void initialise(tesseract::TessBaseAPI& api, const std::string& languages, int& result) {
  std::vector<std::string> names{"load_system_dawg", "load_freq_dawg", "debug_file"};
  std::vector<std::string> values{"0", "0", "/dev/null"};
  result = api.Init(nullptr, languages.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, &names, &values,
                    false);
}

}  // namespace

// Tesseract asks for teams of its own size (num_threads(4), num_threads(10)
// in its network layers), which omp_set_num_threads does not cap, and their
// threads wait for work by spinning: beside a show that keeps every core
// busy, a reading then waits on threads that never run. Allowing no active
// parallel level on the calling thread makes every such team the calling
// thread alone. The limit is a setting of the calling thread, so each thread
// that recognises sets it before its first reading; the environment
// (OMP_THREAD_LIMIT, OMP_WAIT_POLICY) would come too late, since libgomp
// reads it when it is loaded with the library, before main. Tesseract may be
// built without OpenMP, hence the look-up at run time.
void keepRecognitionOnCallingThread() {
  using SetInt = void (*)(int);
  static const auto setLevels =
      reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
  static const auto setThreads =
      reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
  if (setLevels) setLevels(0);
  if (setThreads) setThreads(1);
}

namespace {

// Counts the engine's resets: a thread's recogniser loaded before the last
// one loads again, from the data folder as it is now.
std::atomic<int>& engineGeneration() {
  static std::atomic<int> generation{0};
  return generation;
}

// The recogniser of the calling thread, loaded for one language string.
struct ThreadRecogniser {
  std::unique_ptr<tesseract::TessBaseAPI> api;
  std::string languages;
  bool loaded = false;
  int generation = 0;

  bool load(const std::string& wanted) {
    const int now = engineGeneration().load(std::memory_order_acquire);
    if (api && languages == wanted && generation == now) return loaded;
    generation = now;
    if (!api)
      api = std::make_unique<tesseract::TessBaseAPI>();
    else
      api->End();
    int result = -1;
    initialise(*api, wanted, result);
    languages = wanted;
    loaded = result == 0;
    if (loaded) api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    return loaded;
  }
};

std::mutex& recogniserMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const Recogniser>& recogniserSlot() {
  static std::shared_ptr<const Recogniser> slot;
  return slot;
}

}  // namespace

TextEngineInfo describeEngine(const std::vector<std::string>& languages) {
  TextEngineInfo info;
  info.languages = languages;
  info.available = std::any_of(languages.begin(), languages.end(),
                               [](const std::string& l) { return l != "osd"; });
  info.russian = std::any_of(languages.begin(), languages.end(),
                             [](const std::string& l) { return l.rfind("ru", 0) == 0; });
  if (!info.russian) info.note = info.available ? kNoRussian : kNoData;
  return info;
}

TextEngineInfo probeTextEngine() {
  tesseract::TessBaseAPI api;
  int result = -1;
  // Loading fails without English data, but the data folder is known then
  // and its languages can be listed.
  initialise(api, "eng", result);
  std::vector<std::string> languages;
  api.GetAvailableLanguagesAsVector(&languages);
  api.End();
  return describeEngine(languages);
}

namespace {

struct EngineInfoSlot {
  std::mutex mutex;
  bool probed = false;
  TextEngineInfo info;
};

EngineInfoSlot& engineInfoSlot() {
  static EngineInfoSlot slot;
  return slot;
}

}  // namespace

const TextEngineInfo& textEngineInfo() {
  EngineInfoSlot& slot = engineInfoSlot();
  std::lock_guard lock(slot.mutex);
  if (!slot.probed) {
    slot.info = probeTextEngine();
    slot.probed = true;
  }
  return slot.info;
}

void resetTextEngineForTests() {
  EngineInfoSlot& slot = engineInfoSlot();
  std::lock_guard lock(slot.mutex);
  slot.probed = false;
  engineGeneration().fetch_add(1, std::memory_order_acq_rel);
}

std::string tesseractLanguages(const std::string& language,
                               const std::vector<std::string>& installed) {
  std::vector<std::string> wanted;
  if (language == "Russian")
    wanted = {"rus"};
  else if (language == "English")
    wanted = {"eng"};
  else
    wanted = {"rus", "eng"};
  std::string out;
  for (const std::string& w : wanted) {
    if (std::find(installed.begin(), installed.end(), w) == installed.end()) continue;
    if (!out.empty()) out += '+';
    out += w;
  }
  return out.empty() ? "eng" : out;
}

std::vector<std::size_t> readingOrder(const std::vector<TextBox>& boxes) {
  std::vector<std::size_t> byHeight(boxes.size());
  std::iota(byHeight.begin(), byHeight.end(), 0);
  const auto centre = [&](std::size_t i) { return boxes[i].y + boxes[i].height / 2; };
  std::sort(byHeight.begin(), byHeight.end(), [&](std::size_t a, std::size_t b) {
    if (centre(a) != centre(b)) return centre(a) < centre(b);
    if (boxes[a].x != boxes[b].x) return boxes[a].x < boxes[b].x;
    return a < b;
  });
  std::vector<std::size_t> order;
  order.reserve(boxes.size());
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i <= byHeight.size(); ++i) {
    bool newLine = i == byHeight.size();
    if (!newLine && i > lineStart) {
      const TextBox& first = boxes[byHeight[lineStart]];
      const TextBox& box = boxes[byHeight[i]];
      newLine = std::fabs(centre(byHeight[i]) - centre(byHeight[lineStart])) >
                std::min(first.height, box.height) / 2;
    }
    if (!newLine) continue;
    std::vector<std::size_t> line(byHeight.begin() + static_cast<std::ptrdiff_t>(lineStart),
                                  byHeight.begin() + static_cast<std::ptrdiff_t>(i));
    std::sort(line.begin(), line.end(), [&](std::size_t a, std::size_t b) {
      if (boxes[a].x != boxes[b].x) return boxes[a].x < boxes[b].x;
      return a < b;
    });
    order.insert(order.end(), line.begin(), line.end());
    lineStart = i;
  }
  return order;
}

TextReading recogniseText(const Bgra& picture, const TextOptions& options) {
  TextReading reading;
  if (picture.empty()) return reading;
  if (picture.data.size() < static_cast<std::size_t>(picture.width) * picture.height * 4) {
    reading.error = "Unable to make the picture";
    return reading;
  }
  keepRecognitionOnCallingThread();
  thread_local ThreadRecogniser recogniser;
  const std::string languages = tesseractLanguages(options.language, textEngineInfo().languages);
  if (!recogniser.load(languages)) {
    reading.error = "Text recognition data cannot be loaded (" + languages + ")";
    return reading;
  }
  // Grey levels of the premultiplied pixels laid on white, which is what
  // the prepared pictures' background is.
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(picture.width) * picture.height);
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const std::uint8_t* p = &picture.data[i * 4];
    const int a = p[3];
    const int luma = (19 * p[0] + 183 * p[1] + 54 * p[2]) >> 8;
    grey[i] = static_cast<std::uint8_t>(std::min(255, luma + (255 - a)));
  }
  tesseract::TessBaseAPI& api = *recogniser.api;
  api.SetImage(grey.data(), picture.width, picture.height, 1, picture.width);
  api.SetSourceResolution(300);
  if (api.Recognize(nullptr) != 0) {
    api.Clear();
    reading.error = "Text recognition failed";
    return reading;
  }
  struct Word {
    std::string text;
    double confidence;
  };
  std::vector<Word> words;
  std::vector<TextBox> boxes;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (it) {
    do {
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
      if (!text || !text[0]) continue;
      int left = 0, top = 0, right = 0, bottom = 0;
      it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
      words.push_back({text.get(), it->Confidence(tesseract::RIL_WORD)});
      boxes.push_back({static_cast<double>(left), static_cast<double>(top),
                       static_cast<double>(right - left), static_cast<double>(bottom - top)});
    } while (it->Next(tesseract::RIL_WORD));
  }
  api.Clear();
  double sum = 0;
  int counted = 0;
  for (const std::size_t i : readingOrder(boxes)) {
    std::string word = words[i].text;
    while (!word.empty() && (word.back() == ' ' || word.back() == '\n')) word.pop_back();
    if (word.empty()) continue;
    if (!reading.text.empty()) reading.text += ' ';
    reading.text += word;
    sum += std::clamp(words[i].confidence, 0.0, 100.0) / 100.0;
    ++counted;
  }
  reading.confidence = counted ? sum / counted : 0.0;
  return reading;
}

void setRecogniser(Recogniser recogniser) {
  std::lock_guard lock(recogniserMutex());
  recogniserSlot() =
      recogniser ? std::make_shared<const Recogniser>(std::move(recogniser)) : nullptr;
}

TextReading recognise(const Bgra& picture, const TextOptions& options) {
  std::shared_ptr<const Recogniser> replaced;
  {
    std::lock_guard lock(recogniserMutex());
    replaced = recogniserSlot();
  }
  return replaced ? (*replaced)(picture, options) : recogniseText(picture, options);
}

}  // namespace brv::ocr
