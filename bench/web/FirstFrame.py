#!/usr/bin/env python3
"""Request to first frame in headless Chromium: the web viewer page for a model, against the
same model as a plain GLB file opened by three.js's example loader, in one run.

usage: FirstFrame.py BASE_URL VIEWER_QUERY PLAIN_GLB_URL [RUNS]
Prints per run and the medians: milliseconds from navigation to the first frame with the
model, and the bytes sent to the browser (every response's transfer size).
"""
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "server"))
import WebViewerBrowserTest as browser_test  # noqa: E402

MEASURE = """(() => {
  const entries = performance.getEntriesByType('resource').concat(
      performance.getEntriesByType('navigation'));
  return [window.firstFrameMs, entries.reduce((sum, e) => sum + e.transferSize, 0)];
})()"""


def measure(url, profile):
    browser = browser_test.Browser(profile)
    try:
        browser.open_page()
        browser.viewport(1280, 800, False)
        browser.call("Network.enable")
        browser.call("Network.setCacheDisabled", {"cacheDisabled": True})
        browser.evaluate("0")
        # The page's time origin is the navigation's start; the first frame is stamped there.
        browser.call("Page.addScriptToEvaluateOnNewDocument", {"source": """
          new MutationObserver(() => {
            if (document.body && document.body.dataset.state === 'ready' && !window.firstFrameMs)
              window.firstFrameMs = performance.now();
          }).observe(document, {subtree: true, attributes: true, attributeFilter: ['data-state']});
        """})
        browser.call("Page.navigate", {"url": url})
        browser.wait_ready(timeout=600)
        time.sleep(0.2)
        return browser.evaluate(MEASURE)
    finally:
        browser.close()


def main():
    base, query, plain = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    work = tempfile.mkdtemp(prefix="web-first-frame-")
    figures = {"viewer": [], "plain": []}
    for run in range(runs):
        for name, url in (("viewer", base + "native_qvl.html?" + query),
                          ("plain", base + "reference.html?file=" + plain)):
            ms, sent = measure(url, os.path.join(work, "%s-%d" % (name, run)))
            figures[name].append((ms, sent))
            print("run %d %-6s %8.0f ms %12d bytes" % (run, name, ms, sent), flush=True)
    viewer_ms = statistics.median(f[0] for f in figures["viewer"])
    plain_ms = statistics.median(f[0] for f in figures["plain"])
    viewer_sent = statistics.median(f[1] for f in figures["viewer"])
    plain_sent = statistics.median(f[1] for f in figures["plain"])
    print("median first frame: viewer %.0f ms, plain GLB %.0f ms, ratio %.2f"
          % (viewer_ms, plain_ms, viewer_ms / plain_ms))
    print("median bytes sent:  viewer %d, plain GLB %d, ratio %.2f"
          % (viewer_sent, plain_sent, viewer_sent / plain_sent))


if __name__ == "__main__":
    main()
