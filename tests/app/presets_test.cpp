#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/autosave.h"
#include "app/background_free.h"
#include "app/blobs_read_ahead.h"
#include "app/blobs_twin.h"
#include "app/bundle/bundle_reader.h"
#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/gui_thread.h"
#include "app/later_answer.h"
#include "app/module_ext.h"
#include "app/open_undo.h"
#include "app/operator_copies.h"
#include "app/paths.h"
#include "app/prepared_calls.h"
#include "app/preset_document.h"
#include "app/preset_secrets.h"
#include "app/presets.h"
#include "app/recent_presets.h"
#include "app/remote_disk_room.h"
#include "app/remote_import.h"
#include "app/startup/crash_recovery.h"
#include "app/startup/instance_slot.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/show_identity.h"
#include "app/wayback/show_parts.h"
#include "app/wayback/wayback_store.h"
#include "big_show.h"
#include "failing_writes.h"
#include "path_flipper.h"
#include "quiet_autosave.h"
#include "state/address_secret.h"
#include "state/api_error.h"
#include "state/api_refusal.h"
#include "state/defaults.h"
#include "state/input_origin.h"
#include "test_support.h"

using namespace brv;

namespace {

// ---- virtual time for the autosave ---------------------------------------------

class VirtualClock {
 public:
  class Timer : public AutosaveTimer {
   public:
    Timer(VirtualClock& clock, bool repeating) : clock_(clock), repeating_(repeating) {
      clock_.timers_.push_back(this);
    }
    ~Timer() override { std::erase(clock_.timers_, this); }
    void start(int intervalMs) override {
      interval_ = intervalMs;
      due_ = clock_.now_ + intervalMs;
      active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

   private:
    friend class VirtualClock;
    VirtualClock& clock_;
    bool repeating_;
    bool active_ = false;
    qint64 due_ = 0;
    int interval_ = 0;
  };

  AutosaveTimerFactory factory() {
    return [this](bool repeating) { return std::make_unique<Timer>(*this, repeating); };
  }
  void reset() { now_ = 0; }
  qint64 now() const { return now_; }

  // Fires every timer that falls due up to `t`, in time order.
  void advanceTo(qint64 t) {
    for (;;) {
      Timer* next = nullptr;
      for (Timer* timer : timers_)
        if (timer->active_ && timer->due_ <= t && (!next || timer->due_ < next->due_)) next = timer;
      if (!next) break;
      now_ = next->due_;
      if (next->repeating_)
        next->due_ += next->interval_;
      else
        next->active_ = false;
      if (next->timeout) next->timeout();
    }
    now_ = t;
  }

 private:
  qint64 now_ = 0;
  std::vector<Timer*> timers_;
};

// Process-wide, because the preset manager keeps its timers between tests;
// never destroyed, because the preset manager's timers outlive every static
// of this file at exit.
VirtualClock& virtualClock() {
  static VirtualClock* clock = new VirtualClock;
  return *clock;
}

// ---- fixtures -----------------------------------------------------------------

QByteArray dataFile(const char* name) { return test::readFile(test::dataPath(name)); }

json parseText(const std::string& text) { return json::parse(text); }

// A production full of live values and secrets.
ProductionState livelyProduction() {
  ProductionState p;
  p.presetName = "Show";
  p.tbar = 0.5;
  p.overlays[0].phase = "in";
  p.overlays[0].progress = 0.4;
  p.overlays[0].input = "in-camera";
  p.overlays[1].phase = "off";
  p.overlays[1].progress = 0.7;
  p.overlays[2].phase = "out";
  p.overlays[2].progress = 0.2;

  InputState camera;
  camera.key = "in-camera";
  camera.number = 1;
  camera.type = "Stream";
  camera.title = "Camera";
  camera.fps = 29.97;
  camera.interlaced = true;
  camera.error = "No signal";
  camera.source.srt.emplace();
  camera.source.srt->passphrase = "srt-pass-secret";

  InputState call;
  call.key = "in-call";
  call.number = 2;
  call.type = "VideoCall";
  call.title = "Guest";
  call.source.call.emplace();
  call.source.call->connected = true;
  call.source.call->password = "call-host-secret";
  call.source.call->connectPassword = "call-join-secret";

  InputState title;
  title.key = "in-title";
  title.number = 3;
  title.type = "Title";
  title.title = "Lower third";
  title.gt.emplace();
  title.gt->animating = true;

  p.inputs = {camera, call, title};

  StreamDestination d;
  d.destination = "Custom RTMP Server";
  d.url = "rtmp://ingest.example.invalid/live";
  d.key = "stream-key-secret";
  d.password = "stream-pass-secret";
  p.streamingDestinations = {d};
  return p;
}

const char* kSecrets[] = {"srt-pass-secret", "call-host-secret", "call-join-secret",
                          "stream-key-secret", "stream-pass-secret"};

// Every member of `expected` is in `actual` with the same value; arrays have
// the same length and match element by element.
void expectSubset(const json& expected, const json& actual, const std::string& where = "") {
  if (expected.is_object()) {
    ASSERT_TRUE(actual.is_object()) << where;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      ASSERT_TRUE(actual.contains(it.key())) << where << "/" << it.key();
      expectSubset(it.value(), actual[it.key()], where + "/" + it.key());
    }
  } else if (expected.is_array()) {
    ASSERT_TRUE(actual.is_array()) << where;
    ASSERT_EQ(expected.size(), actual.size()) << where;
    for (size_t i = 0; i < expected.size(); ++i)
      expectSubset(expected[i], actual[i], where + "/" + std::to_string(i));
  } else {
    EXPECT_EQ(expected, actual) << where;
  }
}

struct PresetsFixture : ::testing::Test {
  QTemporaryDir dir;
  Store& store = Store::get();
  Presets& presets = Presets::get();
  std::vector<std::string> engineCalls;
  Presets::EngineLink::Handler handler;
  bool remoteCaller = false;
  CallOrigin callOrigin = CallOrigin::Remote;
  std::string nothingChanged;

  // The operator renames input 1, and waits until the operator's latest
  // state holds the new title.
  void renameAsTheOperator(const std::string& title) {
    QThread::msleep(20);  // each act's time apart from what was kept before it
    const OperatorEdits byTheOperator;
    store.update([&title](ProductionState& p) { p.inputs[0].title = title; }, true);
    test::processPending();
    // Taken at once, or from the event loop once a burst's takes allow.
    EXPECT_TRUE(test::waitFor(
        [&title] {
          const std::optional<json> doc =
              WaybackStore(checkpointFolder()).read(operatorsLatestStateName());
          return doc && (*doc)["state"]["inputs"][0].value("title", std::string()) == title;
        },
        20000))
        << title;
  }

  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    // The settings saves that the recent list causes happen at the next
    // turn, so none is left pending for a later test.
    store.setSettingsSaveDelayMs(0);
    test::processPending();

    virtualClock().reset();
    presets.setAutosaveTimers(virtualClock().factory());
    Presets::EngineLink link;
    link.addHandler = [this](Presets::EngineLink::Handler h) { handler = std::move(h); };
    link.tryExecute = [this](const FunctionCall& call, std::string*) {
      engineCalls.push_back(call.function());
      return true;
    };
    link.disposeAll = [this] { engineCalls.push_back("disposeAll"); };
    link.sync = [this] { engineCalls.push_back("sync"); };
    link.applyAudio = [this] { engineCalls.push_back("applyAudio"); };
    link.remoteCall = [this] { return remoteCaller; };
    link.callOrigin = [this] { return callOrigin; };
    link.nothingChanged = [this](std::string why) { nothingChanged = std::move(why); };
    presets.init(link);

    store.production = ProductionState();
    store.settings.recentPresets.clear();
  }

  void TearDown() override {
    if (remoteFolder) store.settings.web.remoteFolders = WebSettings{}.remoteFolders;
    test::processPending();
    // The settings the test left to their writer are written while its
    // folder still stands: finished after it, the write would fail into the
    // next test's log.
    store.saveSettingsNow();
    store.setSettingsSaveDelayMs(400);
    // The autosave as the program has it, timers on the event loop and a
    // writer of its own thread: a test after this one in the process that
    // holds the writer would otherwise hold its own thread on the writes
    // made at once.
    presets.setAutosaveTimers(makeQtAutosaveTimer, makeThreadWriter());
    // The link's calls hold this fixture: a later test of the process that
    // asks who edits (any change to the store) would read it freed.
    presets.init();
  }

  QString path(const char* name) const { return dir.path() + "/" + name; }
  // A file in a folder remote callers may open presets from, as the
  // settings name it for the rest of the test (the fixture's folder is the
  // data folder, which is never theirs).
  QString remoteOpenable(const char* name) {
    if (!remoteFolder) {
      remoteFolder = std::make_unique<QTemporaryDir>();
      store.settings.web.remoteFolders = {remoteFolder->path().toStdString()};
    }
    return remoteFolder->filePath(name);
  }
  std::unique_ptr<QTemporaryDir> remoteFolder;
  QString lastPath() const { return presets.lastPresetPath(); }
  // The Last Preset as the timed autosave keeps it in the way back; null
  // when there is none.
  QString lastStatePath() const { return lastPresetStatePath(); }
  json lastState() const {
    const std::optional<json> doc = checkpointDocument(lastStatePath());
    return doc ? *doc : json();
  }

  // Copies a golden file into the temporary folder.
  QString copyOf(const char* name) {
    const QString target = path(name);
    EXPECT_TRUE(test::writeFile(target, dataFile(name)));
    return target;
  }

  // An edit that marks the production unsaved, announced as the event loop
  // would.
  void edit(const std::function<void(ProductionState&)>& change) {
    store.update(change, true);
    test::processPending();
  }

  bool call(const std::string& name, const std::string& value = {}) {
    EXPECT_TRUE(handler) << "the preset functions are registered with the engine";
    return handler(name, makeCall(name, "", value));
  }

  // A remote caller's OpenPreset of `file` read and parsed on another
  // thread first, as the TCP API readies it, then run.
  void openReadied(const QString& file) {
    const std::shared_ptr<PreparedCall> readied =
        prepareCall(makeCall("OpenPreset", "", file.toStdString()), CallOrigin::Tcp);
    ASSERT_TRUE(readied);
    std::thread([&] { readied->run(); }).join();
    const RunPrepared scope(readied);
    ASSERT_TRUE(call("OpenPreset", file.toStdString()));
  }

  // The bytes a whole copy of the live show writes as its own preset, or
  // as the Last Preset (its secrets on that shelf, with its unsaved flag),
  // at the time the document `written` says it was saved.
  std::string wholeCopysBytes(const std::string& written, SecretShelf shelf) const {
    static const QRegularExpression savedAt(R"re("saved": "([^"]+)")re");
    const QDateTime at = QDateTime::fromString(
        savedAt.match(QString::fromStdString(written.substr(0, 4096))).captured(1), Qt::ISODate);
    EXPECT_TRUE(at.isValid());
    ProductionState p = store.production;
    revealAddresses(p);
    keepPresetSecrets(p, CredentialStore::get(), shelf);
    const bool last = shelf == SecretShelf::LastPreset;
    return writePresetDocument(p, last ? std::optional<bool>(p.unsaved) : std::nullopt, at);
  }

  // `show` saved as the preset `name` where remote callers open presets
  // from, its secrets kept as a save keeps them, and opened by a TCP
  // caller's readied open.
  void openReadiedByATcpCaller(ProductionState show, const char* name) {
    keepPresetSecrets(show, CredentialStore::get(), SecretShelf::Preset);
    const QString file = remoteOpenable(name);
    ASSERT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(show))));
    remoteCaller = true;
    callOrigin = CallOrigin::Tcp;  // as the open was readied for
    openReadied(file);
    remoteCaller = false;
    callOrigin = CallOrigin::Remote;
  }

  // A show of three inputs, the third's SRT pass phrase a secret, and a
  // 900-row rundown, as the way back's first checkpoints of an opened show
  // are shown with.
  static ProductionState showWithASecret(const std::string& firstTitle = "Colour") {
    ProductionState show;
    show.inputs.push_back(defaultInput("Colour", 1, firstTitle));
    show.inputs.push_back(defaultInput("Colour", 2, "Second"));
    InputState srt = defaultInput("Stream", 3, "SRT");
    srt.source.srt = SrtInputSettings{};
    srt.source.srt->passphrase = "the-phrase";
    show.inputs.push_back(srt);
    json rows = json::array();
    for (int i = 0; i < 900; ++i) rows.push_back({{"id", i}, {"name", "Row " + std::to_string(i)}});
    show.ext.write("rundown") = {{"segments", rows}};
    show.ext.write("notes") = {{"text", "as opened"}};
    return show;
  }
  // The checkpoint before a remote change of the show just installed
  // (such a show) copies only its input that names a secret, and restores
  // as the show installed, its secret back.
  void expectTheFirstCheckpointCopiesOnlyTheSecretInput() {
    const std::size_t copied = waybackPartsCopied();
    noteOperatorActed();
    const QString kept = checkpointBeforeRemoteChange();
    ASSERT_FALSE(kept.isEmpty());
    waitForCheckpoints();
    EXPECT_EQ(waybackPartsCopied() - copied, 1u) << "only the input that names a secret";
    ProductionState back = readPresetDocument(checkpointText(kept).toStdString()).production;
    restorePresetSecrets(back, CredentialStore::get(), SecretShelf::Preset, kept);
    EXPECT_EQ(back.ext.all(), store.production.ext.all());
    ASSERT_EQ(back.inputs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(back.inputs[i].title, store.production.inputs.list()[i].title);
    ASSERT_TRUE(back.inputs[2].source.srt);
    EXPECT_EQ(back.inputs[2].source.srt->passphrase, "the-phrase");
  }

  // Keeps the freeing worker busy until the promise is kept or dropped.
  static std::promise<void> holdFreeingWorker() {
    std::promise<void> release;
    auto holding = std::make_shared<std::atomic<bool>>(false);
    runOnFreeingThread([holding, wait = release.get_future().share()] {
      *holding = true;
      wait.wait();
    });
    EXPECT_TRUE(test::waitFor([&] { return holding->load(); }));
    return release;
  }

  std::string apiError(const std::string& name, const std::string& value = {}) {
    try {
      call(name, value);
    } catch (const ApiError& e) {
      return e.what();
    }
    return "(no ApiError)";
  }
};

}  // namespace

// ---- the document ---------------------------------------------------------------

TEST(PresetDocument, WrittenDocumentMatchesGolden) {
  const QDateTime saved(QDate(2025, 3, 1), QTime(18, 4, 9), Qt::UTC);
  const std::string text = writePresetDocument(livelyProduction(), std::nullopt, saved);
  const json doc = parseText(text);

  expectSubset(parseText(dataFile("preset_written.brvp").toStdString()), doc);
  EXPECT_EQ(doc["version"], BRV_VERSION);
  EXPECT_EQ(doc["saved"], "2025-03-01T18:04:09Z");
  EXPECT_FALSE(doc.contains("unsaved")) << "only the Last Preset carries it";
  for (const auto& input : doc["state"]["inputs"]) EXPECT_FALSE(input.contains("error"));

  // Sorted keys, one space per level, no trailing newline.
  EXPECT_EQ(text, dumpJson(doc, 1));
  EXPECT_EQ(text.rfind("{\n \"format\": \"Brivane-preset\",\n \"saved\": ", 0), 0u)
      << text.substr(0, 80);
  EXPECT_NE(text.back(), '\n');
  for (const char* secret : kSecrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret;

  const json last = parseText(writePresetDocument(livelyProduction(), true, saved));
  EXPECT_EQ(last["unsaved"], true);
}

TEST(PresetDocument, VersionRuleDecidesWhetherInterlacingSurvives) {
  struct Case {
    const char* version;  // null: no "version" member
    bool keepsInterlaced;
  } cases[] = {
      {"1.0.22", false}, {"1.0.23", true},      {"1.0.39", true},
      {"1.1.0", true},   {"2.0.0", true},       {"0.9.99", false},
      {"1.0", false},    {"abc", false},        {"", false},
      {nullptr, false},  {"1.0.23-beta", true}, {" 1.0.23", true},
      {"1..23", false},  {"1.0.x", false},      {"99999999999.0.0", true},
  };
  for (const Case& c : cases) {
    json doc = {{"format", kPresetFormat},
                {"state", {{"inputs", {{{"key", "a"}, {"interlaced", true}, {"fps", 25}}}}}}};
    if (c.version) doc["version"] = c.version;
    const ProductionState p = readPresetDocument(doc.dump()).production;
    ASSERT_EQ(p.inputs.size(), 1u);
    EXPECT_EQ(p.inputs[0].interlaced, c.keepsInterlaced) << (c.version ? c.version : "(none)");
    EXPECT_EQ(p.inputs[0].fps, 0) << "the detected frame rate is never kept";
    EXPECT_EQ(isRecentPresetVersion(c.version ? c.version : ""), c.keepsInterlaced);
  }
}

// Inputs stored without "hasAudio"/"hasVideo"/"state" take what a new input
// of their type has; stored values stand, also where they differ.
TEST(PresetDocument, MissingSoundPictureAndStateFollowTheType) {
  const json inputs = json::array({
      {{"key", "mic"}, {"type", "AudioInput"}},
      {{"key", "cam"}, {"type", "Camera"}},
      {{"key", "title"}, {"type", "Title"}},
      {{"key", "clip"}, {"type", "Video"}, {"hasAudio", false}, {"hasVideo", true}},
      {{"key", "odd"}, {"type", "AudioInput"}, {"hasAudio", false}, {"state", "Paused"}},
  });
  const json doc = {{"format", kPresetFormat}, {"version", "1.0.30"}, {"state", {{"inputs", inputs}}}};
  const ProductionState p = readPresetDocument(doc.dump()).production;
  ASSERT_EQ(p.inputs.size(), 5u);
  const struct {
    const char* key;
    bool audio, video;
    const char* state;
  } expected[] = {{"mic", true, false, "Running"}, {"cam", true, true, "Running"},
                  {"title", false, true, "Running"}, {"clip", false, true, "Paused"},
                  {"odd", false, false, "Paused"}};
  for (const auto& e : expected) {
    const auto in = std::find_if(p.inputs.begin(), p.inputs.end(),
                                 [&](const InputState& i) { return i.key == e.key; });
    ASSERT_NE(in, p.inputs.end()) << e.key;
    EXPECT_EQ(in->hasAudio, e.audio) << e.key;
    EXPECT_EQ(in->hasVideo, e.video) << e.key;
    EXPECT_EQ(in->state, e.state) << e.key;
  }
}

TEST(PresetDocument, ClipsComeBackAsTheyWereSaved) {
  // A clip saved playing or paused keeps its state and position; one saved
  // after it had ended opens paused at its start (its mark-in when it has one).
  const json inputs = json::array({
      {{"key", "playing"}, {"type", "Video"}, {"state", "Running"}, {"position", 3010.5}},
      {{"key", "paused"}, {"type", "Video"}, {"state", "Paused"}, {"position", 1200}},
      {{"key", "ended"}, {"type", "Video"}, {"state", "Completed"}, {"position", 9992}},
      {{"key", "marked"},
       {"type", "Video"},
       {"state", "Completed"},
       {"position", 9992},
       {"markIn", 2500}},
  });
  const json doc = {
      {"format", kPresetFormat}, {"version", "1.0.39"}, {"state", {{"inputs", inputs}}}};
  const ProductionState p = readPresetDocument(doc.dump()).production;
  const struct {
    const char* key;
    const char* state;
    double position;
  } expected[] = {{"playing", "Running", 3010.5},
                  {"paused", "Paused", 1200},
                  {"ended", "Paused", 0},
                  {"marked", "Paused", 2500}};
  ASSERT_EQ(p.inputs.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p.inputs[i].state, expected[i].state) << expected[i].key;
    EXPECT_EQ(p.inputs[i].position, expected[i].position) << expected[i].key;
  }
}

TEST(PresetDocument, MalformedDocumentsThrow) {
  const char* texts[] = {
      "not json",
      "{\"format\": \"Brivane-preset\", // comment\n \"state\": {}}",
      "[1, 2]",
      "{\"format\": 3}",
      "{\"format\": \"Brivane-preset\", \"version\": 1}",
      "",
  };
  for (const char* text : texts) EXPECT_THROW(readPresetDocument(text), std::exception) << text;
  EXPECT_THROW(readPresetDocument(R"({"format": "Brivane-preset", "unsaved": "yes"})", true),
               std::exception);
  std::string deep(100000, '[');
  EXPECT_THROW(readPresetDocument(deep), std::exception);
  // Deeper than any preset we write, and more inputs than a preset holds.
  EXPECT_THROW(readPresetDocument(R"({"state":{"x":)" + std::string(70, '[') + std::string(70, ']') + "}}"),
               std::exception);
  auto inputs = [](std::size_t n) {
    std::string list;
    for (std::size_t i = 0; i < n; ++i) list += (i ? ",{\"key\":\"k" : "{\"key\":\"k") + std::to_string(i) + "\"}";
    return R"({"format":"Brivane-preset","state":{"inputs":[)" + list + "]}}";
  };
  try {
    readPresetDocument(inputs(kMaxPresetInputs + 1));
    ADD_FAILURE() << "read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The preset has more than 1000 inputs");
  }
  EXPECT_EQ(readPresetDocument(inputs(kMaxPresetInputs)).production.inputs.size(), kMaxPresetInputs);
}

