#!/usr/bin/env python3
"""The application against a hostile catalogue server, one case per run.

    hostile.py setup TOOL FIXTURE          writes the demo catalogue and the generated models
    hostile.py run APP FIXTURE CASE        runs one case (under xvfb-run: a display is needed)
    hostile.py list                        prints the names of the cases

A case starts the server double (hostile_server.py) with some answers replaced, runs the real
program logged in to it with a replay script, and checks that
- the program ends the script with status 0 within its time: it did not crash or hang, and each
  `wait-ready` of the script proves that input came back to the screen after the hostile step;
- the texts the user must see are shown (`expect-text` in the script) or logged;
- nothing outside the program's own folder changed: the temporary root (the data folder's
  parent, holding the working directory and the server's files) is listed before and after;
- the peak resident memory of the process (ru_maxrss, the VmHWM it had when it ended) stays
  below the case's bound;
- the hostile answer was asked for at all, so a case cannot pass by never reaching it.
"""

import gzip
import os
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_server as hs  # noqa: E402

MiB = 1 << 20
GiB = 1 << 30

# Settings written into the data folder's settings.db before every run: the slow-transfer
# limits, short enough that a stalled or dripping server ends within a case's time. They are
# kept here alone so that the limits' keys and values are changed in one place. With these a
# transfer of 16 MiB may take 20 + 16 seconds in all, and one of less than 1 KB/s over 3 s ends.
SETTINGS = {
    "HttpMinBytesPerSecond": 1024,     # bytes per second ...
    "HttpRateWindowSeconds": 3,        # ... over this many seconds
    "HttpTimeBaseSeconds": 8,          # seconds any transfer may take ...
    "HttpTimePerMegabyteSeconds": 1,   # ... plus this for each started MiB of its body
}

# The peak resident memory a run may reach: the program on the demo catalogue peaks at 180 to
# 200 MiB under Xvfb with Mesa's software renderer; each case adds what its input may cost.
BASE_MEMORY = 400 * MiB

GEAR_PUMP = "Gear pump GP-200 with drive motor"
MODEL = "/company/Demo/gear-pump"



def gzip_bomb(size):
    """`size` bytes of zeros as a gzip stream of concatenated members (about 1/1000 of it)."""
    member = gzip.compress(b"\0" * (64 * MiB), compresslevel=9)
    count, rest = divmod(size, 64 * MiB)
    return member * count + (gzip.compress(b"\0" * rest) if rest else b"")


def deep_json(depth):
    return b"[" * depth + b"]" * depth


def deep_xml(depth):
    return (b'<?xml version="1.0"?><Model DisplayName="x">' + b"<Occurrence>" * depth +
            b"</Occurrence>" * depth + b"</Model>")


BILLION_LAUGHS = (b'<?xml version="1.0"?>\n<!DOCTYPE lolz [\n<!ENTITY lol "lol">\n' +
                  b"".join(b'<!ENTITY lol%d "%s">\n' % (i, (b"&lol%d;" % (i - 1) if i > 1 else
                                                          b"&lol;") * 10) for i in range(1, 10)) +
                  b']>\n<Documents><Document DrawingFile="&lol9;" OrderNumber="&lol9;"/>'
                  b'</Documents>\n')


def external_entity(path):
    return (b'<?xml version="1.0"?>\n<!DOCTYPE d [<!ENTITY secret SYSTEM "file://' +
            path.encode() + b'">]>\n<Documents><Document DrawingFile="&secret;.pdf" '
            b'OrderNumber="&secret;"/></Documents>\n')


def big_json(size):
    """A catalogue answer of about `size` bytes: one valid entry and one of a huge name."""
    head = (b'[{"description":"Big","image":"","path":"","node_id":"1","parent_id":"0",'
            b'"node_type":"struct"},{"description":"')
    return head + b"x" * size + b'","node_id":"2","parent_id":"1","node_type":"model"}]'


