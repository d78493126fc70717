// How an address that may carry a secret is shown: in titles, state
// documents, logs and every file written for people to read.
#pragma once

#include <string>
#include <string_view>

namespace brv {

// Whether a query or fragment item of that name holds a secret. The name
// (percent-decoded, any letter case) is split into words at every
// character that is no letter or digit and where a small letter is
// followed by a capital ("X-Amz-Signature": x, amz, signature; "apiKey":
// api, key). It is a secret when a word holds "token", "secret",
// "session", "credential", "password", "signature" or "authorization";
// is "key", "sig" or "auth", or ends in one ("apikey", "streamkey",
// "oauth"), or their plural; begins with "pass" ("passphrase", "passwd");
// or is "pwd" or "jwt" (a meeting link's password and token) or "streamid". So "pbkeylen", "signal"
// and "author" stay readable.
bool isSecretQueryItem(std::string_view name);

// The address with its user information (everything before the last "@"
// of the part after "scheme://", up to the first "/", "?" or "#"), the
// values of the secret query and fragment items ("#access_token=...") and
// the stream key of an RTMP address (the last part of a path below the
// application, "rtmp://host/live/KEY") replaced by "***". An SRT stream id
// runs to the next "&" or ";" or the end, "#" included
// ("streamid=#!::r=live/KEY,m=request").
std::string maskedAddress(const std::string& address);

// `text` with every address in it ("scheme://..." up to a space, a "|" or a
// quote) shown as maskedAddress shows it: for texts that hold addresses
// among other words, such as a function's Value ("Stream|rtmp://...",
// "0,srt://...").
std::string maskedAddresses(const std::string& text);

}  // namespace brv
