// The access rules of the HTTP server as pure functions: dot segments, page
// rights, the Basic login, the Host and Origin tests. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brv::net::http {

// `path` (decoded, beginning with "/") with its "." and ".." segments
// resolved; no value when a ".." would climb above the root. Empty segments
// and a trailing "/" are kept.
std::optional<std::string> resolveDotSegments(const std::string& path);

// The path as the routes see it: "/" when empty, trailing "/" dropped.
std::string normalisePath(std::string path);

// The first segment of a lower-case path ("" for "/").
std::string firstSegment(const std::string& lowerPath);

// The page right that opens a first segment without login.
std::string pageRight(const std::string& segment);

// True when the first segment ends with a suffix that never needs a login.
bool isAssetSegment(const std::string& segment);

// True when `openRights` (lower case) open the page of `segment`/`right`
// without a login.
bool openWithoutLogin(const std::string& segment, const std::string& right,
                      const std::vector<std::string>& openRights);

// True when an "Authorization" value carries `username` and `password` as
// Basic credentials. Compared in constant time.
bool basicLoginMatches(const std::string& header, const std::string& username,
                       const std::string& password);

// Equality in time that depends on the lengths only.
bool constantTimeEquals(const std::string& a, const std::string& b);

// The host part of a Host header or an origin's authority, lower case,
// without port, brackets or a trailing dot.
std::string hostOfAuthority(const std::string& authority);

// True when `host` (from hostOfAuthority) names this machine: "localhost",
// its host name (also with ".local"), a loopback address, the address the
// connection came in on, or one of `localAddresses`.
bool hostIsThisMachine(const std::string& host, const std::string& localAddress,
                       const std::string& hostName, const std::vector<std::string>& localAddresses);

// True when an Origin header value is this server's own site: an http
// origin whose authority equals the Host header (case-insensitive). "null"
// and every other origin are foreign.
bool originIsOwn(const std::string& origin, const std::string& hostHeader);

// The headers a browser adds that tell where a request came from; null
// where one was not sent.
struct RequestSource {
  const std::string* origin = nullptr;
  const std::string* fetchSite = nullptr;  // "Sec-Fetch-Site"
  const std::string* referer = nullptr;
  std::string host;  // the Host header
  const std::string* userAgent = nullptr;
  // A header only browsers send: "Cookie", any "Sec-Fetch-*" or
  // "Sec-Ch-Ua*", "Upgrade-Insecure-Requests", "Purpose" or "Sec-Purpose".
  bool browserHeader = false;
  // A header that no page can send to another site without a preflight,
  // which this server refuses for other sites: any "X-*" header, or a
  // "Content-Type" outside the three a plain form may send.
  bool preflightedHeader = false;
};

// True for a header name (any case) that only browsers send.
bool isBrowserOnlyHeader(const std::string& name);

// True for a header a page of another site cannot send without a preflight.
bool forcesPreflight(const std::string& name, const std::string& value);

// True for the User-Agent of a browser: "Mozilla/<version> (<platform>...".
// The bare "Mozilla/5.0" that Qt's network stack and some libraries send
// is a program's.
bool isBrowserUserAgent(const std::string& userAgent);

// True when a browser made the request: a browser's User-Agent, one of the
// headers only browsers send, or an Origin or Referer. Controllers, curl and
// scripts send none of them.
bool madeByBrowser(const RequestSource& source);

// True when the request shows that this server's own page (or the
// operator, typing the address) made it, in a way no page of another site
// can forge: its own Origin, "Sec-Fetch-Site" "same-origin" or "none", a
// Referer of this server without an Origin, or a preflighted header. A page
// of another address reached over plain HTTP sends none of these when it
// asks for no Referer, so a browser's request without one is not trusted
// to run anything.
bool sentByOwnPage(const RequestSource& source);

// True when a request that runs a function or changes state must be
// refused: a foreign page sent it, or a browser sent it without proof that
// this server's own page did.
bool mayNotChangeState(const RequestSource& source);

// True when a browser sent the request on behalf of a page of another site:
// an Origin that is not this server's, "Sec-Fetch-Site" "cross-site" or
// "same-site" (another port or a sibling name), or, without an Origin, a
// Referer whose origin is not this server's. A request without any of them
// (a controller program, a typed address) is not foreign.
bool sentByForeignPage(const RequestSource& source);

}  // namespace brv::net::http
