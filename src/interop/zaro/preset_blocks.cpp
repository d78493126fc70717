/*
 * Maps the preset blocks for program state, overlays, categories, dynamic values, view modes,
 * alerts and multiview to the production and the application settings, and back. Inputs are
 * referred to by position in the state attributes but by key in the production, so the input list
 * must be in place before the state is read or written. Overlay positions and playlists are XML
 * kept as text inside another node; they are parsed, edited as a copy and put back only when
 * changed. The writers generally compare in the application's terms, so a different spelling of
 * the same value can stay.
 */
#include "interop/zaro/preset_blocks.h"

#include <algorithm>
#include <cmath>

#include "state/vocab/picture_tables.h"
#include "interop/zaro/conversions.h"
#include "interop/zaro/effects.h"
#include "interop/zaro/input_node.h"
#include "interop/zaro/matrix.h"
#include "interop/zaro/net_text.h"
#include "interop/zaro/preset_context.h"

namespace brv::zaro {

namespace {

// The order gives the index into categoryNames. Each word is also the stem of the child name, such
// as "Red.Text", and the label used when that child is empty.
const char* const kCategories[7] = {"All", "Red", "Green", "Orange", "Purple", "Aqua", "Blue"};

// Gives -1 both for no key and for a key that no input has; the first match wins.
int indexOfKey(const ProductionState& p, const std::optional<std::string>& key) {
  if (!key) return -1;
  for (std::size_t i = 0; i < p.inputs.size(); ++i)
    if (p.inputs[i].key == *key) return static_cast<int>(i);
  return -1;
}

// The production entry of zAro overlay channel i (0-7).
std::size_t overlayEntry(int i) { return static_cast<std::size_t>(i < 4 ? i : i + 4); }

// Whether a child's name is `base` followed by the channel number, with no
// digit before it.
bool channelPresent(const XNode& overlays, int i) {
  const QString digit = QString::number(i);
  for (const XNode& c : overlays.children) {
    // A one-character name has no base before the digit, and the next line would index it at -1.
    if (!c.name.endsWith(digit) || c.name.size() < 2) continue;
    if (!c.name.at(c.name.size() - 2).isDigit()) return true;
  }
  return false;
}

// The starting position for an overlay channel that has none or an unreadable one. The assignment
// replaces all attributes of the default element with the two namespace declarations.
XNode schemaPosition() {
  XNode node = defaultMatrixPosition(false);
  node.attributes = {{"xmlns:xsd", XSD}, {"xmlns:xsi", XSI}};
  return node;
}

}  // namespace

// ---- State -------------------------------------------------------------------

void readState(const XNode& state, ProductionState& p) {
  // With three inputs, "2" selects the third and "3" changes nothing. A missing attribute counts
  // as -1 and also changes nothing, but text that is not a number counts as 0 and selects the
  // first input.
  auto pick = [&](const char* attr, std::optional<std::string>& field) {
    bool ok = false;
    int n = state.attr(name(attr), QStringLiteral("-1")).trimmed().toInt(&ok);
    if (!ok) n = 0;
    if (n >= 0 && n < static_cast<int>(p.inputs.size()))
      field = p.inputs[static_cast<std::size_t>(n)].key;
  };
  pick("Main", p.active);
  pick("Preview", p.preview);
  XNode lists;
  // The attribute holds a whole XML document as text. If it does not parse or has no current
  // playlist, the production's playlists stay as they are.
  if (parseNested(state.attr(name("PlayLists")), lists))
    if (const XNode* current = lists.child(name("CurrentPlayList"))) {
      // Makes room for the playlist when there is none; otherwise the first one is updated in
      // place, and only its name and three switches change.
      if (p.playLists.empty()) p.playLists.resize(1);
      PlayList& first = p.playLists.front();
      first.name = current->childText(name("Name"), QStringLiteral("Default")).toStdString();
      first.loop = toBool(current->childText(name("Loop")), false);
      first.clearOverlays = toBool(current->childText(name("ClearOverlays")), false);
      first.manual = toBool(current->childText(name("Manual")), false);
    }
}

void writeState(XNode& state, const ProductionState& p) {
  auto put = [&](const char* attr, const std::optional<std::string>& field) {
    const int m = indexOfKey(p, field);
    // A field without a key, or with a key no input has, leaves the stored number alone, so -1 is
    // never written.
    if (m < 0) return;
    if (wholeNumber(state.attr(name(attr))) != m) state.setAttr(name(attr), QString::number(m));
  };
  put("Main", p.active);
  put("Preview", p.preview);
  const QString text = state.attr(name("PlayLists"));
  XNode lists;
  if (p.playLists.empty() || !parseNested(text, lists)) return;
  // The parsed tree is kept beside the edited one because setNestedIfChanged takes both, together
  // with the original text.
  XNode edited = lists;
  if (XNode* current = edited.child(name("CurrentPlayList"))) {
    const PlayList& first = p.playLists.front();
    putText(*current, name("Name"), q(first.name));
    putText(*current, name("Loop"), xsBool(first.loop));
    putText(*current, name("ClearOverlays"), xsBool(first.clearOverlays));
    putText(*current, name("Manual"), xsBool(first.manual));
  }
  setNestedIfChanged(state, name("PlayLists"), text, lists, edited);
}

// ---- OverlaySettings -----------------------------------------------------------

void readOverlays(const XNode& overlays, ProductionState& p) {
  for (int i = 0; i < 8; ++i) {
    // Channels 0 to 3 use entries 0 to 3, and channels 4 to 7 use entries 8 to 11, so channel 5
    // lands in entry 9. A channel with no child of its own keeps its settings, while one with at
    // least one child gets defaults for most of the children it lacks.
    if (!channelPresent(overlays, i) || overlayEntry(i) >= p.overlaySettings.size()) continue;
    OverlaySettings& e = p.overlaySettings[overlayEntry(i)];
    auto text = [&](const char* base) {
      return overlays.childText(name(base) + QString::number(i));
    };
    // Only the first four channels have a mode and an effect. Any mode text other than "1" means
    // full screen, and an effect code without a name keeps the current effect.
    if (i < 4) {
      e.type = text("Mode") == QStringLiteral("1") ? "PictureInPicture" : "Fullscreen";
      const std::string effect = effectName(wholeNumber(text("Effect")));
      if (!effect.empty()) e.effect = effect;
    }
    e.effectDuration = toDouble(text("Duration"), 500);
    XNode matrix;
    // The border and hidden flag are not asked for: the channel's border comes from its own
    // children below.
    if (parseNested(text("MatrixPosition"), matrix)) readMatrix(matrix, e.pip, nullptr, nullptr);
    e.stingerCutPoint = toDouble(text("CutPoint"), 0);
    // The fallback -1 has all 32 bits set, which is opaque white, "#FFFFFF".
    e.border.colour =
        hexFromArgb(static_cast<std::int64_t>(toDouble(text("BorderColor"), -1)), nullptr)
            .toStdString();
    e.border.thickness = toDouble(text("BorderThickness"), 0);
    e.border.radius = toDouble(text("BorderRadius"), 0);
    e.duration = toDouble(text("DisplayDuration"), 0);
    // The file holds opacity from 0 to 1 and the production from 0 to 255, so 0.5 becomes 127.5.
    e.alpha = toDouble(text("Alpha"), 1) * 255;
    const QString input = text("Input");
    if (isNoKey(input))
      e.stingerInput.reset();
    else
      e.stingerInput = input.toStdString();
    e.displayUnderneath = toBool(text("DisplayUnderneath"), false);
  }
}

// For each channel, children that exist are brought up to date, and missing ones are added only
// when the value differs from what readOverlays would assume. A channel left at its defaults
// therefore does not grow new elements.
void writeOverlays(XNode& overlays, const ProductionState& p) {
  // Supplies the effect and position with which a channel lacking those children is compared.
  OverlaySettings d;
  d.border.colour = "#FFFFFF";
  for (int i = 0; i < 8; ++i) {
    if (overlayEntry(i) >= p.overlaySettings.size()) continue;
    const OverlaySettings& e = p.overlaySettings[overlayEntry(i)];
    auto nm = [i](const char* base) { return name(base) + QString::number(i); };
    // A duration of 500 adds nothing where the child is missing, while 750 on channel 2 adds
    // "Duration2". The small tolerance absorbs rounding, for instance from dividing the alpha by
    // 255.
    auto numberRule = [&](const char* base, double v, double def) {
      if (overlays.child(nm(base)) || std::fabs(v - def) > 1e-9) putTextF(overlays, nm(base), v);
    };
    auto textRule = [&](const char* base, const QString& t, const QString& t0) {
      if (overlays.child(nm(base)))
        putText(overlays, nm(base), t);
      else if (t != t0)
        overlays.setChildText(nm(base), t);
    };
    if (i < 4) {
      const bool pip = e.type == "PictureInPicture";
      const XNode* mode = overlays.child(nm("Mode"));
      // Uses the reader's rule that only "1" is picture in picture, so another text for full
      // screen is left alone. A missing child is added only for picture in picture.
      if (mode ? (mode->text == QStringLiteral("1")) != pip : pip)
        overlays.setChildText(nm("Mode"), pip ? QStringLiteral("1") : QStringLiteral("0"));
      const XNode* effect = overlays.child(nm("Effect"));
      const bool same =
          effect ? effectName(wholeNumber(effect->text)) == e.effect : e.effect == d.effect;
      if (!same) overlays.setChildText(nm("Effect"), QString::number(effectCode(e.effect)));
    }
    numberRule("Duration", e.effectDuration, 500);
    {
      const XNode* child = overlays.child(nm("MatrixPosition"));
      XNode base;
      // Editing starts from the stored position where it parses, so parts that writeMatrix does
      // not map survive.
      if (!child || !parseNested(child->text, base)) base = schemaPosition();
      XNode edited = base;
      writeMatrix(edited, e.pip, nullptr, nullptr);
      QString reference;
      if (child) {
        // With a child present, the edit is compared with the same tree written before the edit,
        // so a position that did not change leaves the stored text as it is. With no child, the
        // reference is a default position sent through the same two writers, and an element is
        // added only for a position that differs from it.
        reference = writeNested(base);
      } else {
        XNode def = schemaPosition();
        writeMatrix(def, d.pip, nullptr, nullptr);
        reference = writeNested(def);
      }
      const QString text = writeNested(edited);
      if (text != reference) overlays.setChildText(nm("MatrixPosition"), text);
    }
    numberRule("CutPoint", e.stingerCutPoint, 0);
    {
      // Upper case lets "#ffffff" match the default "#FFFFFF" in the comparisons below.
      const QString colour = q(e.border.colour).toUpper();
      const XNode* child = overlays.child(nm("BorderColor"));
      const bool same = child ? hexFromArgb(static_cast<std::int64_t>(toDouble(child->text, -1)),
                                            nullptr) == colour
                              : colour == QStringLiteral("#FFFFFF");
      if (!same)
        overlays.setChildText(nm("BorderColor"), QString::number(argbFromHex(colour, 255)));
    }
    numberRule("BorderThickness", e.border.thickness, 0);
    numberRule("BorderRadius", e.border.radius, 0);
    numberRule("DisplayDuration", e.duration, 0);
    // Undoes the reader's factor: 255 becomes 1 and 127.5 becomes 0.5.
    numberRule("Alpha", e.alpha / 255, 1);
    // No input and an empty key are both written as the nil key, which readOverlays turns back
    // into no input.
    const QString stinger =
        e.stingerInput && !e.stingerInput->empty() ? q(*e.stingerInput) : kNilKey;
    textRule("Input", stinger, kNilKey);
    textRule("DisplayUnderneath", e.displayUnderneath ? QStringLiteral("1") : QStringLiteral("0"),
             QStringLiteral("0"));
  }
}

// ---- CategorySettings, DynamicSettings, SafeAreas, WaveformPreview -----------

void readCategories(const XNode& categories, ProductionState& p) {
  // Guarantees the seven entries indexed below; entries beyond them are kept.
  if (p.categoryNames.size() < 7) p.categoryNames.resize(7);
  for (int j = 0; j < 7; ++j) {
    const QString text = categories.childText(name(kCategories[j]) + QStringLiteral(".Text"));
    p.categoryNames[static_cast<std::size_t>(j)] =
        text.isEmpty() ? std::string(kCategories[j]) : text.toStdString();
  }
}

void writeCategories(XNode& categories, const ProductionState& p) {
  for (int j = 0; j < 7 && j < static_cast<int>(p.categoryNames.size()); ++j) {
    const std::string& entry = p.categoryNames[static_cast<std::size_t>(j)];
    // The inverse of the reader's default: a category still called "Red" is written as empty text,
    // while "Guests" is written as it is.
    const QString value = entry == kCategories[j] ? QString() : q(entry);
    const QString child = name(kCategories[j]) + QStringLiteral(".Text");
    if (categories.childText(child) != value) {
      categories.setChildText(child, value);
      if (value.isEmpty()) categories.child(child)->selfClosing = false;
    }
  }
}

void readDynamic(const XNode& dynamicSettings, ProductionState& p) {
  const XNode* dynamic = dynamicSettings.child(name("Dynamic"));
  if (!dynamic) return;
  const auto inputs = dynamic->childrenNamed(name("DynamicInput"));
  const auto values = dynamic->childrenNamed(name("DynamicValue"));
  // Grows the lists to four entries but never shortens them, so entries past the fourth survive.
  p.dynamic.input.resize(std::max<std::size_t>(p.dynamic.input.size(), 4));
  p.dynamic.value.resize(std::max<std::size_t>(p.dynamic.value.size(), 4));
  for (std::size_t j = 0; j < 4; ++j) {
    // An empty element means no input, which is kept apart from an input with an empty name.
    // Missing values become empty text, so all four entries are overwritten on each read.
    if (j < inputs.size() && !inputs[j]->text.isEmpty())
      p.dynamic.input[j] = inputs[j]->text.toStdString();
    else
      p.dynamic.input[j].reset();
    p.dynamic.value[j] = j < values.size() ? values[j]->text.toStdString() : std::string();
  }
}

// Updates existing elements only and adds none. Inputs and values are counted separately in
// document order, so it does not matter whether they are grouped or alternate.
void writeDynamic(XNode& dynamicSettings, const ProductionState& p) {
  XNode* dynamic = dynamicSettings.child(name("Dynamic"));
  if (!dynamic) return;
  std::size_t k = 0;
  std::size_t j = 0;
  for (XNode& c : dynamic->children) {
    QString wanted;
    if (c.name == QStringLiteral("DynamicInput")) {
      // A fifth input element and later ones are left untouched, just as readDynamic ignores them.
      if (k >= 4) continue;
      wanted =
          k < p.dynamic.input.size() && p.dynamic.input[k] ? q(*p.dynamic.input[k]) : QString();
      ++k;
    } else if (c.name == QStringLiteral("DynamicValue")) {
      if (j >= 4) continue;
      wanted = j < p.dynamic.value.size() ? q(p.dynamic.value[j]) : QString();
      ++j;
    } else {
      continue;
    }
    if (c.text != wanted) {
      // The children go as well, so that the new text is the element's whole content.
      c.text = wanted;
      c.children.clear();
      c.selfClosing = false;
    }
  }
}

void readViewModes(const XNode& root, ProductionState& p) {
  auto pick = [&root](const char* element, const std::vector<std::string>& names,
                      std::string& field) {
    const XNode* node = root.child(name(element));
    if (!node) return;
    const std::string text = node->text.toStdString();
    // Only a name from the vocabulary is taken; an unknown one keeps the current choice.
    if (std::find(names.begin(), names.end(), text) != names.end()) field = text;
  };
  pick("SafeAreas", vocab::safeAreas(), p.ui.safeArea);
  pick("WaveformPreview", vocab::waveformModes(), p.ui.waveform);
}

void writeViewModes(XNode& root, const ProductionState& p) {
  // Only the name the field holds stays: a name the vocabulary lacks was
  // never read, so it is replaced by the one the show holds.
  auto put = [&root](const char* element, const std::string& field) {
    XNode* node = root.child(name(element));
    if (!node || node->text == q(field)) return;
    node->text = q(field);
    node->children.clear();
    node->selfClosing = false;
  };
  put("SafeAreas", p.ui.safeArea);
  put("WaveformPreview", p.ui.waveform);
}

// ---- Alerts and multiview (application settings) -----------------------------

void readAlerts(const XNode& alerts, AppSettings& s) {
  s.alerts.volume = toBool(alerts.childText(name("VolumeEnabled")), false);
  // The file stores the level as an amplitude and the settings hold decibels; the fallback of 0.1
  // is -20 dB.
  s.alerts.volumeDb = dbFromAmp(toDouble(alerts.childText(name("VolumeLevel")), 0.1), -100);
  s.alerts.volumeSeconds = toDouble(alerts.childText(name("VolumeSeconds")), 5);
  s.alerts.ftb = toBool(alerts.childText(name("FTBEnabled")), false);
  s.alerts.noRecording = toBool(alerts.childText(name("RecordingEnabled")), false);
}

void writeAlerts(XNode& alerts, const AppSettings& s) {
  auto bit = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
  putText(alerts, name("VolumeEnabled"), bit(s.alerts.volume));
  const double current = dbFromAmp(toDouble(alerts.childText(name("VolumeLevel")), 0.1), -100);
  // Compared in decibels with a tolerance, so rounding in the conversion does not rewrite a level
  // the user did not change.
  if (std::fabs(current - s.alerts.volumeDb) > 0.01)
    alerts.setChildText(name("VolumeLevel"), netFloat(ampFromDb(s.alerts.volumeDb)));
  putTextF(alerts, name("VolumeSeconds"), s.alerts.volumeSeconds);
  putText(alerts, name("FTBEnabled"), bit(s.alerts.ftb));
  putText(alerts, name("RecordingEnabled"), bit(s.alerts.noRecording));
}

// Only the first multiview is mapped, here and in writeMultiView. The layout and the slots are
// independent, so either may be missing.
void readMultiView(const XNode& root, AppSettings& s) {
  if (s.outputs.multiView.empty()) return;
  MultiViewSettings& m = s.outputs.multiView.front();
  if (const XNode* layout = root.child(name("MultiViewLayout")); layout && !layout->text.isEmpty())
    m.preset = wholeNumber(layout->text);
  const XNode* mapping = root.child(name("MultiViewSettings"));
  if (!mapping) return;
  for (std::size_t j = 0; j < m.slots.size(); ++j) {
    const XNode* child = mapping->child(QStringLiteral("InputMapping%1").arg(j));
    if (!child) continue;
    bool ok = false;
    const int n = child->text.trimmed().toInt(&ok);
    m.slots[j].type = "Input";
    // The file counts inputs from 0 and the slots from 1: "4" becomes source "5". Text that is not
    // a number selects input 1, and a slot without a mapping child keeps both its type and source.
    m.slots[j].source = std::to_string(ok ? n + 1 : 1);
  }
}

void writeMultiView(XNode& root, const AppSettings& s) {
  if (s.outputs.multiView.empty()) return;
  const MultiViewSettings& m = s.outputs.multiView.front();
  if (root.child(name("MultiViewLayout")))
    putText(root, name("MultiViewLayout"), QString::number(m.preset));
  XNode* mapping = root.child(name("MultiViewSettings"));
  if (!mapping) return;
  for (std::size_t j = 0; j < m.slots.size(); ++j) {
    // A slot showing something other than an input has no number to store, so its mapping stays as
    // the file has it.
    if (m.slots[j].type != "Input") continue;
    bool ok = false;
    const int v = q(m.slots[j].source).toInt(&ok);
    const QString child = QStringLiteral("InputMapping%1").arg(j);
    // Source "5" is written as "4". A source that is not a positive number is skipped, and no
    // mapping child is added.
    if (ok && v > 0 && mapping->child(child)) putText(*mapping, child, QString::number(v - 1));
  }
}

}  // namespace brv::zaro
