/*
 * Turns the text of an AddInput call into an input type and a filled source. The part before the
 * first bar picks the type from a fixed table, and that type decides which source field takes the
 * rest.
 */
#include "engine/inputs/add_input_value.h"

#include <map>

#include "state/ascii.h"

namespace brv {

const std::map<std::string, std::string>& addInputTypeWords() {
  static const std::map<std::string, std::string> table = {
      {"video", "Video"},
      {"image", "Image"},
      {"photos", "Photos"},
      {"audio", "AudioFile"},
      {"audiofile", "AudioFile"},
      {"colour", "Colour"},
      {"color", "Colour"},
      {"title", "Title"},
      {"xaml", "Title"},
      {"gt", "Title"},
      {"browser", "Browser"},
      {"web", "Browser"},
      {"list", "List"},
      {"videolist", "List"},
      {"imagesequence", "ImageSequence"},
      {"stream", "Stream"},
      {"blank", "Blank"},
      {"mix", "Mix"},
      {"virtualset", "VirtualSet"},
      {"powerpoint", "PowerPoint"},
      {"ndi", "NDI"},
      {"omt", "OMT"},
      {"pdf", "PDF"},
      {"replay", "Replay"},
  };
  return table;
}

AddInputRequest parseAddInputValue(const std::string& value) {
  const std::size_t bar = value.find('|');
  const std::string word = bar == std::string::npos ? value : value.substr(0, bar);
  const std::string location = bar == std::string::npos ? std::string() : value.substr(bar + 1);

  AddInputRequest request;
  const auto& table = addInputTypeWords();
  const auto it = table.find(asciiLower(word));
  // An unknown word falls back to Video instead of failing, so the caller gets no sign of a
  // misspelt type.
  request.type = it == table.end() ? "Video" : it->second;

  InputSource& source = request.source;
  // The type picks the field: "Color|#ff0000" becomes type Colour with colour "#ff0000", while
  // "Color" alone gives black. With an empty location the path stays at its default.
  if (request.type == "Colour")
    source.colour = location.empty() ? "#000000" : location;
  else if (request.type == "Browser" || request.type == "Stream")
    source.url = location;
  else if (request.type == "NDI" || request.type == "OMT")
    source.deviceLabel = location;
  else if (!location.empty())
    source.path = location;
  return request;
}

}  // namespace brv