// The modules' blobs come through whole, in the outer document and in an
// older bare one; a null or absent one leaves the empty object.
TEST(PresetDocument, TheModulesBlobsAsStored) {
  const std::string blob = R"({"rundown": {"segments": [{"id": "s1", "steps": [{"f": 1}]}]}})";
  const json expected = json::parse(blob);
  for (const std::string& text : {R"({"format": "Brivane-preset", "state": {"ext": )" + blob + "}}",
                                  R"({"ext": )" + blob + "}"})
    EXPECT_EQ(readPresetDocument(text).production.ext, expected) << text;
  for (const std::string text : {R"({"format": "Brivane-preset", "state": {"ext": null}})",
                                 R"({"format": "Brivane-preset", "state": {}})"})
    EXPECT_EQ(readPresetDocument(text).production.ext, json::object()) << text;
}

TEST(PresetDocument, OlderAndPartialDocuments) {
  const ProductionState defaults = defaultProduction();

  const ProductionState bare =
      readPresetDocument(dataFile("preset_bare_old.brvp").toStdString()).production;
  EXPECT_EQ(bare.presetName, "Written before the outer object");
  ASSERT_EQ(bare.inputs.size(), 1u);
  EXPECT_FALSE(bare.inputs[0].interlaced);
  EXPECT_EQ(bare.inputs[0].fps, 0);
  ASSERT_GE(bare.transitions.size(), 4u) << "normalised";
  EXPECT_EQ(bare.transitions[0].duration, 300) << "its own transitions stay";

  const ProductionState empty =
      readPresetDocument(dataFile("preset_no_state.brvp").toStdString()).production;
  EXPECT_EQ(empty.transitions, defaults.transitions);
  EXPECT_EQ(empty.presetName, ProductionState().presetName);
  EXPECT_EQ(empty.overlays.size(), 16u);
  EXPECT_FALSE(empty.unsaved);

  const ProductionState noButtons =
      readPresetDocument(dataFile("preset_empty_transitions.brvp").toStdString()).production;
  EXPECT_EQ(noButtons.presetName, "No buttons");
  EXPECT_EQ(noButtons.transitions, defaults.transitions);
}

TEST(RecentPresets, FrontNoDuplicatesAtMostTen) {
  std::vector<std::string> recent = {"/a", "/b", "/c"};
  addRecentPreset(recent, "/c");
  EXPECT_EQ(recent, (std::vector<std::string>{"/c", "/a", "/b"})) << "moved, not duplicated";
  addRecentPreset(recent, "/A");
  EXPECT_EQ(recent.front(), "/A");
  EXPECT_EQ(recent.size(), 4u) << "letter case makes a different path";

  recent.clear();
  for (int i = 1; i <= 11; ++i) addRecentPreset(recent, "/p" + std::to_string(i));
  ASSERT_EQ(recent.size(), kMaxRecentPresets);
  EXPECT_EQ(recent.front(), "/p11");
  EXPECT_EQ(recent.back(), "/p2") << "the oldest went";
}

// ---- opening and saving ------------------------------------------------------------

TEST_F(PresetsFixture, OpenInstallsTheProduction) {
  const QString file = test::dataPath("preset_current.brvp");
  int loaded = 0;
  auto counter = QObject::connect(&presets, &Presets::loaded, [&] { ++loaded; });
  const auto revision = store.editRevision();

  presets.open(file, false);

  const ProductionState& p = store.production;
  EXPECT_EQ(p.presetPath, file.toStdString());
  EXPECT_EQ(p.presetName, "preset_current");
  EXPECT_FALSE(p.unsaved);
  ASSERT_EQ(p.inputs.size(), 2u);
  EXPECT_EQ(p.inputs[0].fps, 0);
  EXPECT_TRUE(p.inputs[0].interlaced) << "written by a recent version";
  EXPECT_EQ(p.transitions[0].effect, "Wipe");
  EXPECT_EQ(loaded, 1);
  QObject::disconnect(counter);
  EXPECT_EQ(store.editRevision(), revision + 1);
  EXPECT_EQ(engineCalls, (std::vector<std::string>{"disposeAll", "sync", "applyAudio"}));
  ASSERT_FALSE(store.settings.recentPresets.empty());
  EXPECT_EQ(store.settings.recentPresets.front(), file.toStdString());
}

TEST_F(PresetsFixture, FailedOpenLeavesEverythingAsItWas) {
  store.production.presetName = "Current";
  const QString broken = path("broken.brvp");
  ASSERT_TRUE(test::writeFile(broken, "{\"format\": \"Brivane-preset\", "));
  int loaded = 0;
  auto counter = QObject::connect(&presets, &Presets::loaded, [&] { ++loaded; });

  const QString missing = path("missing.brvp");
  try {
    presets.open(missing, false);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open " + missing.toStdString());
  }
  EXPECT_THROW(presets.open(broken, false), std::exception);

  EXPECT_EQ(store.production.presetName, "Current");
  EXPECT_EQ(loaded, 0);
  QObject::disconnect(counter);
  EXPECT_TRUE(engineCalls.empty());
  EXPECT_TRUE(store.settings.recentPresets.empty());
}

TEST_F(PresetsFixture, ReplaceKeepsThePanelsAndStopsARecording) {
  store.production.ui.audioMixerVisible = true;
  store.production.ui.replayVisible = true;
  store.production.ui.bottomTab = "Replay";
  store.production.ui.basic = true;
  store.production.outputStatus.recording = true;

  presets.newPreset();

  EXPECT_EQ(engineCalls,
            (std::vector<std::string>{"StopRecording", "disposeAll", "sync", "applyAudio"}));
  const UiState& ui = store.production.ui;
  EXPECT_TRUE(ui.audioMixerVisible);
  EXPECT_TRUE(ui.replayVisible);
  EXPECT_EQ(ui.bottomTab, "Replay");
  EXPECT_FALSE(ui.basic) << "every other field comes from the new production";
  EXPECT_FALSE(store.production.outputStatus.recording);
  EXPECT_EQ(store.production.inputs.size(), 2u) << "the default production";
  EXPECT_TRUE(store.settings.recentPresets.empty()) << "a new preset is not a recent one";
}

// A failed recording's or stream's reason is the outputs', not the show's:
// a new show or an open keeps it in the state, as the Record button and
// the status bar read it, until the output starts again.
TEST_F(PresetsFixture, AnInstallKeepsTheReasonAnOutputFailed) {
  const std::string reason = "No space left on device";
  const auto fail = [&] {
    store.update(
        [&](ProductionState& p) {
          p.outputStatus.recordingError = reason;
          p.outputStatus.streamingError = {"", "it reached no one for 00:04:10 of its 00:04:22"};
        },
        false);
  };
  fail();
  presets.newPreset();
  EXPECT_EQ(store.production.outputStatus.recordingError, reason) << "a new show";
  ASSERT_EQ(store.production.outputStatus.streamingError.size(), 2u);
  EXPECT_EQ(store.production.outputStatus.streamingError[1].rfind("it reached no one", 0), 0u);

  store.production.outputStatus = {};
  fail();
  presets.open(test::dataPath("preset_current.brvp"), false);
  EXPECT_EQ(store.production.outputStatus.recordingError, reason) << "an open";
  EXPECT_EQ(store.production.outputStatus.streamingError.size(), 2u);
}

TEST_F(PresetsFixture, SaveWritesThePresetAndMakesItCurrent) {
  store.production = livelyProduction();
  store.production.unsaved = true;
  const auto revision = store.editRevision();
  const QString file = path("My Show.v2.brvp");

  presets.save(file);

  const json doc = parseText(test::readFile(file).toStdString());
  EXPECT_EQ(doc["format"], kPresetFormat);
  EXPECT_FALSE(doc.contains("unsaved"));
  EXPECT_EQ(store.production.presetPath, file.toStdString());
  EXPECT_EQ(store.production.presetName, "My Show.v2");
  EXPECT_FALSE(store.production.unsaved);
  EXPECT_EQ(store.editRevision(), revision) << "a save is not an edit";
  EXPECT_EQ(store.settings.recentPresets.front(), file.toStdString());
}

TEST_F(PresetsFixture, SaveFailuresAreReportedAndKeepTheOldFile) {
  const QString noFolder = path("no/such/folder/show.brvp");
  try {
    presets.save(noFolder);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to save " + noFolder.toStdString());
  }

  const QString file = path("show.brvp");
  presets.save(file);
  const QByteArray before = test::readFile(file);
  store.production.inputs = livelyProduction().inputs;
  store.production.presetPath.reset();
  {
    test::FileSizeLimit limit(64);
    EXPECT_THROW(presets.save(file), std::runtime_error);
  }
  EXPECT_EQ(test::readFile(file), before) << "the previous file stays intact";
  EXPECT_FALSE(store.production.presetPath) << "a failed save records nothing";
}

// A writer that holds its jobs until the test runs them, as a busy
// background writer would.
struct HeldWriter : BackgroundWriter {
  std::vector<std::pair<Job, Done>> held;
  void submit(Job job, Done done) override { held.emplace_back(std::move(job), std::move(done)); }
  void waitIdle() override { runAll(); }
  void runAll() {
    auto jobs = std::move(held);
    held.clear();
    for (auto& [job, done] : jobs) {
      const bool ok = job();
      if (done) done(ok);
    }
  }
};

// However fast the operator's acts and a remote caller's changes take
// turns, each state the operator left is written in a checkpoint of its
// own, in order: one waiting for a busy writer never takes a newer state in
// its place.
TEST_F(PresetsFixture, EachCheckpointWaitingForTheWriterKeepsItsOwnState) {
  auto owned = std::make_unique<HeldWriter>();
  HeldWriter& writer = *owned;
  presets.setAutosaveTimers(virtualClock().factory(), std::move(owned));
  resetCheckpoints();
  store.production.inputs.push_back(InputState());
  store.production.inputs[0].key = "a";
  const auto round = [&](int i) {
    edit([i](ProductionState& p) { p.inputs[0].title = "the operator's " + std::to_string(i); });
    remoteCaller = true;
    edit([](ProductionState& p) { p.inputs[0].title = "the remote caller's"; });
    remoteCaller = false;
  };
  const auto keptTitles = [] {
    std::vector<std::string> titles;
    for (const Checkpoint& c : listCheckpoints())
      titles.push_back(
          readPresetDocument(checkpointText(c.path).toStdString()).production.inputs.at(0).title);
    return titles;
  };
  for (int i = 1; i <= kCheckpointCopies; ++i) round(i);
  EXPECT_EQ(writer.held.size(), static_cast<std::size_t>(kCheckpointCopies));
  writer.runAll();
  EXPECT_EQ(keptTitles(), (std::vector<std::string>{"the operator's 2", "the operator's 1"}))
      << "newest first";
  round(3);
  writer.runAll();
  EXPECT_EQ(keptTitles().size(), 3u);
  resetCheckpoints();
}

TEST_F(PresetsFixture, BackgroundSaveWritesTheCopyTakenAtTheCall) {
  auto owned = std::make_unique<HeldWriter>();
  HeldWriter& writer = *owned;
  presets.setAutosaveTimers(virtualClock().factory(), std::move(owned));
  std::vector<std::string> outcomes;
  std::vector<QString> failed;
  auto c = QObject::connect(&presets, &Presets::saveFailed,
                            [&](const QString& file, const QString&) { failed.push_back(file); });
  const auto outcome = [&outcomes](const std::string& error) { outcomes.push_back(error); };

  store.production = livelyProduction();
  store.production.unsaved = true;
  const QString file = path("show.brvp");
  presets.saveInBackground(file, outcome);
  EXPECT_FALSE(QFile::exists(file)) << "the GUI thread only takes the copy";
  EXPECT_FALSE(store.production.presetPath) << "nothing is recorded before the write";
  edit([](ProductionState& p) { p.inputs[0].title = "Renamed meanwhile"; });
  writer.runAll();
  ASSERT_EQ(outcomes, std::vector<std::string>{""});
  const json doc = parseText(test::readFile(file).toStdString());
  EXPECT_EQ(doc["state"]["inputs"][0]["title"], "Camera") << "the copy of the moment of the call";
  EXPECT_EQ(store.production.presetPath, file.toStdString());
  EXPECT_EQ(store.production.presetName, "show");
  EXPECT_TRUE(store.production.unsaved) << "the edit made meanwhile is not in the file";

  // A write that fails is reported to the caller, signalled and records
  // nothing.
  const QString big = path("big.brvp");
  presets.saveInBackground(big, outcome);
  {
    test::FileSizeLimit limit(64);
    writer.runAll();
  }
  EXPECT_EQ(outcomes.back(), "Unable to save " + big.toStdString());
  EXPECT_EQ(failed, std::vector<QString>{big});
  EXPECT_FALSE(QFile::exists(big));
  EXPECT_EQ(store.production.presetPath, file.toStdString());

  // A production installed while the write runs is left as it is.
  presets.saveInBackground(path("third.brvp"), outcome);
  presets.newPreset();
  writer.runAll();
  EXPECT_EQ(outcomes.back(), "");
  EXPECT_TRUE(QFile::exists(path("third.brvp")));
  EXPECT_FALSE(store.production.presetPath);
  QObject::disconnect(c);
}

TEST_F(PresetsFixture, ForeignFormatsAndBundlesByExtension) {
  static int opened = 0, saved = 0;
  static bool registered = false;
  if (!registered) {
    registered = true;
    Presets::formats().push_back(
        {"zaro", "zAro Preset (*.zaro)",
         [](const QString&) {
           ++opened;
           ProductionState p;
           p.presetName = "from zAro";
           p.unsaved = true;
           return p;
         },
         [](const QString&, const QStringList&) {
           return Presets::PreparedSave{[](ProductionState) { ++saved; }, {}};
         }});
  }
  EXPECT_TRUE(Presets::formatFor("/x/show.ZARO"));
  EXPECT_FALSE(Presets::formatFor("/x/show.zaro.brvp"));

  const int openedBefore = opened, savedBefore = saved;
  presets.open("/x/show.ZARO", false);
  EXPECT_EQ(opened, openedBefore + 1);
  EXPECT_FALSE(store.production.unsaved);
  EXPECT_EQ(store.production.presetPath, "/x/show.ZARO");
  EXPECT_EQ(store.production.presetName, "show");
  presets.save(path("out.zaro"));
  EXPECT_EQ(saved, savedBefore + 1);
  EXPECT_FALSE(QFile::exists(path("out.zaro"))) << "written by the format alone";

  // Bundles, whatever the case of the extension, go to the bundle code.
  ASSERT_TRUE(test::writeFile(path("show.BRVPZ"), "not a zip archive"));
  try {
    presets.open(path("show.BRVPZ"), false);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Not a valid Brivane bundle");
  }
  store.production = livelyProduction();
  presets.save(path("again.BRVPZ"));
  EXPECT_EQ(store.production.presetPath, path("again.BRVPZ").toStdString());
  presets.newPreset();
  presets.open(path("again.BRVPZ"), false);
  ASSERT_EQ(store.production.inputs.size(), 3u);
  EXPECT_EQ(store.production.inputs[0].title, "Camera");
  EXPECT_EQ(store.production.inputs[0].source.srt->passphrase, "srt-pass-secret")
      << "kept out of the bundle, put back on this machine";
}

TEST_F(PresetsFixture, ReopeningTheLastPreset) {
  const QString recorded = path("recorded show.brvp");
  const auto writeLast = [&] {
    QByteArray text = dataFile("last_preset.brvp");
    text.replace("@RECORDED_PATH@", recorded.toUtf8());
    ASSERT_TRUE(test::writeFile(lastPath(), text));
  };
  writeLast();

  // The recorded preset no longer exists.
  presets.open(lastPath(), true);
  EXPECT_EQ(store.production.presetName, "Last Preset");
  EXPECT_FALSE(store.production.presetPath);
  EXPECT_FALSE(store.production.unsaved);

  // It exists: its path, its name and the recorded unsaved flag.
  ASSERT_TRUE(test::writeFile(recorded, "{}"));
  presets.open(lastPath(), true);
  EXPECT_EQ(store.production.presetPath, recorded.toStdString());
  EXPECT_EQ(store.production.presetName, "recorded show");
  EXPECT_TRUE(store.production.unsaved);
  EXPECT_TRUE(store.settings.recentPresets.empty()) << "the Last Preset is never recent";
}

TEST_F(PresetsFixture, NamedFunctions) {
  EXPECT_FALSE(call("Cut"));

  // OpenPreset without a path does nothing, and says so.
  store.production.presetName = "Current";
  EXPECT_TRUE(call("OpenPreset"));
  EXPECT_EQ(store.production.presetName, "Current");
  EXPECT_EQ(nothingChanged, "Nothing changed: OpenPreset was given no preset file to open");

  // SavePreset with nowhere to save to fails instead of reporting success.
  EXPECT_NE(apiError("SavePreset").find("has not been saved yet"), std::string::npos);

  const QString file = path("show.brvp");
  EXPECT_TRUE(call("SavePreset", file.toStdString()));
  EXPECT_TRUE(QFile::exists(file));
  QFile::remove(file);
  EXPECT_TRUE(call("SavePreset")) << "saves to the preset's own file";
  EXPECT_TRUE(QFile::exists(file));

  EXPECT_TRUE(call("OpenPreset", test::dataPath("preset_current.brvp").toStdString()));
  EXPECT_EQ(store.production.presetName, "preset_current");

  // Failures come back as the call's error.
  const std::string missing = path("missing.brvp").toStdString();
  EXPECT_EQ(apiError("OpenPreset", missing), "Unable to open " + missing);
  EXPECT_EQ(apiError("LastPreset"), "Unable to open " + lastPath().toStdString());

  // The functions read and write preset files only.
  const std::string other = path("notes.txt").toStdString();
  ASSERT_TRUE(test::writeFile(path("notes.txt"), "keep me"));
  EXPECT_EQ(apiError("SavePreset", other), "Not a preset file: " + other);
  EXPECT_EQ(apiError("OpenPreset", other), "Not a preset file: " + other);
  EXPECT_EQ(test::readFile(path("notes.txt")), "keep me");
}

TEST_F(PresetsFixture, RemoteSavesStayInThePresetsFoldersAndKeepWhatTheyReplace) {
  forgetRemoteWrites();
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.path() + "/show.brvp";
  ASSERT_TRUE(test::writeFile(outside, "the user's own preset"));
  const QString inside = path("show.brvp");  // the data folder
  ASSERT_TRUE(test::writeFile(inside, "older preset"));
  ASSERT_TRUE(QDir().mkpath(path("shows")));
  ASSERT_TRUE(QFile::link(elsewhere.path(), path("away")));

  remoteCaller = true;
  store.production.presetName = "remote";
  for (const QString& target : {outside, path("away/new.brvp"), path("shows/../../x.brvp")}) {
    EXPECT_EQ(apiError("SavePreset", target.toStdString()), "Unable to save " + target.toStdString())
        << target.toStdString();
  }
  EXPECT_EQ(test::readFile(outside), "the user's own preset");
  EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + "/new.brvp"));
  // A missing folder is made only inside the presets folder.
  const QString missing = elsewhere.path() + "/made/new.brvp";
  EXPECT_EQ(apiError("SavePreset", missing.toStdString()),
            "Unable to save " + missing.toStdString());
  EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + "/made"));

  // The data folder holds the recovery copies and last.brvp: no remote save
  // goes there.
  EXPECT_EQ(apiError("SavePreset", inside.toStdString()), "Unable to save " + inside.toStdString());
  EXPECT_EQ(test::readFile(inside), "older preset");

  // Without a Value the open preset's own file is held to the same rule.
  for (const QString& own : {outside, inside}) {
    store.production.presetPath = own.toStdString();
    EXPECT_EQ(apiError("SavePreset"), "Unable to save " + own.toStdString()) << own.toStdString();
  }
  EXPECT_EQ(test::readFile(outside), "the user's own preset");
  EXPECT_EQ(test::readFile(inside), "older preset");

  // Into the presets folder a remote caller may use, a replaced file is
  // kept, and a second save over it keeps the first copy as it was.
  ASSERT_FALSE(Presets::remoteSaveFolders().isEmpty());
  QDir shows(Presets::remoteSaveFolders().first() + "/test-" + QUuid::createUuid().toString(QUuid::Id128));
  ASSERT_TRUE(shows.mkpath("."));
  const QString kept = shows.filePath("show.brvp");
  ASSERT_TRUE(test::writeFile(kept, "older preset"));
  EXPECT_TRUE(call("SavePreset", kept.toStdString()));
  EXPECT_EQ(test::readFile(kept + ".bak"), "older preset");
  EXPECT_TRUE(test::readFile(kept).contains("remote"));
  store.production.presetName = "remote again";
  store.production.presetPath = kept.toStdString();
  EXPECT_TRUE(call("SavePreset"));  // no Value: the open preset's file
  EXPECT_TRUE(test::readFile(kept).contains("remote again"));
  EXPECT_EQ(test::readFile(kept + ".bak"), "older preset");
  EXPECT_FALSE(QFileInfo::exists(shows.filePath("show.brvp.2.bak")))
      << "its own bytes are not kept";
  // The operator saves there again: the next remote save keeps that too.
  ASSERT_TRUE(test::writeFile(kept, "the operator's second"));
  EXPECT_TRUE(call("SavePreset", kept.toStdString()));
  EXPECT_EQ(test::readFile(kept + ".bak"), "older preset");
  EXPECT_EQ(test::readFile(shows.filePath("show.brvp.2.bak")), "the operator's second");

  EXPECT_TRUE(call("SavePreset", shows.filePath("new.brvp").toStdString()));
  EXPECT_FALSE(QFileInfo::exists(shows.filePath("new.brvp.bak"))) << "nothing was replaced";
  EXPECT_TRUE(call("SavePreset", shows.filePath("made/new.brvp").toStdString()));
  EXPECT_TRUE(QFileInfo::exists(shows.filePath("made/new.brvp")));
  // A link put where a copy would go is never written through.
  ASSERT_TRUE(test::writeFile(shows.filePath("new.brvp"), "the operator's new"));
  ASSERT_TRUE(QFile::link(outside, shows.filePath("new.brvp.bak")));
  EXPECT_TRUE(call("SavePreset", shows.filePath("new.brvp").toStdString()));
  EXPECT_EQ(test::readFile(outside), "the user's own preset");
  EXPECT_EQ(test::readFile(shows.filePath("new.brvp.2.bak")), "the operator's new");
  shows.removeRecursively();

  // Local callers save where they choose, as before, without a backup.
  remoteCaller = false;
  store.production.presetPath.reset();
  EXPECT_TRUE(call("SavePreset", outside.toStdString()));
  EXPECT_NE(test::readFile(outside), "the user's own preset");
  EXPECT_FALSE(QFileInfo::exists(outside + ".bak"));
}

