#!/usr/bin/env python3
"""Every file of src/ that reads what arrives from the network (an HTTP
answer, a socket, a datagram, a media address) is listed below with the
bound its reads keep, and each of its readers (a network object made, a
request sent, a socket read) with the text that keeps that reader's bound:
within a few lines of the reader, or anywhere in the file when the text
starts with "*" (a bounded manager every request of the file goes
through, a checked size of the file's own). A file or a reader that is in
no row fails here, as does a row whose file no longer holds its bound or a
reader whose bound is gone, so a server that answers without end cannot be
read into memory by a path nobody looked at, even in a file whose other
readers are bounded. A file that sets a reply's bound (boundReply) may take
or make no plain QNetworkAccessManager: such a manager starts a request
before the bound is set, and its network thread reads ahead without one.

    python3 tests/layering/network_reads.py src"""
import os
import re
import sys

# A file reads from the network when it names one of these.
READERS = re.compile(
    r"\bQNetworkReply\b|\bQNetworkAccessManager\b|\bavformat_open_input\b|\bavio_read\b|"
    r"\bQSslSocket\b|\bQTcpSocket\b|\bQUdpSocket\b|\bQWebSocket\b|\bQLocalSocket\b|"
    r"::recv(?:from|msg)?\s*\(|\bsrt_recv")

# One reader: a plain network object made (new, or a variable of its own),
# a request sent, a connection taken, a socket or stream read.
_KINDS = r"QNetworkAccessManager|QTcpSocket|QSslSocket|QUdpSocket|QWebSocket|QLocalSocket"
SITES = re.compile(
    r"\bnew\s+(?:" + _KINDS + r")\s*[({]"
    r"|^[ \t]*(?:static\s+)?(?:" + _KINDS + r")\s+\w+\s*[;({]"
    r"|(?:\.|->)(?:get|post|put|sendCustomRequest|head|deleteResource)\s*\(\s*[\w(]"
    r"|\bavformat_open_input\s*\(|\bavio_read\s*\(|::recv(?:from|msg)?\s*\(|\bsrt_recv\w*\s*\("
    r"|nextPendingConnection\s*\(", re.M)
# How near its reader a bound without "*" must stand, in lines.
NEAR = 16
# A manager that starts its requests without a read buffer's bound.
PLAIN_MANAGER = re.compile(
    r"\bnew\s+QNetworkAccessManager\b|\bQNetworkAccessManager\s*[&*]\s*\w"
    r"|^[ \t]*(?:static\s+)?QNetworkAccessManager\s+\w+\s*[;({]", re.M)

