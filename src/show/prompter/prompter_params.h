// The teleprompter's record: the script, its look, the scroll speed, the
// countdown and the stored scroll position, kept as a JSON object in the
// input's source params. Read fresh from the store when needed and written
// back through editPrompter, which keeps keys it does not know. GUI thread
// for the store functions; the record itself is a plain value.
#pragma once

#include <functional>
#include <string>

#include "state/input_state.h"
#include "state/json_map.h"

namespace brv::prompter {

struct PrompterParams {
  std::string text;
  std::string file;
  std::string font = "Arial";
  std::string align = "Left";
  double size = 72;
  double lineSpacing = 1.35;
  double margin = 10;
  double speed = 60;  // lines per minute
  bool bold = true;
  bool mirrorH = false;
  bool mirrorV = false;
  std::string textColour = "#FFFFFF";
  std::string bgColour = "#000000";
  std::string markerColour = "#FFD800";
  std::string headingColour = "#00B4FF";
  double bgOpacity = 100;
  bool marker = true;
  bool dimOutside = true;
  bool endMarker = true;
  bool uppercase = false;
  double markerPos = 33;
  double markerHeight = 1.2;
  int countdown = 3;
  double pos = 0;  // lines
  int posRev = 0;
};

void to_json(json& j, const PrompterParams& p);
// Lenient: only an object is read, key by key; strings take strings, bools
// take booleans, numbers take numbers and booleans.
void from_json(const json& j, PrompterParams& p);

PrompterParams prompterParams(const InputState& input);
PrompterParams prompterParams(const std::string& key);

// Changes the record of the input with this key in one store update; keys
// of other features stay. When `fn` throws nothing is written.
void editPrompter(const std::string& key, const std::function<void(PrompterParams&)>& fn,
                  bool markUnsaved);

}  // namespace brv::prompter
