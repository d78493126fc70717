/*
 * Lists the top-level X11 client windows and matches saved target text back to one of them.
 * listDisplay opens a short-lived connection, walks the stacking order and fills the candidates
 * that windows() filters for display and resolveTarget searches. targetId and parseTarget are the
 * two directions of the saved text form. Nothing is kept between calls, so a listing is a snapshot
 * and a window may vanish right after it, or even while it is being built.
 */
#include "sources/capture/window_list.h"

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace brv::wincap {

namespace {

// Replies from xcb are allocated with malloc, so they must go through free rather than delete.
struct Free {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

// Owns one connection for the length of a query. A failed xcb_connect still returns an object that
// needs xcb_disconnect, which is why the destructor does not look at the error state.
struct Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  Connection() {
    int screenNo = 0;
    c = xcb_connect(nullptr, &screenNo);
    if (xcb_connection_has_error(c)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display name selects; if the server has fewer screens, root stays 0
    // and ok() is false.
    for (int i = 0; i < screenNo && it.rem; ++i) xcb_screen_next(&it);
    if (it.rem) root = it.data->root;
  }
  ~Connection() {
    if (c) xcb_disconnect(c);
  }
  bool ok() const { return c && !xcb_connection_has_error(c) && root; }
};

// The 1 means "only if it exists": a name no client has interned gives XCB_ATOM_NONE instead of
// creating it, and the readers below treat that as an absent property.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name), nullptr));
  return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Reads a list of 32-bit values. A missing property, another type or a failed request all give an
// empty list, so callers cannot tell these apart.
std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                     xcb_atom_t type) {
  if (property == XCB_ATOM_NONE) return {};
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, property, type, 0, 65536), nullptr));
  if (!r || r->format != 32) return {};
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  // The length is in bytes, so 12 bytes are 3 values.
  return std::vector<std::uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

std::string text(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  if (property == XCB_ATOM_NONE) return {};
  // The limit counts 32-bit units: 4096 of them are 16384 bytes, and longer text is cut there.
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, property, type, 0, 4096), nullptr));
  if (!r || r->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                     std::size_t(xcb_get_property_value_length(r.get())));
}

struct Atoms {
  xcb_atom_t clientStacking, wmState, netWmName, utf8, netWmPid;
  explicit Atoms(xcb_connection_t* c)
      : clientStacking(atom(c, "_NET_CLIENT_LIST_STACKING")),
        wmState(atom(c, "WM_STATE")),
        netWmName(atom(c, "_NET_WM_NAME")),
        utf8(atom(c, "UTF8_STRING")),
        netWmPid(atom(c, "_NET_WM_PID")) {}
};

// Nullopt means the class could not be read, an empty string that it was read but is blank. The
// reply owns the strings, so the name is copied before the wipe.
std::optional<std::string> classOf(xcb_connection_t* c, xcb_window_t w) {
  xcb_icccm_get_wm_class_reply_t reply;
  if (!xcb_icccm_get_wm_class_reply(c, xcb_icccm_get_wm_class(c, w), &reply, nullptr))
    return std::nullopt;
  std::string name = reply.class_name ? reply.class_name : "";
  xcb_icccm_get_wm_class_reply_wipe(&reply);
  return name;
}

bool hasProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
  if (property == XCB_ATOM_NONE) return false;
  // Asks for zero bytes of any type: the reply still carries the property's type, which is none
  // when the property does not exist.
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
  return r && r->type != XCB_ATOM_NONE;
}

std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_window_t w) {
  Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
  if (!r) return {};
  const xcb_window_t* kids = xcb_query_tree_children(r.get());
  return std::vector<xcb_window_t>(kids, kids + xcb_query_tree_children_length(r.get()));
}

