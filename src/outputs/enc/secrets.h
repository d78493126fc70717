// Keeps stream keys, pass phrases and credentials out of everything a person
// or a log can read: target texts, log lines, errors and FFmpeg's messages.
#pragma once

#include <string>

namespace brv::enc {

// The URL for display: user name and password dropped, the values of the
// secret query items (state/masked_address.h) written as "****".
std::string maskUrl(const std::string& url);

// Remembers a secret (a stream key, a pass phrase) for maskSecrets; texts
// shorter than six characters are not remembered, so that a short key does
// not blank out ordinary words of other messages.
void addSecret(const std::string& secret);
// `text` with every remembered secret, every "//user:password@" and every
// value of the query items above replaced by "****".
std::string maskSecrets(const std::string& text);

// Sends FFmpeg's log through maskSecrets; once per process.
void installLogMask();

}  // namespace brv::enc