// A remote caller's save names a folder that another program swaps for a
// link to outside the presets folders between the call's checks and the
// write: the preset (and any copy kept of what it replaces), a bundle and
// its temporary files too, and a missing folder the save makes, is made in
// the folder judged, or not at all, never where the link leads.
TEST_F(PresetsFixture, ARemoteSaveNeverLandsWhereASwappedFolderLinkLeads) {
  ASSERT_FALSE(Presets::remoteSaveFolders().isEmpty());
  for (const char* name : {"show.brvp", "show.brvpz", "new/show.brvp"}) {
    SCOPED_TRACE(name);
    forgetRemoteWrites();
    QTemporaryDir outside;
    QDir shows(Presets::remoteSaveFolders().first() + "/test-" +
               QUuid::createUuid().toString(QUuid::Id128));
    ASSERT_TRUE(shows.mkpath("."));
    const auto cleanUp = qScopeGuard([&] { shows.removeRecursively(); });
    const std::string target = shows.filePath(QString("deck/") + name).toStdString();
    remoteCaller = true;
    store.production.presetName = "remote";
    int saved = 0;
    {
      test::PathFlipper flip(test::PathFlipper::Kind::Folder, shows.filePath("deck"), {},
                             outside.path(), {}, std::chrono::microseconds(200));
      // Many saves find the folder changing between their checks and the write.
      for (int i = 0; flip.more(i, 1500, 100, saved > 0); ++i) {
        try {
          saved += call("SavePreset", target);
        } catch (const ApiError&) {
        }
      }
    }
    remoteCaller = false;
    EXPECT_GT(saved, 0);
    const QStringList landed =
        QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(landed.isEmpty()) << landed.join(", ").toStdString();
  }
}

// A remote caller that can wait for its answer off the GUI thread has its
// SavePreset answered when the file is written: the call returns with the
// write still under way, the answer then says whether it was written, and
// the bytes written count as the caller's. A call made inside another
// function's call, or one no server waits for, waits for its write itself.
TEST_F(PresetsFixture, ARemoteSaveIsAnsweredWhenItsFileIsWritten) {
  auto owned = std::make_unique<HeldWriter>();
  HeldWriter& writer = *owned;
  presets.setAutosaveTimers(virtualClock().factory(), std::move(owned));
  forgetRemoteWrites();
  QDir shows(Presets::remoteSaveFolders().first() + "/test-" +
             QUuid::createUuid().toString(QUuid::Id128));
  ASSERT_TRUE(shows.mkpath("."));
  const QString file = shows.filePath("show.brvp");
  ASSERT_TRUE(test::writeFile(file, "the operator's preset"));
  remoteCaller = true;
  store.production.presetName = "remote";

  const auto saveLater = [&](const std::string& function) {
    LaterAnswers answers(function);
    EXPECT_TRUE(call("SavePreset", file.toStdString()));
    return answers.take();
  };
  std::vector<std::string> outcomes;
  const std::shared_ptr<LaterAnswer> later = saveLater("SavePreset");
  ASSERT_TRUE(later);
  later->whenDone([&](const std::string& error) { outcomes.push_back(error); });
  EXPECT_EQ(writer.held.size(), 1u) << "the call returned with its write held";
  EXPECT_TRUE(outcomes.empty());
  EXPECT_EQ(test::readFile(file), "the operator's preset");
  EXPECT_FALSE(QFileInfo::exists(file + ".bak")) << "the operator's copy is kept by the write";
  writer.runAll();
  EXPECT_EQ(outcomes, std::vector<std::string>{""});
  EXPECT_TRUE(test::readFile(file).contains("remote"));
  EXPECT_EQ(test::readFile(file + ".bak"), "the operator's preset");

  // A write that fails is the answer's failure; the caller's own bytes are
  // not kept as a copy before it.
  const std::shared_ptr<LaterAnswer> failing = saveLater("SavePreset");
  ASSERT_TRUE(failing);
  {
    test::FileSizeLimit limit(64);
    writer.runAll();
  }
  std::optional<std::string> error = failing->wait(nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "Unable to save " + file.toStdString());
  EXPECT_FALSE(QFileInfo::exists(file + ".2.bak"));

  EXPECT_FALSE(saveLater("MacroPlay")) << "a save inside another call answers as it returns";
  EXPECT_TRUE(writer.held.empty()) << "and waited for its write";
  remoteCaller = false;
  shows.removeRecursively();
}

// A background writer held by its first job until the operator's save is
// given (a write of a file among the program's own), so that the remote
// saves given before it wait in its queue; notes the files in the order
// they are written.
struct GatedWriter : BackgroundWriter {
  std::unique_ptr<BackgroundWriter> inner = makeThreadWriter();
  std::atomic<bool> open{false};
  std::mutex mutex;
  QStringList written;
  GatedWriter() {
    inner->submit(
        [this] {
          while (!open) QThread::msleep(1);
          return true;
        },
        {});
  }
  ~GatedWriter() override { open = true; }
  void submit(Job job, Done done) override { inner->submit(std::move(job), std::move(done)); }
  void submitFor(Job job, Done done, bool remote, const QString& file) override {
    Job noted = [this, job = std::move(job), file] {
      const bool ok = job();
      std::lock_guard lock(mutex);
      written << QFileInfo(file).fileName();
      return ok;
    };
    inner->submitFor(std::move(noted), std::move(done), remote, file);
    if (!remote && !file.isEmpty()) open = true;
  }
  void waitIdle() override { inner->waitIdle(); }
  void waitOwnWrites() override { inner->waitOwnWrites(); }
  QStringList order() {
    std::lock_guard lock(mutex);
    return written;
  }
};

// Remote callers saving in a loop never hold the operator's own save
// behind theirs: it is written before the remote saves waiting for the
// writer, and those are answered once written after it.
TEST_F(PresetsFixture, TheOperatorsSaveIsWrittenBeforeRemoteSavesWaitingForTheWriter) {
  auto owned = std::make_unique<GatedWriter>();
  GatedWriter& writer = *owned;
  presets.setAutosaveTimers(virtualClock().factory(), std::move(owned));
  forgetRemoteWrites();
  QDir shows(Presets::remoteSaveFolders().first() + "/test-" +
             QUuid::createUuid().toString(QUuid::Id128));
  ASSERT_TRUE(shows.mkpath("."));
  const auto cleanup = qScopeGuard([&] { shows.removeRecursively(); });
  store.production = livelyProduction();
  const QString own = shows.filePath("show.brvp");
  store.production.presetPath = own.toStdString();

  std::vector<std::string> answers;
  std::vector<std::shared_ptr<LaterAnswer>> waiting;
  remoteCaller = true;
  for (const char* name : {"a.brvp", "b.brvp"}) {
    LaterAnswers later("SavePreset");
    ASSERT_TRUE(call("SavePreset", shows.filePath(name).toStdString()));
    waiting.push_back(later.take());
    ASSERT_TRUE(waiting.back());
    waiting.back()->whenDone([&answers](const std::string& error) { answers.push_back(error); });
  }
  remoteCaller = false;
  ASSERT_TRUE(call("SavePreset", ""));  // the operator's key: the open show's own file
  EXPECT_TRUE(test::readFile(own).contains("Camera")) << "written when the save returns";
  writer.waitIdle();
  EXPECT_EQ(writer.order(), (QStringList{"show.brvp", "a.brvp", "b.brvp"}));
  EXPECT_EQ(answers, (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(QFileInfo::exists(shows.filePath("b.brvp")));
}

TEST_F(PresetsFixture, ARemoteSaveWhoseCopyCannotBeMadeWritesNothing) {
  forgetRemoteWrites();
  QDir shows(Presets::remoteSaveFolders().first() + "/test-" +
             QUuid::createUuid().toString(QUuid::Id128));
  ASSERT_TRUE(shows.mkpath("."));
  const QString kept = shows.filePath("show.brvp");
  ASSERT_TRUE(test::writeFile(kept, "the operator's preset"));
  // Every name a copy may take is there already.
  ASSERT_TRUE(test::writeFile(kept + ".bak", ""));
  for (int n = 2; n <= 1000; ++n)
    ASSERT_TRUE(test::writeFile(kept + "." + QString::number(n) + ".bak", ""));
  remoteCaller = true;
  EXPECT_EQ(apiError("SavePreset", kept.toStdString()), "Unable to save " + kept.toStdString());
  remoteCaller = false;
  EXPECT_EQ(test::readFile(kept), "the operator's preset");
  shows.removeRecursively();
}

TEST_F(PresetsFixture, UndoBringsBackWhatARemoteOpenReplaced) {
  forgetOpens();  // what earlier tests left
  const auto preset = [this](const char* name, const char* title) {
    ProductionState p;
    InputState in;
    in.key = name;
    in.title = title;
    p.inputs.push_back(in);
    const QString file = remoteOpenable(name) + ".brvp";
    EXPECT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(p))));
    return file;
  };
  const QString own = preset("own", "the operator's");
  const QString theirs = preset("theirs", "the remote caller's");
  ASSERT_TRUE(call("OpenPreset", own.toStdString()));
  edit([](ProductionState& p) { p.inputs[0].title = "the operator's, edited"; });
  EXPECT_FALSE(canUndoOpen()) << "the operator's own open is no step";

  // Many remote opens, then the operator's Undo, step by step.
  remoteCaller = true;
  for (std::size_t i = 0; i < 2 * kKeptOpens + 3; ++i)
    ASSERT_TRUE(call("OpenPreset", (i % 2 ? own : theirs).toStdString()));
  remoteCaller = false;
  EXPECT_TRUE(canUndoOpen());
  std::vector<std::string> titles;
  while (undoOpen()) titles.push_back(store.production.inputs.at(0).title);
  ASSERT_FALSE(titles.empty());
  EXPECT_LE(titles.size(), 2 * kKeptOpens);
  EXPECT_EQ(titles.back(), "the operator's, edited") << "no number of remote opens pushes it out";
  EXPECT_EQ(store.production.presetPath, own.toStdString());

  // What the operator opens next is never replaced by an Undo.
  remoteCaller = true;
  ASSERT_TRUE(call("OpenPreset", theirs.toStdString()));
  remoteCaller = false;
  ASSERT_TRUE(canUndoOpen());
  ASSERT_TRUE(call("OpenPreset", own.toStdString()));
  EXPECT_FALSE(canUndoOpen());
}

// The show the way back keeps after a remote open has its input addresses
// on the shelf and is shared with its listeners unchanged: the Undo brings
// it back connecting with the whole address, the record on air again holds
// none of its secret, and a listener still holding the kept show (a writer
// that has not run yet) reads it as it was on air.
TEST_F(PresetsFixture, TheWayBackFromARemoteOpenConnectsWithTheWholeAddress) {
  forgetOpens();
  std::shared_ptr<const ProductionState> heldByListener;
  const int listener = addReplacedKeptListener(
      [&](std::shared_ptr<const ProductionState> kept) { heldByListener = std::move(kept); });
  const auto unlisten = qScopeGuard([&] { removeReplacedKeptListener(listener); });
  const std::string address = "rtsp://admin:cam-secret@10.0.0.5/live";
  InputState in = defaultInput("Stream", 1, "Cam");
  in.source.url = address;
  keepAddressSecret(in.source);
  shelveAddressSecret(in.source);
  store.production.inputs = {in};
  store.production.presetName = "the operator's";
  ProductionState other;
  other.inputs.push_back(defaultInput("Colour", 1, "Colour"));
  const QString theirs = remoteOpenable("theirs") + ".brvp";
  ASSERT_TRUE(test::writeFile(theirs, QByteArray::fromStdString(Presets::serialise(other))));

  remoteCaller = true;
  ASSERT_TRUE(call("OpenPreset", theirs.toStdString()));
  remoteCaller = false;
  ASSERT_TRUE(undoOpen());
  EXPECT_EQ(store.production.presetName, "the operator's");
  ASSERT_EQ(store.production.inputs.size(), 1u);
  EXPECT_EQ(connectAddress(store.production.inputs[0].source), address);
  const json record = store.production.inputs[0];
  EXPECT_EQ(record.dump().find("cam-secret"), std::string::npos) << record.dump();
  ASSERT_TRUE(heldByListener);
  EXPECT_EQ(heldByListener->presetName, "the operator's");
  ASSERT_EQ(heldByListener->inputs.size(), 1u);
  const json held = heldByListener->inputs[0];
  EXPECT_EQ(held.dump().find("cam-secret"), std::string::npos) << held.dump();
  EXPECT_EQ(connectAddress(heldByListener->inputs[0].source), address);
}

// The Last Preset's whole file after a readied remote open shares the
// blobs still as opened with the twin the open left, copying no part of
// them on the GUI thread, and holds what it holds after the same open not
// readied. A blob written since, even left as it was, is cut beside its
// parts and written as it stands; once no blob is still as opened the
// twin goes.
TEST_F(PresetsFixture, TheLastPresetAfterAReadiedOpenTakesTheBlobsFromTheirTwin) {
  forgetOpens();
  ProductionState show;
  show.inputs.push_back(defaultInput("Colour", 1, "Colour"));
  show.ext.write("rundown") = {{"segments", json::array({{{"id", "s1"}, {"name", "Opening"}}})}};
  show.ext.write("notes") = {{"text", "as opened"}};
  const QString file = remoteOpenable("twinned.brvp");
  ASSERT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(show))));
  const auto lastPreset = [this] {
    json doc = parseText(test::readFile(lastPath()).toStdString());
    doc.erase("saved");
    return doc;
  };

  remoteCaller = true;
  ASSERT_TRUE(call("OpenPreset", file.toStdString()));
  EXPECT_FALSE(presets.installedBlobsTwin()) << "an open not readied leaves no twin";
  presets.autosave();
  const json plain = lastPreset();

  openReadied(file);
  ASSERT_TRUE(presets.installedBlobsTwin());
  std::size_t before = presetSavePiecesCopied();
  presets.autosave();
  EXPECT_EQ(lastPreset(), plain);
  edit([](ProductionState& p) { p.inputs.at(0).title = "edited, the blobs not"; });
  presets.autosave();
  EXPECT_EQ(presetSavePiecesCopied(), before) << "no blob written since the open";
  EXPECT_EQ(lastPreset()["state"]["inputs"][0]["title"], "edited, the blobs not");

  // A blob written but left as it was shares its parts.
  edit([](ProductionState& p) { (void)p.ext.write("rundown"); });
  presets.autosave();
  EXPECT_EQ(presetSavePiecesCopied(), before);
  EXPECT_EQ(lastPreset()["state"]["ext"], plain["state"]["ext"]);
  EXPECT_TRUE(presets.installedBlobsTwin()) << "the notes are still as opened";

  // The edited blob is copied once: by the way back's take that weighs the
  // remote caller's edit, or by the save.
  const std::size_t takesBefore = waybackPartsCopied();
  edit([](ProductionState& p) { p.ext.write("notes")["text"] = "edited"; });
  presets.autosave();
  EXPECT_EQ(presetSavePiecesCopied() - before + (waybackPartsCopied() - takesBefore), 1u);
  const json edited = lastPreset();
  EXPECT_EQ(edited["state"]["ext"]["notes"]["text"], "edited");
  EXPECT_EQ(edited["state"]["ext"]["rundown"], plain["state"]["ext"]["rundown"]);
  EXPECT_FALSE(presets.installedBlobsTwin()) << "no blob is still as opened";

  edit([](ProductionState& p) { p.ext.write("rundown")["segments"][0]["name"] = "Changed"; });
  presets.autosave();
  EXPECT_EQ(lastPreset()["state"]["ext"]["rundown"]["segments"][0]["name"], "Changed");
  remoteCaller = false;
  forgetOpens();
}

// The Last Preset's whole file of a long show, opened readied and with
// secrets of every kind, is put together on the writer from parts the GUI
// thread shares with the way back, the last copy and the opened show's
// twin: after the open, a rename, one row's edit and no change, it copies
// the inputs that hold secrets and the one renamed, and a chunk or two of
// the rundown, and every file is byte for byte what a whole copy of the
// show writes (its secrets kept on the Last Preset's shelf, its unsaved
// flag, its time).
TEST_F(PresetsFixture, TheLastPresetsWholeFileOfABigShowIsTheWholeCopysDocument) {
  forgetOpens();
  ProductionState show = test::twentyMegabyteShow();
  const ProductionState lively = livelyProduction();
  show.inputs.push_back(lively.inputs[0]);  // an SRT pass phrase
  show.inputs.push_back(lively.inputs[1]);  // a call's passwords
  InputState camera = defaultInput("Stream", 93, "Camera");
  camera.source.url = "rtsp://admin:hunter2@10.0.0.9/live";  // kept apart
  show.inputs.push_back(camera);
  show.streamingDestinations = lively.streamingDestinations;
  show.ext.write("notes") = {{"text", "as opened"}};
  openReadiedByATcpCaller(std::move(show), "big-last.brvp");
  ASSERT_TRUE(presets.installedBlobsTwin());

  struct Case {
    const char* change;
    std::function<void(ProductionState&)> edit;
    std::size_t inputs;     // copied: the one edited and the three with secrets
    std::size_t piecesMax;  // of the rundown
    bool twinned;           // a blob is still as opened
  } const cases[] = {
      {"the open", nullptr, 3, 0, true},
      {"a rename", [](ProductionState& p) { p.inputs[5].title = "Renamed"; }, 4, 0, true},
      {"one row's edit",
       [](ProductionState& p) { p.ext.write("rundown")["segments"][25000]["name"] = "Edited"; }, 3,
       2, true},
      {"nothing", [](ProductionState&) {}, 3, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    if (c.edit) edit(c.edit);
    const std::size_t inputsBefore = presetSaveInputsCopied();
    const std::size_t piecesBefore = presetSavePiecesCopied();
    presets.autosave();  // as a flush writes it
    EXPECT_EQ(presetSaveInputsCopied() - inputsBefore, c.inputs);
    EXPECT_LE(presetSavePiecesCopied() - piecesBefore, c.piecesMax);
    EXPECT_EQ(static_cast<bool>(presets.installedBlobsTwin()), c.twinned);
    const std::string bytes = test::readFile(lastPath()).toStdString();
    EXPECT_TRUE(bytes == wholeCopysBytes(bytes, SecretShelf::LastPreset))
        << "the file is not the whole copy's";
    for (const char* secret : kSecrets) EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    EXPECT_EQ(bytes.find("hunter2"), std::string::npos);
  }
  PresetDocument read = readPresetDocument(test::readFile(lastPath()).toStdString(), true);
  EXPECT_TRUE(read.unsaved);
  ProductionState& back = read.production;
  restorePresetSecrets(back, CredentialStore::get(), SecretShelf::LastPreset, lastPath());
  ASSERT_EQ(back.inputs.size(), 93u);
  EXPECT_EQ(back.inputs[90].source.srt->passphrase, "srt-pass-secret");
  EXPECT_EQ(connectAddress(back.inputs[92].source), "rtsp://admin:hunter2@10.0.0.9/live");
  EXPECT_EQ(back.ext["rundown"]["segments"][25000]["name"], "Edited");
  forgetOpens();
}

// The twin of the show an open replaces is as long as that show: it is let
// go on the freeing worker, never on the GUI thread, and the new show's
// twin is the one kept.
TEST_F(PresetsFixture, TheReplacedShowsTwinIsFreedOnTheFreeingWorker) {
  forgetOpens();
  const auto preset = [this](const char* name) {
    ProductionState show;
    show.inputs.push_back(defaultInput("Colour", 1, name));
    show.ext.write("rundown") = {{"title", name}};
    const QString file = remoteOpenable(name) + ".brvp";
    EXPECT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(show))));
    return file;
  };
  const QString first = preset("first"), second = preset("second");
  remoteCaller = true;
  openReadied(first);
  std::weak_ptr<const WaybackPrepared> firstTwin = presets.installedBlobsTwin();
  ASSERT_FALSE(firstTwin.expired());

  // The worker is held busy while the next show is installed.
  std::promise<void> release = holdFreeingWorker();
  openReadied(second);
  EXPECT_FALSE(firstTwin.expired()) << "the replaced twin waits for the worker";
  ASSERT_TRUE(presets.installedBlobsTwin());
  EXPECT_EQ(waybackBlobOf(*presets.installedBlobsTwin()->blobs.at("rundown").parts)["title"],
            "second");
  release.set_value();
  EXPECT_TRUE(test::waitFor([&] { return firstTwin.expired(); }));
  remoteCaller = false;
  forgetOpens();
}

// The way back's parts of a show a remote caller's open readied are made
// where it was read: the first checkpoint of the opened show copies only
// the input that names a secret, and restores as the show opened, its
// secret back from the credential store.
TEST_F(PresetsFixture, TheFirstCheckpointAfterAReadiedOpenSharesThePartsMadeWhereItWasRead) {
  forgetOpens();
  resetCheckpoints();
  openReadiedByATcpCaller(showWithASecret(), "prepared.brvp");
  expectTheFirstCheckpointCopiesOnlyTheSecretInput();
  forgetOpens();
  resetCheckpoints();
}

