#!/usr/bin/env python3
"""Every file of src/ that reads what arrives from the network (an HTTP
answer, a socket, a datagram, a media address) is listed below with the
bound its reads keep, and the text in the file that keeps it: the bounded
reader of app/bounded_network.h, or a checked size of the reader's own. A
new reader that is in no row fails here, as does a row whose file no longer
holds its bound, so a server that answers without end cannot be read into
memory by a path nobody looked at.

    python3 tests/layering/network_reads.py src"""
import os
import re
import sys

# A file reads from the network when it names one of these.
READERS = re.compile(
    r"\bQNetworkReply\b|\bQNetworkAccessManager\b|\bavformat_open_input\b|\bavio_read\b|"
    r"\bQSslSocket\b|\bQTcpSocket\b|\bQUdpSocket\b|\bQWebSocket\b|\bQLocalSocket\b|"
    r"::recv(?:from|msg)?\s*\(|\bsrt_recv")

# file: (what it reads, the text that keeps the bound)
READS = {
    # HTTP answers to this program's requests, through the bounded reader.
    "src/app/bounded_network.cpp": ("the bounded reader itself", "reply->abort()"),
    "src/meetings/jitsi/join_request.cpp": ("Jitsi config.js, Kontur Talk's guest REST answers",
                                            "boundReply(room, kMaxAnswerBytes)"),
    "src/meetings/mtslink/mtslink.cpp": ("MTS Link REST answers", "new BoundedNetworkAccess(this)"),
    "src/meetings/mtslink/media_session.cpp": ("MTS Link media join answer (SDP)", "replyBody(reply)"),
    "src/meetings/mtslink/players.cpp": ("MTS Link screen-share answers (SDP)", "replyBody(reply)"),
    "src/meetings/mtslink/service.cpp": ("includes the manager's header, reads nothing",
                                         "#include <QNetworkAccessManager>"),
    "src/meetings/teams/client.cpp": ("Teams guest token and REST answers", "new BoundedNetworkAccess(this)"),
    "src/meetings/telemost/join_request.cpp": ("Telemost join answer", "boundReply(reply, kMaxAnswerBytes)"),
    "src/meetings/zoom/account.cpp": ("Zoom account and API answers", "new BoundedNetworkAccess(qApp)"),
    "src/call/call_cloud.cpp": ("the call rendezvous server's answers", "boundReply(reply, kMaxReplyBytes)"),
    "src/call/call_service.cpp": ("cancels the cloud's replies, reads none", "QPointer<QNetworkReply>"),
    "src/titles/datasources/data_loader.cpp": ("data sources", "boundReply(reply, kMaxContentBytes)"),
    "src/titles/image_cache.cpp": ("title pictures from the web", "boundReply(reply, kMaxDownloadBytes)"),
    "src/updater/update/check.cpp": ("the update check's answer", "BoundedNetworkAccess manager"),
    "src/updater/update/updater_request.cpp": ("redirect checks, reads nothing", "guardRedirects"),
    # Downloads written to disk, held to the size their offer announced.
    "src/updater/update/package_download.cpp": ("update packages", "digest_->oversize()"),
    "src/meetings/zoom/ui/installer_dialog.cpp": ("the Zoom plugin download", "PackageDigest"),
    # Requests whose body is never read.
    "src/control/ptz/ptz_wire.cpp": ("PTZ camera commands: the status line only", "setReadBufferSize(4096)"),
    "src/ui/tools/nettest/tester.cpp": ("the network tester's probe list and payloads",
                                        "probeListMaxBytes"),
    # Signalling and sockets.
    "src/meetings/media/ws_client.cpp": ("meeting signalling over WebSocket",
                                         "reader_->read(receive_)"),
    "src/meetings/rtc/udp_mux.cpp": ("meeting media datagrams, one fixed buffer", "buffer.size()"),
    "src/meetings/media/direct_address.cpp": ("finds this machine's address, reads nothing",
                                              "QUdpSocket socket"),
    "src/meetings/zoom/link/pipe.cpp": ("the Zoom plugin's frames", "kMaxFrame"),
    "src/app/remote_connector.cpp": ("pages and streams opened for remote callers", "kMaxHeadBytes"),
    "src/app/startup/single_instance.cpp": ("this user's own programs over a local socket, each piece "
                                            "parsed as it comes", "parseHandOver(socket->readAll())"),
    "src/outputs/srt/srt_connection.cpp": ("SRT output's control answers, one caller's buffer",
                                           "int capacity"),
    "src/outputs/srt/srt_library.cpp": ("loads the SRT library's functions, reads nothing", "srt_recv"),
    # Servers of this program, each bounding the requests it reads.
    "src/net/http/bounded_stream.cpp": ("HTTP requests", "maxBodyWireBytes"),
    "src/net/http/http_server.cpp": ("HTTP requests", "kMaxBodyBytes"),
    "src/net/tcp_core.cpp": ("TCP API lines", "kMaxLineBytes"),
    "src/call/https_server.cpp": ("call guests' requests", "kMaxBodyBytes"),
    "src/call/http_request.cpp": ("names the socket's own address, reads nothing", "ownAuthority"),
    "src/control/osc/osc_server.cpp": ("OSC datagrams", "kMaxCallsPerDatagram"),
    # Media addresses: playlists and manifests held to their bounds for
    # every caller, files only where the caller chose them.
    "src/sources/media/remote_media.cpp": ("playlists and manifests", "text.size() > static_cast<std::size_t>(kMaxManifestBytes)"),
    "src/sources/media/media_decode.cpp": ("every media input's address", "boundEveryOpen(format_)"),
    "src/show/replay/replay_import.cpp": ("replay clips: local files only", '"protocol_whitelist", "file"'),
    "src/outputs/enc/faststart.cpp": ("this program's own recordings on disk", "avformat_open_input(&r.in, path"),
    "src/ui/outputs/timeline/probe_frames.cpp": ("recordings on disk the operator picked", "avformat_open_input(&context, path"),
    "src/ui/tools/media/av_files.cpp": ("media files the operator picked in the media tools", "avformat_open_input(ctx, name"),
}


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        print("usage: python3 tests/layering/network_reads.py SOURCE_FOLDER (the src folder to sweep)",
              file=sys.stderr)
        return 2
    src = sys.argv[1]
    root = os.path.dirname(os.path.abspath(src.rstrip("/")))
    failures = []
    found = set()
    for folder, _, files in os.walk(src):
        for name in files:
            if not name.endswith(".cpp"):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            if not READERS.search(text):
                continue
            found.add(rel)
            if rel not in READS:
                failures.append("%s reads from the network and is in no row of %s: bound its reads "
                                "(app/bounded_network.h) and add it" % (rel, os.path.basename(__file__)))
                continue
            marker = READS[rel][1]
            if marker not in text:
                failures.append("%s no longer holds its bound for %s (%r)" % (rel, READS[rel][0], marker))
    for rel in sorted(set(READS) - found):
        failures.append("%s is listed but reads nothing from the network (or is gone): remove its row" % rel)
    for line in failures:
        print("FAIL", line)
    print("%d network readers, %d without a bound they keep" % (len(found), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
