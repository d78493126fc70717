/*
 * Maps an input's type name to a plain SourceChoice, with small helpers that fill in just the
 * fields a kind needs. The tests run top to bottom and the first match returns. Where media
 * options may be absent, the empty result picks a fallback: a message card, or still photos for an
 * image sequence.
 */
#include "sources/base/builtin_rule.h"

#include "state/input_state.h"

namespace brv {

namespace {

SourceChoice card(const std::string& title, const char* message) {
  SourceChoice choice;
  choice.kind = SourceChoice::Kind::Message;
  choice.title = QString::fromStdString(title);
  // The bytes must be UTF-8, since the starting message ends in a non-ASCII ellipsis.
  choice.message = QString::fromUtf8(message);
  return choice;
}

SourceChoice ofKind(SourceChoice::Kind kind) {
  SourceChoice choice;
  choice.kind = kind;
  return choice;
}

SourceChoice photos(bool sequence) {
  SourceChoice choice = ofKind(SourceChoice::Kind::Photos);
  choice.sequence = sequence;
  choice.fps = 30;
  return choice;
}

SourceChoice media(SourceChoice::Kind kind, MediaOptions options) {
  SourceChoice choice = ofKind(kind);
  choice.media = std::move(options);
  return choice;
}

}  // namespace

SourceChoice chooseBuiltIn(const InputState& state) {
  using Kind = SourceChoice::Kind;
  const std::string& type = state.type;
  const InputSource& source = state.source;

  // An absent id and an empty one count alike here. An NDI input with neither matches nothing
  // further down and ends at the starting card.
  if ((type == "NDI" || type == "OMT") && !source.desktopSourceId.value_or("").empty())
    return ofKind(Kind::Desktop);
  if (type == "Blank" || type == "Colour" || type == "ColourBars") return ofKind(Kind::Colour);
  if (type == "Image") return ofKind(Kind::Image);
  if (type == "Photos") return photos(false);
  if (type == "ImageSequence") {
    if (std::optional<MediaOptions> options = mediaOptionsFor(state))
      return media(Kind::Media, std::move(*options));
    // Without media options the sequence is shown from its still files, so this type never gets a
    // "No file selected" card.
    return photos(true);
  }
  if (type == "Video" || type == "DVD" || type == "AudioFile") {
    if (std::optional<MediaOptions> options = mediaOptionsFor(state))
      return media(Kind::Media, std::move(*options));
    return card(type, "No file selected");
  }
  if (type == "List") return media(Kind::ListMedia, *mediaOptionsFor(state));
  if (type == "Stream") {
    if (std::optional<MediaOptions> options = mediaOptionsFor(state))
      return media(Kind::Media, std::move(*options));
    return card("Stream", "No stream URL configured");
  }
  if (type == "Camera") return ofKind(Kind::Camera);
  if (type == "Desktop") return ofKind(Kind::Desktop);
  if (type == "AudioInput") return ofKind(Kind::AudioInput);
  if (type == "Zoom") return card("Zoom", "Zoom meeting plugin is not connected");
  if (type == "Syphon") return card("Syphon", "Syphon inputs need Brivane for macOS");
  if (type == "Mix" || type == "VideoDelay" || type == "Output" || type == "Preview")
    return ofKind(Kind::None);
  // Takes the names no test above matches, "VideoCall" for instance, and uses the type name as the
  // card's title.
  return card(type, kTypeStartingMessage);
}

}  // namespace brv