// What a save or a whole Last Preset write of a changed show cut anew, the
// way back takes as a checkpoint would have: the next checkpoint copies
// none of it again, only the inputs that keep secrets, which the way back
// keeps under references of its own, and it restores as the show stands,
// its secrets back. A save leaves those references as they were.
TEST_F(PresetsFixture, TheCheckpointAfterASaveSharesWhatTheSaveCopied) {
  forgetOpens();
  resetCheckpoints();
  ProductionState show = showWithASecret();
  json rows = json::array();
  for (int i = 0; i < 5000; ++i) rows.push_back({{"id", i}, {"name", "Row " + std::to_string(i)}});
  show.ext.write("rundown") = {{"segments", rows}};
  InputState camera = defaultInput("Stream", 4, "Camera");
  camera.source.url = "rtsp://admin:hunter2@10.0.0.9/live";  // kept apart
  show.inputs.push_back(camera);
  store.production = std::move(show);
  shelveAddresses(store.production);
  const QString file = path("shared.brvp");
  const auto save = [&] { presets.save(file); };
  const auto writeLast = [&] { presets.autosave(); };  // as a flush writes it

  const struct {
    const char* what;
    std::function<void()> write;
    std::function<void(ProductionState&)> edit;
    // By the checkpoint after it: the inputs that keep secrets the first
    // time, and none once the way back holds them as they are.
    std::size_t copied;
  } cases[] = {
      {"the first save", save, nullptr, 2},
      {"a rename, saved", save, [](ProductionState& p) { p.inputs[1].title = "Renamed"; }, 0},
      {"a row's edit, saved", save,
       [](ProductionState& p) { p.ext.write("rundown")["segments"][2500]["name"] = "Edited"; }, 0},
      {"a rename, the Last Preset written", writeLast,
       [](ProductionState& p) { p.inputs[0].title = "Renamed too"; }, 0},
      {"a row's edit, the Last Preset written", writeLast,
       [](ProductionState& p) { p.ext.write("rundown")["segments"][10]["name"] = "Edited too"; },
       0},
  };
  std::string phraseRef;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.edit) edit(c.edit);
    c.write();
    const std::size_t copied = waybackPartsCopied();
    noteOperatorActed();
    const QString kept = checkpointBeforeRemoteChange();
    ASSERT_FALSE(kept.isEmpty());
    waitForCheckpoints();
    EXPECT_EQ(waybackPartsCopied() - copied, c.copied) << "nothing the write copied";
    ProductionState back = readPresetDocument(checkpointText(kept).toStdString()).production;
    ASSERT_EQ(back.inputs.size(), 4u);
    ASSERT_TRUE(back.inputs[2].source.srt);
    // The way back's own reference to the pass phrase, the same while the
    // phrase is.
    if (phraseRef.empty()) phraseRef = back.inputs[2].source.srt->passphraseRef;
    EXPECT_FALSE(phraseRef.empty());
    EXPECT_EQ(back.inputs[2].source.srt->passphraseRef, phraseRef);
    restorePresetSecrets(back, CredentialStore::get(), SecretShelf::Preset, kept);
    EXPECT_TRUE(back.ext.all() == store.production.ext.all());
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(back.inputs[i].title, store.production.inputs.list()[i].title);
    EXPECT_EQ(back.inputs[2].source.srt->passphrase, "the-phrase");
    EXPECT_EQ(connectAddress(back.inputs[3].source), "rtsp://admin:hunter2@10.0.0.9/live");
  }
  resetCheckpoints();
}

// A show read on the GUI thread (a start's Last Preset, the operator's own
// open, a remote caller's open that was not read ahead) has its way back's
// parts made, and named, as it is installed: the first checkpoint copies
// only the input that names a secret, also where the open marked the
// caller's items in a blob, and restores as the show was installed, its
// secret back. After a restart a remote caller's change below the floor is
// judged by those names: kept when the way back holds the show, refused
// when it lacks a part, and no part is named on the GUI thread for it.
TEST_F(PresetsFixture, AShowOpenedOnTheGuiThreadHasThePartsOfItsFirstCheckpointMadeAsItOpened) {
  forgetOpens();
  resetCheckpoints();
  const auto presetFile = [&](const char* name, const std::string& title) {
    ProductionState show = showWithASecret(title);
    keepPresetSecrets(show, CredentialStore::get(), SecretShelf::Preset);
    const QString file = remoteOpenable(name);
    EXPECT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(show))));
    return file;
  };
  const QString file = presetFile("opened-here.brvp", "Colour");
  addProductionMarker("rundown rows", [](ProductionState& production, CallOrigin author) {
    markBlobItems(production, "rundown", "segments", author);
  });
  const auto unmark = qScopeGuard([] { removeProductionMarker("rundown rows"); });

  const struct {
    const char* what;
    std::function<void()> open;
  } opens[] = {
      {"a start, the Last Preset",
       [&] {
         store.production = showWithASecret();
         store.bumpEditRevision();
         presets.flushLast();
         resetCheckpoints();
         store.production = ProductionState();
         presets.open(lastPath(), true);
       }},
      {"the operator's open", [&] { presets.open(file, false); }},
      {"a remote caller's open not read ahead, marking the rundown's rows",
       [&] {
         remoteCaller = true;
         callOrigin = CallOrigin::Tcp;
         EXPECT_TRUE(call("OpenPreset", file.toStdString()));
         remoteCaller = false;
         callOrigin = CallOrigin::Remote;
       }},
  };
  for (const auto& open : opens) {
    SCOPED_TRACE(open.what);
    resetCheckpoints();
    open.open();
    waitForCheckpoints();
    ASSERT_EQ(store.production.inputs.size(), 3u);
    expectTheFirstCheckpointCopiesOnlyTheSecretInput();
  }
  EXPECT_EQ(store.production.ext["rundown"]["segments"][0].value("origin", ""), "tcp")
      << "the remote caller's open marked the rows before its parts were made";

  // Restarts, each opening a show below the floor: the way back holds the
  // first (the checkpoints above kept it), not the second's renamed input.
  store.settings.web.remoteFreeSpaceMB = 1024;
  setFreeSpaceProbe([](const QString&) { return std::int64_t(900'000'000); });
  const auto roomy = qScopeGuard([this] {
    setFreeSpaceProbe(test::diskWithRoom);
    store.settings.web.remoteFreeSpaceMB = WebSettings{}.remoteFreeSpaceMB;
  });
  const QString renamed = presetFile("renamed.brvp", "Renamed in the file");
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "a show the way back holds" : "a show with a part it lacks");
    resetCheckpoints();
    presets.open(held ? file : renamed, false);
    const std::size_t named = waybackPartsNamed();
    bool refused = false;
    remoteCaller = true;
    try {
      store.update([](ProductionState& p) { p.inputs[1].title = "a remote caller's"; }, true);
    } catch (const ApiRefusal&) {
      refused = true;
    }
    remoteCaller = false;
    EXPECT_EQ(refused, !held);
    EXPECT_EQ(store.production.inputs.list()[1].title, held ? "a remote caller's" : "Second");
    EXPECT_EQ(waybackPartsNamed(), named) << "the parts were named as the show was opened";
    waitForCheckpoints();
  }
  forgetOpens();
  resetCheckpoints();
}

// The steps an install and a writer's copy take over every input reach for
// writing only the inputs they change: an input with no secret and marked
// already keeps its revision, by which the frame plans, the way back and
// the kept shows' sizes skip it; an input with a secret is still handled.
TEST_F(PresetsFixture, SecretAndMarkingStepsKeepTheRevisionsOfTheInputsTheyLeaveAlone) {
  ProductionState p;
  p.inputs.push_back(defaultInput("Colour", 1, "Plain"));
  p.inputs.push_back(defaultInput("Colour", 2, "Also plain"));
  InputState cam = defaultInput("Stream", 3, "Camera");
  cam.source.url = "rtsp://admin:hunter2@10.0.0.9/live";
  p.inputs.push_back(cam);
  markRemoteProduction(p, CallOrigin::Tcp);
  const auto plainRevisions = [&p] {
    return std::vector<std::uint64_t>{p.inputs.revision(0), p.inputs.revision(1)};
  };
  const QString file = remoteOpenable("secrets.brvp");
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"restoring a preset's secrets",
       [&] { restorePresetSecrets(p, CredentialStore::get(), SecretShelf::Preset, file); }},
      {"shelving the addresses", [&] { shelveAddresses(p); }},
      {"revealing them", [&] { revealAddresses(p); }},
      {"keeping the secrets",
       [&] { keepPresetSecrets(p, CredentialStore::get(), SecretShelf::LastPreset); }},
      {"marking again for the same caller",
       [&] { markRemoteProductionBesideMarkers(p, CallOrigin::Tcp); }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    const std::vector<std::uint64_t> before = plainRevisions();
    step();
    EXPECT_EQ(plainRevisions(), before);
  }
  EXPECT_EQ(p.inputs[2].source.url, std::optional<std::string>("rtsp://***@10.0.0.9/live"))
      << "the camera's address was still kept apart";
  EXPECT_EQ(connectAddress(p.inputs[2].source), "rtsp://admin:hunter2@10.0.0.9/live");
  // Marked for another caller, every input is written.
  const std::uint64_t plain = p.inputs.revision(0);
  markRemoteProductionBesideMarkers(p, CallOrigin::Http);
  EXPECT_NE(p.inputs.revision(0), plain);
  EXPECT_EQ(inputOrigin(p.inputs[0].source).surface(), CallOrigin::Surface::Http);
}

// A save to the show's own file gives the live show the references its
// secrets were written under, and writes nothing else: the inputs without
// secrets keep their revisions, and so does every input on a save that
// changes no reference, so that the way back's next take copies none.
TEST_F(PresetsFixture, ASaveAdoptsTheSecretsReferencesWritingOnlyTheInputsTheyChange) {
  store.production = livelyProduction();
  store.production.inputs.push_back(defaultInput("Colour", 4, "Plain"));
  const QString file = path("refs.brvp");
  WaybackShows shows;
  (void)shows.take(store.production, CredentialStore::get());
  const auto revisions = [this] {
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < store.production.inputs.size(); ++i)
      out.push_back(store.production.inputs.revision(i));
    return out;
  };
  const std::vector<std::uint64_t> before = revisions();
  presets.save(file);
  ASSERT_EQ(store.production.presetPath, file.toStdString());
  const std::vector<std::uint64_t> firstSave = revisions();
  const ProductionState written = readPresetDocument(test::readFile(file).toStdString()).production;
  const std::vector<InputState>& live = std::as_const(store.production.inputs).list();
  ASSERT_EQ(written.inputs.size(), live.size());
  for (std::size_t i = 0; i < live.size(); ++i) {
    SCOPED_TRACE(live[i].key);
    if (!inputMayHoldSecrets(live[i])) {
      EXPECT_EQ(firstSave[i], before[i]);
      continue;
    }
    EXPECT_NE(firstSave[i], before[i]) << "its references are new";
    const InputState& w = written.inputs.list()[i];
    if (live[i].source.srt) {
      EXPECT_FALSE(live[i].source.srt->passphraseRef.empty());
      EXPECT_EQ(live[i].source.srt->passphraseRef, w.source.srt->passphraseRef);
      EXPECT_EQ(live[i].source.srt->passphrase, "srt-pass-secret");
    }
    if (live[i].source.call) {
      EXPECT_EQ(live[i].source.call->passwordRef, w.source.call->passwordRef);
      EXPECT_EQ(live[i].source.call->connectPasswordRef, w.source.call->connectPasswordRef);
    }
  }
  ASSERT_FALSE(written.streamingDestinations.empty());
  EXPECT_EQ(store.production.streamingDestinations[0].keyRef,
            written.streamingDestinations[0].keyRef);
  (void)shows.take(store.production, CredentialStore::get());

  // The same references again: nothing is written, nothing is copied.
  presets.save(file);
  EXPECT_EQ(revisions(), firstSave);
  EXPECT_EQ(shows.take(store.production, CredentialStore::get()).inputsCopied, 0u);
}

// Installing a whole show moves the stamp of every blob, whether the open
// was readied or not; Undo of the open puts back the show it replaced,
// each blob with the stamp it had, so that an equal stamp still holds the
// blob it was taken with.
TEST_F(PresetsFixture, AnOpenMovesEveryBlobsStampAndUndoPutsBackTheReplacedOnes) {
  forgetOpens();
  ProductionState show;
  show.inputs.push_back(defaultInput("Colour", 1, "Colour"));
  show.ext.set("rundown", {{"segments", json::array({{{"id", "s1"}, {"name", "Opened"}}})}});
  const QString file = remoteOpenable("stamps.brvp");
  ASSERT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(show))));
  store.production.ext.set("rundown", {{"segments", json::array({{{"id", "s0"}}})}});
  store.production.ext.set("notes", {{"text", "the operator's"}});
  const ProductionBlobs operators = store.production.ext;

  remoteCaller = true;
  for (const bool readied : {false, true}) {
    SCOPED_TRACE(readied ? "readied" : "not readied");
    if (readied)
      openReadied(file);
    else
      ASSERT_TRUE(call("OpenPreset", file.toStdString()));
    for (const char* key : {"rundown", "notes"})
      EXPECT_NE(store.production.ext.revision(key), operators.revision(key)) << key;
    EXPECT_EQ(store.production.ext["rundown"]["segments"][0]["name"], "Opened");
    ASSERT_TRUE(undoOpen());
    EXPECT_EQ(store.production.ext, operators.all());
    for (const char* key : {"rundown", "notes"})
      EXPECT_EQ(store.production.ext.revision(key), operators.revision(key)) << key;
  }
  presets.replace(ProductionState());
  EXPECT_NE(store.production.ext.revision("rundown"), operators.revision("rundown"));
  remoteCaller = false;
  forgetOpens();
}

// A remote caller's open readied before it runs (its file read and parsed
// on another thread) installs what the open alone installs, keeps the show
// it replaces for Undo, and fails with the same answer; only plain preset
// files a remote caller may read are readied.
TEST_F(PresetsFixture, ARemoteOpenReadiedOffTheGuiThreadOpensAsTheOpenAlone) {
  forgetOpens();
  ProductionState show;
  InputState in;
  in.key = "readied";
  in.title = "read on the preparing thread";
  show.inputs.push_back(in);
  show.ext.write("rundown") = {{"segments", json::array({{{"id", "s1"}, {"name", "Opening"}}})}};
  // The files lie in a folder remote callers may open presets from (the
  // fixture's folder is the data folder, which is never theirs).
  QTemporaryDir shared;
  store.settings.web.remoteFolders = {shared.path().toStdString()};
  const QString file = shared.filePath("readied.brvp");
  ASSERT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(show))));
  const QString broken = shared.filePath("broken.brvp");
  ASSERT_TRUE(test::writeFile(broken, "{\"format\": \"Brivane-preset\", \"state\": [1, 2"));

  remoteCaller = true;
  ASSERT_TRUE(call("OpenPreset", file.toStdString()));
  const ProductionState alone = store.production;
  store.production.presetName = "the operator's";
  const auto readiedCall = [](const QString& target) {
    const std::shared_ptr<PreparedCall> readied =
        prepareCall(makeCall("OpenPreset", "", target.toStdString()), CallOrigin::Tcp);
    if (readied) std::thread([&] { readied->run(); }).join();
    return readied;
  };
  {
    const std::shared_ptr<PreparedCall> readied = readiedCall(file);
    ASSERT_TRUE(readied);
    const RunPrepared scope(readied);
    ASSERT_TRUE(call("OpenPreset", file.toStdString()));
    EXPECT_FALSE(takePreparedCall("OpenPreset", file.toStdString())) << "the open took it";
  }
  EXPECT_EQ(store.production.inputs.size(), 1u);
  EXPECT_EQ(store.production.inputs.at(0).title, alone.inputs.at(0).title);
  EXPECT_EQ(store.production.ext, alone.ext);
  EXPECT_EQ(store.production.presetPath, alone.presetPath);
  EXPECT_EQ(store.production.presetName, alone.presetName);
  ASSERT_TRUE(canUndoOpen());
  EXPECT_EQ(undoOpenName(), "the operator's");
  {
    const std::shared_ptr<PreparedCall> readied = readiedCall(broken);
    ASSERT_TRUE(readied);
    const RunPrepared scope(readied);
    EXPECT_EQ(apiError("OpenPreset", broken.toStdString()),
              "Unable to open " + broken.toStdString());
  }
  EXPECT_EQ(store.production.presetName, alone.presetName) << "a failed open changes nothing";
  remoteCaller = false;
  ASSERT_TRUE(undoOpen());
  EXPECT_EQ(store.production.presetName, "the operator's");
  EXPECT_EQ(store.production.ext, alone.ext) << "what was kept is the show as it was";

  // The Last Preset likewise.
  presets.autosave();
  store.production.inputs.at(0).title = "edited after the Last Preset";
  remoteCaller = true;
  {
    const std::shared_ptr<PreparedCall> readied =
        prepareCall(makeCall("LastPreset"), CallOrigin::Tcp);
    ASSERT_TRUE(readied);
    std::thread([&] { readied->run(); }).join();
    const RunPrepared scope(readied);
    ASSERT_TRUE(call("LastPreset"));
    EXPECT_FALSE(takePreparedCall("LastPreset", lastPath().toStdString())) << "the open took it";
  }
  remoteCaller = false;
  EXPECT_EQ(store.production.inputs.at(0).title, alone.inputs.at(0).title);

  // Read by the open itself: a local caller's, bundles and paths it refuses.
  ASSERT_TRUE(test::writeFile(path("show.brvpz"), "bundle"));
  EXPECT_FALSE(prepareCall(makeCall("OpenPreset", "", file.toStdString()), CallOrigin::Local));
  for (const QString& other :
       {path("show.brvpz"), QString("relative.brvp"), path("missing.brvp"), path("notes.txt")})
    EXPECT_FALSE(prepareCall(makeCall("OpenPreset", "", other.toStdString()), CallOrigin::Tcp))
        << other.toStdString();
  // Nor is a preset read ahead of a call that would refuse it: outside the
  // folders remote callers may open presets from, and in the data folder.
  QTemporaryDir outside;
  const QString stray = outside.filePath("stray.brvp");
  const QString own = Paths::dataDir() + "/own.brvp";
  for (const QString& refused : {stray, own}) {
    ASSERT_TRUE(test::writeFile(refused, QByteArray::fromStdString(Presets::serialise(show))));
    EXPECT_FALSE(prepareCall(makeCall("OpenPreset", "", refused.toStdString()), CallOrigin::Tcp))
        << refused.toStdString();
  }
  QFile::remove(own);
  EXPECT_EQ(preparedCallsWaiting(), 0u);
  store.settings.web.remoteFolders = WebSettings{}.remoteFolders;
}

// A remote caller's file is judged as it is opened, on the thread that
// reads it: a preset swapped for a link to a show outside the folders after
// the open was readied (or its folder swapped for a link to another
// folder), as a local program or a synced folder may do, opens nothing of
// that show; the same link named at the call's own time is refused too.
TEST_F(PresetsFixture, AFileSwappedForALinkAfterItsCheckIsNotTheFileRead) {
  forgetOpens();
  const auto showOf = [](const char* title) {
    ProductionState show;
    InputState in;
    in.key = title;
    in.title = title;
    show.inputs.push_back(in);
    return QByteArray::fromStdString(Presets::serialise(show));
  };
  QTemporaryDir shared, outside;
  store.settings.web.remoteFolders = {shared.path().toStdString()};
  ASSERT_TRUE(test::writeFile(outside.filePath("sw.brvp"), showOf("OUTSIDE")));
  ASSERT_TRUE(QDir().mkpath(shared.filePath("deck")));
  store.production.presetName = "the operator's";
  remoteCaller = true;
  struct Swap {
    const char* what;
    QString named;  // the file the caller names
    std::function<void()> swap;
  } swaps[] = {
      {"the file", shared.filePath("sw.brvp"),
       [&] {
         QFile::remove(shared.filePath("sw.brvp"));
         ASSERT_TRUE(QFile::link(outside.filePath("sw.brvp"), shared.filePath("sw.brvp")));
       }},
      {"its folder", shared.filePath("deck/sw.brvp"),
       [&] {
         ASSERT_TRUE(QDir(shared.filePath("deck")).removeRecursively());
         ASSERT_TRUE(QFile::link(outside.path(), shared.filePath("deck")));
       }},
  };
  for (const Swap& c : swaps) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test::writeFile(c.named, showOf("INSIDE")));
    const std::shared_ptr<PreparedCall> readied =
        prepareCall(makeCall("OpenPreset", "", c.named.toStdString()), CallOrigin::Tcp);
    ASSERT_TRUE(readied) << "a plain preset inside the folders is readied";
    c.swap();
    std::thread([&] { readied->run(); }).join();
    {
      const RunPrepared scope(readied);
      EXPECT_EQ(apiError("OpenPreset", c.named.toStdString()),
                "Unable to open " + c.named.toStdString());
    }
    EXPECT_EQ(store.production.presetName, "the operator's") << "nothing of the outside show";
    // Named at the call's own time, with nothing readied.
    EXPECT_EQ(apiError("OpenPreset", c.named.toStdString()),
              "Unable to open " + c.named.toStdString());
    EXPECT_EQ(store.production.presetName, "the operator's");
  }
  // A link that stays inside the folders still opens.
  ASSERT_TRUE(test::writeFile(shared.filePath("real.brvp"), showOf("INSIDE")));
  ASSERT_TRUE(QFile::link(shared.filePath("real.brvp"), shared.filePath("alias.brvp")));
  ASSERT_TRUE(call("OpenPreset", shared.filePath("alias.brvp").toStdString()));
  ASSERT_EQ(store.production.inputs.size(), 1u);
  EXPECT_EQ(store.production.inputs.at(0).title, "INSIDE");
  remoteCaller = false;
  EXPECT_EQ(preparedCallsWaiting(), 0u);
  store.settings.web.remoteFolders = WebSettings{}.remoteFolders;
}

