/*
 * Decides from a request's path and headers alone who may see or change what, keeping no state
 * between calls. HttpServer::handle resolves the dot segments, normalises and lower-cases the
 * path, then takes its first segment; the login step maps that segment to a page right and
 * compares it with the rights open to everyone. The Host test and the Origin and Referer tests
 * stand beside this: they reduce header values to a lower-case host or authority and compare that
 * with the server's own. The tests on RequestSource build on originIsOwn, and mayNotChangeState
 * joins them into one answer.
 */
#include "net/http/http_access.h"

#include <QHostAddress>
#include <algorithm>
#include <array>
#include <map>

#include "net/addresses.h"
#include "state/ascii.h"

namespace brv::net::http {

// Walks the segments with a stack: a name is pushed, ".." pops one. "/a/./b/../c" gives "/a/c",
// "/a/b/.." gives "/a/", and "/../x" gives no value. An empty segment is pushed like a name, so
// ".." after "//" removes just that empty one.
std::optional<std::string> resolveDotSegments(const std::string& path) {
  std::vector<std::string> out;
  std::size_t i = path.empty() || path[0] != '/' ? 0 : 1;
  bool trailingSlash = false;
  for (;;) {
    const std::size_t slash = path.find('/', i);
    const std::string segment =
        path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    const bool last = slash == std::string::npos;
    if (segment == ".") {
      trailingSlash = last;
    } else if (segment == "..") {
      if (out.empty()) return std::nullopt;
      out.pop_back();
      trailingSlash = last;
    } else {
      out.push_back(segment);
      trailingSlash = false;
    }
    if (last) break;
    i = slash + 1;
  }
  std::string result;
  for (const std::string& s : out) {
    result += '/';
    result += s;
  }
  // When everything was popped, as for "/a/..", the result is still the root "/".
  if (trailingSlash || result.empty()) result += '/';
  return result;
}

std::string normalisePath(std::string path) {
  if (path.empty()) path.push_back('/');
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string firstSegment(const std::string& lowerPath) {
  if (lowerPath.size() <= 1) return {};
  const std::size_t slash = lowerPath.find('/', 1);
  // For "/api/functions" the second slash is at 4, so three characters from 1 give "api".
  return lowerPath.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
}

std::string pageRight(const std::string& segment) {
  static const std::map<std::string, std::string> pageRights = {
      {"", "controller"},
      {"index.html", "controller"},
      {"statejson", "controller"},
      {"snapshot.jpg", "controller"},
      {"tallyupdate", "tally"},
      {"titlesjson", "titles"},
      {"shortcutsjson", "shortcuts"},
      {"livelan", "livelan"},
  };
  // The table comes before the suffix rule, so "index.html" gives "controller" and not "index";
  // "tally.html" is not in it and becomes "tally" below.
  const auto it = pageRights.find(segment);
  if (it != pageRights.end()) return it->second;
  constexpr std::string_view html = ".html";
  if (segment.size() >= 5 && segment.compare(segment.size() - html.size(), html.size(), html) == 0)
    return segment.substr(0, segment.size() - html.size());
  return segment;
}

bool isAssetSegment(const std::string& segment) {
  static constexpr std::array<std::string_view, 8> assetSuffixes = {
      ".css", ".js", ".svg", ".ico", ".png", ".map", ".woff", ".woff2"};
  return std::any_of(assetSuffixes.begin(), assetSuffixes.end(), [&](std::string_view s) {
    // The length test must come first: for a shorter segment the unsigned subtraction would wrap.
    // The comparison minds case, so the segment has to be lower case already.
    return segment.size() >= s.size() &&
           segment.compare(segment.size() - s.size(), s.size(), s) == 0;
  });
}

bool openWithoutLogin(const std::string& segment, const std::string& right,
                      const std::vector<std::string>& openRights) {
  const auto has = [&](std::string_view r) {
    return std::find(openRights.begin(), openRights.end(), r) != openRights.end();
  };
  if (has(right)) return true;
  // pageRight gives "controller" for statejson, so the test above opens it for that right alone;
  // these five rights open it as well.
  if (segment == "statejson" &&
      (has("tally") || has("titles") || has("shortcuts") || has("livelan") || has("telestrator")))
    return true;
  if ((segment == "snapshot.jpg" || segment == "shortcutsjson") && has("telestrator")) return true;
  return false;
}

namespace {

std::string base64DecodeLenient(std::string_view text) {
  std::string out;
  unsigned int buffer = 0;
  int bits = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;  // padding and anything outside the alphabet
    // Each character adds six bits, and a byte leaves as soon as eight are there: "YTpi" yields
    // bytes after its second, third and fourth characters, "a:b". Old bits shift out of the
    // unsigned buffer harmlessly, and fewer than eight left at the end are dropped.
    buffer = (buffer << 6) | static_cast<unsigned int>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace

bool constantTimeEquals(const std::string& a, const std::string& b) {
  const std::size_t n = std::max(a.size(), b.size());
  // The length difference is noted at the start because the shorter text is padded with zeros
  // below: "a" and "a" followed by a zero byte would otherwise compare equal. The loop has no
  // early exit, so the place of a difference does not show in the time.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= x ^ y;
  }
  return diff == 0;
}

bool basicLoginMatches(const std::string& header, const std::string& username,
                       const std::string& password) {
  if (header.size() < 6 || asciiLower(header.substr(0, 6)) != "basic ") return false;
  const std::string decoded = base64DecodeLenient(std::string_view(header).substr(6));
  // The first colon divides the two, so a password may hold colons and a user name may not:
  // "a:b:c" is user "a" with password "b:c".
  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  // Both parts are always compared, so the time says nothing about which failed.
  const bool userOk = constantTimeEquals(decoded.substr(0, colon), username);
  const bool passOk = constantTimeEquals(decoded.substr(colon + 1), password);
  return userOk & passOk;
}

std::string hostOfAuthority(const std::string& authority) {
  std::string host = asciiLower(authority);
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    // "[::1]:8080" gives "::1". Without a closing bracket the host is empty, which
    // hostIsThisMachine refuses.
    host = close == std::string::npos ? std::string() : host.substr(1, close - 1);
  } else {
    const std::size_t colon = host.find(':');
    // More than one ":" is a bare IPv6 address without a port.
    if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos)
      host.resize(colon);
  }
  if (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

bool hostIsThisMachine(const std::string& host, const std::string& localAddress,
                       const std::string& hostName,
                       const std::vector<std::string>& localAddresses) {
  if (host.empty()) return false;
  if (host == "localhost") return true;
  const std::string name = asciiLower(hostName);
  // An empty host name is left out, or the host ".local" would match it.
  if (!name.empty() && (host == name || host == name + ".local")) return true;
  QHostAddress address;
  // From here on just literal addresses can match; any other name is refused without a DNS lookup.
  if (!address.setAddress(QString::fromStdString(host))) return false;
  if (isLoopbackAddress(address.toString())) return true;
  // Parsed addresses are compared instead of text, so two spellings of one IPv6 address match.
  const auto same = [&](const std::string& other) {
    QHostAddress o;
    return o.setAddress(QString::fromStdString(other)) && o.isEqual(address);
  };
  return same(localAddress) || std::any_of(localAddresses.begin(), localAddresses.end(), same);
}

bool originIsOwn(const std::string& origin, const std::string& hostHeader) {
  constexpr std::string_view scheme = "http://";
  const std::string lower = asciiLower(origin);
  if (lower.compare(0, scheme.size(), scheme) != 0) return false;
  std::string authority = lower.substr(scheme.size());
  if (!authority.empty() && authority.back() == '/') authority.pop_back();
  // The port takes part in the comparison, so another port on the same host is another origin. An
  // empty authority is refused even when the Host header is empty too.
  return !authority.empty() && authority == asciiLower(hostHeader);
}

namespace {

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool refererIsOwn(const RequestSource& source) {
  // The Referer's origin: scheme and authority, without path or query.
  const std::string& referer = *source.referer;
  const std::size_t scheme = referer.find("://");
  const std::size_t end =
      scheme == std::string::npos ? std::string::npos : referer.find_first_of("/?#", scheme + 3);
  return originIsOwn(referer.substr(0, end), source.host);
}

}  // namespace

bool isBrowserOnlyHeader(const std::string& name) {
  const std::string lower = asciiLower(name);
  return lower == "cookie" || startsWith(lower, "sec-fetch-") || startsWith(lower, "sec-ch-ua") ||
         lower == "upgrade-insecure-requests" || lower == "purpose" || lower == "sec-purpose";
}

bool forcesPreflight(const std::string& name, const std::string& value) {
  const std::string lower = asciiLower(name);
  if (startsWith(lower, "x-")) return true;
  if (lower != "content-type") return false;
  std::string type = asciiLower(value);
  // Parameters do not count: "text/plain; charset=utf-8" is compared as "text/plain".
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return type != "application/x-www-form-urlencoded" && type != "multipart/form-data" &&
         type != "text/plain";
}

bool isBrowserUserAgent(const std::string& userAgent) {
  constexpr std::string_view mozilla = "Mozilla/";
  if (!startsWith(userAgent, mozilla)) return false;
  // In "Mozilla/5.0 (X11" the space is at 11 and the bracket right after it; with no space, or
  // nothing after it, the answer is false.
  const std::size_t space = userAgent.find(' ', mozilla.size());
  return space != std::string::npos && space + 1 < userAgent.size() &&
         userAgent[space + 1] == '(';
}

bool madeByBrowser(const RequestSource& source) {
  // Presence is what counts here, so even an empty Referer marks a browser.
  return source.browserHeader || source.origin || source.referer ||
         (source.userAgent && isBrowserUserAgent(*source.userAgent));
}

bool sentByOwnPage(const RequestSource& source) {
  // An Origin settles the question alone; the weaker signs below are read just when there is none.
  if (source.origin) return originIsOwn(*source.origin, source.host);
  if (source.fetchSite) {
    const std::string site = asciiLower(*source.fetchSite);
    if (site == "same-origin" || site == "none") return true;
  }
  if (source.referer && !source.referer->empty() && refererIsOwn(source)) return true;
  return source.preflightedHeader;
}

bool mayNotChangeState(const RequestSource& source) {
  // The foreign test stands on its own, so a sign of another site refuses the request even when
  // sentByOwnPage would accept it. A script that sends none of these headers passes both halves; a
  // browser's User-Agent with nothing else fails the second.
  return sentByForeignPage(source) || (madeByBrowser(source) && !sentByOwnPage(source));
}

bool sentByForeignPage(const RequestSource& source) {
  if (source.origin && !originIsOwn(*source.origin, source.host)) return true;
  // Read even when the Origin is this server's own, so either sign is enough.
  if (source.fetchSite) {
    const std::string site = asciiLower(*source.fetchSite);
    if (site == "cross-site" || site == "same-site") return true;
  }
  // An empty Referer says nothing about the sender and is not held against it.
  if (!source.origin && source.referer && !source.referer->empty() && !refererIsOwn(source))
    return true;
  return false;
}

}  // namespace brv::net::http
