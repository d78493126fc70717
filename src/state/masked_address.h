// How an address that may carry a secret is shown: in titles, state
// documents, logs and every file written for people to read.
#pragma once

#include <string>
#include <string_view>

namespace brv {

// The query items whose values are secrets, in lower case: pass phrases,
// passwords, keys, tokens, signatures and stream ids.
inline constexpr std::string_view kSecretQueryItems[] = {
    "passphrase", "password", "passwd",  "key",       "token",   "access_token",
    "auth",       "sig",      "api_key", "streamkey", "streamid"};

// Whether a query item of that name (any letter case) holds a secret.
bool isSecretQueryItem(std::string_view name);

// The address with its user information, the values of the secret query
// items and the stream key of an RTMP address (the last part of a path
// below the application, "rtmp://host/live/KEY") replaced by "***". An SRT
// stream id runs to the next "&" or the end, "#" included
// ("streamid=#!::r=live/KEY,m=request").
std::string maskedAddress(const std::string& address);

// `text` with every address in it ("scheme://..." up to a space, a "|" or a
// quote) shown as maskedAddress shows it: for texts that hold addresses
// among other words, such as a function's Value ("Stream|rtmp://...",
// "0,srt://...").
std::string maskedAddresses(const std::string& text);

}  // namespace brv
