/*
 * Converts preset text into a production and a production back into preset text, with the file
 * access and the settings commit around both. An import reads and parses the text, converts it
 * into a working copy of the settings, and commits that copy only once everything has succeeded.
 * The "zaro" blob in `ext` links the two directions: readPreset stores the document there without
 * its Input elements, and presetXml writes into that document again. The production embedded in
 * the file is tied to the rest by a hash of the rewritten text, so reading and writing must lay
 * documents out alike.
 */
#include "interop/zaro/preset_file.h"
#include "state/json_reader.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <stdexcept>

#include "app/atomic_file.h"
#include "app/preset_document.h"
#include "app/preset_secrets.h"
#include "app/presets.h"
#include "app/remote_import.h"
#include "app/remote_write.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "interop/zaro/conversions.h"
#include "interop/zaro/effects.h"
#include "interop/zaro/input_audio.h"
#include "interop/zaro/input_node.h"
#include "interop/zaro/input_types.h"
#include "interop/zaro/net_text.h"
#include "interop/zaro/output_blocks.h"
#include "interop/zaro/preset_blocks.h"
#include "interop/zaro/preset_template.h"
#include "interop/zaro/shortcut_arrays.h"
#include "state/defaults.h"
#include "state/normalise.h"
#include "state/vocab/frame_rate.h"