def png(width, height, rows=None):
    """A greyscale PNG; its pixel data is `rows` (zeros of the declared size by default)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    if rows is None:
        packer = zlib.compressobj(9)
        line = b"\0" * (width + 1)
        data = b"".join(packer.compress(line) for _ in range(height)) + packer.flush()
    else:
        data = zlib.compress(rows, 9)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))


def html_page():
    return b"<!DOCTYPE html><html><head><title>Login</title></head><body>Please log in</body>" \
           b"</html>\n" * 20


def write_settings(home):
    os.makedirs(home, exist_ok=True)
    db = sqlite3.connect(os.path.join(home, "settings.db"))
    db.execute("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, "
               "kind INTEGER NOT NULL, value)")
    for key, value in SETTINGS.items():
        db.execute("INSERT OR REPLACE INTO settings (key, kind, value) VALUES (?, ?, ?)",
                   (key, 1 if isinstance(value, int) else 0, value))
    db.commit()
    db.close()



CHOOSE = """wait-ready
click menu/tile/1
click menu/tile/1
click menu/tile/1
"""
# Back on the menu after the hostile step: the catalogue is browsed again, which needs input.
BROWSE_AGAIN = """click menu/tile/1
click menu/tile/1
expect-text menu/tile/1 {model}
quit
"""


def view_script(message=None, after_view=""):
    """Views the model; `message` is the timed message the viewer must show (then closed)."""
    if message:
        after_view = (f"expect-text viewer/message/timed {message}\n"
                      "click-at 640 360\n") + after_view
    return (CHOOSE + "click menu/toolbar/view\nwait 0.5\nwait-ready\n" + after_view +
            ("screenshot ../viewer.png\n" if os.environ.get("HOSTILE_KEEP") else "") +
            "click viewer/toolbar/main-menu\nwait 0.5\nwait-ready\n" + BROWSE_AGAIN)


def download_script(message="Download complete!"):
    """Downloads the model for offline use; `message` is the timed message it ends with."""
    shown = (f"expect-text menu/message/timed {message}\nclick-at 640 360\n" if message
             else "wait 3.5\n")
    return (CHOOSE + "click menu/toolbar/download\nwait 0.5\nwait-ready\n" + shown +
            "click menu/toolbar/home\n" + BROWSE_AGAIN)


def documents_script(message="Could not load PDF document"):
    """Views the model and its first drawing; `message` is what the PDF viewer shows."""
    shown = f"expect-text viewer/message/timed {message}\nclick-at 640 360\n" if message else ""
    return view_script(after_view="click viewer/toolbar/documents\nwait 0.3\n"
                       "click documents/row/0\nclick documents/view\nwait 1\n" + shown
                       + ("screenshot ../pdf.png\n" if os.environ.get("HOSTILE_KEEP") else "")
                       + "click pdf/close\nclick documents/back\n")



class Case:
    def __init__(self, routes, script, hits, logs=(), memory=0, models=None, absent=(),
                 disabled=None, timeout=90, password="demo"):
        self.routes = routes          # path -> hostile answer
        self.script = script          # replay script; {model} is the first model's name
        self.hits = hits              # paths the program must have asked for
        self.logs = logs              # texts the log must hold
        self.memory = memory          # bytes beyond BASE_MEMORY the input may cost
        self.models = models          # catalogue entries (description, path, image)
        self.absent = absent          # files below the offline folder that must not exist
        self.disabled = disabled      # why the case cannot pass yet
        self.timeout = timeout        # seconds the whole run may take
        self.password = password      # given to the program, or None: typed into the dialog


# A model that must not be kept: neither its folder nor its line in menu.xml.
UNLISTED = ["gear-pump", 'menu.xml:URL="gear-pump"']


def cases(fixture, root):
    """Every case, by name. `root` is the run's temporary root (absolute paths aim there)."""
    demo = os.path.join(fixture, "demo", "company", "Demo")

    def pump_model():
        with open(os.path.join(demo, "gear-pump", "data", "000.gz"), "rb") as f:
            return f.read()

    def truncated_pump():
        data = pump_model()
        return data[: len(data) // 64 * 37]

    deep_model = os.path.join(fixture, "deep.gz")
    gz = MODEL + "/data/000.gz"
    info = MODEL + "/data/info.xml"
    docs = MODEL + "/documents/documents.xml"
    folders = MODEL + "/folders.txt"
    escape = os.path.join(root, "escaped")
    result = {}

    def add(name, case):
        result[name] = case

    # The catalogue answer. Without entries the menu says so, and the "Local" folder still
    # opens; one bad entry does not take the others with it.
    no_data = ("wait-ready\nexpect-text menu/message/timed Failed to load offline and online "
               "data!\\nPlease check your internet connection and restart the application!\n"
               "click-at 640 360\nclick menu/tile/2\nwait-ready\nclick menu/toolbar/home\n"
               "expect-text menu/tile/2 Local\nquit\n")
    for name, body in [("catalogue-not-json", html_page()),
                       ("catalogue-deep-json", deep_json(100000))]:
        add(name, Case({"/Apps/qvlme.php": hs.Body(body, content_type="application/json")},
                       no_data, ["/Apps/qvlme.php"]))
    # 50 MB of catalogue: refused by the body limit for answers before it is held.
    add("catalogue-50mb", Case(
        {"/Apps/qvlme.php": hs.Body(lambda: big_json(50 * MiB), content_type="application/json")},
        no_data, ["/Apps/qvlme.php"], memory=64 * MiB,
        logs=["response larger than the limit of 16777216 bytes"]))
    for name, route in [("catalogue-500", hs.Status(500)), ("catalogue-404", hs.Status(404)),
                        ("catalogue-redirect-loop", hs.RedirectLoop()),
                        ("catalogue-close-mid-body",
                         hs.CloseMidBody(hs.demo_catalogue([(GEAR_PUMP, MODEL[1:],
                                                             "gear-pump.png")])))]:
        add(name, Case({"/Apps/qvlme.php": route}, no_data, ["/Apps/qvlme.php"]))
    for name, body, folder, memory in [
            ("catalogue-wrong-types",
             b'[{"description":5,"node_id":"x","parent_id":[1],"image":{"a":1},"path":null,'
             b'"node_type":7},{"description":"Hostile","node_id":"1","parent_id":"0",'
             b'"node_type":"struct"},["not an object"],12,null,{"description":"Orphan",'
             b'"node_id":"99999999999999999999","parent_id":"-5","node_type":"model"}]',
             "Hostile", 0),
            ("catalogue-deep-field",
             b'[{"description":"Hostile","node_id":"1","parent_id":"0","node_type":"struct"},'
             b'{"description":' + deep_json(100000) + b',"node_id":"2","parent_id":"1",'
             b'"node_type":"model","path":{"a":' + deep_json(100000) + b'}}]', "Hostile", 0)]:
        add(name, Case({"/Apps/qvlme.php": hs.Body(body, content_type="application/json")},
                       f"wait-ready\nclick menu/tile/1\nwait-ready\nexpect-text menu/tile/1 "
                       f"{folder}\nclick menu/toolbar/home\nexpect-text menu/tile/2 Local\nquit\n",
                       ["/Apps/qvlme.php"], memory=memory))

    # The login check's answer, after the password is typed into the login dialog. An answer
    # that is no valid login reloads the menu, which goes on working and says so.
    login = ("wait-ready\nclick login/password\ntype demo\nclick login/ok\nwait 1\n{shown}"
             "wait-ready\nclick menu/tile/1\nexpect-text menu/tile/1 Hostile\nquit\n")
    unverified = ("expect-text menu/message/timed Could not verify current credentials (no "
                  "data)!\nclick-at 640 360\n")
    credentials = "/Apps/check_credentials.php"
    for name, route, shown in [
            ("credentials-none", hs.Body(b"[]"), unverified),
            ("credentials-deep-json", hs.Body(b"[" + deep_json(100000) + b"]"), unverified),
            ("credentials-deep-field",
             hs.Body(b'[{"Company":"Demo","User":' + deep_json(100000) + b',"Password":"demo",'
                     b'"isAdmin":{"a":' + deep_json(100000) + b'}}]'), ""),
            ("credentials-wrong-types",
             hs.Body(b'[{"Company":5,"User":null,"Password":[],"isAdmin":{}}, 7]'), unverified),
            ("credentials-500", hs.Status(500),
             "expect-text message/text HTTP/1.0 500 Internal Server Error\nclick message/ok\n")]:
        add(name, Case({credentials: route}, login.replace("{shown}", shown), [credentials],
                       password=None))

    # Preview images: traversal in the name (the cache names files by a hash of the address),
    # pictures that are no pictures, and a picture of 400 megapixels in a small file.
    picture = lambda: open(os.path.join(demo, "gear-pump", "gear-pump.png"), "rb").read()
    add("image-traversal", Case(
        {"/company/Demo/gear-pump/..%2F..%2F..%2Fx.png": hs.Body(picture),
         "/company/Demo/gear-pump/%2e%2e/%2e%2e/" + escape + ".png": hs.Body(picture)},
        "wait-ready\nclick menu/tile/1\nclick menu/tile/1\nexpect-text menu/tile/2 Second\n"
        "click menu/toolbar/home\nexpect-text menu/tile/2 Local\nquit\n",
        ["/company/Demo/gear-pump/..%2F..%2F..%2Fx.png"],
        models=[(GEAR_PUMP, MODEL[1:], "..%2F..%2F..%2Fx.png"),
                ("Second", MODEL[1:], "%2e%2e/%2e%2e/" + escape + ".png")]))

    # Previews that are no pictures, too large a picture, and the largest accepted one (64
    # megapixels in 70 kB), whose decoded pixels the menu holds: the tile is shown either way.
    preview = MODEL + "/gear-pump.png"
    for name, body, memory, log in [
            ("image-html", html_page(), 0, "not a PNG or JPEG image"),
            ("image-too-large", lambda: png(16384, 16384, b"\0" * 64), 0, "is too large"),
            ("image-data-beyond-its-size", lambda: png(4, 4, b"\0" * 64 * MiB), 0,
             "its data expands beyond 4 x 4 pixels"),
            # Today about 510 MiB above the menu's own.
            ("image-64-megapixels", lambda: png(8192, 8192), 600 * MiB, "")]:
        add(name, Case({preview: hs.Body(body, content_type="image/png")},
                       CHOOSE + "expect-text menu/tile/1 {model}\nclick menu/toolbar/home\n"
                       "expect-text menu/tile/2 Local\nquit\n", [preview], memory=memory,
                       logs=[log] if log else []))

    # Downloads for offline use: paths that lead out of the offline folder are refused (an
    # absolute line of folders.txt is a folder below "data", which this server does not have),
    # and a download that fails leaves no half model behind.
    failed = "Download failed!"
    add("folders-traversal", Case(
        {folders: hs.Body(("/\n/../../../escaped/\n/..\\..\\escaped/\n" + escape +
                           "/\n/%2e%2e/%2e%2e/escaped/\n").encode(), content_type="text/plain")},
        download_script(failed), [folders], logs=["Refused path outside the offline folder"],
        absent=UNLISTED + ["escaped"]))
    add("drawings-traversal", Case(
        {docs: hs.Body(('<Documents><Document DrawingFile="../../../escaped.pdf" '
                        'OrderNumber="A"/><Document DrawingFile="' + escape + '.pdf" '
                        'OrderNumber="B"/><Document DrawingFile="..\\..\\escaped.pdf" '
                        'OrderNumber="C"/><Document DrawingFile="GP200-0000.pdf" '
                        'OrderNumber="D"/></Documents>').encode(), content_type="text/xml")},
        download_script(), [docs, MODEL + "/documents/GP200-0000.pdf"],
        logs=["Refused path outside the offline folder"]))
    add("catalogue-path-traversal", Case(
        {}, download_script(failed), ["/Apps/qvlme.php"],
        models=[(GEAR_PUMP, "company/Demo/gear-pump/..", "gear-pump/../../../escaped.png")],
        logs=["Refused path outside the offline folder: .. (model folder)"]))
    add("image-name-traversal", Case(
        {}, download_script(failed), ["/company/Demo/gear-pump/folders.txt"],
        models=[(GEAR_PUMP, MODEL[1:], "../../escaped.png")],
        logs=["Refused path outside the offline folder: ../../escaped.png (preview image)"],
        absent=UNLISTED))
    for name, path, route in [("download-model-cut-off", gz, hs.CloseMidBody(pump_model)),
                              ("download-model-500", gz, hs.Status(500)),
                              ("download-info-redirect-loop", info, hs.RedirectLoop()),
                              ("download-folders-404", folders, hs.Status(404))]:
        add(name, Case({path: route}, download_script(failed), [path],
                       absent=UNLISTED))
    add("documents-billion-laughs", Case(
        {docs: hs.Body(BILLION_LAUGHS, content_type="text/xml")}, download_script(None), [docs],
        absent=["gear-pump/documents/GP200-0000.pdf"]))
    add("documents-external-entity", Case(
        {docs: hs.Body(external_entity(os.path.join(root, "secret")), content_type="text/xml")},
        download_script(None), [docs], absent=["gear-pump/documents/CANARY-d41d8cd9.pdf"]))

    # The model in the viewer.
    failed = "Couldnt load resource"
    for name, body in [("model-empty", b""), ("model-html", html_page()),
                       ("model-truncated", truncated_pump)]:
        add(name, Case({gz: hs.Body(body)}, view_script(failed), [gz]))
    add("model-nested-transforms", Case(
        {gz: hs.Body(lambda: open(deep_model, "rb").read())},
        view_script(after_view=f"expect-text viewer/part-list/title {GEAR_PUMP}\n"), [gz],
        logs=["Collider BVHs built ahead for 1 colliders"]))
    add("model-gzip-bomb-4gib", Case(
        {gz: hs.Body(lambda: gzip_bomb(4 * GiB))}, view_script(failed), [gz],
        memory=int(1.2 * GiB), timeout=180))
    add("model-gzip-bomb-64mib", Case(
        {gz: hs.Body(lambda: gzip_bomb(64 * MiB))}, view_script(failed), [gz], memory=200 * MiB))
    add("model-1gib-body", Case(
        {gz: hs.Stream(GiB)}, view_script(failed), [gz], memory=int(1.2 * GiB), timeout=180))
    # Over the model limit with no Content-Length: refused while it streams in.
    add("model-body-over-limit-streamed", Case(
        {gz: hs.Stream(GiB + MiB, declare_length=False)}, view_script(failed), [gz],
        memory=int(1.2 * GiB), timeout=180))
    for name, route in [("model-close-mid-body", hs.CloseMidBody(pump_model)),
                        ("model-404", hs.Status(404)), ("model-500", hs.Status(500)),
                        ("model-redirect-loop", hs.RedirectLoop())]:
        add(name, Case({gz: route}, view_script(failed), [gz]))
    # Slow servers: the transfer ends as a network error and the queue goes on with the next
    # file (the documents description): a stall and a drip by the least average rate over the
    # window of SETTINGS, a steady rate that would take too long by the total time.
    add("model-stall-after-headers", Case(
        {gz: hs.StallAfterHeaders()}, view_script(failed), [gz, docs], timeout=200))
    add("model-slow-drip", Case(
        {gz: hs.Drip(interval=0.5)}, view_script(failed), [gz, docs]))
    add("model-slow-total-time", Case(
        {gz: hs.Drip(length=4 * MiB, chunk=4096, interval=0.25)}, view_script(failed),
        [gz, docs], timeout=120))
    # A description whose name is an entity: neither expanded a billion times nor read from a
    # file; the model itself is still shown.
    def info_with_entity(declarations):
        with open(os.path.join(demo, "gear-pump", "data", "info.xml"), "rb") as f:
            text = f.read()
        head, _, body = text.partition(b"?>")
        body = body.replace(b'Value="Gear pump GP-200 with drive motor"', b'Value="&e;"', 1)
        return head + b"?>\n<!DOCTYPE Model [" + declarations + b"]>" + body

    laughs = b"".join(b'<!ENTITY l%d "%s">' % (i, (b"&l%d;" % (i - 1)) * 10 if i else b"lol")
                      for i in range(10)) + b'<!ENTITY e "&l9;">'
    secret = b'<!ENTITY e SYSTEM "file://' + os.path.join(root, "secret").encode() + b'">'
    for name, declarations in [("info-billion-laughs", laughs), ("info-external-entity", secret)]:
        add(name, Case(
            {info: hs.Body(lambda d=declarations: info_with_entity(d), content_type="text/xml")},
            view_script(after_view="expect-text viewer/part-list/title &e;\n"
                                   "click viewer/part-list/row-0\n"), [info],
            logs=["Selected part 0: Welded base plate (GP200-0001)"]))
    add("info-deep-nesting", Case(
        {info: hs.Body(deep_xml(10000), content_type="text/xml")}, view_script(), [info],
        logs=["LoadXML: info.xml"]))
    add("documents-deep-nesting", Case(
        {docs: hs.Body(b"<Documents>" + b"<Group>" * 10000 + b"</Group>" * 10000 +
                       b"</Documents>", content_type="text/xml")}, view_script(), [docs]))

    # The model tree search's answer: whatever it is, the search ends and the tree is usable.
    search = "/Apps/search_xml.php"
    def search_script(seconds, shown="expect-text viewer/message/timed No assembly found!\n"):
        return view_script(after_view=(
            "click viewer/toolbar/model-tree\nclick tree/search/text\ntype motor\n"
            f"click tree/search/go\nwait {seconds}\n" + shown +
            "click-at 640 360\nclick tree/cancel\n"))
    # 50 MB of answer: refused by the body limit for answers; the message names the reason.
    add("search-50mb", Case(
        {search: hs.Body(lambda: b'["' + b"x" * (50 * MiB) + b'"]',
                         content_type="application/json")},
        search_script(2.5, shown=""), [search], memory=64 * MiB,
        logs=["Search: the server's answer failed: response larger than the limit of 16777216 "
              "bytes"]))
    for name, body, memory, seconds in [
            ("search-deep-json", b"[" + deep_json(100000) + b"]", 0, 1),
            ("search-wrong-types", b'[1, null, {"a": [2]}, ["x"], "../../../escaped", "/etc"]', 0,
             1),
            ("search-not-json", html_page(), 0, 1)]:
        add(name, Case({search: hs.Body(body, content_type="application/json")},
                       search_script(seconds), [search], memory=memory))

    # Drawings in the viewer.
    drawing = MODEL + "/documents/GP200-0000.pdf"
    for name, route in [("drawing-html", hs.Body(html_page(), content_type="text/html")),
                        ("drawing-empty", hs.Body(b"")),
                                                ("drawing-404", hs.Status(404)),
                        ("drawing-close-mid-body", hs.CloseMidBody(
                            lambda: open(os.path.join(demo, "gear-pump", "documents",
                                                      "GP200-0000.pdf"), "rb").read()))]:
        add(name, Case({drawing: route}, documents_script(), [drawing]))
    # What can be read of a drawing cut short is shown.
    add("drawing-truncated", Case(
        {drawing: hs.Body(lambda: open(os.path.join(demo, "gear-pump", "documents",
                                                    "GP200-0000.pdf"), "rb").read()[:700])},
        documents_script(None), [drawing], logs=["PDF: page 1 drawn"]))

    for case in result.values():
        if case.models is None:
            case.models = [(GEAR_PUMP, MODEL[1:], "gear-pump.png")]
    return result



def listing(root, own):
    """Every path below root except those below `own`, with size and modification time."""
    found = {}
    for folder, dirs, files in os.walk(root):
        if os.path.abspath(folder) == own:
            dirs[:] = []
            continue
        for name in dirs + files:
            path = os.path.join(folder, name)
            if os.path.abspath(path) == own:
                continue
            st = os.lstat(path)
            found[os.path.relpath(path, root)] = (st.st_size, st.st_mtime_ns)
    return found


def run(app, fixture, name):
    root = tempfile.mkdtemp(prefix="sparescope-hostile-")
    server = None
    try:
        home = os.path.join(root, "home")
        work = os.path.join(root, "work")
        serve = os.path.join(root, "serve")
        os.makedirs(work)
        shutil.copytree(os.path.join(fixture, "demo", "company"), os.path.join(serve, "company"))
        for canary in [os.path.join(root, "secret"), os.path.join(work, "keep.txt")]:
            with open(canary, "w") as f:
                f.write("CANARY-d41d8cd9\n")
        table = cases(fixture, root)
        case = table[name]
        write_settings(home)
        server = hs.HostileServer(serve, case.routes, hs.demo_catalogue(case.models),
                                  hs.DEMO_CREDENTIALS).start()
        script = os.path.join(root, "script.txt")
        with open(script, "w") as f:
            f.write(case.script.format(model=case.models[0][0]))
        before = listing(root, home)

        env = dict(os.environ, SPARESCOPE_HOME=home, LP_NUM_THREADS="2")
        env.pop("SPARESCOPE_PASSWORD", None)
        if case.password is not None:
            env["SPARESCOPE_PASSWORD"] = case.password
        started = time.monotonic()
        with open(os.path.join(root, "app.txt"), "wb") as out:
            proc = subprocess.Popen([app, "--server", server.base, "--login", "Demo", "demo",
                                     "--size", "1280x720", "--play", script],
                                    cwd=work, env=env, stdout=out, stderr=subprocess.STDOUT)
            status, usage = None, None
            while status is None:
                pid, raw, usage = os.wait4(proc.pid, os.WNOHANG)
                if pid != 0:
                    status = os.waitstatus_to_exitcode(raw)
                    break
                if time.monotonic() - started > case.timeout:
                    proc.send_signal(signal.SIGABRT)
                    _, raw, usage = os.wait4(proc.pid, 0)
                    status = "hung"
                    break
                time.sleep(0.05)
            proc.returncode = status  # reaped by wait4 above
        elapsed = time.monotonic() - started
        peak = usage.ru_maxrss * 1024
        with open(os.path.join(root, "app.txt"), errors="replace") as f:
            output = f.read()
        log_path = os.path.join(home, "sparescope.log")
        log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""

        failures = []
        if status != 0 or "ERROR: AddressSanitizer" in output or "runtime error:" in output:
            failures.append(f"the program ended with {status}:\n" + "\n".join(
                output.splitlines()[-25:]))
        for path in case.hits:
            if server.count(path) == 0:
                failures.append(f"the program never asked for {path}")
        for text in case.logs:
            if text not in log:
                failures.append(f"the log does not say \"{text}\"")
        if "CANARY-d41d8cd9" in log or "CANARY-d41d8cd9" in output:
            failures.append("a file named by an external entity was read")
        after = listing(root, home)
        after.pop("app.txt", None)
        for path in sorted(set(before) | set(after)):
            if path not in after:
                failures.append(f"deleted outside its own folder: {path}")
            elif path not in before:
                failures.append(f"written outside its own folder: {path}")
            elif before[path] != after[path]:
                failures.append(f"changed outside its own folder: {path}")
        offline = os.path.join(home, "Documents", "Vantorel", "QVLT")
        for path in case.absent:
            if ":" in path:  # a text the file must not hold
                path, text = path.split(":", 1)
                full = os.path.join(offline, path)
                if os.path.exists(full) and text in open(full, errors="replace").read():
                    failures.append(f"{path} holds {text}")
            elif os.path.exists(os.path.join(offline, path)):
                failures.append(f"{path} was kept in the offline folder")
        bound = BASE_MEMORY + case.memory
        if peak > bound and not os.environ.get("HOSTILE_SANITIZED"):
            failures.append(f"peak resident memory {peak / MiB:.0f} MiB above {bound / MiB:.0f} MiB")

        print(f"{name}: status {status}, {elapsed:.1f} s, peak {peak / MiB:.0f} MiB "
              f"(bound {bound / MiB:.0f} MiB)")
        if failures:
            print("\n".join("FAILED: " + f for f in failures))
            print("--- log (last lines) ---\n" + "\n".join(log.splitlines()[-30:]))
            return 1
        return 0
    finally:
        if server:
            server.stop()
        if os.environ.get("HOSTILE_KEEP"):
            print("kept " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)


def setup(tool, fixture):
    """The demo catalogue and a model of 100,000 nested transforms (about 4 MB as text)."""
    shutil.rmtree(fixture, ignore_errors=True)
    os.makedirs(fixture)
    subprocess.run([tool, "demo", os.path.join(fixture, "demo")], check=True,
                   stdout=subprocess.DEVNULL)
    lines = ["QVL", "1", "t", "", "root", "0 0 0", "0 0 0 1", "1 1 1",
             "t", "root", "000001", "0 0 0", "0 0 0 1", "1 1 1"]
    parent = "000001"
    for level in range(1, 100001):
        lines += ["t", parent, f"n{level}", "0 0 0", "0 0 0 1", "1 1 1"]
        parent = f"n{level}"
    lines += ["m", "3", "1", "0", "0 0 0", "1 0 0", "0 1 0", "0 1 2", "0.5 0.5 0.5 1"]
    text = os.path.join(fixture, "deep.txt")
    with open(text, "w") as f:
        f.write("\n".join(lines) + "\n")
    subprocess.run([tool, "convert", text, os.path.join(fixture, "deep.gz")], check=True,
                   stdout=subprocess.DEVNULL)
    os.remove(text)
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "setup":
        return setup(argv[2], argv[3])
    if len(argv) == 5 and argv[1] == "run":
        return run(argv[2], argv[3], argv[4])
    if len(argv) == 2 and argv[1] == "list":
        for name, case in cases(os.devnull, "/nonexistent").items():
            print(name + ("\t" + case.disabled if case.disabled else ""))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
