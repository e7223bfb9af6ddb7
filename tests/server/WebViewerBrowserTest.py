#!/usr/bin/env python3
"""The web viewer page in a real browser: headless Chromium (driven over its DevTools pipe)
opens native_qvl.html for every demo machine of `sparescope-server --demo`, waits for the
first frame with the model, and checks the screenshot's pixels (the model drawn in the view,
the part list filled), then picks a part by a click into the model and one in the list and
checks the highlight and the property text. A phone-sized viewport is checked once.

usage: WebViewerBrowserTest.py SERVER_PROGRAM [--keep-screenshots DIR]
"""
import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib

PAGE_COLOUR = (241, 243, 247)


def fail(message):
    print("FAIL: " + message, flush=True)
    raise SystemExit(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def decode_png(data):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("the screenshot is no PNG")
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        length, name = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if name == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (2, 6) or interlace:
                fail("unexpected PNG layout")
        elif name == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind_byte = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind_byte == 1:
                line[i] = (line[i] + left) & 255
            elif kind_byte == 2:
                line[i] = (line[i] + up) & 255
            elif kind_byte == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind_byte == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


class Browser:
    """Chromium with --remote-debugging-pipe: commands on fd 3, answers on fd 4, NUL-separated."""

    def __init__(self, profile):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        # dup2 leaves 3 and 4 open across exec; every other pipe end is close-on-exec.
        # (through copies: a pipe end that already is fd 3 would keep its close-on-exec flag).
        def fds():
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        chromium = shutil.which("chromium") or fail("chromium is not installed")
        self.process = subprocess.Popen(
            [chromium, "--headless=new", "--no-sandbox", "--remote-debugging-pipe",
             "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-first-run",
             "--disable-extensions", "--disable-background-networking", "--hide-scrollbars",
             "--user-data-dir=" + profile, "about:blank"],
            close_fds=False, preexec_fn=fds,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.session = None

    def call(self, method, params=None, timeout=60, quiet=False):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while time.time() < deadline:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    fail("the browser ended")
                self.buffer += chunk
            text, self.buffer = self.buffer.split(b"\0", 1)
            answer = json.loads(text)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    if quiet:
                        return None
                    fail(method + ": " + json.dumps(answer["error"]))
                return answer.get("result", {})
        fail(method + " timed out")

    def open_page(self):
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = None
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable")

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            fail("script error in " + expression + ": " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def viewport(self, width, height, mobile):
        self.call("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})
        if mobile:
            self.call("Emulation.setTouchEmulationEnabled", {"enabled": True})

    def wait_ready(self, timeout=90):
        deadline = time.time() + timeout
        while time.time() < deadline:
            state = self.evaluate("document.body ? document.body.dataset.state : 'loading'")
            if state == "ready":
                return
            if state == "error":
                fail("the page shows an error: " + str(self.evaluate(
                    "document.getElementById('message').textContent")))
            time.sleep(0.2)
        fail("no first frame within %d s" % timeout)

    def screenshot(self, keep=None):
        data = base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"})["data"])
        if keep:
            with open(keep, "wb") as out:
                out.write(data)
        return decode_png(data)

    def click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y,
                                                   "button": "left", "clickCount": 1})

    def close(self):
        self.process.kill()
        self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)


def rect(browser, selector):
    return browser.evaluate(
        "(() => { const r = document.querySelector(%s).getBoundingClientRect();"
        " return [r.left, r.top, r.width, r.height]; })()" % json.dumps(selector))


def drawn_pixels(rows, box):
    """The pixels of the box that are not the page colour."""
    left, top, width, height = (int(v) for v in box)
    found = []
    for y in range(top + 2, top + height - 2, 2):
        for x in range(left + 2, left + width - 2, 2):
            if max(abs(a - b) for a, b in zip(rows[y][x], PAGE_COLOUR)) > 24:
                found.append((x, y))
    return found


def greenish(pixel):
    r, g, b = pixel
    return g > r + 30 and g > b + 30


def check_machine(browser, base, machine, keep):
    browser.viewport(1280, 800, False)
    browser.call("Page.navigate", {"url": base + "native_qvl.html?company=demo&model=" + machine})
    browser.wait_ready()
    width, height, rows = browser.screenshot(keep and os.path.join(keep, machine + ".png"))
    view = rect(browser, "#view")
    drawn = drawn_pixels(rows, view)
    sampled = (view[2] // 2) * (view[3] // 2)
    if len(drawn) < sampled * 0.03:
        fail("%s: the model covers %d of %d sampled pixels of the view" % (machine, len(drawn), sampled))
    parts = browser.evaluate("window.sparescope.elements.length")
    rows_shown = browser.evaluate("document.querySelectorAll('#parts li').length")
    if parts < 2 or rows_shown != parts:
        fail("%s: %d elements, %d rows in the part list" % (machine, parts, rows_shown))
    # Text in the part list's first rows: dark pixels on the card.
    first = rect(browser, "#parts li")
    ink = [p for p in drawn_pixels(rows, first) if sum(rows[p[1]][p[0]]) < 300]
    if len(ink) < 10:
        fail("%s: the first row of the part list shows no text" % machine)

    # A click into the model picks the element under the pointer: the pixel there turns green.
    # The click goes inside the model, away from its outline: a drawn sample whose
    # neighbours are drawn too, the nearest to the centre of the view.
    cx, cy = view[0] + view[2] / 2, view[1] + view[3] / 2
    inside = set(drawn)
    solid = [p for p in drawn if all((p[0] + dx, p[1] + dy) in inside
                                     for dx in (-4, -2, 0, 2, 4) for dy in (-4, -2, 0, 2, 4))]
    x, y = min(solid or drawn, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2)
    around = [(x + dx, y + dy) for dx in range(-3, 4) for dy in range(-3, 4)]
    before = sum(greenish(rows[py][px]) for px, py in around)
    browser.click(x, y)
    selected = browser.evaluate("window.sparescope.selected")
    if selected < 0:
        fail("%s: a click on the model at (%d, %d) selected nothing" % (machine, x, y))
    picked = browser.evaluate("window.sparescope.elements[%d]" % selected)
    time.sleep(0.3)
    _, _, after_rows = browser.screenshot(keep and os.path.join(keep, machine + "-picked.png"))
    after = sum(greenish(after_rows[py][px]) for px, py in around)
    if after < 25 or after <= before:
        fail("%s: the picked part is not highlighted at (%d, %d): %d of 49 pixels green before,"
             " %d after" % (machine, x, y, before, after))
    text = browser.evaluate("document.getElementById('properties').textContent")
    if picked["displayName"] not in text or picked["orderNumber"] not in text:
        fail("%s: the properties show %r for %r" % (machine, text, picked["displayName"]))
    if not browser.evaluate("document.querySelectorAll('#parts li')[%d].classList.contains('selected')"
                            % selected):
        fail("%s: the picked part's row is not marked" % machine)

    # A click on another row of the list selects that element and shows its properties.
    other = (selected + 1) % parts
    browser.evaluate("document.querySelectorAll('#parts li')[%d].scrollIntoView()" % other)
    row = rect(browser, "#parts li:nth-child(%d)" % (other + 1))
    browser.click(row[0] + 20, row[1] + row[3] / 2)
    if browser.evaluate("window.sparescope.selected") != other:
        fail("%s: a click on row %d did not select it" % (machine, other))
    chosen = browser.evaluate("window.sparescope.elements[%d]" % other)
    text = browser.evaluate("document.getElementById('properties').textContent")
    if chosen["displayName"] not in text or (chosen["orderNumber"] and chosen["orderNumber"] not in text):
        fail("%s: the properties show %r for row %r" % (machine, text, chosen["displayName"]))
    lit = browser.evaluate(
        "window.sparescope.meshes.get(%s).every((m) => m.material.color.g > m.material.color.r)"
        % json.dumps(chosen["id"]))
    if not lit:
        fail("%s: the meshes of row %d are not highlighted" % (machine, other))

    # The model's documents open in a new tab, from the server.
    links = browser.evaluate(
        "[...document.querySelectorAll('#all-documents a')].map((a) => [a.href, a.target])")
    if not links or any(target != "_blank" for _, target in links):
        fail("%s: documents %r" % (machine, links))
    status = browser.evaluate("fetch(%s).then((r) => r.status)" % json.dumps(links[0][0]))
    if status != 200:
        fail("%s: the document %s answers %s" % (machine, links[0][0], status))

    # A part with a sub-model opens it: its own parts, drawn, and the way up.
    opener = browser.evaluate("document.querySelectorAll('[data-automation=\"webviewer/parts/open-sub-model\"]').length")
    if opener:
        browser.evaluate("document.querySelector('[data-automation=\"webviewer/parts/open-sub-model\"]')"
                         ".scrollIntoView()")
        button = rect(browser, "[data-automation='webviewer/parts/open-sub-model']")
        browser.click(button[0] + button[2] / 2, button[1] + button[3] / 2)
        # The next page: while it replaces this one, the page may not answer.
        deadline = time.time() + 90
        while True:
            answer = browser.call("Runtime.evaluate", {
                "expression": "location.search.includes('folder=') && document.body.dataset.state",
                "returnByValue": True}, quiet=True)
            state = answer and answer.get("result", {}).get("value")
            if state in ("ready", "error") or time.time() > deadline:
                break
            time.sleep(0.2)
        if state != "ready":
            fail("%s: the sub-model did not open (%s)" % (machine, state))
        sub_parts = browser.evaluate("document.querySelectorAll('#parts li').length")
        up = browser.evaluate("!document.getElementById('up').hidden")
        _, _, sub_rows = browser.screenshot(keep and os.path.join(keep, machine + "-sub.png"))
        if sub_parts < 1 or not up or len(drawn_pixels(sub_rows, rect(browser, "#view"))) < 100:
            fail("%s: the sub-model shows %d parts, up %s" % (machine, sub_parts, up))
    print("ok: %s (%d parts, %d drawn samples, picked %r, sub-model %s)"
          % (machine, parts, len(drawn), picked["displayName"], "opened" if opener else "none"),
          flush=True)


def check_phone(browser, base, machine, keep):
    browser.viewport(390, 844, True)
    browser.call("Page.navigate", {"url": base + "native_qvl.html?company=demo&model=" + machine})
    browser.wait_ready()
    _, _, rows = browser.screenshot(keep and os.path.join(keep, machine + "-phone.png"))
    view = rect(browser, "#view")
    side = rect(browser, "#side")
    if view[2] < 380 or side[1] < view[1] + view[3] - 1:
        fail("phone: the part list is not below a full-width view: %s %s" % (view, side))
    drawn = drawn_pixels(rows, view)
    if len(drawn) < (view[2] // 2) * (view[3] // 2) * 0.03:
        fail("phone: the model is not drawn")
    print("ok: phone viewport", flush=True)


def main():
    if len(sys.argv) < 2:
        fail(__doc__)
    server_program = sys.argv[1]
    keep = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--keep-screenshots" else None
    work = tempfile.mkdtemp(prefix="webviewer-test-")
    server = browser = None
    try:
        for attempt in range(3):
            port = free_port()
            server = subprocess.Popen(
                [server_program, "--demo", "--data", os.path.join(work, "data"),
                 "--port", str(port), "--admin-password", "web-viewer-test"],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            base = "http://127.0.0.1:%d/threejs/" % port
            deadline = time.time() + 240
            while time.time() < deadline and server.poll() is None:
                try:
                    urllib.request.urlopen(base + "viewer.css", timeout=5).read()
                    break
                except OSError:
                    time.sleep(0.3)
            if server.poll() is None:
                break
            print("the server ended (port %d taken?): %s" % (port, server.stderr.read()[-500:]))
            server = None
        if server is None:
            fail("the server does not start")
        companies = os.path.join(work, "data", "company", "Demo")
        machines = sorted(m for m in os.listdir(companies)
                          if os.path.isfile(os.path.join(companies, m, "data", "000.gz")))
        if len(machines) < 3:
            fail("the demo catalogue holds %d machines" % len(machines))
        browser = Browser(os.path.join(work, "profile"))
        browser.open_page()
        for machine in machines:
            check_machine(browser, base, machine, keep)
        check_phone(browser, base, machines[0], keep)
    finally:
        if browser:
            browser.close()
        if server:
            server.terminate()
            try:
                server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
