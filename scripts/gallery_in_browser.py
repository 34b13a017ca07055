#!/usr/bin/env python3
"""Opens a gallery page (index.html of --everything) in Debian's headless Chromium and checks
what a reader would see: every image loaded (naturalWidth > 0), every link and audio
source names a file that exists inside the resource folder (or an anchor of the page),
nothing was requested but files (no network; data: URLs, which the browser's own players
use, leave nothing), no script was parsed in the page, and at a
phone's width nothing is wider than the screen. With --follow-links every file a link of
the page names (other than the pages given) is opened too, as a click would open it: no
script may be parsed there either, and nothing requested but files inside the folder (a
file the browser would save instead is not opened, and not saved).

The browser is driven through its DevTools protocol on a pipe (--remote-debugging-pipe):
the page is checked once its load event has fired, which waits for every image, so no
time is guessed anywhere.

  gallery_in_browser.py [--width W] [--follow-links] [--screenshot PNG] PAGE...

Exit status 0 when every page passes, 1 when one does not (each problem on its own line),
2 when the browser could not be run.
"""

import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

CHECKER = r"""
(() => {
  const found = {images: [], links: [], audio: [], scripts: document.scripts.length,
                 overflow: document.documentElement.scrollWidth - window.innerWidth};
  for (const img of document.images) {
    found.images.push({src: img.getAttribute('src'), url: img.src,
                       ok: img.complete && img.naturalWidth > 0});
  }
  for (const a of document.querySelectorAll('[href]')) {
    const href = a.getAttribute('href');
    found.links.push({href: href, url: a.href,
                      anchor: href.startsWith('#') ? !!document.getElementById(href.slice(1)) : null});
  }
  for (const m of document.querySelectorAll('audio')) {
    found.audio.push({src: m.getAttribute('src'), url: m.src});
  }
  return found;
})()
"""


class Browser:
    """One headless Chromium, spoken to as the DevTools protocol's client over a pipe."""

    def __init__(self, chromium, width, height):
        self.profile = tempfile.mkdtemp(prefix="korvane-chromium-")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        args = [chromium, "--headless=new", "--remote-debugging-pipe", "--no-first-run",
                "--no-default-browser-check", "--user-data-dir=" + self.profile,
                "--disable-gpu", "--disable-extensions", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-default-apps",
                "--mute-audio", "--hide-scrollbars", "--disable-dev-shm-usage",
                "--window-size=%d,%d" % (width, height), "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium refuses to run as root with its sandbox

        def pipes_as_3_and_4():
            # Through copies first: a pipe may itself be 3 or 4, and dup2 onto itself would
            # leave it closed at exec.
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        # The browser's messages go to a file: a pipe nobody reads would fill over a long
        # check and stop the browser in its next write.
        self._stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen(args, preexec_fn=pipes_as_3_and_4, close_fds=False,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self._stderr)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []

    def _read_message(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._from_browser, 65536)
            if not chunk:
                self._stderr.seek(0)
                err = self._stderr.read().decode("utf-8", "replace")
                raise RuntimeError("the browser closed its pipe:\n" + err[-2000:])
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self._to_browser, data):]
        while True:
            reply = self._read_message()
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply["result"]
            self.events.append(reply)

    def wait_for(self, method, session):
        for i, event in enumerate(self.events):
            if event.get("method") == method and event.get("sessionId") == session:
                del self.events[i]
                return event
        while True:
            event = self._read_message()
            self.events.append(event)
            if event.get("method") == method and event.get("sessionId") == session:
                self.events.pop()
                return event

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        self._stderr.close()
        shutil.rmtree(self.profile, ignore_errors=True)


def file_path(url):
    """The path a file:// URL names, as bytes (percent-decoded byte for byte)."""
    parsed = urllib.parse.urlsplit(url)
    return urllib.parse.unquote_to_bytes(parsed.path)


def inside_folder(url, folder):
    """Whether a file:// URL names the folder or something inside it."""
    if not url.startswith("file://"):
        return False
    path = os.path.realpath(file_path(url))
    return path == folder or path.startswith(folder + b"/")


def session_events(browser, session, method):
    return [e for e in browser.events
            if e.get("sessionId") == session and e.get("method") == method]


def open_target(browser):
    """A new tab, attached, that reports its requests and every script parsed in it."""
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    browser.call("Network.enable", {}, session)
    browser.call("Page.enable", {}, session)
    browser.call("Debugger.enable", {}, session)
    return target, session


def close_target(browser, target, session):
    browser.call("Target.closeTarget", {"targetId": target})
    browser.events = [e for e in browser.events if e.get("sessionId") != session]


def check_linked(browser, page, href, url, folder):
    """Opens a file the page links to as a click would, and what it did that it must not."""
    problems = []
    target, session = open_target(browser)
    navigated = browser.call("Page.navigate", {"url": url}, session)
    # A file the browser saves instead of showing is not opened (ERR_ABORTED): nothing ran.
    if not navigated.get("errorText"):
        browser.wait_for("Page.loadEventFired", session)
    for event in session_events(browser, session, "Debugger.scriptParsed"):
        problems.append("%s: link %r opened a page that ran a script (%s)"
                        % (page, href, event["params"].get("url") or "inline"))
    for event in session_events(browser, session, "Network.requestWillBeSent"):
        requested = event["params"]["request"]["url"]
        if not requested.startswith("data:") and not inside_folder(requested, folder):
            problems.append("%s: link %r requested %s" % (page, href, requested))
    close_target(browser, target, session)
    return problems