// A remote caller's preset is opened once, judged as it stands open and
// read from that descriptor, whether its open was readied on another thread
// or runs at the call's own time: a second open by its name would read
// whatever the name leads to by then (a link swapped in after the check).
TEST_F(PresetsFixture, ARemoteCallersPresetIsOpenedOnceAndReadFromThatDescriptor) {
  forgetOpens();
  QTemporaryDir shared;
  store.settings.web.remoteFolders = {shared.path().toStdString()};
  ProductionState show;
  InputState in;
  in.key = in.title = "INSIDE";
  show.inputs.push_back(in);
  const QString file = shared.filePath("once.brvp");
  ASSERT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(show))));
  remoteCaller = true;
  const auto opensDuring = [&](const std::function<void()>& open) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    // Reads and closes are watched too: two opens in a row with nothing
    // between would be told as one event.
    EXPECT_GE(::inotify_add_watch(watch, QFile::encodeName(file).constData(),
                                  IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE),
              0);
    open();
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
      for (char* at = events; at < events + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        opens += (event->mask & IN_OPEN) != 0;
        at += sizeof(inotify_event) + event->len;
      }
    ::close(watch);
    return opens;
  };
  EXPECT_EQ(opensDuring([&] { openReadied(file); }), 1) << "a readied open";
  ASSERT_EQ(store.production.inputs.size(), 1u);
  EXPECT_EQ(store.production.inputs.at(0).title, "INSIDE");
  bool opened = false;
  EXPECT_EQ(opensDuring([&] { opened = call("OpenPreset", file.toStdString()); }), 1)
      << "an open at the call's own time";
  EXPECT_TRUE(opened);
  remoteCaller = false;
  EXPECT_EQ(preparedCallsWaiting(), 0u);
  store.settings.web.remoteFolders = WebSettings{}.remoteFolders;
}

// A readied open reads the modules' blobs on the preparing thread as well:
// while its production is installed a module takes what was read from its
// own blob, once; another blob of the same value, or an open that was not
// readied, has nothing to take.
TEST_F(PresetsFixture, BlobsReadAheadOfAReadiedOpenAreTakenOnceForTheirOwnBlob) {
  forgetOpens();
  ProductionState show;
  show.ext.write("probe") = {{"rows", json::array({1, 2, 3})}};
  QTemporaryDir shared;
  store.settings.web.remoteFolders = {shared.path().toStdString()};
  const QString file = shared.filePath("probe.brvp");
  ASSERT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(show))));
  const std::thread::id gui = std::this_thread::get_id();
  std::atomic<bool> readOnGui{false};
  setBlobReader("probe", [gui, &readOnGui](const json& blob) {
    if (std::this_thread::get_id() == gui) readOnGui = true;
    return std::any(int(blob.at("rows").size()));
  });
  std::vector<std::string> taken;
  const QMetaObject::Connection installed = QObject::connect(&presets, &Presets::loaded, [&] {
    const json& blob = presetExtRef("probe");
    const auto shown = [](std::any value) {
      return value.has_value() ? std::to_string(std::any_cast<int>(value)) : std::string("-");
    };
    taken.push_back(shown(takeBlobRead("probe", json(blob))));
    taken.push_back(shown(takeBlobRead("probe", blob)));
    taken.push_back(shown(takeBlobRead("probe", blob)));
  });

  remoteCaller = true;
  openReadied(file);
  ASSERT_TRUE(call("OpenPreset", file.toStdString()));
  remoteCaller = false;
  QObject::disconnect(installed);
  removeBlobReader("probe");
  store.settings.web.remoteFolders = WebSettings{}.remoteFolders;

  EXPECT_EQ(taken, (std::vector<std::string>{"-", "3", "-", "-", "-", "-"}));
  EXPECT_FALSE(readOnGui);
  EXPECT_EQ(store.production.ext, show.ext);
}

// What is read ahead of a remote caller's open carries the caller as the
// author of the blob's items, as the install marks them: a module that
// takes it runs those items as the caller's.
TEST_F(PresetsFixture, BlobsReadAheadOfARemoteOpenCarryTheCallerAsTheirItemsAuthor) {
  forgetOpens();
  ProductionState show;
  show.ext.write("probe") = {{"items", json::array({json::object(), json::object()})}};
  QTemporaryDir shared;
  store.settings.web.remoteFolders = {shared.path().toStdString()};
  const QString file = shared.filePath("probe.brvp");
  ASSERT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(show))));
  addProductionMarker("probe", [](ProductionState& production, CallOrigin author) {
    markBlobItems(production, "probe", "items", author);
  });
  setBlobReader("probe", [](const json& blob) {
    std::vector<bool> remote;
    for (const json& item : blob.at("items"))
      remote.push_back(CallOrigin::fromName(item.value("origin", std::string("local"))).remote());
    return std::any(remote);
  });
  std::vector<bool> taken;
  const QMetaObject::Connection installed = QObject::connect(&presets, &Presets::loaded, [&] {
    const std::any read = takeBlobRead("probe", presetExtRef("probe"));
    if (read.has_value()) taken = std::any_cast<std::vector<bool>>(read);
  });
  remoteCaller = true;
  openReadied(file);
  remoteCaller = false;
  QObject::disconnect(installed);
  removeBlobReader("probe");
  removeProductionMarker("probe");
  store.settings.web.remoteFolders = WebSettings{}.remoteFolders;
  EXPECT_EQ(taken, (std::vector<bool>{true, true}));
}

// The items of a show read ahead for a remote caller are marked as that
// caller's where it was read: the install walks them again only for another
// caller.
TEST_F(PresetsFixture, AShowReadAheadForItsCallerIsMarkedOnceOffTheGuiThread) {
  forgetOpens();
  ProductionState show;
  show.ext.write("probe") = {{"items", json::array({json::object(), json::object()})}};
  const QString file = remoteOpenable("marked.brvp");
  ASSERT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(show))));
  const std::thread::id gui = std::this_thread::get_id();
  std::atomic<int> onGui{0};
  addProductionMarker("probe", [&](ProductionState& production, CallOrigin author) {
    if (std::this_thread::get_id() == gui) ++onGui;
    markBlobItems(production, "probe", "items", author);
  });
  const struct {
    CallOrigin caller;  // the show is read ahead for a TCP caller
    int markedOnGui;
    const char* origin;
  } cases[] = {{CallOrigin::Tcp, 0, "tcp"}, {CallOrigin::Http, 1, "http"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    callOrigin = c.caller;
    onGui = 0;
    remoteCaller = true;
    openReadied(file);
    remoteCaller = false;
    EXPECT_EQ(onGui.load(), c.markedOnGui);
    for (const json& item : store.production.ext["probe"]["items"])
      EXPECT_EQ(item["origin"], c.origin);
  }
  removeProductionMarker("probe");
  callOrigin = CallOrigin::Remote;
  forgetOpens();
}

// What remote opens keep stays within its byte budget however many come,
// the remote callers' shows going first; the newest of the operator's work
// stays beyond it, so Undo still ends at the operator's show.
TEST_F(PresetsFixture, KeptOpensStayWithinTheirByteBudget) {
  forgetOpens();
  const auto preset = [this](const char* name, const char* title) {
    ProductionState p;
    InputState in;
    in.key = name;
    in.title = title;
    p.inputs.push_back(in);
    p.ext.write("rundown") = {
        {"title", std::string(300000, 'r')}};  // a show's blob, kept as it stands
    const QString file = remoteOpenable(name) + ".brvp";
    EXPECT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(p))));
    return file;
  };
  const QString own = preset("own", "the operator's");
  const QString first = preset("first", "one remote caller's");
  const QString second = preset("second", "another remote caller's");
  ASSERT_TRUE(call("OpenPreset", own.toStdString()));
  edit([](ProductionState& p) { p.inputs[0].title = "the operator's, edited"; });

  constexpr std::size_t budget = 1 << 20;  // room for three of these shows
  setKeptOpenBytes(budget);
  remoteCaller = true;
  ASSERT_TRUE(call("OpenPreset", first.toStdString()));
  const std::size_t one = keptOpensBytes();
  EXPECT_GT(one, 300000u) << "a show's blob counts";
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(call("OpenPreset", (i % 2 ? first : second).toStdString()));
    EXPECT_LE(keptOpensBytes(), budget) << i;
  }
  remoteCaller = false;
  std::vector<std::string> titles;
  while (undoOpen()) titles.push_back(store.production.inputs.at(0).title);
  ASSERT_GE(titles.size(), 2u);
  EXPECT_LE(titles.size(), budget / one);
  EXPECT_EQ(titles.back(), "the operator's, edited");

  // A budget smaller than one show keeps the operator's alone.
  ASSERT_TRUE(call("OpenPreset", own.toStdString()));
  setKeptOpenBytes(1);
  remoteCaller = true;
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(call("OpenPreset", (i % 2 ? first : second).toStdString()));
  remoteCaller = false;
  EXPECT_LE(keptOpensBytes(), one + one / 4);
  ASSERT_TRUE(undoOpen());
  EXPECT_EQ(store.production.inputs.at(0).title, "the operator's");
  EXPECT_FALSE(undoOpen());
  setKeptOpenBytes(kKeptOpenBytes);
}

// The size of the show a remote open keeps is measured off the GUI thread:
// its blobs on the freeing thread, whose figure the budget then counts.
TEST_F(PresetsFixture, AKeptShowsBlobsAreMeasuredOffTheGuiThread) {
  forgetOpens();
  store.production.ext.write("rundown") = {{"title", std::string(300000, 'r')}};
  ProductionState other;
  other.inputs.push_back(defaultInput("Colour", 1, "Colour"));
  const QString theirs = remoteOpenable("theirs") + ".brvp";
  ASSERT_TRUE(test::writeFile(theirs, QByteArray::fromStdString(Presets::serialise(other))));
  const std::size_t before = keptBlobsMeasuredOnGuiThread();
  remoteCaller = true;
  ASSERT_TRUE(call("OpenPreset", theirs.toStdString()));
  remoteCaller = false;
  std::atomic<bool> reached{false};
  runOnFreeingThread([&reached] { reached = true; });
  while (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  test::processPending();
  EXPECT_GT(keptOpensBytes(), 300000u) << "the blob counts";
  EXPECT_EQ(keptBlobsMeasuredOnGuiThread(), before);
  ASSERT_TRUE(undoOpen());
  EXPECT_EQ(store.production.ext["rundown"]["title"].get<std::string>().size(), 300000u);
  forgetOpens();
}

// A show read ahead of its open has its blobs measured there: once another
// open replaces it, Undo's budget counts it at once, with the freeing
// worker busy, and nothing is measured on the GUI thread; a blob written
// since the open is measured again.
TEST_F(PresetsFixture, AShowReadAheadIsCountedForUndoWithoutMeasuringItsBlobsAgain) {
  forgetOpens();
  const auto preset = [this](const char* name) {
    ProductionState show;
    show.inputs.push_back(defaultInput("Colour", 1, name));
    show.ext.write("rundown") = {{"title", std::string(300000, 'r')}};
    const QString file = remoteOpenable(name) + ".brvp";
    EXPECT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(show))));
    return file;
  };
  const QString first = preset("first"), second = preset("second");
  remoteCaller = true;
  for (const bool written : {false, true}) {
    SCOPED_TRACE(written ? "a blob written since the open" : "the blobs as opened");
    forgetOpens();
    openReadied(first);
    if (written)
      edit([](ProductionState& p) { p.ext.write("rundown")["title"] = std::string(400000, 'w'); });
    std::promise<void> release = holdFreeingWorker();
    const std::size_t keptBefore = keptOpensBytes();
    const std::size_t before = keptBlobsMeasuredOnGuiThread();
    openReadied(second);
    const std::size_t kept = keptOpensBytes() - keptBefore;
    EXPECT_GT(kept, written ? 400000u : 300000u) << "the replaced show's blob counts";
    EXPECT_LT(kept, written ? 800000u : 600000u);
    EXPECT_EQ(keptBlobsMeasuredOnGuiThread() - before, written ? 1u : 0u);
    release.set_value();
  }
  remoteCaller = false;
  forgetOpens();
}

// Past the budget the remote callers' shows go before any of the
// operator's work, the older of the operator's included.
TEST_F(PresetsFixture, PastTheBudgetRemoteShowsGoBeforeTheOperatorsOlderWork) {
  forgetOpens();
  const auto preset = [this](const char* name) {
    ProductionState p;
    InputState in;
    in.key = name;
    in.title = name;
    p.inputs.push_back(in);
    p.ext.write("rundown") = {{"title", std::string(300000, 'r')}};
    const QString file = remoteOpenable(name) + ".brvp";
    EXPECT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(p))));
    return file;
  };
  ASSERT_TRUE(call("OpenPreset", preset("own").toStdString()));
  edit([](ProductionState& p) { p.inputs[0].title = "the operator's, edited"; });
  remoteCaller = true;
  ASSERT_TRUE(call("OpenPreset", preset("a").toStdString()));
  remoteCaller = false;
  const std::size_t one = keptOpensBytes();
  // The operator works on the show a remote caller opened: it is the
  // operator's work too.
  edit([](ProductionState& p) { p.inputs[0].title = "a, edited by the operator"; });
  setKeptOpenBytes(3 * one + one / 2);
  remoteCaller = true;
  for (const char* name : {"b", "c", "d", "e"})
    ASSERT_TRUE(call("OpenPreset", preset(name).toStdString()));
  remoteCaller = false;
  std::vector<std::string> titles;
  while (undoOpen()) titles.push_back(store.production.inputs.at(0).title);
  setKeptOpenBytes(kKeptOpenBytes);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"d", "a, edited by the operator", "the operator's, edited"}));
}

// A foreign format's reader changes the settings, and with them the show's
// local items, before the open installs its show: Undo brings back the
// show as it was before the reading.
TEST_F(PresetsFixture, UndoOfAForeignOpenBringsBackTheShowBeforeTheReaderChangedIt) {
  forgetOpens();
  Presets::formats().push_back({"foreign", "Foreign (*.foreign)",
                                [this](const QString&) {
                                  store.settings.display.outputSize = "1280x720";
                                  store.production.inputs.at(0).title = "changed by the reader";
                                  ProductionState theirs;
                                  InputState in;
                                  in.key = "theirs";
                                  in.title = "the remote caller's";
                                  theirs.inputs.push_back(in);
                                  return theirs;
                                },
                                nullptr});
  edit([](ProductionState& p) {
    p.inputs.clear();
    InputState in;
    in.key = "own";
    in.title = "the operator's";
    p.inputs.push_back(in);
  });
  const QString file = path("show.foreign");
  ASSERT_TRUE(test::writeFile(file, "foreign"));
  remoteCaller = true;
  const bool opened = call("OpenPreset", file.toStdString());
  remoteCaller = false;
  Presets::formats().pop_back();
  ASSERT_TRUE(opened);
  EXPECT_EQ(store.production.inputs.at(0).title, "the remote caller's");
  ASSERT_TRUE(undoOpen());
  EXPECT_EQ(store.production.inputs.at(0).title, "the operator's");
}

// ---- autosave ------------------------------------------------------------------------

TEST_F(PresetsFixture, NothingIsWrittenBeforeTheFirstEdit) {
  presets.flushLast();
  virtualClock().advanceTo(3 * 60000);
  // Other tests in this process may have moved the revision; only a fresh
  // process starts at 0.
  if (store.editRevision() == 0) {
    EXPECT_FALSE(QFile::exists(lastPath()));
  }
}

TEST_F(PresetsFixture, TenEditsGiveOneWrite) {
  for (int i = 0; i < 10; ++i) {
    virtualClock().advanceTo(i * 100);
    edit([i](ProductionState& p) {
      InputState in;
      in.key = "edit-" + std::to_string(i);
      p.inputs.push_back(in);
    });
  }
  virtualClock().advanceTo(1499);
  EXPECT_FALSE(QFile::exists(lastStatePath()));
  virtualClock().advanceTo(1500);
  const json doc = lastState();
  ASSERT_TRUE(doc.is_object()) << "1500 ms after the first edit";
  EXPECT_EQ(doc["state"]["inputs"].size(), 10u) << "holding all ten edits";
  EXPECT_EQ(doc["unsaved"], true);
  EXPECT_FALSE(QFile::exists(lastPath())) << "the timed write keeps the state, not the file";

  QFile::remove(lastStatePath());
  virtualClock().advanceTo(59999);
  EXPECT_FALSE(QFile::exists(lastStatePath())) << "one write for the burst";
}

TEST_F(PresetsFixture, PeriodicSaveWhileUnsaved) {
  edit([](ProductionState& p) { p.presetName = "edited"; });
  virtualClock().advanceTo(1500);
  ASSERT_TRUE(QFile::remove(lastStatePath()));

  virtualClock().advanceTo(60000);
  EXPECT_TRUE(QFile::remove(lastStatePath())) << "rewritten though nothing changed";
  virtualClock().advanceTo(120000);
  EXPECT_TRUE(QFile::remove(lastStatePath()));

  presets.save(path("saved.brvp"));
  virtualClock().advanceTo(180000);
  EXPECT_FALSE(QFile::exists(lastStatePath())) << "saved: nothing unsaved to keep";
  EXPECT_FALSE(QFile::exists(lastPath()));
}

// The tests' quiet autosave is a fresh one: the write an earlier edit's
// delay would make is gone with the autosave that was waiting, so it cannot
// land in the next test's store. Only the write waiting in the old one
// would fire on the virtual clock, after the delay as before.
TEST_F(PresetsFixture, TheTestsQuietAutosaveDropsTheWriteAnEarlierEditBegan) {
  edit([](ProductionState& p) { p.presetName = "before the quiet"; });
  {
    const test::QuietAutosave quiet;
    virtualClock().advanceTo(3 * Autosave::kDelayMs);
    test::processPending();
    EXPECT_FALSE(QFile::exists(lastStatePath())) << "the earlier edit's write stayed pending";
  }
  // The control: the same edit on this clock's autosave is written.
  presets.setAutosaveTimers(virtualClock().factory());
  edit([](ProductionState& p) { p.presetName = "seen after the quiet"; });
  virtualClock().advanceTo(virtualClock().now() + Autosave::kDelayMs);
  EXPECT_NE(lastState().dump().find("seen after the quiet"), std::string::npos)
      << lastState().dump();
}

TEST_F(PresetsFixture, InjectedIntervals) {
  presets.setAutosaveIntervals(200, 1000);
  edit([](ProductionState& p) { p.presetName = "edited"; });
  virtualClock().advanceTo(200);
  EXPECT_TRUE(QFile::remove(lastStatePath()));
  virtualClock().advanceTo(1000);
  EXPECT_TRUE(QFile::remove(lastStatePath()));
  presets.setAutosaveIntervals(Autosave::kDelayMs, Autosave::kPeriodMs);
}

// The file is written when the program must leave one behind, also after
// the timed write kept the state of the same edit.
TEST_F(PresetsFixture, FlushWritesOnlyWhenBehind) {
  edit([](ProductionState& p) { p.presetName = "edited"; });
  presets.flushLast();
  ASSERT_TRUE(QFile::remove(lastPath())) << "behind the production: written at once";
  presets.flushLast();
  EXPECT_FALSE(QFile::exists(lastPath())) << "up to date: nothing written";
  virtualClock().advanceTo(1500);
  EXPECT_FALSE(QFile::exists(lastPath())) << "the pending delay finds nothing new";
  EXPECT_FALSE(QFile::exists(lastStatePath()));

  edit([](ProductionState& p) { p.presetName = "kept first"; });
  virtualClock().advanceTo(3000);
  ASSERT_TRUE(QFile::exists(lastStatePath()));
  EXPECT_FALSE(QFile::exists(lastPath()));
  presets.flushLast();
  ASSERT_TRUE(QFile::exists(lastPath())) << "the state is kept, the file is still behind";
  EXPECT_EQ(parseText(test::readFile(lastPath()).toStdString())["state"]["presetName"],
            "kept first");
}

TEST_F(PresetsFixture, FailedAutosaveKeepsTheOldStateAndRetries) {
  edit([](ProductionState& p) { p.presetName = "first"; });
  virtualClock().advanceTo(1500);
  const json first = lastState();
  ASSERT_TRUE(first.is_object());

  edit([](ProductionState& p) { p.inputs = livelyProduction().inputs; });
  {
    test::FileSizeLimit limit(64);
    virtualClock().advanceTo(3000);
  }
  EXPECT_EQ(lastState(), first) << "the previous Last Preset stays";

  virtualClock().advanceTo(60000);
  EXPECT_EQ(lastState()["state"]["inputs"].size(), livelyProduction().inputs.size())
      << "tried again by the periodic save";
}