# file: (what it reads, the text that keeps the bound,
#        {a reader (text of its line): the text that keeps its bound})
READS = {
    'src/app/bounded_network.cpp': ('the bounded reader itself', 'reply->abort()',
          {}),
    'src/app/reply_scope.cpp': ("nothing: it ends a reply's connections, and reads no byte of it", 'QEvent::DeferredDelete',
          {}),
    'src/meetings/jitsi/join_request.cpp': ("Jitsi config.js, Kontur Talk's guest REST answers", 'BoundedNetworkAccess& manager',
          {'.post(makeRequest(info.host, QStringLiteral("api/authorize/s': 'boundReply(reply, kMaxAnswerBytes)',
           '.get(makeRequest(info.host, path, token));': 'boundReply(room, kMaxAnswerBytes)',
           '.get(makeRequest(info.host, QStringLiteral("config.js")));': 'boundReply(reply, kMaxConfigBytes)'}),
    'src/meetings/mtslink/mtslink.cpp': ('MTS Link REST answers', 'new BoundedNetworkAccess(this)',
          {'->sendCustomRequest(request, QByteArray(method), body);': '*new BoundedNetworkAccess(this)',
           'QNetworkReply* reply = network->post(request, QByteArray());': '*new BoundedNetworkAccess(this)',
           'closeReply_ = network->post(request, QByteArray());': '*new BoundedNetworkAccess(this)',
           'QNetworkReply* reply = network->deleteResource(request);': '*new BoundedNetworkAccess(this)'}),
    'src/meetings/mtslink/media_session.cpp': ('MTS Link media join answer (SDP)', 'replyBody(reply)',
          {'->post(request, QByteArray::fromStdString(offer));': '*replyBody(reply)'}),
    'src/meetings/mtslink/players.cpp': ('MTS Link screen-share answers (SDP)', 'replyBody(reply)',
          {'->post(request, QByteArray::fromStdString(offer));': '*replyBody(reply)'}),
    'src/meetings/mtslink/service.cpp': ("includes the manager's header, reads nothing", '#include <QNetworkAccessManager>',
          {}),
    'src/meetings/teams/client.cpp': ('Teams guest token and REST answers', 'new BoundedNetworkAccess(this)',
          {'QNetworkReply* reply = manager->post(request, body);': '*manager_(new BoundedNetworkAccess(this)), routed_(new BoundedNetworkAccess(this))',
           '->post(request, QByteArray());': '*network_(new BoundedNetworkAccess(this))',
           '->sendCustomRequest(request, method, data);': '*network_(new BoundedNetworkAccess(this))',
           '.post(request, QByteArray::fromStdString(compact(body)), proxy_);': '*manager_(new BoundedNetworkAccess(this)), routed_(new BoundedNetworkAccess(this))'}),
    'src/meetings/telemost/join_request.cpp': ('Telemost join answer', 'BoundedNetworkAccess& manager',
          {'.get(joinRequest(link, displayName, timeoutMs));': 'boundReply(reply, kMaxAnswerBytes)'}),
    'src/meetings/zoom/account.cpp': ('Zoom account and API answers', 'new BoundedNetworkAccess(qApp)',
          {'QNetworkReply* reply = st().manager->get(request);': '*s.manager = new BoundedNetworkAccess(qApp)',
           'QNetworkReply* reply = manager.post(request, payload);': 'BoundedNetworkAccess manager;'}),
    'src/call/call_cloud.cpp': ("the call rendezvous server's answers", 'new BoundedNetworkAccess(this, kMaxReplyBytes)',
          {'->post(request, QByteArray::fromStdString(body.dump()));': '*new BoundedNetworkAccess(this, kMaxReplyBytes)'}),
    'src/call/call_service.cpp': ("cancels the cloud's replies, reads none", 'QPointer<QNetworkReply>',
          {}),
    'src/app/bounded_get.cpp': ('a GET read over its own socket, a chunk at a time', 'setReadBufferSize(readChunkBytes(maxBytes_))',
          {'secure = new QSslSocket(this);': '*setReadBufferSize(readChunkBytes(maxBytes_))',
           'socket_ = new QTcpSocket(this);': '*setReadBufferSize(readChunkBytes(maxBytes_))'}),
    'src/updater/update/check.cpp': ("the update check's answer", 'BoundedNetworkAccess manager',
          {'QNetworkReply* reply = manager.post(request, body_);': 'BoundedNetworkAccess manager;'}),
    'src/updater/update/updater_request.cpp': ('redirect checks, reads nothing', 'guardRedirects',
          {}),
    'src/updater/update/package_download.cpp': ('update packages', 'digest_->oversize()',
          {'manager_ = new QNetworkAccessManager(this);': '*digest_->oversize()',
           '->get(updaterRequest(url, timeoutMs_));': '*digest_->oversize()'}),
    'src/meetings/zoom/ui/installer_dialog.cpp': ('the Zoom plugin download', 'PackageDigest',
          {'auto* manager = new QNetworkAccessManager(in->window);': '*PackageDigest',
           '->get(updater::updaterRequest(QUrl(QString::fromStdString(of': '*PackageDigest'}),
    'src/control/ptz/ptz_wire.cpp': ('PTZ camera commands: datagrams sent, the status line of an answer',
          'new BoundedNetworkAccess(QCoreApplication::instance(), kMaxBodyBytes)',
          {'s.socket = new QUdpSocket(QCoreApplication::instance());': '*s.socket->writeDatagram(',
           'QNetworkReply* reply = s.http->get(request);': '*new BoundedNetworkAccess(QCoreApplication::instance(), kMaxBodyBytes)'}),
    'src/ui/tools/nettest/tester.cpp': ("the network tester's probe list and payloads", 'probeListMaxBytes',
          {'Tester::Tester() : net_(new QNetworkAccessManager(this)) {}': '*probeListMaxBytes',
           '->get(request(config_.probeList, config_.probeListTimeoutMs)': '*probeListMaxBytes',
           '->get(request(latencyUrl_, config_.latencyTimeoutMs));': '*probeListMaxBytes',
           '->post(r, *uploadBody_) : net_->get(r);': '*probeListMaxBytes',
           '->get(r);': '*probeListMaxBytes'}),
    'src/meetings/media/ws_client.cpp': ('meeting signalling over WebSocket', 'reader_->read(receive_)',
          {'new QSslSocket(this)) {': '*reader_->read(receive_)'}),
    'src/meetings/rtc/udp_mux.cpp': ('meeting media datagrams, one fixed buffer', 'buffer.size()',
          {'::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,': '*buffer.size()'}),
    'src/control/osc/ui/osc_settings_page.cpp': ("binds a socket to see that a port is free, reads nothing", 'probe.bind(',
          {'QUdpSocket probe;': '*probe.bind(',
           'QUdpSocket free;': '*free.bind('}),
    'src/meetings/media/direct_address.cpp': ("finds this machine's address, reads nothing", 'QUdpSocket socket',
          {'QUdpSocket socket;': '*QUdpSocket socket'}),
    'src/meetings/zoom/link/pipe.cpp': ("the Zoom plugin's frames", 'kMaxFrame',
          {'const ssize_t done = ::recv(fd_, p, n, 0);': '*kMaxFrame',
           '::recv(std::uint8_t& type, std::vector<std::uint8_t>& body) ': '*kMaxFrame'}),
    'src/app/remote_connector.cpp': ('pages and streams opened for remote callers', 'kMaxHeadBytes',
          {'upstream_ = new QTcpSocket(this);': '*kMaxHeadBytes',
           'nextPendingConnection()) new Tunnel(socket, *this);': '*kMaxHeadBytes'}),
    'src/app/startup/single_instance.cpp': ("this user's own programs over a local socket, each piece parsed as it comes", 'parseHandOver(socket->readAll())',
          {'QLocalSocket socket;': '*parseHandOver(socket->readAll())',
           'nextPendingConnection()) {': '*parseHandOver(socket->readAll())'}),
    'src/outputs/srt/srt_connection.cpp': ("SRT output's control answers, one caller's buffer", 'int capacity',
          {'int Connection::recv(std::uint8_t* buffer, int capacity) {': '*int capacity'}),
    'src/outputs/srt/srt_library.cpp': ("loads the SRT library's functions, reads nothing", 'srt_recv',
          {}),
    'src/net/http/bounded_stream.cpp': ('HTTP requests', 'maxBodyWireBytes',
          {'n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);': '*maxBodyWireBytes'}),
    'src/net/http/http_server.cpp': ('HTTP requests', 'kMaxBodyBytes',
          {'::recv(stream.socket(), sink, sizeof sink, MSG_DONTWAIT);': '*kMaxBodyBytes',
           'const std::string query = params.get(name);': '*kMaxBodyBytes'}),
    'src/net/tcp_core.cpp': ('TCP API lines', 'kMaxLineBytes',
          {'nextPendingConnection()) {': '*kMaxLineBytes'}),
    'src/call/https_server.cpp': ("call guests' requests", 'kMaxBodyBytes',
          {'auto* socket = new QSslSocket(this);': '*kMaxBodyBytes'}),
    'src/call/http_request.cpp': ("names the socket's own address, reads nothing", 'ownAuthority',
          {}),
    'src/control/osc/osc_server.cpp': ('OSC datagrams', 'kMaxCallsPerDatagram',
          {'for (const osc::Datagram& gone : inbox_.put(std::move(datagram), &wasEmpty)) answerDropped(gone);': '*inbox_.maxDatagrams()'}),
    'src/control/osc/osc_reader.cpp': ('OSC datagrams, into the bounded inbox', 'std::vector<char> buffer(65536)',
          {'const ssize_t n = ::recvmsg(fd, &header, MSG_DONTWAIT);': 'iovec io{buffer.data(), buffer.size()}'}),
    'src/sources/media/remote_media.cpp': ('playlists and manifests', 'text.size() > static_cast<std::size_t>(kMaxManifestBytes)',
          {'const int n = avio_read(pb, chunk, sizeof chunk);': '*text.size() > static_cast<std::size_t>(kMaxManifestBytes)',
           'const int got = avio_read(*pb, head, sizeof head);': '*text.size() > static_cast<std::size_t>(kMaxManifestBytes)'}),
    'src/sources/media/media_decode.cpp': ("every media input's address", 'boundEveryOpen(format_)',
          {'avformat_open_input(&format_, url.c_str(), nullptr, &dict);': '*boundEveryOpen(format_)'}),
    'src/show/replay/replay_import.cpp': ('replay clips: local files only', '"protocol_whitelist", "file"',
          {'avformat_open_input(&d.format, url.c_str(), nullptr, &option': '*"protocol_whitelist", "file"'}),
    'src/outputs/enc/faststart.cpp': ("this program's own recordings on disk", 'avformat_open_input(&r.in, path',
          {'avformat_open_input(&r.in, path.c_str(), nullptr, nullptr);': '*avformat_open_input(&r.in, path'}),
    'src/ui/outputs/timeline/probe_frames.cpp': ('recordings on disk the operator picked', 'avformat_open_input(&context, path',
          {'avformat_open_input(&context, path.toUtf8().constData(), nul': '*avformat_open_input(&context, path'}),
    'src/ui/tools/media/av_files.cpp': ('media files the operator picked in the media tools', 'avformat_open_input(ctx, name',
          {'avformat_open_input(ctx, name.constData(), nullptr, &options': '*avformat_open_input(ctx, name'}),
}