// The client window of a top-level: itself when it carries WM_CLASS or
// WM_STATE, else the first child that does (a window manager's frame).
xcb_window_t clientOf(xcb_connection_t* c, const Atoms& atoms, xcb_window_t top) {
  if (hasProperty(c, top, atoms.wmState) || hasProperty(c, top, XCB_ATOM_WM_CLASS)) return top;
  for (xcb_window_t child : children(c, top))
    if (hasProperty(c, child, atoms.wmState) || hasProperty(c, child, XCB_ATOM_WM_CLASS))
      return child;
  return 0;
}

}  // namespace

bool available() { return true; }

std::string targetId(const Window& window) {
  return std::string(kTargetPrefix) + std::to_string(window.id) + "|" + window.bundleId + "|" +
         window.title;
}

// Avoids naming the application twice: "Notes - Editor" of application "Editor" stays as it is,
// while "Notes" becomes "Notes - Editor".
std::string displayName(const Window& w) {
  if (w.title.empty()) return w.appName;
  if (w.appName.empty()) return w.title;
  if (w.title.size() >= w.appName.size() &&
      w.title.compare(w.title.size() - w.appName.size(), w.appName.size(), w.appName) == 0)
    return w.title;
  return w.title + " - " + w.appName;
}

bool isTargetId(const std::string& text) { return text.rfind(kTargetPrefix, 0) == 0; }

// "window:x11:42|Editor|a|b" gives id 42, class "Editor" and title "a|b". Missing parts stay
// empty, and text without the prefix gives nullopt.
std::optional<Target> parseTarget(const std::string& text) {
  if (!isTargetId(text)) return std::nullopt;
  const std::string rest = text.substr(std::strlen(kTargetPrefix));
  Target t;
  const std::size_t bar1 = rest.find('|');
  const std::string number = rest.substr(0, bar1);
  if (bar1 != std::string::npos) {
    const std::size_t bar2 = rest.find('|', bar1 + 1);
    t.bundleId = rest.substr(bar1 + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar1 - 1);
    if (bar2 != std::string::npos) t.title = rest.substr(bar2 + 1);
  }
  char* end = nullptr;
  const unsigned long long v = std::strtoull(number.c_str(), &end, 10);
  // The whole number must parse and fit 32 bits; "12x", an empty number or 4294967296 leave the id
  // 0, and matching then rests on class and title.
  if (!number.empty() && end && *end == '\0' && v <= 0xFFFFFFFFull) t.id = std::uint32_t(v);
  return t;
}

// Tries, in order, the same id, the same class and title, then the largest window of the class if
// substitutes are allowed. An id match returns at once and skips the eligibility test, so a small
// or override-redirect window can still be found by its id.
Resolution resolveTarget(const Target& target, const std::vector<Candidate>& content,
                         const std::function<std::optional<std::string>(std::uint32_t)>& existing,
                         bool allowSubstitute) {
  const Candidate* titleMatch = nullptr;
  const Candidate* best = nullptr;
  long long bestScore = -1;
  for (const Candidate& c : content) {
    // The class is compared too because the server can give a closed window's id to a new one.
    if (c.window.id == target.id && target.id != 0 &&
        (target.bundleId.empty() || target.bundleId == c.window.bundleId))
      return {c.window, {}};
    if (!c.eligible || !c.onScreen || target.bundleId.empty() ||
        c.window.bundleId != target.bundleId)
      continue;
    // The first match wins, which is the front-most one in a listDisplay listing.
    if (!titleMatch && c.window.title == target.title) titleMatch = &c;
    long long score = (long long)c.window.width * c.window.height;
    // A title doubles the area: a titled 800 by 600 window scores 960000 and beats an untitled
    // 1000 by 900 one at 900000. On a tie the earlier window stays.
    if (!c.window.title.empty()) score *= 2;
    if (score > bestScore) {
      bestScore = score;
      best = &c;
    }
  }
  // The window still exists but is not in the listing, for example because it is unmapped.
  // Reporting that keeps the capture from moving to another window of the application. A different
  // class means the id was reused, so the search goes on.
  if (target.id != 0)
    if (std::optional<std::string> cls = existing(target.id);
        cls && (target.bundleId.empty() || *cls == target.bundleId))
      return {std::nullopt, "Window cannot be captured right now"};
  if (titleMatch) return {titleMatch->window, {}};
  if (allowSubstitute && best) return {best->window, {}};
  return {std::nullopt,
          "Window not found: " + (target.title.empty() ? target.bundleId : target.title)};
}