// A show larger than the preset reader takes would recover nothing from
// the file after a crash: the file before it stays, and says why in the
// log. The way back's state has no such cap, so the show comes back.
TEST_F(PresetsFixture, ALastPresetPastThePresetCapKeepsTheFileBefore) {
  edit([](ProductionState& p) { p.presetName = "first"; });
  presets.flushLast();
  const QByteArray first = test::readFile(lastPath());
  ASSERT_FALSE(first.isEmpty());
  test::WarningLog warnings;
  edit([](ProductionState& p) { p.ext = json{{"bulk", std::string(kMaxPresetBytes, 'b')}}; });
  presets.flushLast();
  EXPECT_EQ(test::readFile(lastPath()), first);
  EXPECT_EQ(warnings.count("more than the 64 MiB a preset may hold"), 1)
      << warnings.all().join("\n").toStdString();
  edit([](ProductionState& p) {
    p.ext = json::object();
    p.presetName = "second";
  });
  presets.flushLast();
  EXPECT_TRUE(test::readFile(lastPath()).contains("\"second\"")) << "written again once it fits";
}

// The timed autosave of one input renamed on a 20 MB show writes the parts
// that changed, not the show: under a megabyte to the data folder, and the
// state reads back whole with the rename.
TEST_F(PresetsFixture, AnAutosaveOfOneRenameOnABigShowWritesUnderAMegabyte) {
  store.production = test::twentyMegabyteShow();
  edit([](ProductionState& p) { p.presetName = "big"; });
  virtualClock().advanceTo(60000);
  ASSERT_TRUE(QFile::exists(lastStatePath())) << "the first state holds the whole show once";
  const auto writtenSince = [this](const QDateTime& mark) {
    qint64 bytes = 0;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo f(it.next());
      if (f.lastModified() >= mark) bytes += f.size();
    }
    return bytes;
  };
  QThread::msleep(20);
  const QDateTime mark = QDateTime::currentDateTime();
  edit([](ProductionState& p) { p.inputs.at(40).title = "renamed on a big show"; });
  virtualClock().advanceTo(61500);
  EXPECT_LT(writtenSince(mark), 1 << 20);
  EXPECT_FALSE(QFile::exists(lastPath()));
  const json doc = lastState();
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["state"]["inputs"][40]["title"], "renamed on a big show");
  EXPECT_EQ(doc["state"]["ext"]["rundown"]["segments"].size(), std::size_t(test::kBigShowRows));
  store.production = ProductionState();
}

// Opening the Last Preset takes whichever of the state and the file was
// written last, with its secrets back; a state that cannot be read whole
// leaves the file to open. A file older than this change opens as before.
TEST_F(PresetsFixture, TheLastPresetOpensTheNewerOfTheStateAndTheFile) {
  const auto titleAfterOpeningLast = [this] {
    store.production = ProductionState();
    presets.open(lastPath(), true);
    return store.production.inputs.empty() ? std::string() : store.production.inputs[0].title;
  };
  ASSERT_TRUE(test::writeFile(lastPath(), dataFile("preset_current.brvp")));
  EXPECT_TRUE(presets.lastPresetExists());
  const std::string old =
      Presets::deserialise(dataFile("preset_current.brvp").toStdString()).inputs.at(0).title;
  EXPECT_EQ(titleAfterOpeningLast(), old) << "only the file, as an earlier version left it";

  store.production = livelyProduction();
  store.production.inputs[0].title = "flushed";
  store.bumpEditRevision();
  presets.flushLast();
  edit([](ProductionState& p) { p.inputs[0].title = "kept after the flush"; });
  virtualClock().advanceTo(1500);
  ASSERT_TRUE(QFile::exists(lastStatePath()));
  EXPECT_EQ(titleAfterOpeningLast(), "kept after the flush");
  EXPECT_EQ(store.production.inputs[0].source.srt->passphrase, "srt-pass-secret");
  EXPECT_EQ(store.production.streamingDestinations.at(0).key, "stream-key-secret");
  EXPECT_EQ(store.production.presetName, "Last Preset") << "its recorded path is no file";

  QThread::msleep(20);
  ASSERT_TRUE(test::writeFile(lastPath(), dataFile("preset_current.brvp")));
  EXPECT_EQ(titleAfterOpeningLast(), old) << "a file written after the state is the newer";

  QThread::msleep(20);
  edit([](ProductionState& p) { p.inputs = livelyProduction().inputs; });
  virtualClock().advanceTo(60000);
  const json manifest = parseText(test::readFile(lastStatePath()).toStdString());
  const std::string part = manifest["inputs"][0].get<std::string>();
  ASSERT_TRUE(test::writeFile(checkpointFolder() + "/parts/" +
                                  QString::fromStdString(part.substr(0, 2)) + "/" +
                                  QString::fromStdString(part),
                              "{}"));
  test::WarningLog warnings;
  EXPECT_EQ(titleAfterOpeningLast(), old) << "a damaged state leaves the file";
  EXPECT_EQ(warnings.count("cannot be read whole"), 1) << warnings.all().join("\n").toStdString();

  QFile::remove(lastPath());
  QFile::remove(lastStatePath());
  EXPECT_FALSE(presets.lastPresetExists());

  // A write asked for at once (a score changed) keeps the state, not the
  // whole file, and opens as the Last Preset.
  edit([](ProductionState& p) { p.inputs[0].title = "kept at once"; });
  presets.autosaveInBackground();
  ASSERT_TRUE(test::waitFor([this] { return QFile::exists(lastStatePath()); }));
  EXPECT_FALSE(QFile::exists(lastPath()));
  EXPECT_EQ(titleAfterOpeningLast(), "kept at once");
}

// After an abnormal end the Last Preset opens from the newest of its file,
// its state and the operator's latest state that reads back whole, and the
// notice says which one it was; a damaged newest gives way to the next.
TEST_F(PresetsFixture, CrashRecoveryOpensTheNewestWholeStateAndSaysWhich) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  store.production = livelyProduction();
  renameAsTheOperator("IN-FILE");
  presets.flushLast();
  renameAsTheOperator("OP-OLDER");
  virtualClock().advanceTo(1500);   // the timed autosave keeps the Last Preset's state
  renameAsTheOperator("OP-NEWER");  // only the operator's latest state holds it
  ASSERT_TRUE(QFile::exists(operatorsLatestStatePath()));

  const auto damageFirstInput = [](const QString& manifestPath) {
    const json manifest = parseText(test::readFile(manifestPath).toStdString());
    const QString part = QString::fromStdString(manifest["inputs"][0].get<std::string>());
    ASSERT_TRUE(test::writeFile(checkpointFolder() + "/parts/" + part.left(2) + "/" + part,
                                "{\"title\":\"damaged\"}"));
  };
  struct Step {
    const char* name;
    std::function<void()> before;
    const char* title;
    LastPresetPlace::Kind opened;
    std::size_t unreadable, older;
  } steps[] = {
      {"the operator's latest state is the newest", [] {}, "OP-NEWER",
       LastPresetPlace::Kind::Latest, 0, 2},
      {"a damaged latest state falls back to the Last Preset's state",
       [&] { damageFirstInput(operatorsLatestStatePath()); }, "OP-OLDER",
       LastPresetPlace::Kind::State, 1, 1},
      {"both damaged: the file", [&] { damageFirstInput(lastPresetStatePath()); }, "IN-FILE",
       LastPresetPlace::Kind::File, 2, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    // A new start: the store read from disk, an empty show.
    resetCheckpoints();
    store.production = ProductionState();
    keepOperatorsLatestStates(false);  // the open itself is no act of the operator's
    presets.open(lastPath(), true);
    keepOperatorsLatestStates(true);
    ASSERT_FALSE(store.production.inputs.empty());
    EXPECT_EQ(store.production.inputs[0].title, step.title);
    EXPECT_EQ(store.production.inputs[0].source.srt->passphrase, "srt-pass-secret");
    const std::optional<LastPresetOpened>& opened = presets.lastPresetOpened();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->read.kind, step.opened);
    EXPECT_EQ(opened->unreadable.size(), step.unreadable);
    EXPECT_EQ(opened->older.size(), step.older);
    const QString toast = recoverToast(opened);
    EXPECT_TRUE(toast.startsWith("Brivane did not close normally last time: " +
                                 describeLastPresetPlace(opened->read) + " is open again"))
        << toast.toStdString();
    EXPECT_EQ(toast.contains("cannot be read whole"), step.unreadable > 0) << toast.toStdString();
    EXPECT_TRUE(
        toast.contains(QString::fromUtf8("\u2261 Tools \u25b8 Workspace \u25b8 Preset History")))
        << toast.toStdString();
  }
  // None reads whole: the newest opens with what it holds, the input it
  // cannot read from any state kept as a placeholder.
  ASSERT_TRUE(test::writeFile(lastPath(), "{\"format\":"));
  resetCheckpoints();
  store.production = ProductionState();
  keepOperatorsLatestStates(false);
  presets.open(lastPath(), true);
  keepOperatorsLatestStates(true);
  ASSERT_EQ(store.production.inputs.size(), 3u);
  EXPECT_EQ(store.production.inputs[0].title, "OP-NEWER (could not be read)");
  ASSERT_TRUE(presets.lastPresetOpened());
  EXPECT_TRUE(presets.lastPresetOpened()->withWhatHolds);
  EXPECT_EQ(presets.lastPresetOpened()->read.kind, LastPresetPlace::Kind::Latest);
}

// A part that only the operator's latest state and the Last Preset's state
// name, lost between runs with no Last Preset's file left (a kill): the
// start opens the newest checkpoint that reads whole, secrets and all, and
// says so, rather than an empty show.
TEST_F(PresetsFixture, CrashRecoveryOpensTheNewestWholeCheckpointWhenNoneOfTheLastPlacesReads) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  store.production = livelyProduction();
  renameAsTheOperator("OP-OLDER");
  renameAsTheOperator("OP-CHECKPOINTED");
  noteOperatorActed();
  ASSERT_FALSE(checkpointBeforeRemoteChange().isEmpty());
  waitForCheckpoints();
  renameAsTheOperator("OP-NEWER");
  virtualClock().advanceTo(1500);  // the timed autosave keeps the Last Preset's state
  ASSERT_TRUE(test::waitFor([this] { return QFile::exists(lastStatePath()); }));
  waitForCheckpoints();
  QFile::remove(lastPath());
  const json latest = parseText(test::readFile(operatorsLatestStatePath()).toStdString());
  const QString part = QString::fromStdString(latest["inputs"][0].get<std::string>());
  ASSERT_TRUE(QFile::remove(checkpointFolder() + "/parts/" + part.left(2) + "/" + part));

  // A new start: the store read from disk, an empty show.
  resetCheckpoints();
  store.production = ProductionState();
  keepOperatorsLatestStates(false);
  presets.open(lastPath(), true);
  keepOperatorsLatestStates(true);
  ASSERT_FALSE(store.production.inputs.empty()) << "an empty show while a checkpoint reads";
  EXPECT_EQ(store.production.inputs[0].title, "OP-CHECKPOINTED");
  EXPECT_EQ(store.production.inputs[0].source.srt->passphrase, "srt-pass-secret");
  const std::optional<LastPresetOpened>& opened = presets.lastPresetOpened();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->read.kind, LastPresetPlace::Kind::Checkpoint);
  EXPECT_EQ(opened->unreadable.size(), 2u) << "the latest and the Last Preset's state";
  const QString toast = recoverToast(opened);
  EXPECT_TRUE(toast.startsWith("Brivane did not close normally last time: the checkpoint of "))
      << toast.toStdString();
  EXPECT_TRUE(toast.contains("cannot be read whole")) << toast.toStdString();
}

// A part of input 2 damaged in every state between runs after a kill (no
// Last Preset's file): the start opens the newest state with what it
// holds, input 2 kept as a placeholder under its key and name and named
// in the notice, the rest of the show as the operator left it; never an
// empty show.
TEST_F(PresetsFixture, CrashRecoveryOpensTheNewestStateWithWhatItHoldsWhenNoneReadsWhole) {
  struct Harm {
    const char* name;
    std::function<void(const QString& part)> harm;
  } harms[] = {
      {"deleted", [](const QString& part) { ASSERT_TRUE(QFile::remove(part)); }},
      {"cut short", [](const QString& part) { QFile::resize(part, QFileInfo(part).size() / 2); }},
      {"one byte changed, size and time kept",
       [](const QString& part) {
         const QDateTime was = QFileInfo(part).lastModified();
         QByteArray bytes = test::readFile(part);
         bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == 'x' ? 'y' : 'x';
         ASSERT_TRUE(test::writeFile(part, bytes));
         QFile file(part);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         ASSERT_TRUE(file.setFileTime(was, QFileDevice::FileModificationTime));
       }},
  };
  qint64 at = 0;
  for (const Harm& harm : harms) {
    SCOPED_TRACE(harm.name);
    resetCheckpoints();
    QDir(checkpointFolder()).removeRecursively();
    keepOperatorsLatestStates(true);
    const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
    store.production = livelyProduction();
    renameAsTheOperator("OP-OLDER");
    noteOperatorActed();
    ASSERT_FALSE(checkpointBeforeRemoteChange().isEmpty());
    waitForCheckpoints();
    renameAsTheOperator("OP-CHECKPOINTED");
    noteOperatorActed();
    ASSERT_FALSE(checkpointBeforeRemoteChange().isEmpty());
    waitForCheckpoints();
    at += 1500;
    virtualClock().advanceTo(at);  // the timed autosave keeps the Last Preset's state
    ASSERT_TRUE(test::waitFor([this] { return QFile::exists(lastStatePath()); }));
    renameAsTheOperator("OP-NEWER");
    waitForCheckpoints();
    QFile::remove(lastPath());
    // Input 2's part of every state, whichever part each names.
    std::set<QString> parts;
    for (const QFileInfo& f :
         QDir(checkpointFolder() + "/states").entryInfoList({"*.json"}, QDir::Files)) {
      const json manifest = parseText(test::readFile(f.absoluteFilePath()).toStdString());
      const QString part = QString::fromStdString(manifest["inputs"][1].get<std::string>());
      parts.insert(checkpointFolder() + "/parts/" + part.left(2) + "/" + part);
    }
    ASSERT_GE(parts.size(), 1u);
    for (const QString& part : parts) harm.harm(part);

    // A new start: the store read from disk, an empty show.
    resetCheckpoints();
    store.production = ProductionState();
    keepOperatorsLatestStates(false);
    presets.open(lastPath(), true);
    ASSERT_EQ(store.production.inputs.size(), 3u) << "never an empty show";
    EXPECT_EQ(store.production.inputs[0].title, "OP-NEWER");
    EXPECT_EQ(store.production.inputs[0].source.srt->passphrase, "srt-pass-secret");
    EXPECT_EQ(store.production.inputs[1].key, "in-call");
    EXPECT_EQ(store.production.inputs[1].title, "Guest (could not be read)");
    EXPECT_EQ(store.production.inputs[2].title, livelyProduction().inputs[2].title);
    const std::optional<LastPresetOpened>& opened = presets.lastPresetOpened();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->withWhatHolds);
    EXPECT_EQ(opened->read.kind, LastPresetPlace::Kind::Latest);
    EXPECT_EQ(opened->missing, std::vector<std::string>{"input 2 (Guest)"});
    const QString toast = recoverToast(opened);
    EXPECT_TRUE(
        toast.contains(describeLastPresetPlace(opened->read) + " is open again with what it holds"))
        << toast.toStdString();
    EXPECT_TRUE(toast.contains("could not be read from any state: input 2 (Guest)"))
        << toast.toStdString();
  }
}

// Two presets made from one template share their inputs' keys. The
// operator works in P1 (a checkpoint of it kept), then opens P2 and works
// there; after a kill P2's first input is damaged in every state that
// names it, and, in one case, P1's second input in P1's states too. The
// start opens P2 mended only from P2's own states: neither P1's input nor
// P1's checkpoint, whole or not, goes on air for P2's show; P2's first
// input is the placeholder under its name, and the log and the notice say
// just that.
TEST_F(PresetsFixture, CrashRecoveryMendsADamagedStateOnlyFromItsOwnShow) {
  struct Case {
    const char* name;
    bool p1Damaged;
    // P1's manifests copied over with P2's identity: their records still
    // name P1's preset.
    bool p1ClaimsP2;
  } cases[] = {{"P1's states damaged too", true, false},
               {"P1's checkpoint whole", false, false},
               {"P1's checkpoint whole, claiming P2's identity", false, true}};
  for (const auto& [name, p1Damaged, p1ClaimsP2] : cases) {
    SCOPED_TRACE(name);
    resetCheckpoints();
    QDir(checkpointFolder()).removeRecursively();
    keepOperatorsLatestStates(true);
    const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
    const auto preset = [this](const char* name, const std::string& prefix) {
      ProductionState show = livelyProduction();  // the template
      show.inputs[0].title = prefix + "-CAMERA";
      show.inputs[1].title = prefix + "-GUEST";
      const QString file = path(name);
      EXPECT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(show))));
      return file;
    };
    const QString p1 = preset("P1.brvp", "P1"), p2 = preset("P2.brvp", "P2");
    presets.open(p1, false);
    renameAsTheOperator("P1-CAMERA");
    noteOperatorActed();
    ASSERT_FALSE(checkpointBeforeRemoteChange().isEmpty());
    waitForCheckpoints();
    presets.open(p2, false);
    renameAsTheOperator("P2-CLIP");
    waitForCheckpoints();
    QFile::remove(lastPath());

    // Each state's part of the input its show's harm is for.
    int p1States = 0, p2States = 0;
    const QFileInfoList manifests =
        QDir(checkpointFolder() + "/states").entryInfoList({"*.json"}, QDir::Files);
    std::string p2Identity;
    for (const QFileInfo& f : manifests) {
      const json manifest = parseText(test::readFile(f.absoluteFilePath()).toStdString());
      if (manifest["record"].value("presetPath", std::string()) == p2.toStdString())
        p2Identity = waybackShowIdentityOf(manifest);
    }
    ASSERT_FALSE(p2Identity.empty());
    for (const QFileInfo& f : manifests) {
      json manifest = parseText(test::readFile(f.absoluteFilePath()).toStdString());
      const bool ofP2 = manifest["record"].value("presetPath", std::string()) == p2.toStdString();
      ++(ofP2 ? p2States : p1States);
      if (!ofP2 && p1ClaimsP2) {
        manifest["show"] = p2Identity;
        ASSERT_TRUE(
            test::writeFile(f.absoluteFilePath(), QByteArray::fromStdString(manifest.dump())));
      }
      if (!ofP2 && !p1Damaged) continue;
      const QString part =
          QString::fromStdString(manifest["inputs"][ofP2 ? 0 : 1].get<std::string>());
      QFile::remove(checkpointFolder() + "/parts/" + part.left(2) + "/" + part);
    }
    ASSERT_GE(p1States, 1) << "P1's checkpoint";
    ASSERT_GE(p2States, 1) << "P2's latest state";

    QStringList logged;
    static QStringList* lines = nullptr;
    lines = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { *lines << text; });
    const auto unhandled = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    // A new start: the store read from disk, an empty show.
    resetCheckpoints();
    store.production = ProductionState();
    keepOperatorsLatestStates(false);
    presets.open(lastPath(), true);
    ASSERT_EQ(store.production.inputs.size(), 3u) << "never an empty show";
    for (const InputState& in : store.production.inputs)
      EXPECT_FALSE(QString::fromStdString(in.title).startsWith("P1-")) << in.title;
    EXPECT_EQ(store.production.inputs[0].key, "in-camera");
    EXPECT_EQ(store.production.inputs[0].title, "P2-CLIP (could not be read)");
    EXPECT_EQ(store.production.inputs[1].title, "P2-GUEST");
    const std::optional<LastPresetOpened>& opened = presets.lastPresetOpened();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->withWhatHolds);
    EXPECT_EQ(opened->missing, std::vector<std::string>{"input 1 (P2-CLIP)"});
    EXPECT_TRUE(opened->takenFromOthers.empty());
    const QStringList said = logged.filter("with what it holds");
    ASSERT_EQ(said.size(), 1) << logged.join("\n").toStdString();
    EXPECT_TRUE(said[0].contains("missing input 1 (P2-CLIP)")) << said[0].toStdString();
    // The line names the show it opens.
    EXPECT_TRUE(said[0].contains("of the show \"P2\" (" + p2 + ")")) << said[0].toStdString();
    EXPECT_FALSE(said[0].contains("taken from")) << said[0].toStdString();
    EXPECT_TRUE(logged.filter("the newest checkpoint that reads whole")
                    .filter("opening the checkpoint")
                    .isEmpty())
        << logged.join("\n").toStdString();

    // The show opened goes on as P2's: its later states are mended from
    // P2's.
    EXPECT_FALSE(opened->show.empty());
    EXPECT_EQ(opened->show,
              waybackShowIdentityOf(parseText(test::readFile(opened->read.path).toStdString())));
    EXPECT_EQ(waybackShowIdentity(), opened->show);
  }
}

// Each instance opens only its own: slot 2's states unreadable, its start
// opens none of slot 1's checkpoints (nor their settings); those stay in
// the Preset History for the operator.
TEST_F(PresetsFixture, CrashRecoveryOpensNoCheckpointOfAnotherInstance) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] {
    keepOperatorsLatestStates(false);
    useInstanceSlot(1);
  });
  useInstanceSlot(1);
  store.production = livelyProduction();
  renameAsTheOperator("A checkpointed");
  noteOperatorActed();
  ASSERT_FALSE(checkpointBeforeRemoteChange().isEmpty());
  waitForCheckpoints();
  useInstanceSlot(2);
  store.production = livelyProduction();
  renameAsTheOperator("B latest");
  waitForCheckpoints();
  ASSERT_TRUE(QFile::exists(operatorsLatestStatePath()));
  QFile::remove(lastPath());
  for (const QString& manifest : {operatorsLatestStatePath(), lastStatePath()})
    if (QFile::exists(manifest)) {
      ASSERT_TRUE(test::writeFile(manifest, "{\"format\":"));
    }

  resetCheckpoints();
  keepOperatorsLatestStates(false);
  store.production = ProductionState();
  EXPECT_ANY_THROW(presets.open(lastPath(), true));
  EXPECT_TRUE(store.production.inputs.empty()) << "slot 1's show is not opened";
  bool listed = false;
  for (const Checkpoint& c : listCheckpoints()) {
    const std::optional<json> doc = checkpointDocument(c.path);
    listed = listed || (doc && (*doc)["state"]["inputs"][0]["title"] == "A checkpointed");
  }
  EXPECT_TRUE(listed) << "slot 1's checkpoint is still the operator's to open";
}

