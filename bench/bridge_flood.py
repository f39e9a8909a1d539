#!/usr/bin/env python3
"""The page's requests while a local program floods the served bridge with connections that
show no token: some send nothing, some an unfinished head, some whole requests without the
token, as fast as 24 threads can open them (holding the newest 200 open). Meanwhile the page
asks `plugin:app|name` 100 times a run, three runs, each on a new connection as a browser
opening one would. Prints each run's answered and failed requests (failures by kind) and exits
1 when any page request failed. Loopback only; it stops by itself after the three runs.

    bench/bridge_flood.py [BUILD_DIR]
"""
import http.client
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

RUNS, REQUESTS, FLOODERS, HELD = 3, 100, 24, 200

build = sys.argv[1] if len(sys.argv) > 1 else "build"
home = tempfile.mkdtemp()
env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CONFIG_HOME=f"{home}/config")
server = subprocess.Popen([f"{build}/bin/folivra", "--serve", "--port", "0"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, env=env, text=True)
try:
    found = re.search(r"127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)", server.stdout.readline())
    port, token = int(found.group(1)), found.group(2)
    flooding = True
    held, lock = [], threading.Lock()

    def flood(kind):
        opening = [b"", b"GET / HTTP/1.1\r\nHost: 127.0.0.1",
                   b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port][kind]
        while flooding:
            try:
                s = socket.create_connection(("127.0.0.1", port), timeout=2)
                s.sendall(opening)
            except OSError:
                continue
            with lock:
                held.append(s)
                if len(held) > HELD:
                    held.pop(0).close()

    threads = [threading.Thread(target=flood, args=(k % 3,)) for k in range(FLOODERS)]
    for t in threads:
        t.start()
    failed_any = False
    for run in range(RUNS):
        answered, failures = 0, {}
        for _ in range(REQUESTS):
            try:
                c = http.client.HTTPConnection("127.0.0.1", port, timeout=15)
                c.request("POST", "/ipc/plugin%3Aapp%7Cname", body=b"{}",
                          headers={"X-Folivra-Token": token, "Content-Type": "application/json"})
                reply = c.getresponse()
                body = reply.read()
                c.close()
                kind = None if reply.status == 200 and b"Folivra" in body else f"{reply.status} {body[:60]!r}"
            except OSError as e:
                kind = type(e).__name__
            if kind is None:
                answered += 1
            else:
                failures[kind] = failures.get(kind, 0) + 1
        failed_any |= bool(failures)
        print(f"run {run + 1}: {answered} answered, {REQUESTS - answered} failed {failures or ''}", flush=True)
    flooding = False
    for t in threads:
        t.join()
    for s in held:
        s.close()
    sys.exit(1 if failed_any else 0)
finally:
    server.terminate()
    server.wait()
    shutil.rmtree(home, ignore_errors=True)
