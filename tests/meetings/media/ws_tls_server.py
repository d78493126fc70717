#!/usr/bin/python3
"""TLS WebSocket servers for the WebSocket client's tests.

Usage: ws_tls_server.py <dir> <cert> <mode> [hex...]
  <cert>: "trusted" (issued by the test CA for 127.0.0.1), "wronghost"
          (issued by the test CA for another name), "untrusted" (self-signed).
  <mode>: "echo": a python3-websockets server that says "hello", answers
          each text with "echo:" and the text, closes with 1000 "bye" on
          "close-me" and prints the close code the client answered with;
          "raw": answers the upgrade itself, sends the frames given in hex
          and prints each frame the client sends ("frame <op> <hex>");
          "split": as "raw", with the answer in three TCP segments, the
          last one also carrying the first frame;
          "answer": as "raw", then prints each client frame as it comes;
          after the client's Close it looks whether the client has hung up
          already ("hung up before the answer") or waits ("waited for the
          answer"), then sends a text "late" and its own Close.
Writes the test CA to <dir>/ca.pem and prints "port <n>" once listening.
"""
import asyncio
import base64
import hashlib
import os
import socket
import ssl
import subprocess
import sys


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certs(d, kind):
    ca_key, ca = os.path.join(d, "ca.key"), os.path.join(d, "ca.pem")
    if not os.path.exists(ca):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca,
                "-days", "2", "-subj", "/CN=Brivane test CA")
    key, cert = os.path.join(d, kind + ".key"), os.path.join(d, kind + ".pem")
    san = "subjectAltName=DNS:brv-other.test" if kind == "wronghost" else \
        "subjectAltName=IP:127.0.0.1,DNS:localhost"
    if kind == "untrusted":
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", san)
        return key, cert
    csr, ext = os.path.join(d, kind + ".csr"), os.path.join(d, kind + ".ext")
    with open(ext, "w") as f:
        f.write(san + "\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=server")
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
            "-days", "2", "-extfile", ext)
    return key, cert


def context(key, cert):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx


async def echo(ctx):
    import websockets

    async def handler(ws, path=None):
        await ws.send("hello")
        try:
            async for message in ws:
                if message == "close-me":
                    await ws.close(1000, "bye")
                    break
                await ws.send("echo:" + message)
        except websockets.ConnectionClosed:
            pass
        await ws.wait_closed()
        print("client-close", ws.close_code, flush=True)

    server = await websockets.serve(handler, "127.0.0.1", 0, ssl=ctx, ping_interval=None)
    print("port", server.sockets[0].getsockname()[1], flush=True)
    await asyncio.sleep(60)


def read_frame(tls, buf):
    """One client frame (opcode, payload) from buf and the socket, or None at the end."""
    def need(n):
        nonlocal buf
        while len(buf) < n:
            chunk = tls.recv(65536)
            if not chunk:
                return False
            buf += chunk
        return True
    if not need(2):
        return None, buf
    op, n, at = buf[0] & 0x0F, buf[1] & 0x7F, 2
    if n == 126:
        need(4)
        n, at = int.from_bytes(buf[2:4], "big"), 4
    elif n == 127:
        need(10)
        n, at = int.from_bytes(buf[2:10], "big"), 10
    if not need(at + 4 + n):
        return None, buf
    mask = buf[at:at + 4]
    payload = bytes(b ^ mask[i % 4] for i, b in enumerate(buf[at + 4:at + 4 + n]))
    return (op, payload), buf[at + 4 + n:]


def answer(tls, frames):
    import select
    import time
    for f in frames:
        tls.sendall(f)
    buf = b""
    while True:
        frame, buf = read_frame(tls, buf)
        if frame is None:
            break
        print("frame", frame[0], frame[1].hex(), flush=True)
        if frame[0] != 8:
            continue
        # A client that waits for our Close sends nothing more; one that hangs
        # up at once has its TLS close and end of stream on the way already.
        time.sleep(0.3)
        gone = bool(buf) or tls.pending() > 0 or bool(select.select([tls], [], [], 0)[0])
        print("hung up before the answer" if gone else "waited for the answer", flush=True)
        try:
            tls.sendall(bytes.fromhex("81046c617465") + bytes.fromhex("880203e8"))
            tls.settimeout(10)
            while tls.recv(65536):
                pass
        except (socket.timeout, ssl.SSLError, OSError):
            pass
        break
    print("done", flush=True)


def raw(ctx, frames, mode):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("port", listener.getsockname()[1], flush=True)
    conn, _ = listener.accept()
    tls = ctx.wrap_socket(conn, server_side=True)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = tls.recv(4096)
        if not chunk:
            return
        data += chunk
    head = data.split(b"\r\n\r\n", 1)[0].decode("latin-1")
    key = [l.split(":", 1)[1].strip() for l in head.split("\r\n") if l.lower().startswith("sec-websocket-key:")][0]
    accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
    answer_head = (b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
    frames = [bytes.fromhex(h) for h in frames]
    if mode == "answer":
        tls.sendall(answer_head)
        return answer(tls, frames)
    if mode == "split" and frames:
        import time
        third = len(answer_head) // 3
        for piece in (answer_head[:third], answer_head[third:2 * third],
                      answer_head[2 * third:] + frames.pop(0)):
            tls.sendall(piece)
            time.sleep(0.05)
    else:
        tls.sendall(answer_head)
    for f in frames:
        tls.sendall(f)
    tls.settimeout(3)
    buf = b""
    try:
        while True:
            chunk = tls.recv(65536)
            if not chunk:
                break
            buf += chunk
    except (socket.timeout, ssl.SSLError, OSError):
        pass
    while len(buf) >= 6:
        op, n = buf[0] & 0x0F, buf[1] & 0x7F
        at = 2
        if n == 126:
            n, at = int.from_bytes(buf[2:4], "big"), 4
        elif n == 127:
            n, at = int.from_bytes(buf[2:10], "big"), 10
        mask = buf[at:at + 4]
        payload = bytes(b ^ mask[i % 4] for i, b in enumerate(buf[at + 4:at + 4 + n]))
        print("frame", op, payload.hex(), flush=True)
        buf = buf[at + 4 + n:]
    print("done", flush=True)


def main():
    if len(sys.argv) < 4:
        print("usage: tests/meetings/media/ws_tls_server.py <dir> <cert> <mode> [hex...]", file=sys.stderr)
        sys.exit(2)
    d, kind, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    ctx = context(*make_certs(d, kind))
    if mode == "echo":
        asyncio.run(echo(ctx))
    else:
        raw(ctx, sys.argv[4:], mode)


if __name__ == "__main__":
    main()