// The operator's last settings change reaches the operator's latest state
// at once but the settings file only a moment later, on the GUI thread: a
// start after an abnormal end that opens that state takes its settings
// when the state was kept after the file was last written, secrets and
// all, and leaves the settings alone when the file is newer or holds them.
TEST_F(PresetsFixture, CrashRecoveryRestoresTheSettingsTheOpenedStateHoldsWhenNewer) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] { keepOperatorsLatestStates(false); });
  store.production = livelyProduction();
  store.saveSettingsNow();
  const AppSettings before = store.settings;
  const QDateTime fileWritten = QFileInfo(Paths::settingsFile()).lastModified().toUTC();
  QThread::msleep(20);  // the act's time apart from the file's
  {
    const OperatorEdits byTheOperator;
    store.updateSettings([](AppSettings& s) {
      s.display.outputSize = "3840x2160";
      s.web.password = "web-password-in-the-clear";
    });
  }
  ASSERT_TRUE(test::waitFor(
      [] {
        waitForCheckpoints();
        const std::optional<json> doc =
            WaybackStore(checkpointFolder()).read(operatorsLatestStateName());
        const std::optional<AppSettings> kept = doc ? checkpointSettings(*doc) : std::nullopt;
        return kept && kept->display.outputSize == "3840x2160";
      },
      20000));

  // A new start whose settings file missed the change.
  resetCheckpoints();
  keepOperatorsLatestStates(false);
  store.production = ProductionState();
  store.settings = before;
  presets.open(lastPath(), true);
  keepOperatorsLatestStates(true);
  ASSERT_TRUE(presets.lastPresetOpened());
  const LastPresetOpened opened = *presets.lastPresetOpened();
  ASSERT_EQ(opened.read.kind, LastPresetPlace::Kind::Latest);
  // A remote caller's read ahead of the same state, on a thread of its
  // own, has no use for the settings and reads no secret of theirs from
  // the credential store, which is the GUI thread's.
  {
    std::vector<std::string> reached;
    const auto previous = gui_thread::setViolationHandler(
        [&reached](const char* where) { reached.push_back(where); });
    const LastPresetSource source = presets.lastPresetSource();
    LastPresetOpened remote;
    std::thread([&] {
      readLastPreset(source, remote, [](const QString&) -> PresetDocument {
        throw std::runtime_error("the file is older than the latest state");
      });
    }).join();
    gui_thread::setViolationHandler(previous);
    EXPECT_EQ(remote.read.kind, LastPresetPlace::Kind::Latest);
    EXPECT_FALSE(remote.settings);
    EXPECT_TRUE(reached.empty()) << reached.front();
  }
  EXPECT_FALSE(restoreRecoveredSettings(opened, QDateTime::currentDateTimeUtc()))
      << "a settings file written after the state holds the newer settings";
  EXPECT_EQ(store.settings.display.outputSize, before.display.outputSize);

  EXPECT_TRUE(restoreRecoveredSettings(opened, fileWritten));
  EXPECT_EQ(store.settings.display.outputSize, "3840x2160");
  EXPECT_EQ(store.settings.web.password, "web-password-in-the-clear");
  EXPECT_FALSE(restoreRecoveredSettings(opened, fileWritten)) << "they are the settings now";
  EXPECT_FALSE(restoreRecoveredSettings(opened, {})) << "no settings file: still the same";
  store.saveSettingsNow();
  const QByteArray file = test::readFile(Paths::settingsFile());
  EXPECT_TRUE(file.contains("3840x2160"));
  EXPECT_FALSE(file.contains("web-password-in-the-clear"));
  store.settings = before;
}

// Two instances on one data folder each keep their own Last Preset, latest
// state and running marker: after both ended abnormally each reopens its
// own show.
TEST_F(PresetsFixture, EachInstanceOnOneDataFolderReopensItsOwnShow) {
  keepOperatorsLatestStates(true);
  const auto off = qScopeGuard([] {
    keepOperatorsLatestStates(false);
    useInstanceSlot(1);
  });
  useInstanceSlot(1);
  store.production = livelyProduction();
  renameAsTheOperator("A kept");
  virtualClock().advanceTo(1500);
  renameAsTheOperator("A latest");
  useInstanceSlot(2);
  store.production = livelyProduction();
  renameAsTheOperator("B kept");
  virtualClock().advanceTo(3500);
  ASSERT_TRUE(QFile::exists(lastPresetStatePath()));
  renameAsTheOperator("B latest");
  const QString secondsMarker = runningMarkerPath();
  useInstanceSlot(1);
  EXPECT_NE(secondsMarker, runningMarkerPath());

  struct Instance {
    int slot;
    const char* title;
  } instances[] = {{1, "A latest"}, {2, "B latest"}};
  resetCheckpoints();
  keepOperatorsLatestStates(false);
  for (const Instance& instance : instances) {
    SCOPED_TRACE(instance.slot);
    useInstanceSlot(instance.slot);
    store.production = ProductionState();
    presets.open(lastPath(), true);
    ASSERT_FALSE(store.production.inputs.empty());
    EXPECT_EQ(store.production.inputs[0].title, instance.title);
    ASSERT_TRUE(presets.lastPresetOpened());
    EXPECT_EQ(presets.lastPresetOpened()->read.kind, LastPresetPlace::Kind::Latest);
  }
  for (const Checkpoint& c : listCheckpoints())
    EXPECT_FALSE(isLastPresetStateName(QFileInfo(c.path).completeBaseName()))
        << "no instance's Last Preset is listed as a checkpoint";
}

// ---- secrets and recovery -----------------------------------------------------------

TEST_F(PresetsFixture, SecretsStayOutOfPresetFilesAndComeBackOnThisMachine) {
  store.production = livelyProduction();
  const QString file = path("secret show.brvp");
  presets.save(file);
  edit([](ProductionState& p) { p.presetName = "edited"; });
  presets.flushLast();
  for (const QString& written : {file, lastPath()}) {
    const QByteArray bytes = test::readFile(written);
    ASSERT_FALSE(bytes.isEmpty());
    for (const char* secret : kSecrets) EXPECT_FALSE(bytes.contains(secret)) << secret;
  }

  presets.newPreset();
  presets.open(file, false);
  const ProductionState& p = store.production;
  ASSERT_EQ(p.inputs.size(), 3u);
  EXPECT_EQ(p.inputs[0].source.srt->passphrase, "srt-pass-secret");
  EXPECT_EQ(p.inputs[1].source.call->password, "call-host-secret");
  EXPECT_EQ(p.inputs[1].source.call->connectPassword, "call-join-secret");
  EXPECT_EQ(p.streamingDestinations.at(0).key, "stream-key-secret");
  EXPECT_EQ(p.streamingDestinations.at(0).password, "stream-pass-secret");

  presets.open(lastPath(), true);
  EXPECT_EQ(store.production.inputs[0].source.srt->passphrase, "srt-pass-secret");

  // A cleared secret stays cleared.
  store.update([](ProductionState& q) { q.inputs[0].source.srt->passphrase.clear(); }, true);
  presets.save(file);
  presets.open(file, false);
  EXPECT_EQ(store.production.inputs[0].source.srt->passphrase, "");

  // On another machine (another credential store) the secrets are empty.
  QTemporaryDir elsewhere;
  Paths::setDataDirOverride(elsewhere.path());
  presets.open(file, false);
  EXPECT_EQ(store.production.inputs[1].source.call->password, "");
  EXPECT_EQ(store.production.streamingDestinations.at(0).key, "");
}

// A password written into an RTMP address moves to the destination's user
// name and password: the files never hold it, and the stream address still
// carries it.
TEST_F(PresetsFixture, APasswordInsideAStreamAddressIsASecretToo) {
  struct Case {
    std::string url, username, password;
    std::string wantUrl, wantUser, wantPassword;
  };
  const std::vector<Case> cases = {
      {"rtmp://bob:url%40secret@live.example.com:1935/app", "", "",
       "rtmp://live.example.com:1935/app", "bob", "url@secret"},
      {"RTMPS://bob:url-secret@live.example.com/app?x=a@b", "bob", "",
       "RTMPS://live.example.com/app?x=a@b", "bob", "url-secret"},
      // The password field wins over the address's.
      {"rtmp://bob:url-secret@h/app", "bob", "field", "rtmp://h/app", "bob", "field"},
      // A login without a password: shown masked like any login (it may
      // be a token), kept whole in the store.
      {"rtmp://bob@h/app", "", "", "rtmp://***@h/app", "", ""},
      // A pass phrase or token in the address: shown masked, kept whole
      // in the store.
      {"srt://h:9000?mode=caller&passphrase=url-secret", "", "",
       "srt://h:9000?mode=caller&passphrase=***", "", ""},
      {"rtmp://h/app?token=url-secret", "", "", "rtmp://h/app?token=***", "", ""},
  };
  for (const Case& c : cases) {
    store.production.streamingDestinations.resize(1);
    StreamDestination& d = store.production.streamingDestinations[0];
    d.url = c.url;
    d.username = c.username;
    d.password = c.password;
    const QString file = path("url.brvp");
    presets.save(file);
    presets.flushLast();
    for (const QString& written : {file, lastPath()})
      EXPECT_FALSE(test::readFile(written).contains("url-secret") || test::readFile(written).contains("url%40secret"))
          << c.url;
    presets.newPreset();
    presets.open(file, false);
    ASSERT_FALSE(store.production.streamingDestinations.empty());
    const StreamDestination& back = store.production.streamingDestinations[0];
    EXPECT_EQ(back.url, c.wantUrl) << c.url;
    EXPECT_EQ(back.username, c.wantUser) << c.url;
    EXPECT_EQ(back.password, c.wantPassword) << c.url;
    if (c.wantUrl.find("***") != std::string::npos) {
      EXPECT_EQ(connectUrl(back), c.url);
    }
  }
  // A preset written with the pass phrase in the clear opens masked.
  const QString old = path("old-url.brvp");
  ASSERT_TRUE(test::writeFile(
      old, test::readFile(path("url.brvp")).replace("token=***", "token=url-secret")));
  presets.newPreset();
  presets.open(old, false);
  EXPECT_EQ(store.production.streamingDestinations[0].url, "rtmp://h/app?token=***");
  EXPECT_EQ(connectUrl(store.production.streamingDestinations[0]), "rtmp://h/app?token=url-secret");
}

// An input address that carries a login, a pass phrase or a token is kept
// in the credential store: files and the production show it masked, and
// the input still connects with the whole address. A preset written with
// the clear address opens masked and keeps it apart from then on.
TEST_F(PresetsFixture, AnInputAddressWithASecretIsKeptApart) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"rtsp://admin:cam-secret@10.0.0.5/live", "rtsp://***@10.0.0.5/live"},
      {"srt://h:9000?mode=caller&passphrase=cam-secret", "srt://h:9000?mode=caller&passphrase=***"},
      {"https://cdn/x.m3u8?token=cam-secret", "https://cdn/x.m3u8?token=***"},
      {"srt://h:9000?streamid=#!::r=live/cam-secret,m=request", "srt://h:9000?streamid=***"},
      {"https://cdn/x.m3u8?access_token=cam-secret&v=2", "https://cdn/x.m3u8?access_token=***&v=2"},
      {"https://cdn/x.m3u8?auth=cam-secret", "https://cdn/x.m3u8?auth=***"},
      {"https://cdn/x.m3u8?e=9&sig=cam-secret", "https://cdn/x.m3u8?e=9&sig=***"},
      {"https://cdn/x.m3u8?api_key=cam-secret", "https://cdn/x.m3u8?api_key=***"},
      {"rtmp://h/live?streamkey=cam-secret", "rtmp://h/live?streamkey=***"},
  };
  for (const auto& [address, masked] : cases) {
    SCOPED_TRACE(address);
    InputState in = defaultInput("Stream", 1, "Cam");
    in.source.url = address;
    store.production.inputs = {in};
    const QString file = path("address.brvp");
    presets.save(file);
    presets.flushLast();
    for (const QString& written : {file, lastPath()})
      EXPECT_FALSE(test::readFile(written).contains("cam-secret")) << written.toStdString();
    EXPECT_TRUE(test::readFile(file).contains(QByteArray::fromStdString(masked)));
    presets.newPreset();
    presets.open(file, false);
    ASSERT_EQ(store.production.inputs.size(), 1u);
    EXPECT_EQ(store.production.inputs[0].source.url, masked);
    EXPECT_EQ(connectAddress(store.production.inputs[0].source), address);

    // Written before: the address in the clear.
    const QString old = path("old.brvp");
    ASSERT_TRUE(
        test::writeFile(old, test::readFile(file).replace(QByteArray::fromStdString(masked),
                                                          QByteArray::fromStdString(address))));
    presets.newPreset();
    presets.open(old, false);
    ASSERT_EQ(store.production.inputs.size(), 1u);
    EXPECT_EQ(store.production.inputs[0].source.url, masked);
    EXPECT_EQ(connectAddress(store.production.inputs[0].source), address);
    presets.save(old);
    EXPECT_FALSE(test::readFile(old).contains("cam-secret"));
  }
}

// The live production's record of such an input holds the masked address
// and a reference only, whichever way the input came (made in the live
// production, opened from a preset, from a copy saved under another name,
// from the Last Preset); the whole address comes from the credential store
// to connect, and every preset written from it opens and connects again.
TEST_F(PresetsFixture, TheLiveRecordKeepsTheWholeAddressOnlyInTheCredentialStore) {
  const std::string addresses[] = {
      "rtmp://u:cam-secret@10.0.0.5/live/key-cam-secret",
      "srt://h:9000?mode=caller&passphrase=cam-secret",
      "rtsp://admin:cam-secret@10.0.0.5/live",
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    const auto expectLive = [&](const char* step) {
      SCOPED_TRACE(step);
      ASSERT_EQ(store.production.inputs.size(), 1u);
      const json record = store.production.inputs[0];
      EXPECT_EQ(record.dump().find("cam-secret"), std::string::npos) << record.dump();
      EXPECT_EQ(connectAddress(store.production.inputs[0].source), address);
    };
    InputState in = defaultInput("Stream", 1, "Cam");
    in.source.url = address;
    keepAddressSecret(in.source);
    shelveAddressSecret(in.source);
    store.production.inputs = {in};
    expectLive("made");

    const QString file = path("live.brvp");
    presets.save(file);
    presets.flushLast();
    expectLive("saved");
    for (const QString& written : {file, lastPath()})
      EXPECT_FALSE(test::readFile(written).contains("cam-secret")) << written.toStdString();

    presets.newPreset();
    presets.open(file, false);
    expectLive("opened");
    const QString copy = path("live-copy.brvp");
    presets.save(copy);
    presets.newPreset();
    presets.open(copy, false);
    expectLive("copy opened");
    presets.flushLast();
    presets.newPreset();
    presets.open(lastPath(), true);
    expectLive("Last Preset opened");
    presets.newPreset();
    presets.open(file, false);
    expectLive("first preset opened again");
  }
}

TEST_F(PresetsFixture, AMeetingPasscodeInAnInputsParamsIsASecretToo) {
  InputState zoom;
  zoom.key = "in-zoom";
  zoom.number = 1;
  zoom.type = "Zoom";
  zoom.source.params = nlohmann::json{{"meeting", {{"id", "123456789"}, {"password", "meet-secret"}}}};
  store.production.inputs = {zoom};
  const QString file = path("meeting.brvp");
  presets.save(file);
  const QByteArray bytes = test::readFile(file);
  EXPECT_FALSE(bytes.contains("meet-secret"));
  EXPECT_TRUE(bytes.contains("123456789"));
  presets.newPreset();
  presets.open(file, false);
  ASSERT_EQ(store.production.inputs.size(), 1u);
  EXPECT_EQ((*store.production.inputs[0].source.params)["meeting"]["password"], "meet-secret");
}

TEST_F(PresetsFixture, RecoveredCopyOfTheLastPreset) {
  EXPECT_EQ(presets.keepRecoveredCopy(), "") << "no Last Preset yet";
  ASSERT_TRUE(test::writeFile(lastPath(), dataFile("preset_current.brvp")));
  ASSERT_EQ(presets.keepRecoveredCopy(), presets.recoveredPresetPath());
  EXPECT_TRUE(presets.recoveredPresetPath().endsWith("/last-recovered.brvp"));
  EXPECT_EQ(test::readFile(presets.recoveredPresetPath()), dataFile("preset_current.brvp"));

  edit([](ProductionState& p) { p.presetName = "after the crash"; });
  presets.flushLast();
  EXPECT_NE(test::readFile(lastPath()), test::readFile(presets.recoveredPresetPath()));
  EXPECT_EQ(test::readFile(presets.recoveredPresetPath()), dataFile("preset_current.brvp"));
  // The next copy never replaces the first.
  ASSERT_EQ(presets.keepRecoveredCopy(), presets.recoveredPresetPath(2));
  EXPECT_TRUE(presets.recoveredPresetPath(2).endsWith("/last-recovered 2.brvp"));
  EXPECT_EQ(test::readFile(presets.recoveredPresetPath()), dataFile("preset_current.brvp"));
}

// A copy kept of a Last Preset that only the way back's state holds is a
// preset of its own: it opens with the show and its secrets, whatever
// becomes of the state.
TEST_F(PresetsFixture, ARecoveredCopyOfTheLastPresetsStateIsAPresetOfItsOwn) {
  store.production = livelyProduction();
  edit([](ProductionState& p) { p.inputs[0].title = "only in the state"; });
  virtualClock().advanceTo(1500);
  ASSERT_FALSE(QFile::exists(lastPath()));
  const QString copy = presets.keepRecoveredCopy();
  ASSERT_EQ(copy, presets.recoveredPresetPath());
  const QByteArray bytes = test::readFile(copy);
  for (const char* secret : kSecrets) EXPECT_FALSE(bytes.contains(secret)) << secret;

  edit([](ProductionState& p) { p.inputs = {}; });
  virtualClock().advanceTo(3000);
  store.production = ProductionState();
  presets.open(copy, false);
  ASSERT_FALSE(store.production.inputs.empty());
  EXPECT_EQ(store.production.inputs[0].title, "only in the state");
  EXPECT_EQ(store.production.inputs[0].source.srt->passphrase, "srt-pass-secret");
  EXPECT_EQ(store.production.streamingDestinations.at(0).key, "stream-key-secret");
}

