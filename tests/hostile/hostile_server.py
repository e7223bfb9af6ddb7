"""A catalogue server that misbehaves on purpose, on loopback, for the hostile-server suite.

It serves a catalogue folder as the real server does (plain files below the base URL, the
catalogue and credentials scripts of the demo account), and any path can be given a hostile
answer instead: a body of its own, an error status, a redirect loop, a connection that stalls
after the head, a slow drip, a close in the middle of the body or a huge stream. Every request
is counted, so a case can prove its hostile answer was actually asked for.
"""

import http.server
import json
import os
import socketserver
import threading
import urllib.parse


class Body:
    """A complete answer: the bytes (or a function making them), a status and a type."""

    def __init__(self, data, status=200, content_type="application/octet-stream", headers=None):
        self.data = data
        self.status = status
        self.content_type = content_type
        self.headers = headers or {}

    def serve(self, handler):
        data = self.data() if callable(self.data) else self.data
        handler.send_response(self.status)
        handler.send_header("Content-Type", self.content_type)
        handler.send_header("Content-Length", str(len(data)))
        for name, value in self.headers.items():
            handler.send_header(name, value)
        handler.end_headers()
        handler.wfile.write(data)


class Status(Body):
    """An error status with a small HTML page, as a web server sends it."""

    def __init__(self, status):
        page = f"<html><body><h1>{status}</h1></body></html>".encode()
        super().__init__(page, status, "text/html")


class RedirectLoop:
    """Every answer sends the client to the next of two addresses, and back, for ever."""

    def serve(self, handler):
        path = handler.path
        target = path[:-len("-again")] if path.endswith("-again") else path + "-again"
        handler.send_response(302)
        handler.send_header("Location", target)
        handler.send_header("Content-Length", "0")
        handler.end_headers()


class StallAfterHeaders:
    """Sends the head of a body of `length` bytes and then nothing, until the client goes."""

    def __init__(self, length=1 << 20):
        self.length = length

    def serve(self, handler):
        handler.send_response(200)
        handler.send_header("Content-Length", str(self.length))
        handler.end_headers()
        handler.wfile.flush()
        handler.server.wait_for_close(handler)


class Drip:
    """Sends a body of `length` bytes, `chunk` bytes every `interval` seconds."""

    def __init__(self, length=1 << 20, interval=0.5, chunk=1):
        self.length = length
        self.interval = interval
        self.chunk = chunk

    def serve(self, handler):
        handler.send_response(200)
        handler.send_header("Content-Length", str(self.length))
        handler.end_headers()
        for _ in range(0, self.length, self.chunk):
            handler.wfile.write(b"\0" * self.chunk)
            handler.wfile.flush()
            if handler.server.stopping.wait(self.interval):
                return


class CloseMidBody:
    """Announces the whole of `data` and closes the connection after half of it."""

    def __init__(self, data):
        self.data = data

    def serve(self, handler):
        data = self.data() if callable(self.data) else self.data
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(data)))
        handler.end_headers()
        handler.wfile.write(data[: len(data) // 2])
        handler.wfile.flush()
        handler.close_connection = True
        handler.connection.shutdown(2)


class Stream:
    """A body of `length` bytes of `fill`, written in chunks and never held whole; without
    `declare_length` the head names no Content-Length and the closed connection ends the body."""

    def __init__(self, length, fill=b"\0", content_type="application/octet-stream",
                 declare_length=True):
        self.length = length
        self.fill = fill
        self.content_type = content_type
        self.declare_length = declare_length

    def serve(self, handler):
        handler.send_response(200)
        handler.send_header("Content-Type", self.content_type)
        if self.declare_length:
            handler.send_header("Content-Length", str(self.length))
        handler.end_headers()
        chunk = (self.fill * (1 << 20))[: 1 << 20]
        left = self.length
        while left > 0 and not handler.server.stopping.is_set():
            piece = chunk[: min(left, len(chunk))]
            handler.wfile.write(piece)
            left -= len(piece)


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        self.server.answer(self)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        if length > 0:
            self.rfile.read(min(length, 1 << 20))
        self.server.answer(self)

    def log_message(self, format, *args):
        pass

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError, ConnectionAbortedError, OSError):
            pass


class HostileServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """Serves `root` (a catalogue folder with `company/...`) with `routes` (path -> answer)
    taking precedence. Binds to a free port on 127.0.0.1; `base` is its address."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, root, routes, catalogue, credentials):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.root = os.path.realpath(root)
        self.routes = routes
        self.catalogue = catalogue
        self.credentials = credentials
        self.stopping = threading.Event()
        self.hits = {}
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)

    @property
    def base(self):
        return f"http://127.0.0.1:{self.server_address[1]}"

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.stopping.set()
        self.shutdown()
        self.server_close()

    def count(self, path):
        with self.lock:
            return self.hits.get(path, 0)

    def wait_for_close(self, handler):
        handler.connection.settimeout(0.2)
        while not self.stopping.is_set():
            try:
                if handler.connection.recv(1) == b"":
                    return
            except TimeoutError:
                continue
            except OSError:
                return

    def answer(self, handler):
        path = urllib.parse.unquote(urllib.parse.urlsplit(handler.path).path)
        raw_path = urllib.parse.urlsplit(handler.path).path
        with self.lock:
            self.hits[raw_path] = self.hits.get(raw_path, 0) + 1
            if raw_path != path:
                self.hits[path] = self.hits.get(path, 0) + 1
        route = self.routes.get(raw_path) or self.routes.get(path)
        if route is None and path.endswith("-again"):
            route = self.routes.get(path[: -len("-again")])
        if route is not None:
            route.serve(handler)
        elif path == "/Apps/qvlme.php":
            Body(self.catalogue, content_type="application/json").serve(handler)
        elif path == "/Apps/check_credentials.php":
            Body(self.credentials, content_type="application/json").serve(handler)
        elif path == "/Apps/search_xml.php":
            Body(b"[]", content_type="application/json").serve(handler)
        else:
            self.serve_file(handler, path)

    def serve_file(self, handler, path):
        # The double stays inside its own folder whatever the client asks for.
        full = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if not full.startswith(self.root + os.sep) or not os.path.isfile(full):
            Status(404).serve(handler)
            return
        with open(full, "rb") as f:
            Body(f.read()).serve(handler)


def demo_catalogue(models):
    """The catalogue answer of the demo account: one folder "Hostile" holding `models`, a list
    of (description, path, image) triples, as the real server writes its entries."""

    def entry(node_id, parent_id, node_type, description, path="", image=""):
        return {"description": description, "image": image, "path": path, "order_script": "",
                "order_mail": "[sender]", "canPurchase": "0", "requiresMailAddresses": "1",
                "version": "1", "admin": "0", "server": "", "company": "Demo", "toolkit": "0",
                "projectName": "", "category": "", "company_id": "1", "node_id": str(node_id),
                "parent_id": str(parent_id), "node_type": node_type}

    entries = [entry(1, 0, "struct", "Hostile")]
    for number, (description, path, image) in enumerate(models, start=2):
        entries.append(entry(number, 1, "model", description, path, image))
    return json.dumps(entries).encode()


DEMO_CREDENTIALS = b'[{"Company":"Demo","User":"demo","Password":"demo","isAdmin":"0"}]'
