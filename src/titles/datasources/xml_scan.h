// A fast pass over the plain XML that spreadsheet programs write: elements,
// attributes, text with the five predefined entities and character
// references, comments and processing instructions. Anything else (a
// document type, CDATA, an unknown entity, a malformed tag) makes it give
// up, so the caller reads the part again with QXmlStreamReader.
#pragma once

#include <QByteArray>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brv::datasources {

struct XmlEvent {
  enum Kind { Start, End, Text } kind = Text;
  std::string_view name;  // local name (after any prefix); Start and End
  std::vector<std::pair<std::string_view, std::string>> attributes;  // qualified names; Start
  std::string text;  // decoded UTF-8; Text
  int depth = 0;     // of the element (Start, End) or of the element holding the text

  // The attribute of that qualified name, or empty.
  std::string_view attribute(std::string_view qualifiedName) const {
    for (const auto& [name, value] : attributes)
      if (name == qualifiedName) return value;
    return {};
  }
};

// True when `data` is valid UTF-8 and declares no other encoding: the only
// documents scanXml reads.
bool plainUtf8Xml(const QByteArray& data);

// Calls `onEvent` for each event of `data`; false when the document uses
// something this pass does not read (the events seen so far are then to be
// dropped). Throws "XML nested too deeply" past `maxDepth` levels.
template <class OnEvent>
bool scanXml(const QByteArray& data, int maxDepth, OnEvent&& onEvent);

namespace xml_scan_detail {
bool decode(std::string_view raw, std::string& out, bool attribute);
std::string_view localName(std::string_view qualified);
}  // namespace xml_scan_detail

template <class OnEvent>
bool scanXml(const QByteArray& data, int maxDepth, OnEvent&& onEvent) {
  using namespace xml_scan_detail;
  const std::string_view s(data.constData(), static_cast<size_t>(data.size()));
  size_t i = s.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::vector<std::string_view> open;
  bool sawElement = false;
  XmlEvent event;
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < s.size()) {
    if (s[i] != '<') {
      const size_t end = s.find('<', i);
      const std::string_view raw = s.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
      i = end == std::string_view::npos ? s.size() : end;
      if (open.empty()) {
        for (char c : raw)
          if (!isSpace(c)) return false;
        continue;
      }
      event.kind = XmlEvent::Text;
      event.text.clear();
      if (!decode(raw, event.text, false)) return false;
      event.depth = static_cast<int>(open.size());
      onEvent(event);
      continue;
    }
    if (s.compare(i, 4, "<!--") == 0) {
      const size_t end = s.find("-->", i + 4);
      if (end == std::string_view::npos) return false;
      i = end + 3;
      continue;
    }
    if (s.compare(i, 2, "<?") == 0) {
      const size_t end = s.find("?>", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 2;
      continue;
    }
    if (s.compare(i, 2, "<!") == 0) return false;  // document type, CDATA
    if (s.compare(i, 2, "</") == 0) {
      const size_t end = s.find('>', i + 2);
      if (end == std::string_view::npos || open.empty()) return false;
      std::string_view name = s.substr(i + 2, end - i - 2);
      while (!name.empty() && isSpace(name.back())) name.remove_suffix(1);
      if (name != open.back()) return false;
      event.kind = XmlEvent::End;
      event.name = localName(name);
      event.depth = static_cast<int>(open.size());
      onEvent(event);
      open.pop_back();
      i = end + 1;
      continue;
    }
    // A start tag.
    size_t j = i + 1;
    while (j < s.size() && !isSpace(s[j]) && s[j] != '/' && s[j] != '>') ++j;
    const std::string_view name = s.substr(i + 1, j - i - 1);
    if (name.empty()) return false;
    event.attributes.clear();
    bool selfClosing = false;
    for (;;) {
      while (j < s.size() && isSpace(s[j])) ++j;
      if (j >= s.size()) return false;
      if (s[j] == '>') {
        ++j;
        break;
      }
      if (s[j] == '/') {
        if (j + 1 >= s.size() || s[j + 1] != '>') return false;
        selfClosing = true;
        j += 2;
        break;
      }
      const size_t nameStart = j;
      while (j < s.size() && !isSpace(s[j]) && s[j] != '=' && s[j] != '>' && s[j] != '/') ++j;
      const std::string_view attributeName = s.substr(nameStart, j - nameStart);
      while (j < s.size() && isSpace(s[j])) ++j;
      if (attributeName.empty() || j >= s.size() || s[j] != '=') return false;
      ++j;
      while (j < s.size() && isSpace(s[j])) ++j;
      if (j >= s.size() || (s[j] != '"' && s[j] != '\'')) return false;
      const char quote = s[j];
      const size_t valueEnd = s.find(quote, j + 1);
      if (valueEnd == std::string_view::npos) return false;
      std::string value;
      if (!decode(s.substr(j + 1, valueEnd - j - 1), value, true)) return false;
      event.attributes.emplace_back(attributeName, std::move(value));
      j = valueEnd + 1;
    }
    open.push_back(name);
    if (static_cast<int>(open.size()) > maxDepth) throw std::runtime_error("XML nested too deeply");
    sawElement = true;
    event.kind = XmlEvent::Start;
    event.name = localName(name);
    event.depth = static_cast<int>(open.size());
    onEvent(event);
    if (selfClosing) {
      event.kind = XmlEvent::End;
      onEvent(event);
      open.pop_back();
    }
    i = j;
  }
  return sawElement && open.empty();
}

}  // namespace brv::datasources