namespace brv::zaro {

namespace {

// Root child that carries the embedded production. It stays out of both the hashed text and the
// kept document.
const QString kOwn = QStringLiteral("Brivane");
// Marks, in the kept document, the place where the Input elements stood. presetXml takes it out
// before it inserts the new ones.
const QString kPlaceholder = QStringLiteral("BrivaneInputs");

// The one layout for hashed, kept and exported text. A change that alters the written text makes
// the hashes in existing files mismatch, and those files then open through the conversion.
XmlStyle documentLayout() { return XmlStyle{}; }

// Lowercase hex over the UTF-8 bytes; convertPreset compares it as an exact string.
QString sha1(const QString& text) {
  return QString::fromLatin1(
      QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Index of the first child with that name, or -1. Callers use the -1 in arithmetic: readPreset
// inserts at the result plus one, which is then the front.
int childIndex(const XNode& root, const QString& name) {
  for (std::size_t i = 0; i < root.children.size(); ++i)
    if (root.children[i].name == name) return static_cast<int>(i);
  return -1;
}

// The document text without the own element, as the hash covers it.
QString textWithoutOwn(const XNode& root) {
  // Works on a copy because the caller still converts the same tree afterwards.
  XNode copy = root;
  const int at = childIndex(copy, kOwn);
  if (at >= 0) copy.children.erase(copy.children.begin() + at);
  return writeXml(copy, documentLayout());
}

// The preset's own shortcuts and scripts go into the settings and into the
// production's blob of local items ("localShortcuts", "localScripts"), as a
// production of this program carries them: opening a production puts the
// blob's items in place of the settings' local ones.
void readLocalShortcuts(const XNode& root, const KeyByNumber& keyByNumber, AppSettings& settings,
                        ProductionState& out) {
  // Without the block or its array the settings keep their local items; an array that is there but
  // empty removes them. With global A and local B in the settings and C read from the file, the
  // result is A, C.
  if (const XNode* block = root.child(QStringLiteral("Shortcuts")))
    if (const XNode* array = block->child(QStringLiteral("ArrayOfShortcut"))) {
      std::vector<Shortcut> read;
      readShortcutArray(*array, read, keyByNumber, true);
      std::erase_if(settings.shortcuts, [](const Shortcut& s) { return s.local; });
      settings.shortcuts.insert(settings.shortcuts.end(), read.begin(), read.end());
      // An empty list is not recorded in `ext`, so the blob has the entry only when the file
      // brought items.
      if (!read.empty()) out.ext.set("localShortcuts", read);
    }
  if (const XNode* block = root.child(QStringLiteral("Scripting")))
    if (const XNode* array = block->child(QStringLiteral("ArrayOfScript"))) {
      std::vector<Script> read;
      readScriptArray(*array, read, true);
      std::erase_if(settings.scripts, [](const Script& s) { return s.local; });
      settings.scripts.insert(settings.scripts.end(), read.begin(), read.end());
      if (!read.empty()) out.ext.set("localScripts", read);
    }
}

// Sets the namespace declarations only on an array without attributes, so those of a kept document
// stay as they were.
XNode& schemaArray(XNode& block, const QString& name) {
  XNode& array = block.ensure(name);
  if (array.attributes.isEmpty()) array.attributes = {{"xmlns:xsd", XSD}, {"xmlns:xsi", XSI}};
  return array;
}

// Picks out the local items only; global ones belong to the application and do not go into the
// file. A document without the block gets none, while an empty list is still passed to the array
// writer.
void writeLocalShortcuts(XNode& root, const AppSettings& settings, const NumberByKey& numberByKey,
                         const KeyByNumber& keyByNumber) {
  if (XNode* block = root.child(QStringLiteral("Shortcuts"))) {
    std::vector<Shortcut> local;
    for (const Shortcut& s : settings.shortcuts)
      if (s.local) local.push_back(s);
    writeShortcutArray(schemaArray(*block, QStringLiteral("ArrayOfShortcut")), local, numberByKey,
                       keyByNumber);
  }
  if (XNode* block = root.child(QStringLiteral("Scripting"))) {
    std::vector<Script> local;
    for (const Script& s : settings.scripts)
      if (s.local) local.push_back(s);
    writeScriptArray(schemaArray(*block, QStringLiteral("ArrayOfScript")), local);
  }
}

// Its own two refusals, for a wrong root and for too many inputs, come before `settings` is handed
// to any reader. Inputs are read first, then linked to each other, then the remaining blocks
// follow.
ProductionState readPreset(const XNode& root, const QString& path, Report& report,
                           AppSettings& settings) {
  if (root.name != QStringLiteral("XML"))
    throw std::runtime_error("Not a zAro preset (root element is not <XML>)");
  const QString version = root.childText(QStringLiteral("Version"));
  // Another version is only noted in the report; the conversion goes on.
  if (version != QStringLiteral("9"))
    report.notes << QStringLiteral(
                        "Preset version %1 (Brivane was tested with version 9 from zAro 29)")
                        .arg(version);
  Ctx ctx;
  ctx.folder = QFileInfo(path).absolutePath();
  ctx.report = &report;
  // Taken before readOutputs gets the settings, so inputs are read against the frame rate in force
  // before this preset.
  ctx.displayFps = frameRateToFps(settings.display.frameRate);

  ProductionState out = defaultProduction();
  // The defaults' inputs must go, and with them preview and active, which could otherwise point at
  // inputs that no longer exist.
  out.inputs.clear();
  out.preview.reset();
  out.active.reset();
  out.mergeOnTop = false;

  // The root with its attributes, to be refilled with everything but the inputs and the own
  // element. Children Version, Input, Input, State become Version, BrivaneInputs, State: one
  // placeholder at the first input, however many follow.
  XNode kept = root;
  kept.children.clear();
  // Points into `root`, which must stay unchanged until the inputs are read.
  std::vector<const XNode*> elements;
  for (const XNode& c : root.children) {
    if (c.name == QStringLiteral("Input")) {
      if (elements.empty()) {
        XNode placeholder;
        placeholder.name = kPlaceholder;
        kept.children.push_back(placeholder);
      }
      elements.push_back(&c);
    } else if (c.name != kOwn) {
      kept.children.push_back(c);
    }
  }
  if (elements.empty()) {
    // Without inputs the placeholder goes behind the later of these two elements. If both are
    // missing, the maximum is -1 and it lands at index 0.
    const int at = std::max(childIndex(kept, QStringLiteral("Version")),
                            childIndex(kept, QStringLiteral("ZoomManager")));
    XNode placeholder;
    placeholder.name = kPlaceholder;
    kept.children.insert(kept.children.begin() + (at + 1), placeholder);
  }
  // As many inputs as a preset of this program may hold: each one opens a
  // source, so a file of thousands would bring the machine down.
  if (elements.size() > kMaxPresetInputs)
    throw std::runtime_error("The preset has more than " + std::to_string(kMaxPresetInputs) +
                             " inputs");
  // The table is complete before the first readInput, so a number that refers to a later input can
  // be resolved too. Numbers start at 1, in document order.
  for (std::size_t n = 0; n < elements.size(); ++n)
    ctx.keyByNumber[QString::number(n + 1)] =
        elements[n]->attr(QStringLiteral("Key")).toStdString();

  // Must precede the reading of the inputs, which get the rate through `ctx`. Without the
  // attribute it stays 0, meaning none.
  if (const XNode* format = root.child(QStringLiteral("OutputFormat")))
    if (format->hasAttr(QStringLiteral("OutputFrameRate")))
      ctx.presetFps = frameRateToFps(
          rateFromTicks(format->attr(QStringLiteral("OutputFrameRate")),
                        toBool(format->attr(QStringLiteral("OutputFrameRateInterlaced")), false)));

  for (std::size_t n = 0; n < elements.size(); ++n)
    out.inputs.push_back(readInput(*elements[n], static_cast<int>(n + 1), ctx));
  report.inputs = static_cast<int>(out.inputs.size());

  // Later replay inputs without a folder of their own share the first one's
  // settings.
  const ReplaySource* firstReplay = nullptr;
  // With replay inputs 2 (folder set), 5 (no folder) and 7 (its own folder), input 5 takes the
  // whole replay source of 2 and 7 keeps its own. The first one is the model even if its own
  // folder is empty.
  for (InputState& input : out.inputs) {
    if (input.type != "Replay" || !input.source.replay) continue;
    if (!firstReplay)
      firstReplay = &*input.source.replay;
    else if (input.source.replay->folder.empty())
      input.source.replay = *firstReplay;
  }
  // Runs after the replay pass, so a virtual copy of a replay input receives the shared settings
  // as well. Only an input that is not itself virtual at that moment counts as an original.
  for (InputState& input : out.inputs) {
    if (input.virtualOf.empty()) continue;
    const InputState* original = nullptr;
    for (const InputState& other : std::as_const(out.inputs))
      if (other.key == input.virtualOf && other.virtualOf.empty()) {
        original = &other;
        break;
      }
    if (!original) {
      report.notes << QStringLiteral(
                          "Input %1 \"%2\": the original of this virtual input is missing")
                          .arg(input.number)
                          .arg(QString::fromStdString(input.title));
      // The input stays in the list as an ordinary one, with the type and source read from its own
      // element.
      input.virtualOf.clear();
    } else if (original != &input) {
      // Only the content comes from the original; key, number, title and the other fields remain
      // the virtual input's own.
      input.type = original->type;
      input.source = original->source;
      input.gt = original->gt;
      input.list = original->list;
      if (original->type == "Mix") input.mix = original->mix;
    }
  }

  // A block the document lacks is skipped, which leaves the defaults in `out` or the caller's
  // values in `settings`.
  auto block = [&root](const char* name) { return root.child(QString::fromLatin1(name)); };
  if (const XNode* b = block("State")) readState(*b, out);
  if (const XNode* b = block("OverlaySettings")) readOverlays(*b, out);
  readMixer(root, out.audio);
  if (const XNode* b = block("CategorySettings")) readCategories(*b, out);
  if (const XNode* b = block("DynamicSettings")) readDynamic(*b, out);
  readViewModes(root, out);
  if (const XNode* b = block("StreamingSettings")) readStreaming(*b, out, settings);
  readLocalShortcuts(root, ctx.keyByNumber, settings, out);
  if (const XNode* b = block("Alerts")) readAlerts(*b, settings);
  readOutputs(root, settings);
  readMultiView(root, settings);

  // presetXml takes "doc" as the base of the next export and "inputs" as the kept input records.
  // Both have to be stored together, since the document no longer contains the inputs.
  out.ext.set("zaro", {{"version", version.toStdString()},
                       {"file", QFileInfo(path).absoluteFilePath().toStdString()},
                       {"doc", writeXml(kept, documentLayout()).toStdString()},
                       {"inputs", ctx.kept}});
  // Comes last so that it covers the values from every block.
  normalise(out);
  return out;
}

// The ten settings fields an import changes.
void commitSettings(const AppSettings& from) {
  // Copies field by field inside the store's update, so that other settings keep the store's
  // values. A reader that starts to fill a further field needs a line here, or the import drops
  // its value.
  Store::get().updateSettings([&from](AppSettings& s) {
    s.shortcuts = from.shortcuts;
    s.scripts = from.scripts;
    s.alerts = from.alerts;
    s.display.outputSize = from.display.outputSize;
    s.display.frameRate = from.display.frameRate;
    s.recording.recorders = from.recording.recorders;
    s.ziredAvazoz = from.ziredAvazoz;
    s.outputs.multiView = from.outputs.multiView;
    s.streaming.profiles = from.streaming.profiles;
    s.streaming.selectedProfile = from.streaming.selectedProfile;
  });
}

}  // namespace

QString readText(const QString& path) {
  QString reason;
  const std::optional<QByteArray> bytes = readRegularFile(path, kMaxPresetBytes, &reason);
  if (!bytes) {
    // Recognises the size refusal by its wording, so this text must stay in step with the reason
    // readRegularFile gives. The 64 MiB in the message repeats kMaxPresetBytes.
    if (reason.contains(QStringLiteral("too large")))
      throw std::runtime_error("Not a valid zAro preset: the file is larger than 64 MiB");
    throw std::runtime_error("Unable to open " + path.toStdString());
  }
  QByteArray data = *bytes;
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  return QString::fromUtf8(data);
}

// Changes `settings` in place, so a caller passes a copy it can discard if this throws.
ProductionState convertPreset(const QString& text, const QString& path, Report& report,
                              AppSettings& settings, bool allowEmbedded) {
  report = Report{};
  XNode root;
  QString error;
  bool truncated = false;
  if (!parseXml(text, root, &error, &truncated))
    throw std::runtime_error("Not a valid zAro preset: " + error.toStdString());
  // A file cut short (a copy that stopped, a disk that filled) is refused
  // whole: opening what came before the cut would lose the rest unseen.
  if (truncated)
    throw std::runtime_error("Not a valid zAro preset: the file ends in the middle of the document");

  json embedded;
  // The hash covers the parsed tree written out again, not the raw file text. If an input's title
  // was edited outside the own element, the hashes differ and the embedded state is passed over
  // without a note.
  if (const XNode* own = root.child(kOwn); own && allowEmbedded && !truncated) {
    if (own->attr(QStringLiteral("Hash")) == sha1(textWithoutOwn(root))) {
      embedded = brv::readJson(own->text.toStdString());
      if (!embedded.is_object()) embedded = json();
    }
  }
  // Runs even when the embedded state will be used: the settings, the "zaro" blob, substitute
  // paths and stream secrets all come from this conversion.
  ProductionState result = readPreset(root, path, report, settings);

  if (embedded.is_object()) {
    try {
      ProductionState own = Presets::deserialise(embedded.dump());
      // The embedded state was saved without this blob, so it takes the one just built from the
      // file.
      own.ext.set("zaro", result.ext["zaro"]);
      for (InputState& input : own.inputs) {
        if (!input.source.path || QFileInfo::exists(QString::fromStdString(*input.source.path)))
          continue;
        for (const InputState& converted : std::as_const(result.inputs))
          if (converted.key == input.key && converted.source.path) {
            // Replaces only a path that does not exist here, with the one converted for the same
            // input key. If the conversion has none either, the missing path stays.
            input.source.path = converted.source.path;
            break;
          }
      }
      // The own state never holds secrets; the zAro part carries the stream
      // keys and passwords its destinations need.
      for (std::size_t i = 0;
           i < own.streamingDestinations.size() && i < result.streamingDestinations.size(); ++i) {
        StreamDestination& mine = own.streamingDestinations[i];
        const StreamDestination& theirs = result.streamingDestinations[i];
        // Destinations are paired by position, so the URL must match before a key is taken over,
        // and the user name before a password. Otherwise a reordered list would give a key to the
        // wrong destination.
        if (mine.key.empty() && mine.url == theirs.url) mine.key = theirs.key;
        if (mine.password.empty() && mine.username == theirs.username)
          mine.password = theirs.password;
      }
      // Assigned only after every step above has succeeded; an exception before this leaves the
      // converted production as the result.
      result = std::move(own);
      report.fromCache = true;
    } catch (const std::exception& e) {
      report.notes << QStringLiteral(
                          "The Brivane state stored in the file could not be read (%1): "
                          "the zAro content was converted instead")
                          .arg(QString::fromUtf8(e.what()));
    }
  }
  return result;
}

// The store is not touched until commitSettings, so a file that cannot be read or converted leaves
// the settings as they were.
ProductionState importPreset(const QString& path, Report* given, bool allowEmbedded,
                             CallOrigin author) {
  Report local;
  Report& report = given ? *given : local;
  report = Report{};
  const QString text = readText(path);
  AppSettings settings = Store::get().settings;
  ProductionState result = convertPreset(text, path, report, settings, allowEmbedded);
  // Must run before the commit, because it compares the imported settings with those still in the
  // store.
  if (author.remote())
    report.notes << keepFromRemoteImport(settings, Store::get().settings, author);
  commitSettings(settings);
  lastReport() = report;
  return result;
}

QString presetXml(const ProductionState& state, bool embed, const AppSettings& settings,
                  Report& report) {
  json record = json::object();
  if (state.ext.is_object())
    if (const auto it = state.ext.find("zaro"); it != state.ext.end() && it->is_object())
      record = *it;
  XNode doc;
  bool based = false;
  // A production that was never imported has no document, and one that does not parse or has
  // another root is not used; both start from the built-in template.
  if (const auto it = record.find("doc"); it != record.end() && it->is_string())
    based = parseXml(QString::fromStdString(it->get<std::string>()), doc) &&
            doc.name == QStringLiteral("XML");
  if (!based && !parseXml(joinTemplate(PRESET_TEMPLATE), doc))
    throw std::runtime_error("Broken zAro preset template");

  // Once the placeholder is erased, its index is the insertion point. In Version, BrivaneInputs,
  // State that is 1, so two inputs land at 1 and 2 and State moves to 3. Without a placeholder the
  // inputs go before State, or to the end.
  int point = childIndex(doc, kPlaceholder);
  if (point >= 0) {
    doc.children.erase(doc.children.begin() + point);
  } else {
    point = childIndex(doc, QStringLiteral("State"));
    if (point < 0) point = static_cast<int>(doc.children.size());
  }

  report = Report{};
  json keptInputs = json::object();
  if (const auto it = record.find("inputs"); it != record.end() && it->is_object())
    keptInputs = *it;
  ExportCtx ctx;
  ctx.inputs = &state.inputs.list();
  ctx.keptInputs = &keptInputs;
  ctx.report = &report;
  ctx.displayFps = frameRateToFps(settings.display.frameRate);
  KeyByNumber keyByNumber;
  // Numbers follow the present order of the list, not the numbers of the imported file. Both
  // tables must be complete before writeInput and the shortcut export, which refer to inputs by
  // them.
  for (std::size_t i = 0; i < state.inputs.size(); ++i) {
    const InputState& input = state.inputs[i];
    ctx.numberByKey[input.key] = static_cast<int>(i + 1);
    ctx.typeByKey[input.key] = input.type;
    keyByNumber[QString::number(i + 1)] = input.key;
  }
  // Parallel to state.inputs: element i belongs to input i, which the next loop relies on to find
  // an original's element.
  std::vector<XNode> elements;
  for (const InputState& input : std::as_const(state.inputs))
    elements.push_back(writeInput(input, ctx));

  // A virtual input that uses its original's picture settings carries them.
  for (std::size_t i = 0; i < elements.size(); ++i) {
    XNode& element = elements[i];
    if (typeCode(element) != 22 ||
        !toBool(element.attr(QStringLiteral("UseSourceRenderEffects")), true))
      continue;
    for (std::size_t r = 0; r < state.inputs.size(); ++r) {
      if (state.inputs[r].key != state.inputs[i].virtualOf) continue;
      // Copies the attributes as already written for the original. The excluded one keeps the
      // virtual input's own value.
      for (const auto& [name, value] : elements[r].attributes)
        if ((name == QStringLiteral("AspectRatio") ||
             name.startsWith(QStringLiteral("VideoShader_"))) &&
            name != QStringLiteral("VideoShader_ColorCorrectionSourceEnabled"))
          putAttr(element, name, value);
      break;
    }
  }
  doc.children.insert(doc.children.begin() + point, std::make_move_iterator(elements.begin()),
                      std::make_move_iterator(elements.end()));

  // Looks the element up anew on each call, since a pointer held from before would go stale when a
  // writer adds children to the root.
  auto block = [&doc](const char* name) { return doc.child(QString::fromLatin1(name)); };
  if (XNode* b = block("State")) writeState(*b, state);
  if (XNode* b = block("OverlaySettings")) writeOverlays(*b, state);
  writeMixer(doc, state, settings);
  if (XNode* b = block("CategorySettings")) writeCategories(*b, state);
  if (XNode* b = block("DynamicSettings")) writeDynamic(*b, state);
  writeViewModes(doc, state);
  if (XNode* b = block("StreamingSettings")) writeStreaming(*b, state, settings);
  writeLocalShortcuts(doc, settings, ctx.numberByKey, keyByNumber);
  if (XNode* b = block("Alerts")) writeAlerts(*b, settings);
  writeOutputs(doc, state, settings);
  writeMultiView(doc, settings);

  // Holds no own element, because readPreset left it out of the kept document; this is therefore
  // the text the hash covers.
  const QString text = writeXml(doc, documentLayout());
  if (!embed) return text;
  ProductionState copy = state;
  // Without this the state would carry the whole kept document, which the file already contains in
  // its written form.
  copy.ext.erase("zaro");
  XNode own;
  own.name = kOwn;
  own.attributes = {{QStringLiteral("Version"), QStringLiteral(BRV_VERSION)},
                    {QStringLiteral("Hash"), sha1(text)}};
  own.text = QString::fromStdString(Presets::serialise(copy));
  own.selfClosing = false;
  // The own element is the root's last child and holds text only: it goes
  // in front of the root's end tag of the text already written, as writing
  // the whole document again would put it.
  const QString end = QStringLiteral("</XML>");
  // The splice needs an end tag to cut at, so a root without children takes the full write below.
  // The indent and line break repeat what writeXml produces with this layout; a change there has
  // to be followed here.
  if (!doc.children.empty() && text.endsWith(end))
    return text.left(text.size() - end.size()) + documentLayout().indent +
           writeXml(own, documentLayout()) + QStringLiteral("\r\n") + end;
  doc.children.push_back(std::move(own));
  return writeXml(doc, documentLayout());
}

QString presetXml(const ProductionState& state, bool embed, const AppSettings& settings) {
  return presetXml(state, embed, settings, lastExportReport());
}

QString presetXml(const ProductionState& state, bool embed) {
  return presetXml(state, embed, Store::get().settings);
}

// Works on a copy because the visitor hands out modifiable references. One value that is not empty
// is enough.
bool holdsSecrets(const ProductionState& state) {
  ProductionState copy = state;
  bool any = false;
  forEachPresetSecret(copy,
                      [&any](std::string& value, std::string&) { any = any || !value.empty(); });
  return any;
}

void writePresetFile(const QString& path, const QByteArray& bytes, bool secret,
                     const QStringList& remoteFolders) {
  QString reason;
  AtomicWriteOptions options;
  options.ownerOnly = secret;
  // An empty folder list selects the plain local write; otherwise the target is judged against the
  // given folders.
  const AtomicWriteResult written =
      remoteFolders.isEmpty()
          ? writeFileAtomically(path, bytes, options, &reason)
          : writeRemoteFileAtomically(path, bytes, remoteFolders, &reason, options);
  if (written != AtomicWriteResult::Written) {
    // The detailed reason goes to the log only, while the exception for the user names just the
    // path.
    qWarning("Unable to save %s: %s", qPrintable(path), qPrintable(reason));
    throw std::runtime_error("Unable to save " + path.toStdString());
  }
}

// Embeds the production and uses the store's settings and lastExportReport(), which binds it to
// the GUI thread. A production with secrets gives a file only its owner can read.
void exportPreset(const QString& path, const ProductionState& state,
                  const QStringList& remoteFolders) {
  writePresetFile(path, presetXml(state, true).toUtf8(), holdsSecrets(state), remoteFolders);
}

}  // namespace brv::zaro