def judge_readers(rel, text, readers):
    """The failures of the readers of one file: each reader found must be
    one its row names, and each named reader must be there with its bound."""
    lines = text.split("\n")
    failures = []
    seen = {}
    for match in SITES.finditer(text):
        number = text.count("\n", 0, match.start())
        line = lines[number].strip()
        named = [reader for reader in readers if reader in line]
        if not named:
            failures.append("%s:%d reads from the network (%s) and is in no reader of its row: "
                            "bound it and name it there" % (rel, number + 1, line))
            continue
        for reader in named:
            seen.setdefault(reader, []).append(number)
    for reader, bound in readers.items():
        if reader not in seen:
            failures.append("%s: the reader %r of its row is gone: remove it" % (rel, reader))
            continue
        if bound.startswith("*"):
            if bound[1:] not in text:
                failures.append("%s: the reader %r no longer keeps its bound (%r)" % (rel, reader, bound[1:]))
            continue
        for number in seen[reader]:
            near = "\n".join(lines[max(0, number - NEAR):number + NEAR + 1])
            if bound not in near:
                failures.append("%s:%d: the reader %r no longer keeps its bound (%r)" %
                                (rel, number + 1, reader, bound))
    return failures


def judge_late_bounds(rel, text):
    """A reply bounded after its request must come from a bounded manager."""
    if "boundReply(" not in text:
        return []
    lines = text.split("\n")
    failures = []
    seen = set()
    for match in PLAIN_MANAGER.finditer(text):
        number = text.count("\n", 0, match.start())
        if number in seen:
            continue
        seen.add(number)
        failures.append("%s:%d bounds its replies after the request but takes or makes a plain "
                        "manager (%s): its network thread reads ahead without the bound until then; "
                        "read through a BoundedNetworkAccess" % (rel, number + 1, lines[number].strip()))
    return failures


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
            what, marker, readers = READS[rel]
            if marker not in text:
                failures.append("%s no longer holds its bound for %s (%r)" % (rel, what, marker))
            failures.extend(judge_readers(rel, text, readers))
            failures.extend(judge_late_bounds(rel, text))
    for rel in sorted(set(READS) - found):
        failures.append("%s is listed but reads nothing from the network (or is gone): remove its row" % rel)
    for line in failures:
        print("FAIL", line)
    print("%d network readers, %d without a bound they keep" % (len(found), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
