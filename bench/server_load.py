#!/usr/bin/env python3
"""Load figures of ombrix-server on loopback: slow and idle clients, SIGTERM with a slow client,
header floods, byte ranges, latency under concurrent clients, and password guessing against
the login throttle.

    bench/server_load.py --server build/asan/server/ombrix-server [--only NAME ...]

Each figure starts its own server over a fresh demonstration database in a temporary folder.
Everything is bounded in time; a figure that runs into its bound says so.
"""

import argparse
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

LIST_PATH = "/newip/srv_list2.asp"
CHECK_PATH = "/newip/Checktheuseridentity.asp"


class Server:
    def __init__(self, exe, folder, options=()):
        self.db = os.path.join(folder, "bench.db")
        subprocess.run([exe, "init", "--db", self.db, "--demo"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.proc = subprocess.Popen([exe, "serve", "--db", self.db, "--port", "0"] +
                                     list(options),
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        if "listening on" not in line:
            raise RuntimeError("server did not start: " + line)
        self.port = int(line.strip().rstrip("/").rsplit(":", 1)[1])

    def rss_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as status:
            fields = dict(l.split(":", 1) for l in status if ":" in l)
        return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def connect(port, timeout=60):
    sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    return sock


def read_reply(sock, limit=64 * 1024 * 1024):
    """Reads until the peer closes (requests are sent with Connection: close)."""
    data = bytearray()
    while len(data) < limit:
        try:
            chunk = sock.recv(65536)
        except (ConnectionResetError, socket.timeout):
            break
        if not chunk:
            break
        data += chunk
    return bytes(data)


def request(port, path=LIST_PATH, extra=b"", timeout=60):
    """One GET on a fresh connection; returns (seconds, reply bytes)."""
    start = time.monotonic()
    try:
        sock = connect(port, timeout)
    except OSError:
        return time.monotonic() - start, b""
    try:
        sock.sendall(b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra +
                     b"Connection: close\r\n\r\n")
    except OSError:
        pass  # refused before the whole request was sent: the reply may still be there
    reply = read_reply(sock)
    sock.close()
    return time.monotonic() - start, reply


def status_of(reply):
    try:
        return int(reply.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return -1


class SlowClients:
    """Clients that send a request header one byte every `interval` seconds."""

    def __init__(self, port, count, interval):
        self.stop = threading.Event()
        self.socks = [connect(port) for _ in range(count)]
        self.thread = threading.Thread(target=self._drip, args=(interval,), daemon=True)
        self.thread.start()

    def _drip(self, interval):
        text = b"GET " + LIST_PATH.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "
        text += b"a" * 10000
        for byte in text:
            for sock in self.socks:
                try:
                    sock.send(bytes([byte]))
                except OSError:
                    pass
            if self.stop.wait(interval):
                return

    def close(self):
        self.stop.set()
        self.thread.join(10)
        for sock in self.socks:
            sock.close()


def figure_slow_idle(exe, folder):
    server = Server(exe, folder)
    try:
        slow = SlowClients(server.port, 8, 5.0)
        idle = []
        for _ in range(200):
            try:
                idle.append(connect(server.port, 10))
            except OSError:
                break
        time.sleep(1.0)
        times = []
        statuses = []
        for _ in range(5):
            seconds, reply = request(server.port, timeout=60)
            times.append(seconds)
            statuses.append(status_of(reply))
        slow.close()
        for sock in idle:
            sock.close()
        print("slow+idle: %d idle opened; normal request: median %.3f s, max %.3f s, statuses %s"
              % (len(idle), statistics.median(times), max(times), statuses))
    finally:
        server.stop()


def figure_sigterm(exe, folder):
    server = Server(exe, folder)
    slow = SlowClients(server.port, 1, 5.0)
    time.sleep(1.0)
    start = time.monotonic()
    server.proc.send_signal(signal.SIGTERM)
    try:
        server.proc.wait(90)
        print("SIGTERM with a slow client: exit after %.3f s (code %d)"
              % (time.monotonic() - start, server.proc.returncode))
    except subprocess.TimeoutExpired:
        print("SIGTERM with a slow client: still running after 90 s; killed")
        server.proc.kill()
        server.proc.wait()
    slow.close()


def figure_header_flood(exe, folder):
    server = Server(exe, folder)
    try:
        before = server.rss_kib()[0]
        headers = b"".join(b"X-%d: v\r\n" % i for i in range(1000000))
        statuses = []
        for _ in range(8):
            seconds, reply = request(server.port, extra=headers, timeout=120)
            statuses.append(status_of(reply))
        time.sleep(0.5)
        rss, peak = server.rss_kib()
        after, _ = request(server.port)
        print("header flood (8 x 1 M headers, %d MB each): statuses %s; RSS before %d MB, after "
              "%d MB, peak %d MB; next normal request %.3f s"
              % (len(headers) >> 20, statuses, before >> 10, rss >> 10, peak >> 10, after))
    finally:
        server.stop()


def figure_ranges(exe, folder):
    server = Server(exe, folder)
    try:
        _, plain = request(server.port, path="/")
        ranges = ",".join("%d-%d" % (i % 200, i % 200) for i in range(600))
        _, ranged = request(server.port, path="/", extra=b"Range: bytes=" + ranges.encode() +
                            b"\r\n")
        body = plain.split(b"\r\n\r\n", 1)[-1]
        print("600 byte ranges on / (page %d bytes): reply %d bytes, status %d (plain reply %d "
              "bytes)" % (len(body), len(ranged), status_of(ranged), len(plain)))
    finally:
        server.stop()


def figure_concurrent(exe, folder, clients=100, each=20):
    server = Server(exe, folder)
    try:
        times = []
        failures = [0]
        lock = threading.Lock()

        def worker():
            for _ in range(each):
                seconds, reply = request(server.port, timeout=60)
                with lock:
                    if status_of(reply) == 200:
                        times.append(seconds)
                    else:
                        failures[0] += 1

        start = time.monotonic()
        threads = [threading.Thread(target=worker) for _ in range(clients)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        elapsed = time.monotonic() - start
        times.sort()
        p99 = times[int(len(times) * 0.99) - 1] if times else float("nan")
        print("%d concurrent clients x %d %s: %.0f req/s, p50 %.3f s, p99 %.3f s, max %.3f s, "
              "%d failed" % (clients, each, LIST_PATH, len(times) / elapsed,
                             statistics.median(times), p99, times[-1], failures[0]))
    finally:
        server.stop()


class CheckClient:
    """Account checks over one keep-alive connection from a source address of 127.0.0.0/8."""

    def __init__(self, port, source="127.0.0.1", timeout=60):
        self.port, self.source, self.timeout = port, source, timeout
        self.sock = None
        self.buffer = b""

    def check(self, user, password):
        """Returns (status, body, seconds); status -1 when the connection failed."""
        start = time.monotonic()
        body = ("userId=%s&userPasswd=%s&ver=5.5.0.1" % (user, password)).encode()
        request = (b"POST " + CHECK_PATH.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   b"Content-Type: application/x-www-form-urlencoded\r\n"
                   b"Content-Length: %d\r\n\r\n" % len(body)) + body
        for _ in range(2):  # once more on a new connection when the old one was closed
            try:
                if self.sock is None:
                    self.sock = socket.create_connection(("127.0.0.1", self.port), self.timeout,
                                                         source_address=(self.source, 0))
                    self.buffer = b""
                self.sock.sendall(request)
                status, reply = self._read()
                return status, reply, time.monotonic() - start
            except OSError:
                self.close()
        return -1, b"", time.monotonic() - start

    def _read(self):
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise OSError("closed")
            self.buffer += chunk
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        while len(self.buffer) < length:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise OSError("closed")
            self.buffer += chunk
        body, self.buffer = self.buffer[:length], self.buffer[length:]
        return status_of(head), body

    def close(self):
        if self.sock is not None:
            self.sock.close()
        self.sock = None


def source_address(index):
    """A loopback address of its own for each of up to 65000 flooding clients."""
    return "127.1.%d.%d" % (index // 250, index % 250 + 1)


def guess_for(port, seconds, sources, user):
    """Guesses user's password from each source address in turn (one connection each) for the
    given time; returns (checked, refused, other)."""
    counts = {"checked": 0, "refused": 0, "other": 0}
    lock = threading.Lock()
    stop = time.monotonic() + seconds

    def worker(source):
        client = CheckClient(port, source)
        n = 0
        while time.monotonic() < stop:
            status, _, _ = client.check(user, "guess%d" % n)
            n += 1
            key = "checked" if status == 200 else "refused" if status in (429, 503) else "other"
            with lock:
                counts[key] += 1
            if status == 429:
                time.sleep(0.05)  # a guesser does not stop, but need not spin
        client.close()

    threads = [threading.Thread(target=worker, args=(s,)) for s in sources]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return counts["checked"], counts["refused"], counts["other"]


def figure_guessing(exe, folder, seconds=30):
    """Checked guesses per second against one account and from one address, defaults."""
    server = Server(exe, folder)
    try:
        checked, refused, other = guess_for(server.port, seconds,
                                            [source_address(i) for i in range(50)], "demo")
        print("guessing one account from 50 addresses for %d s: %d checked (%.2f/s), %d refused, "
              "%d other" % (seconds, checked, checked / seconds, refused, other))
    finally:
        server.stop()
    second = os.path.join(folder, "by_address")
    os.makedirs(second)
    server = Server(exe, second)
    try:
        # Guesses of names that do not exist: only the bucket per address limits them.
        checked, refused, other = guess_for(server.port, seconds, ["127.0.0.2"], "nobody")
        print("guessing from one address for %d s: %d checked (%.2f/s), %d refused, %d other"
              % (seconds, checked, checked / seconds, refused, other))
    finally:
        server.stop()


def flood_and_login(exe, folder, options, flooders, seconds, one_address):
    server = Server(exe, folder, options)
    try:
        real = CheckClient(server.port, "127.0.0.1")
        status, _, _ = real.check("demo", "demo123")  # its owner has logged in from here before
        stop = threading.Event()
        counts = [0]
        lock = threading.Lock()

        def flood(index):
            client = CheckClient(server.port, "127.0.0.3" if one_address else source_address(index))
            n = 0
            while not stop.is_set():
                client.check("demo", "guess%d" % n)
                n += 1
                with lock:
                    counts[0] += 1
            client.close()

        threads = [threading.Thread(target=flood, args=(i,)) for i in range(flooders)]
        for thread in threads:
            thread.start()
        time.sleep(3)  # the flood is under way
        times, statuses = [], []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            status, _, took = real.check("demo", "demo123")
            times.append(took)
            statuses.append(status)
            time.sleep(1)
        stop.set()
        for thread in threads:
            thread.join()
        real.close()
        return times, statuses, counts[0]
    finally:
        server.stop()


def figure_login_flood(exe, folder, flooders=400, seconds=20):
    """A real login (from an address that logged in before) during a flood of guesses."""
    cases = [
        ("throttle off", ["--backoff-after", "1000000", "--address-burst", "0"], False),
        ("defaults, %d addresses" % flooders, [], False),
        ("defaults, one address", [], True),
    ]
    for name, options, one_address in cases:
        sub = os.path.join(folder, name.replace(" ", "_").replace(",", ""))
        os.makedirs(sub)
        times, statuses, guesses = flood_and_login(exe, sub, options, flooders, seconds,
                                                   one_address)
        print("login during %d guessing connections (%s): median %.3f s, max %.3f s, statuses "
              "%s; %d guesses answered" % (flooders, name, statistics.median(times), max(times),
                                           sorted(set(statuses)), guesses))


def figure_name_timing(exe, folder, checks=200):
    """Time of a wrong password for a name that has an account against one that has none,
    alternating on one connection (throttle off, so that every check is hashed)."""
    server = Server(exe, folder, ["--backoff-after", "1000000", "--address-burst", "0"])
    try:
        client = CheckClient(server.port, "127.0.0.1")
        times = {"demo": [], "nobody": []}
        statuses = {"demo": set(), "nobody": set()}
        for n in range(checks):
            # Each goes first half the time, so that the order does not count.
            for user in ("demo", "nobody") if n % 2 == 0 else ("nobody", "demo"):
                status, _, took = client.check(user, "guess%d" % n)
                times[user].append(took * 1000)
                statuses[user].add(status)
        client.close()
        known, unknown = statistics.median(times["demo"]), statistics.median(times["nobody"])
        print("wrong password, %d checks each: account %.2f ms, no account %.2f ms (median; "
              "difference %+.2f ms); statuses %s / %s"
              % (checks, known, unknown, unknown - known, sorted(statuses["demo"]),
                 sorted(statuses["nobody"])))
    finally:
        server.stop()


FIGURES = {
    "slow_idle": figure_slow_idle,
    "sigterm": figure_sigterm,
    "header_flood": figure_header_flood,
    "ranges": figure_ranges,
    "concurrent": figure_concurrent,
    "guessing": figure_guessing,
    "login_flood": figure_login_flood,
    "name_timing": figure_name_timing,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--server", required=True, help="the ombrix-server program")
    parser.add_argument("--only", nargs="*", choices=sorted(FIGURES), default=sorted(FIGURES))
    args = parser.parse_args()
    for name in args.only:
        with tempfile.TemporaryDirectory(prefix="ombrix-bench-") as folder:
            FIGURES[name](os.path.abspath(args.server), folder)
            sys.stdout.flush()


if __name__ == "__main__":
    main()