def check_page(browser, page, width, screenshot=None, follow=None):
    problems = []
    folder = os.path.realpath(os.path.dirname(os.path.abspath(page))).encode()
    url = "file://" + urllib.parse.quote(os.path.abspath(page))
    target, session = open_target(browser)
    browser.call("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": 800, "deviceScaleFactor": 1, "mobile": width < 600},
                 session)
    navigated = browser.call("Page.navigate", {"url": url}, session)
    if navigated.get("errorText"):
        return ["%s: not opened: %s" % (page, navigated["errorText"])]
    browser.wait_for("Page.loadEventFired", session)
    # Scripts of the page's own, parsed before the checker's below.
    parsed = len(session_events(browser, session, "Debugger.scriptParsed"))
    found = browser.call("Runtime.evaluate",
                         {"expression": CHECKER, "returnByValue": True}, session)["result"]["value"]

    # Every request the page made: files only.
    for event in browser.events:
        if event.get("sessionId") == session and event.get("method") == "Network.requestWillBeSent":
            requested = event["params"]["request"]["url"]
            # data: URLs are the browser's own (the players' icons): nothing leaves the machine.
            if not requested.startswith(("file://", "data:")):
                problems.append("%s: requested %s" % (page, requested))
    if found["scripts"]:
        problems.append("%s: holds %d script(s)" % (page, found["scripts"]))
    elif parsed:
        problems.append("%s: ran %d script(s)" % (page, parsed))
    if width < 600 and found["overflow"] > 0:
        problems.append("%s: %d px wider than a screen %d px wide" % (page, found["overflow"], width))

    def inside(what, attribute, target_url):
        if not target_url.startswith("file://"):
            problems.append("%s: %s %r is not a file beside the page" % (page, what, attribute))
            return
        path = os.path.realpath(file_path(target_url))
        if not (path == folder or path.startswith(folder + b"/")):
            problems.append("%s: %s %r leads outside its folder" % (page, what, attribute))
        elif not os.path.isfile(path):
            problems.append("%s: %s %r names no file" % (page, what, attribute))

    for image in found["images"]:
        inside("image", image["src"], image["url"])
        if not image["ok"]:
            problems.append("%s: image %r did not load" % (page, image["src"]))
    for link in found["links"]:
        if link["anchor"] is not None:
            if not link["anchor"]:
                problems.append("%s: link %r names no part of the page" % (page, link["href"]))
        else:
            inside("link", link["href"], link["url"])
    for audio in found["audio"]:
        inside("audio", audio["src"], audio["url"])

    if screenshot:
        metrics = browser.call("Page.getLayoutMetrics", {}, session)
        size = metrics.get("cssContentSize") or metrics["contentSize"]
        shot = browser.call("Page.captureScreenshot",
                            {"format": "png", "captureBeyondViewport": True,
                             "clip": {"x": 0, "y": 0, "width": width,
                                      "height": min(size["height"], screenshot[1]), "scale": 1}},
                            session)
        with open(screenshot[0], "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    close_target(browser, target, session)
    counts = "%d images, %d links, %d players" % (len(found["images"]), len(found["links"]),
                                                   len(found["audio"]))
    if follow is not None:
        opened = set()
        for link in found["links"]:
            target_url = link["url"].split("#", 1)[0]
            if link["anchor"] is not None or target_url in opened:
                continue
            if not inside_folder(target_url, folder):
                continue  # named above
            path = os.path.realpath(file_path(target_url))
            if path in follow or not os.path.isfile(path):
                continue
            opened.add(target_url)
            problems += check_linked(browser, page, link["href"], target_url, folder)
        counts += ", %d linked files opened" % len(opened)
    return problems, counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("pages", nargs="+")
    parser.add_argument("--width", type=int, default=390, help="the screen's width (CSS px)")
    parser.add_argument("--chromium", default=os.environ.get("CHROMIUM", "/usr/bin/chromium"))
    parser.add_argument("--follow-links", action="store_true",
                        help="open every file a page links to as well, as a click would")
    parser.add_argument("--screenshot", help="a PNG of the first page at --width")
    parser.add_argument("--screenshot-height", type=int, default=1600,
                        help="the most of the page's height the screenshot shows")
    args = parser.parse_args()
    if not os.access(args.chromium, os.X_OK):
        print("no browser at %s (Debian's package chromium)" % args.chromium, file=sys.stderr)
        return 2
    try:
        browser = Browser(args.chromium, args.width, 800)
    except OSError as e:
        print("the browser could not be run: %s" % e, file=sys.stderr)
        return 2
    failed = False
    # The pages given are checked as pages; a link to one is not opened again.
    follow = None
    if args.follow_links:
        follow = {os.path.realpath(os.path.abspath(p)).encode() for p in args.pages}
    try:
        # A file a link would have the browser save is refused, never saved anywhere.
        browser.call("Browser.setDownloadBehavior", {"behavior": "deny"})
        for i, page in enumerate(args.pages):
            shot = (args.screenshot, args.screenshot_height) if args.screenshot and i == 0 else None
            result = check_page(browser, page, args.width, shot, follow)
            if isinstance(result, list):
                problems, counts = result, "not opened"
            else:
                problems, counts = result
            for problem in problems:
                print(problem)
            failed = failed or bool(problems)
            print("%s: %s (%s)" % (page, "ok" if not problems else "%d problem(s)" % len(problems),
                                   counts), file=sys.stderr)
    except RuntimeError as e:
        print("the browser failed: %s" % e, file=sys.stderr)
        return 2
    finally:
        browser.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