// Sessions that start, write their work to the Last Preset and crash: the
// show of the first session survives in a kept copy however they follow,
// however many newer copies were kept, until the operator opens it.
TEST_F(PresetsFixture, CrashSequencesNeverLoseTheShow) {
  struct Case {
    const char* name;
    std::vector<int> crashes;  // seconds each session ran before it crashed
    std::size_t copies;        // kept copies after the start that follows
    const char* showIn;        // "last", "oldest copy" or "" (gone)
  } cases[] = {
      {"one crash", {30}, 0, "last"},
      {"the reported sequence", {30, 3, 10, 3}, 2, "oldest copy"},
      {"recoveries crash late", {30, 90, 90}, 0, "last"},
      {"every start crashes at once", {30, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 5, "oldest copy"},
      {"more than ten copies", std::vector<int>(24, 3), 11, "oldest copy"},
      {"a hundred crash-restarts", std::vector<int>(100, 3), 11, "oldest copy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int n : presets.recoveredCopyNumbers()) QFile::remove(presets.recoveredPresetPath(n));
    QFile::remove(Paths::dataDir() + "/last-recovered.held");
    ASSERT_TRUE(test::writeFile(lastPath(), "show"));
    RecoveryInput in;
    int blank = 0;
    auto start = [&] {
      in.lastPresetExists = QFile::exists(lastPath());
      const RecoveryDecision d = decideRecovery(in);
      if (d.action == StartAction::RecoveredTwice) {
        // Starts empty: the Last Preset is kept before the new work replaces it.
        EXPECT_NE(presets.keepRecoveredCopy(), "");
        EXPECT_TRUE(test::writeFile(lastPath(), "blank " + QByteArray::number(++blank)));
      }
      return d;
    };
    for (const int seconds : c.crashes) {
      const RecoveryDecision d = start();
      in.markerFound = true;
      in.wasRecovery = d.markRecovered && seconds < 60;  // the mark is cleared after a minute
    }
    start();
    const std::vector<int> numbers = presets.recoveredCopyNumbers();
    EXPECT_EQ(numbers.size(), c.copies);
    const std::string showIn = c.showIn;
    EXPECT_EQ(test::readFile(lastPath()) == "show", showIn == "last");
    for (std::size_t i = 0; i < numbers.size(); ++i)
      EXPECT_EQ(test::readFile(presets.recoveredPresetPath(numbers[i])) == "show", i == 0 && showIn == "oldest copy");
  }
  EXPECT_EQ(recoveredTwiceToast(presets.recoveredPresetPath(12)),
            QString::fromUtf8(kRecoveredTwiceToast) + ". The previous show is kept in " + presets.recoveredPresetPath(12));
}

// The held copy of a show goes like any other once the operator opened it
// or deleted it; the next copy is then the one held.
TEST_F(PresetsFixture, HeldRecoveredCopyIsReleasedByTheOperator) {
  ASSERT_TRUE(test::writeFile(lastPath(), dataFile("preset_current.brvp")));
  const QString show = presets.keepRecoveredCopy();
  ASSERT_EQ(presets.heldRecoveredCopy(), 1);
  const auto keepCopies = [&](int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(test::writeFile(lastPath(), dataFile("preset_current.brvp")));
      ASSERT_NE(presets.keepRecoveredCopy(), "");
    }
  };
  keepCopies(15);
  EXPECT_TRUE(QFile::exists(show));
  EXPECT_EQ(presets.recoveredCopyNumbers().size(), Presets::kKeptRecoveredCopies + 1);

  presets.open(show, false);
  EXPECT_EQ(presets.heldRecoveredCopy(), 0);
  keepCopies(1);
  EXPECT_FALSE(QFile::exists(show)) << "opened, it is one of the older copies";
  const int next = presets.heldRecoveredCopy();
  EXPECT_EQ(next, 17);
  ASSERT_TRUE(QFile::remove(presets.recoveredPresetPath(next)));
  EXPECT_EQ(presets.heldRecoveredCopy(), 0) << "deleted by the operator";
  keepCopies(1);
  EXPECT_EQ(presets.heldRecoveredCopy(), 17) << "the new copy takes the free number";
}

// Two presets of one service and address, their copies and a bundle: every
// key comes back to its own preset, and no clearing touches another's.
TEST_F(PresetsFixture, EveryPresetKeepsItsOwnSecrets) {
  const auto show = [](const std::string& key) {
    ProductionState p = livelyProduction();
    p.streamingDestinations[0].key = key;
    p.inputs[0].source.srt->passphrase = "srt-" + key;
    return p;
  };
  const auto setKey = [&](const std::string& key) {
    store.update(
        [&](ProductionState& p) {
          p.streamingDestinations[0].key = key;
          p.inputs[0].source.srt->passphrase = key.empty() ? "" : "srt-" + key;
        },
        true);
  };
  std::map<QString, std::string> expected;  // preset file -> its key
  const auto expectAll = [&](const char* step) {
    for (const auto& [file, key] : expected) {
      presets.open(file, false);
      const ProductionState& p = store.production;
      EXPECT_EQ(p.streamingDestinations.at(0).key, key) << step << ": " << file.toStdString();
      EXPECT_EQ(p.inputs.at(0).source.srt->passphrase, key.empty() ? "" : "srt-" + key)
          << step << ": " << file.toStdString();
    }
  };
  const QString a = path("a.brvp"), b = path("b.brvp"), a2 = path("a copy.brvp"),
                bundled = path("a.brvpz");

  struct Step {
    const char* what;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"A and B saved with their own keys",
       [&] {
         store.production = show("KEY-A");
         presets.save(a);
         store.production = show("KEY-B");
         presets.save(b);
         expected = {{a, "KEY-A"}, {b, "KEY-B"}};
       }},
      {"B saved again after A was reopened",
       [&] {
         presets.open(b, false);
         presets.save(b);
       }},
      {"Save As of A, then a new key in the copy",
       [&] {
         presets.open(a, false);
         presets.save(a2);
         setKey("KEY-A2");
         presets.save(a2);
         expected[a2] = "KEY-A2";
       }},
      {"A changed and saved leaves its copy alone",
       [&] {
         presets.open(a, false);
         setKey("KEY-A3");
         presets.save(a);
         expected[a] = "KEY-A3";
       }},
      {"B cleared",
       [&] {
         presets.open(b, false);
         setKey("");
         presets.save(b);
         expected[b] = "";
       }},
      {"bundle of A, reopened and changed",
       [&] {
         presets.open(a, false);
         presets.saveBundle(bundled);
         expected[bundled] = "KEY-A3";
         expectAll("bundle written");
         presets.open(bundled, false);
         setKey("KEY-BUNDLE");
         presets.save(bundled);
         expected[bundled] = "KEY-BUNDLE";
       }},
      {"the copy cleared",
       [&] {
         presets.open(a2, false);
         setKey("");
         presets.save(a2);
         expected[a2] = "";
       }},
      {"an unsaved edit reaches the Last Preset only",
       [&] {
         presets.open(a, false);
         setKey("KEY-UNSAVED");
         presets.flushLast();
         presets.open(lastPath(), true);
         EXPECT_EQ(store.production.streamingDestinations.at(0).key, "KEY-UNSAVED");
         // The copy kept after two crashes is a preset of its own.
         const QString kept = presets.keepRecoveredCopy();
         ASSERT_FALSE(kept.isEmpty());
         expected[kept] = "KEY-UNSAVED";
         setKey("");
         presets.flushLast();
       }},
  };
  for (const Step& step : steps) {
    step.act();
    expectAll(step.what);
  }
  for (const QString& file : {a, b, a2, bundled}) {
    const QByteArray bytes = test::readFile(file);
    EXPECT_FALSE(bytes.contains("KEY-")) << file.toStdString();
  }

  // On a fresh data folder the references are unknown: the secrets open
  // empty, said once per preset, and the rest of the preset opens.
  QTemporaryDir elsewhere;
  Paths::setDataDirOverride(elsewhere.path());
  test::WarningLog log;
  presets.open(a, false);
  EXPECT_EQ(store.production.streamingDestinations.at(0).key, "");
  EXPECT_EQ(store.production.inputs.at(0).title, "Camera");
  EXPECT_EQ(log.count("not kept on this machine"), 1) << log.all().join('\n').toStdString();
  // Saved there, the preset keeps the references that its own machine knows.
  presets.save(a);
  Paths::setDataDirOverride(dir.path());
  presets.open(a, false);
  EXPECT_EQ(store.production.streamingDestinations.at(0).key, "KEY-A3");
}

// Presets written before references find their secrets under the old item
// names once and move to references at the next save.
TEST_F(PresetsFixture, OldItemNamesAreFoundAndMoved) {
  const QString file = path("old.brvp");
  ProductionState old = livelyProduction();
  ASSERT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(old))));
  // The items as the previous version named them.
  CredentialStore& credentials = CredentialStore::get();
  credentials.write("preset.inputs.in-camera.srt.passphrase", "srt-pass-secret");
  const QByteArray digest =
      QCryptographicHash::hash(
          QByteArray("Default\n0\nCustom RTMP Server\nrtmp://ingest.example.invalid/live\n"),
          QCryptographicHash::Sha1)
          .toHex()
          .left(16);
  credentials.write("preset.streaming." + digest.toStdString() + ".key", "stream-key-secret");

  presets.open(file, false);
  EXPECT_EQ(store.production.inputs[0].source.srt->passphrase, "srt-pass-secret");
  EXPECT_EQ(store.production.streamingDestinations[0].key, "stream-key-secret");
  presets.save(file);
  const json doc = parseText(test::readFile(file).toStdString());
  const std::string ref = doc["state"]["streamingDestinations"][0].value("keyRef", "");
  EXPECT_FALSE(ref.empty());
  EXPECT_EQ(doc["state"]["streamingDestinations"][0]["key"], "");
  EXPECT_EQ(credentials.read(secretItem(SecretShelf::Preset, ref)), "stream-key-secret");

  presets.newPreset();
  presets.open(file, false);
  EXPECT_EQ(store.production.streamingDestinations[0].key, "stream-key-secret");
  EXPECT_EQ(store.production.inputs[0].source.srt->passphrase, "srt-pass-secret");
}

// ---- the path policy -------------------------------------------------------------

TEST_F(PresetsFixture, PathPolicyForLocalAndRemoteCallers) {
  const QString notes = path("notes.txt");
  ASSERT_TRUE(test::writeFile(notes, "private bytes"));
  ASSERT_TRUE(QDir().mkdir(path("folder.brvp")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.brvp")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link("/dev/null", path("device.brvp")));
  const auto cwd = QDir::currentPath();
  QDir::setCurrent(dir.path());

  const std::string notValid = "Not a valid file path: give the absolute path of a preset file";
  struct Case {
    const char* what;
    QString file;
    std::string remoteOpen, remoteSave;  // "" : the path itself follows
    bool localSave;
  };
  const Case cases[] = {
      {"NUL", path("evil.sh") + QChar(0) + ".brvp", notValid, notValid, false},
      {"line feed", path("a\nb.brvp"), notValid, notValid, false},
      {"escape", path("a\x1b[2Jb.brvp"), notValid, notValid, false},
      {"relative path", "relative.brvp", notValid, notValid, true},
      {"directory", path("folder.brvp"), "", "", false},
      {"FIFO", path("pipe.brvp"), "", "", false},
      {"device behind a link", path("device.brvp"), "", "", false},
      {"link to another file", path("link.brvp"), "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(path("link.brvp"));
    ASSERT_TRUE(QFile::link(notes, path("link.brvp")));
    ASSERT_TRUE(test::writeFile(notes, "private bytes"));
    const std::string file = c.file.toStdString();
    store.production = livelyProduction();
    store.production.presetName = "untouched";
    store.production.presetPath.reset();

    // Remote callers: the named functions.
    const std::string openError = apiError("OpenPreset", file);
    EXPECT_EQ(openError, c.remoteOpen.empty() ? "Unable to open " + file : c.remoteOpen);
    EXPECT_EQ(openError.find("private"), std::string::npos);
    EXPECT_EQ(apiError("SavePreset", file),
              c.remoteSave.empty() ? "Unable to save " + file : c.remoteSave);
    EXPECT_EQ(store.production.presetName, "untouched");
    EXPECT_EQ(test::readFile(notes), "private bytes") << "not written through the link";

    // Local callers: opening fails without blocking, saving where allowed.
    EXPECT_ANY_THROW(presets.open(c.file, false));
    EXPECT_EQ(store.production.presetName, "untouched");
    bool saved = true;
    try {
      presets.save(c.file);
    } catch (const std::exception&) {
      saved = false;
    }
    EXPECT_EQ(saved, c.localSave);
  }
  QDir::setCurrent(cwd);

  // Nothing was created or written through.
  EXPECT_FALSE(QFileInfo::exists(path("evil.sh")));
  EXPECT_TRUE(QFileInfo(path("folder.brvp")).isDir());
  // A local save writes the file a link leads to, as editors do.
  EXPECT_TRUE(QFileInfo(path("link.brvp")).isSymLink());
  EXPECT_TRUE(test::readFile(notes).contains("Brivane-preset"));
  EXPECT_TRUE(QFileInfo(path("relative.brvp")).isFile());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path("pipe.brvp")).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(PresetsFixture, DocumentsPastTheCapsAndOfTheWrongShape) {
  // 65 MiB, sparse.
  const QString big = path("big.brvp");
  {
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(65ll << 20));
  }
  try {
    presets.open(big, false);
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open " + big.toStdString() +
                                         ": the file is larger than a preset can be (64 MiB)");
  }

  const QString odd = path("odd.brvp");
  for (const char* state : {"5", "\"text\"", "[1]", "true"}) {
    ASSERT_TRUE(
        test::writeFile(odd, QByteArray(R"({"format":"Brivane-preset","state":)") + state + "}"));
    test::WarningLog log;
    try {
      presets.open(odd, false);
      ADD_FAILURE() << state;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Not a preset file") << state;
    }
    EXPECT_EQ(log.count(odd + ": Not a preset file"), 1) << "the log names the file";
  }
}

// Nine data sources of about 7.5 MB of rows each: a show past what the
// open reads. The save refuses it with why before writing anything, as a
// bundle and the Last Preset do, the file there staying as it was; the
// operator's open of a file past the cap says why too.
TEST_F(PresetsFixture, AShowWhoseSourcesHoldMoreThanAPresetIsNotSavedToBeRefusedOnOpen) {
  const QString file = path("big.brvp");
  ASSERT_TRUE(call("SavePreset", file.toStdString()));
  const QByteArray before = test::readFile(file);
  ASSERT_FALSE(before.isEmpty());
  edit([](ProductionState& p) {
    for (int s = 0; s < 9; ++s) {
      DataSource source;
      source.id = "source" + std::to_string(s);
      source.type = "CSV";
      DataTable table;
      table.columns = {"a", "b", "c", "d", "e"};
      for (int r = 0; r < 10000; ++r)
        table.rows.push_back(std::vector<std::string>(5, std::string(150, char('a' + s))));
      source.tables.push_back(std::move(table));
      p.dataSources.push_back(std::move(source));
    }
  });
  const std::string refusal = apiError("SavePreset", file.toStdString());
  EXPECT_TRUE(
      refusal.starts_with("Unable to save " + file.toStdString() + ": the show would take "))
      << refusal;
  EXPECT_NE(refusal.find("more than the 64 MiB a preset may hold"), std::string::npos) << refusal;
  EXPECT_EQ(test::readFile(file), before) << "nothing written over the file";
  const QString bundle = path("big.brvpz");
  try {
    presets.save(bundle);
    ADD_FAILURE() << "the bundle was made";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("more than the 64 MiB a preset may hold"),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(QFileInfo::exists(bundle));
  presets.flushLast();
  test::processPending();
  EXPECT_NE(presets.lastPresetProblem().indexOf("more than the 64 MiB a preset may hold"), -1)
      << presets.lastPresetProblem().toStdString();

  // A file past the cap, however it came there: the operator is told why,
  // a remote caller only that it cannot be opened.
  {
    QFile big(file);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(65ll << 20));
  }
  EXPECT_EQ(apiError("OpenPreset", file.toStdString()),
            "Unable to open " + file.toStdString() +
                ": the file is larger than a preset can be (64 MiB)");
  remoteCaller = true;
  const QString remoteBig = remoteOpenable("big.brvp");
  {
    QFile big(remoteBig);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(65ll << 20));
  }
  EXPECT_EQ(apiError("OpenPreset", remoteBig.toStdString()),
            "Unable to open " + remoteBig.toStdString());
}

// A blob counted in place of its copy counts what the document writes:
// with blobs before and after it, texts that need escapes or are not ASCII,
// nested lists, and an input beside them.
TEST(PresetDocument, ABlobCountedInPlaceCountsWhatTheDocumentWrites) {
  ProductionState show;
  show.inputs.push_back(defaultInput("Colour", 1, "Red"));
  show.ext = {{"aaa", {{"x", 1}}}, {"zzz", json::array({1, "two", nullptr})}};
  const json blobs[] = {
      json(nullptr),
      json::object(),
      json::array(),
      json::parse(R"({"segments": [{"name": "Caf\u00e9 \"one\"\n\ttab", "steps": []},
                                    {"name": "two", "steps": [{"delay": 1.5, "value": ""}]}],
                      "title": "\u0001 control"})"),
      json::parse(R"({"segments": [{"name": "one"}], "title": ""})"),
      json::parse(R"({"segments": [], "title": "none"})"),
  };
  for (const json& blob : blobs) {
    SCOPED_TRACE(blob.dump());
    ProductionState whole = show;
    whole.ext.write("rundown") = blob;
    const auto written = static_cast<long long>(
        writePresetDocument(whole, whole.unsaved, QDateTime::currentDateTimeUtc()).size());
    EXPECT_EQ(presetBytesWith(show, "rundown", blob), written);
    // The same counted a segment at a time, the list never held whole.
    if (!blob.is_object() || !blob.contains("segments")) continue;
    json empty = blob;
    empty["segments"] = json::array();
    PresetBytesWithList listed(show, "rundown", empty);
    for (const json& segment : blob["segments"]) listed.add(segment);
    EXPECT_EQ(listed.bytes(), written);
  }
}

// A save of a long show copies on the GUI thread only what changed since
// the last save (or the way back's last take) and writes the document a
// whole copy of the show writes: after one rename it copies one input
// (and the inputs that hold secrets, kept anew) and no part of the
// rundown, after one row's edit a chunk or two; a remote caller's copy
// elsewhere shares the same parts and reads back whole, its secrets too.
TEST_F(PresetsFixture, ASaveOfABigShowCopiesWhatChangedAndWritesTheWholeDocument) {
  ProductionState show = test::twentyMegabyteShow();
  const ProductionState lively = livelyProduction();
  show.inputs.push_back(lively.inputs[0]);  // an SRT pass phrase
  show.streamingDestinations = lively.streamingDestinations;
  store.production = std::move(show);
  const QString file = path("big.brvp");
  // The first save gives the secrets references of their own.
  presets.save(file);
  ASSERT_EQ(store.production.presetPath, file.toStdString());

  struct Case {
    const char* change;
    std::function<void(ProductionState&)> edit;
    std::size_t inputs;     // copied: the one edited and the one with a secret
    std::size_t piecesMax;  // of the rundown
  } const cases[] = {
      {"a rename", [](ProductionState& p) { p.inputs[5].title = "Renamed"; }, 2, 0},
      {"one row's edit",
       [](ProductionState& p) { p.ext.write("rundown")["segments"][25000]["name"] = "Edited"; }, 1,
       2},
      {"nothing", [](ProductionState&) {}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    edit(c.edit);
    const std::size_t inputsBefore = presetSaveInputsCopied();
    const std::size_t piecesBefore = presetSavePiecesCopied();
    presets.save(file);
    EXPECT_EQ(presetSaveInputsCopied() - inputsBefore, c.inputs);
    EXPECT_LE(presetSavePiecesCopied() - piecesBefore, c.piecesMax);
    const std::string bytes = test::readFile(file).toStdString();
    EXPECT_TRUE(bytes == wholeCopysBytes(bytes, SecretShelf::Preset))
        << "the file is not the whole copy's";
  }

  // A folder of this run's own: the presets folder is the user's, which
  // test programs running side by side share.
  const QString saves = Presets::remoteSaveFolders().first() + "/big-save-test-" +
                        QUuid::createUuid().toString(QUuid::Id128);
  ASSERT_TRUE(QDir().mkpath(saves));
  const QString copy = saves + "/copy.brvp";
  const auto gone = qScopeGuard([&] { QDir(QFileInfo(copy).absolutePath()).removeRecursively(); });
  const std::size_t piecesBefore = presetSavePiecesCopied();
  remoteCaller = true;
  EXPECT_TRUE(call("SavePreset", copy.toStdString()));
  remoteCaller = false;
  EXPECT_EQ(presetSavePiecesCopied(), piecesBefore);
  ProductionState back = readPresetDocument(test::readFile(copy).toStdString()).production;
  restorePresetSecrets(back, CredentialStore::get(), SecretShelf::Preset, copy);
  EXPECT_EQ(back.inputs.size(), store.production.inputs.size());
  EXPECT_EQ(back.inputs[5].title, "Renamed");
  EXPECT_EQ(back.inputs.back().source.srt->passphrase, "srt-pass-secret");
  EXPECT_TRUE(back.ext["rundown"] == store.production.ext["rundown"]);
  EXPECT_EQ(store.production.presetPath, file.toStdString()) << "the copy is not the show's own";
}

// The operator's bundle of a long show copies on the GUI thread only what
// changed, as a save does, and holds the document a whole copy of the show
// made, its secrets kept under the show's references; a bundle under
// another name reads back with its secrets of its own.
TEST_F(PresetsFixture, ABundleOfALongShowCopiesWhatChangedAndHoldsTheWholeCopysDocument) {
  ProductionState show = test::twentyMegabyteShow();
  json rundown = show.ext["rundown"];
  rundown["segments"].erase(rundown["segments"].begin() + 5000, rundown["segments"].end());
  show.ext.set("rundown", std::move(rundown));
  const ProductionState lively = livelyProduction();
  show.inputs.push_back(lively.inputs[0]);  // an SRT pass phrase
  show.streamingDestinations = lively.streamingDestinations;
  store.production = std::move(show);
  const QString file = path("long.brvpz");
  // The bundle's document, and a whole copy's at the time it was made.
  const auto documents = [&](const QString& bundled) {
    const json read = parseText(bundle::readBundle(bundled));
    ProductionState p = store.production;
    revealAddresses(p);
    keepPresetSecrets(p, CredentialStore::get(), SecretShelf::Preset, false);
    json whole = parseText(writePresetDocument(p, std::nullopt, QDateTime::currentDateTimeUtc()));
    whole["saved"] = read.value("saved", json());
    return std::pair{read, whole};
  };
  presets.save(file);
  ASSERT_EQ(store.production.presetPath, file.toStdString());
  edit([](ProductionState& p) {
    p.inputs[5].title = "Renamed";
    p.ext.write("rundown")["segments"][2500]["name"] = "Edited";
  });
  const std::size_t inputsBefore = presetSaveInputsCopied();
  const std::size_t piecesBefore = presetSavePiecesCopied();
  presets.saveBundle(file);
  EXPECT_EQ(presetSaveInputsCopied() - inputsBefore, 2u) << "the one renamed, the one with secrets";
  EXPECT_LE(presetSavePiecesCopied() - piecesBefore, 2u);
  const auto [read, whole] = documents(file);
  EXPECT_TRUE(read == whole) << "not the whole copy's document";
  ProductionState back = readPresetDocument(bundle::readBundle(file)).production;
  restorePresetSecrets(back, CredentialStore::get(), SecretShelf::Preset, file);
  EXPECT_EQ(back.inputs.back().source.srt->passphrase, "srt-pass-secret");
  EXPECT_EQ(back.inputs[5].title, "Renamed");

  const QString other = path("other.brvpz");
  presets.saveBundle(other);
  back = readPresetDocument(bundle::readBundle(other)).production;
  restorePresetSecrets(back, CredentialStore::get(), SecretShelf::Preset, other);
  EXPECT_EQ(back.inputs.back().source.srt->passphrase, "srt-pass-secret");
  EXPECT_TRUE(back.ext["rundown"] == store.production.ext["rundown"]);
  EXPECT_EQ(store.production.presetPath, file.toStdString()) << "a bundle leaves the show's file";
}
