"""Small pieces the outside checks share: a free loopback port, waiting for
a condition, printing a check, and a client of the TCP API."""
import random
import socket
import time


def free_port():
    """A loopback TCP port that is free now."""
    s = socket.socket()
    # Below the kernel's ephemeral range: no other process's bind(0) or
    # outgoing connection takes the port before the application listens.
    while True:
        try:
            s.bind(("127.0.0.1", random.randint(20000, 32000)))
            break
        except OSError:
            pass
    port = s.getsockname()[1]
    s.close()
    return port


def wait_for(predicate, seconds, step=0.1):
    """True as soon as the predicate holds, else its last answer."""
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def check(name, ok, detail=""):
    print("%s %s: %s" % ("ok  " if ok else "FAIL", name, str(detail)[:400]))
    return bool(ok)


class Tcp:
    """The application's line protocol: one command, one answer line."""

    def __init__(self, port, timeout=60):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buffer = b""
        self.line()  # greeting

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise SystemExit("the application closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode(errors="replace").strip()

    def ask(self, command):
        self.sock.sendall((command + "\r\n").encode())
        return self.line()

    def program(self):
        """The 1-based number of the input on program, 0 when none."""
        tally = self.ask("TALLY")[len("TALLY OK "):]
        return tally.find("1") + 1
