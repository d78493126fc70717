// What the media reader opens for a remote caller's input. Its first
// address is judged when the input is made; a playlist, a list of files or
// a variant stream then names more (segments, keys, variant playlists, the
// files of a concat list), which the demuxer opens itself. Each of those is
// judged where it is opened, by the same rule: network addresses by the
// remote callers' address rule (app/remote_address.h), files only in the
// folders the rule names, and no protocol that wraps others (concat:,
// subfile:, tee:, pipe:, the hls: protocol) or reads this machine's
// sockets. HTTP redirects are not followed: where a server sends the reader
// is not known before it connects. A playlist or manifest it opens (HLS,
// DASH) is read whole within kMaxManifestBytes and kMaxManifestEntries
// before the demuxer sees it, and refused past them: a server that writes
// entries without end would otherwise fill the memory. The operator's own
// inputs are held to the same bounds (boundEveryOpen): a camera or server
// on the network may send such a playlist to anyone.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "sources/base/media_options.h"

struct AVFormatContext;
struct AVDictionary;

namespace brv {

// The protocols a remote caller's network address may use, as FFmpeg's
// "protocol_whitelist"; the file protocol is added for a file it named.
extern const char* const kRemoteMediaProtocols;
extern const char* const kRemoteMediaFileProtocols;

inline constexpr std::int64_t kMaxManifestBytes = 8LL << 20;
inline constexpr std::int64_t kMaxManifestEntries = 100000;

// Empty when the reader may open `url` for a remote caller's input;
// otherwise the reason, for the log. Any thread.
QString remoteMediaRefusal(const std::string& url, const RemoteMediaRule& rule);

// Makes every open of `context` (its first and every nested one) pass
// remoteMediaRefusal under `rule`, which outlives the context, and follow
// no HTTP redirect. Also sets the options of the first open in `options`.
void checkEveryOpen(AVFormatContext* context, const RemoteMediaRule* rule, AVDictionary** options);

// Holds every playlist and manifest that an open of `context` reads (its
// first and every nested one) to kMaxManifestBytes and kMaxManifestEntries.
void boundEveryOpen(AVFormatContext* context);

}  // namespace brv