DisplayListing listDisplay() {
  DisplayListing out;
  Connection conn;
  if (!conn.ok()) {
    out.error = "Cannot reach the X display";
    return out;
  }
  xcb_connection_t* c = conn.c;
  const Atoms atoms(c);
  // Bottom to top: the window manager's stacking list, else the root's
  // children in stacking order.
  std::vector<xcb_window_t> clients;
  std::vector<std::uint32_t> stacking =
      cardinals(c, conn.root, atoms.clientStacking, XCB_ATOM_WINDOW);
  if (!stacking.empty()) {
    clients.assign(stacking.begin(), stacking.end());
  } else {
    for (xcb_window_t top : children(c, conn.root))
      if (xcb_window_t client = clientOf(c, atoms, top)) clients.push_back(client);
  }
  const std::uint32_t self = std::uint32_t(getpid());
  // Walks the bottom-to-top list backwards so that the candidates come out front-most first.
  for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
    const xcb_window_t w = *it;
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    // Null replies mean the window went away after the list was read; input-only windows have no
    // pixels.
    if (!attrs || !geometry || attrs->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
    const std::optional<std::string> cls = classOf(c, w);
    if (!cls || cls->empty()) continue;  // no owning application
    const std::vector<std::uint32_t> pid = cardinals(c, w, atoms.netWmPid, XCB_ATOM_CARDINAL);
    if (!pid.empty() && pid[0] == self) continue;  // the program's own windows
    const bool viewable = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    if (!viewable) continue;  // an unmapped window has no pixels to read
    Candidate cand;
    cand.window.id = w;
    cand.window.bundleId = *cls;
    cand.window.appName = *cls;
    cand.window.title = text(c, w, atoms.netWmName, atoms.utf8);
    if (cand.window.title.empty()) cand.window.title = text(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    cand.window.width = geometry->width;
    cand.window.height = geometry->height;
    cand.onScreen = viewable;
    // Override-redirect windows, such as menus and tooltips, bypass the window manager and are
    // kept as candidates but not eligible.
    cand.eligible = !attrs->override_redirect && geometry->width >= 40 && geometry->height >= 40;
    out.candidates.push_back(std::move(cand));
  }
  out.ok = true;
  return out;
}

std::optional<std::string> existingClass(std::uint32_t id) {
  Connection conn;
  if (!conn.ok() || id == 0) return std::nullopt;
  Reply<xcb_get_window_attributes_reply_t> attrs(
      xcb_get_window_attributes_reply(conn.c, xcb_get_window_attributes(conn.c, id), nullptr));
  if (!attrs) return std::nullopt;
  // A window without a readable class gives an empty string, so that nullopt keeps meaning that
  // the window is gone or the display cannot be reached.
  return classOf(conn.c, id).value_or(std::string());
}

std::vector<Window> windows(std::string* error) {
  DisplayListing listing = listDisplay();
  if (!listing.ok) {
    if (error) *error = listing.error;
    return {};
  }
  // Two passes, since whether an untitled window is shown depends on the others: it is dropped
  // when its class also has an eligible titled window, and kept when it would be the application's
  // only entry.
  std::set<std::string> titled;
  for (const Candidate& c : listing.candidates)
    if (c.eligible && !c.window.title.empty()) titled.insert(c.window.bundleId);
  std::vector<Window> out;
  for (const Candidate& c : listing.candidates) {
    if (!c.eligible) continue;
    if (c.window.title.empty() && titled.count(c.window.bundleId)) continue;
    out.push_back(c.window);
  }
  return out;
}

}  // namespace brv::wincap
