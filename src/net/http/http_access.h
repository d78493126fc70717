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
};

// True when a browser sent the request on behalf of a page of another site:
// an Origin that is not this server's, "Sec-Fetch-Site" "cross-site" or
// "same-site" (another port or a sibling name), or, without an Origin, a
// Referer whose origin is not this server's. A request without any of them
// (a controller program, a typed address) is not foreign.
bool sentByForeignPage(const RequestSource& source);

}  // namespace brv::net::http
