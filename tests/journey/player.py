"""A player at the real program: its own X server, real key presses and
clicks through xdotool, screenshots through ImageMagick, and the program's
observation file (QUILL_APP_OBSERVE) to see where things are and what
happened. Nothing here reaches into the program: every input goes through
the X server, as a player's keyboard and mouse do."""

import ctypes
import heapq
import json
import os
import shutil
import signal
import subprocess
import time


SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class StepFailed(Exception):
    pass


def chebyshev(a, b):
    return max(abs(a[0] - b[0]), abs(a[1] - b[1]))


def inside(point, rect):
    x, y = point
    return rect[0] <= x < rect[0] + rect[2] and rect[1] <= y < rect[1] + rect[3]


def centre(rect):
    return (rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)


class Player:
    """One running program and the person in front of it."""

    def __init__(self, label, build, work, artifacts, env=None, log=print):
        self.label = label
        self.build = build
        self.work = work
        self.artifacts = artifacts
        self.extra_env = dict(env or {})
        self.log = log
        self.proc = None
        self.display = None
        self.window = None
        self.observe = None
        self._offset = 0
        self._last = None
        self._partial = ""
        self.shots = 0
        self.run = 0

    # ---- the program

    def start(self):
        """Starts the program under an X server of its own and waits for its window."""
        self.run += 1
        home = os.path.join(self.work, self.label)
        os.makedirs(home, exist_ok=True)
        self.observe = os.path.join(home, "observe-%d.jsonl" % self.run)
        for stale in [self.observe]:
            if os.path.exists(stale):
                os.remove(stale)
        self._offset = 0
        self._last = None
        self._partial = ""
        display_file = os.path.join(home, "display-%d" % self.run)
        if os.path.exists(display_file):
            os.remove(display_file)
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "QUILLMOOR_INSECURE_KEYSTORE": os.path.join(home, "keys.json"),
            "QUILL_APP_OBSERVE": self.observe,
            "QT_QPA_PLATFORM": "xcb",
            "ALSOFT_DRIVERS": "null",
        })
        for k in [k for k in env if k.startswith("QUILL_APP_TEST")]:
            del env[k]
        env.pop("WAYLAND_DISPLAY", None)
        env.update(self.extra_env)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        wrapper = os.path.join(SOURCE, "scripts", "with-xvfb")
        client = os.path.join(self.build, "bin", "quillmoor")
        out = open(os.path.join(home, "program-%d.log" % self.run), "w")
        # A key xdotool presses is let go a moment later, but on a busy
        # machine the moment can pass the server's autorepeat delay (660 ms):
        # a typed name then came out as "Wanderer Ashhhh" and a chat command
        # with its slash four times over. No key here is held for a repeat
        # to act on (the game walks on the held key, not on its repeats), so
        # the server repeats a key only after ten seconds down.
        self.proc = subprocess.Popen(
            [wrapper, "-s", "-screen 0 1920x1080x24 -nolisten tcp -ardelay 10000", "sh", "-c",
             'echo "$DISPLAY" > "$0"; exec "$@"', display_file, client],
            env=env, stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.time() + 30
        while time.time() < deadline:
            if os.path.exists(display_file) and open(display_file).read().strip():
                self.display = open(display_file).read().strip()
                break
            if self.proc.poll() is not None:
                raise StepFailed("%s: the program ended at once (%s)" % (self.label, self.proc.returncode))
            time.sleep(0.1)
        else:
            raise StepFailed("%s: no X display came up" % self.label)
        deadline = time.time() + 60
        while time.time() < deadline:
            found = self.xdo("search", "--onlyvisible", "--name", "^Quillmoor$", check=False).split()
            if found:
                self.window = found[0]
                break
            if self.proc.poll() is not None:
                raise StepFailed("%s: the program ended before its window showed (%s)" %
                                 (self.label, self.proc.returncode))
            time.sleep(0.2)
        else:
            raise StepFailed("%s: the window did not show within 60 s" % self.label)
        self.xdo("windowfocus", "--sync", self.window, check=False)
        self.wait("the first observation", lambda o: o, 30)

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.proc = None

    def close_window(self):
        """Asks the window to close, as a window manager's close button does."""
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        d = x.XOpenDisplay(self.display.encode())
        if not d:
            raise StepFailed("%s: cannot reach the display to close the window" % self.label)
        ev = Event()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = int(self.window)
        ev.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
        ev.xclient.data[1] = 0
        x.XSendEvent(d, int(self.window), 0, 0, ctypes.byref(ev))
        x.XFlush(d)
        x.XCloseDisplay(d)

    # ---- input, as the X server carries it

    def xdo(self, *args, check=True):
        env = dict(os.environ, DISPLAY=self.display)
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=env, capture_output=True, text=True,
                           timeout=20)
        if check and r.returncode != 0:
            raise StepFailed("%s: xdotool %s failed: %s" % (self.label, " ".join(map(str, args)), r.stderr.strip()))
        return r.stdout

    def click(self, x, y, button=1):
        self.xdo("mousemove", int(x), int(y))
        time.sleep(0.08)
        self.xdo("click", button)
        time.sleep(0.15)

    def key(self, *keys):
        for k in keys:
            self.xdo("key", "--clearmodifiers", k)
            time.sleep(0.08)

    def hold(self, key, seconds):
        self.xdo("keydown", key)
        time.sleep(seconds)
        self.xdo("keyup", key)

    def type(self, text):
        self.xdo("type", "--delay", "40", text)

    def shot(self, name):
        self.shots += 1
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, "%s-%02d-%s.png" % (self.label, self.shots, name))
        env = dict(os.environ, DISPLAY=self.display)
        try:
            subprocess.run(["import", "-window", "root", "-crop", "1300x740+0+0", path], env=env,
                           capture_output=True, timeout=30)
        except subprocess.TimeoutExpired:
            # The pictures are kept for whoever reads the run; no step reads
            # them back. On a loaded machine import once waited out its 30 s
            # on the X server after a step that had passed, and the journey
            # failed there and played again from the start: the run goes on
            # without that picture and says so.
            print("%s: no picture of '%s': import waited 30 s on the X server" % (self.label, name), flush=True)
        return path

    def pixels(self, rect):
        """The screen's pixels in a rectangle, as (r, g, b) tuples."""
        env = dict(os.environ, DISPLAY=self.display)
        x, y, w, h = rect
        r = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "-depth", "8", "rgb:-"],
                           env=env, capture_output=True, timeout=30)
        data = r.stdout
        return [tuple(data[i:i + 3]) for i in range(0, len(data) - 2, 3)]

    # ---- what the screen shows

    def obs(self):
        """The newest observation line."""
        if self.observe and os.path.exists(self.observe):
            with open(self.observe, "r", encoding="utf-8", errors="replace") as f:
                f.seek(self._offset)
                chunk = f.read()
                self._offset = f.tell()
            text = self._partial + chunk
            lines = text.split("\n")
            self._partial = lines.pop()
            for line in reversed(lines):
                if line.strip():
                    try:
                        self._last = json.loads(line)
                        break
                    except ValueError:
                        continue
        return self._last

    def fresh(self, after=0.55):
        """An observation made after now (the program writes one each half second)."""
        start = time.time()
        first = self.obs()
        t0 = first["t"] if first else -1
        while time.time() - start < 5:
            time.sleep(0.1)
            o = self.obs()
            if o and o["t"] > t0 and time.time() - start >= after:
                return o
        return self.obs()

    def wait(self, what, predicate, timeout, act=None, every=1.0):
        """Waits until `predicate(observation)` is truthy; `act` runs every `every` seconds meanwhile."""
        deadline = time.time() + timeout
        last_act = 0
        while True:
            o = self.obs()
            if o is not None:
                try:
                    v = predicate(o)
                except (KeyError, TypeError, IndexError, ValueError):
                    v = None
                if v:
                    return v
            if self.proc is not None and self.proc.poll() is not None:
                raise StepFailed("%s: %s: the program ended (exit %s); last seen: %s" %
                                 (self.label, what, self.proc.returncode, summary(o)))
            if time.time() > deadline:
                raise StepFailed("%s: %s did not happen within %d s; last seen: %s" %
                                 (self.label, what, timeout, summary(o)))
            if act is not None and time.time() - last_act >= every:
                last_act = time.time()
                act(o)
            time.sleep(0.15)

    def widget(self, o, name=None, text=None, kind=None, within=None):
        for w in (o or {}).get("widgets", []):
            if name is not None and not name_matches(w.get("name", ""), name):
                continue
            if text is not None and text.lower() not in w.get("text", "").lower():
                continue
            if kind is not None and w.get("kind") != kind:
                continue
            if within is not None and not inside(centre(w["rect"]), within):
                continue
            if w.get("disabled"):
                continue
            return w
        return None

    def widgets(self, o, name):
        return [w for w in (o or {}).get("widgets", []) if w.get("name") == name]

    def click_widget(self, what, name=None, text=None, timeout=20, kind=None, within=None):
        w = self.wait(what, lambda o: self.widget(o, name=name, text=text, kind=kind, within=within), timeout)
        x, y = centre(w["rect"])
        self.click(x, y)
        return w

    # ---- the controls the screens paint themselves (Auction House, trade, counter, forge, salvage)

    def control(self, o, name):
        """A painted control by its name ("market-tab-mine", "shop-card-*"); none while not drawn or disabled."""
        for c in (o or {}).get("controls", []):
            if name_matches(c.get("name", ""), name) and not c.get("disabled"):
                return c
        return None

    def controls(self, o, name):
        return [c for c in (o or {}).get("controls", []) if name_matches(c.get("name", ""), name)]

    def click_control(self, what, name, timeout=15, button=1):
        c = self.wait(what, lambda o: self.control(o, name), timeout)
        self.click(*centre(c["rect"]), button=button)
        return c

    # ---- the world

    def game(self, o=None):
        o = o or self.obs()
        g = (o or {}).get("game")
        return g if g and g.get("hero") and g.get("view") else None

    def tile_point(self, g, tile):
        v = g["view"]
        return (v["origin"][0] + (tile[0] + 0.5) * v["tile_px"], v["origin"][1] + (tile[1] + 0.5) * v["tile_px"])

    def tile_shown(self, g, tile, margin=1):
        x0, y0, x1, y1 = g["view"]["tiles"]
        return x0 + margin <= tile[0] < x1 - margin and y0 + margin <= tile[1] < y1 - margin

    # The panels the world is drawn in; every other widget lies over the world.
    WORLD_PANELS = ("root-view", "game-view", "game-widget", "online-world-view")

    def tile_under_widget(self, o, g, tile):
        """Whether a button or panel of the HUD covers the tile: a click there is a click on it, not on the ground."""
        x, y = self.tile_point(g, tile)
        for w in (o or {}).get("widgets", []):
            r = w.get("rect")
            if not r or w.get("name") in self.WORLD_PANELS:
                continue
            if r[0] <= x < r[0] + r[2] and r[1] <= y < r[1] + r[3]:
                return True
        return False

    def click_tile(self, g, tile):
        x, y = self.tile_point(g, tile)
        self.click(x, y)

    def floor_grid(self, floor, timeout=10):
        path = "%s.floor-%d.txt" % (self.observe, floor)
        deadline = time.time() + timeout
        while not os.path.exists(path):
            if time.time() > deadline:
                raise StepFailed("%s: the map of floor %d was never shown" % (self.label, floor))
            time.sleep(0.2)
        time.sleep(0.1)
        with open(path) as f:
            return [line.rstrip("\n") for line in f if line.strip()]

    def keep_artifacts(self):
        home = os.path.join(self.work, self.label)
        dest = os.path.join(self.artifacts, self.label + "-home")
        if os.path.isdir(home) and not os.path.exists(dest):
            shutil.copytree(home, dest, ignore=shutil.ignore_patterns("*.floor-*", "runtime", "cache"),
                            dirs_exist_ok=True)


def name_matches(name, pattern):
    """An object name against a pattern: exact, "prefix*" or "*part*"."""
    if pattern.startswith("*") and pattern.endswith("*") and len(pattern) > 1:
        return pattern[1:-1] in name
    if pattern.endswith("*"):
        return name.startswith(pattern[:-1])
    return name == pattern


def walkable(grid, x, y):
    return 0 <= y < len(grid) and 0 <= x < len(grid[y]) and grid[y][x] in ".d"


def plan(grid, start, goal, near=0, avoid=(), limit=200000):
    """Shortest walk (8 ways, no corner cutting) from start to a tile within `near` of goal."""
    avoid = set(map(tuple, avoid))
    start = tuple(start)
    goal = tuple(goal)

    def done(t):
        return chebyshev(t, goal) <= near and (walkable(grid, *t) or t == start)

    openq = [(chebyshev(start, goal), 0, start)]
    came = {start: None}
    cost = {start: 0}
    expanded = 0
    while openq:
        _, c, cur = heapq.heappop(openq)
        if done(cur):
            path = []
            while cur is not None:
                path.append(cur)
                cur = came[cur]
            return path[::-1]
        expanded += 1
        if expanded > limit:
            break
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if dx == 0 and dy == 0:
                    continue
                n = (cur[0] + dx, cur[1] + dy)
                if not walkable(grid, *n) or (n in avoid and n != goal):
                    continue
                if dx and dy and not (walkable(grid, cur[0] + dx, cur[1]) and walkable(grid, cur[0], cur[1] + dy)):
                    continue
                nc = c + (3 if dx and dy else 2)
                if nc < cost.get(n, 1 << 60):
                    cost[n] = nc
                    came[n] = cur
                    heapq.heappush(openq, (nc + 2 * chebyshev(n, goal), nc, n))
    return None


def summary(o):
    """What the screen showed, in a line or two, for a step that failed."""
    if not o:
        return "nothing (no observation)"
    parts = ["page=%s" % o.get("page")]
    if o.get("modal"):
        parts.append("modal=%s" % o["modal"])
    parts.append("focus=%s" % o.get("focus"))
    shown = []
    for w in o.get("widgets", []):
        if w.get("kind") in ("button", "field") or (w.get("kind") == "label" and w.get("name")):
            shown.append("%s%s%s" % (w.get("name") or w.get("kind"), ("'%s'" % w["text"][:40]) if w.get("text") else "",
                                     "(off)" if w.get("disabled") else ""))
    parts.append("shown=[%s]" % ", ".join(shown[:30]))
    if o.get("controls"):
        parts.append("controls=[%s]" % ", ".join(c["name"] + ("(off)" if c.get("disabled") else "")
                                                  for c in o["controls"][:30]))
    g = o.get("game")
    if g:
        h = g.get("hero")
        if h:
            parts.append("hero floor %s %s tile=%s hp=%s/%s mana=%s/%s xp=%s lv=%s gold=%s%s%s bag=%s" % (
                h["floor"], h.get("floor_name", ""), h["tile"], h["hp"], h["max_hp"], h["mana"], h["max_mana"],
                h["xp"], h["level"], h["gold"], " DEAD" if h.get("dead") else "",
                " in-fight" if h.get("in_fight") else "", [b["name"] for b in h.get("bag", [])][:8]))
        else:
            parts.append("game not ready (%s)" % g.get("boot_text"))
        if g.get("target"):
            t = g["target"]
            parts.append("target %s hp=%s/%s at %s" % (t["name"], t["hp"], t["max_hp"], t["tile"]))
        if g.get("panel"):
            p = g["panel"]
            parts.append("panel '%s' %s options=%s" % (p.get("title"), p.get("shop", ""), p.get("options", [])[:9]))
        if g.get("banner"):
            parts.append("banner '%s'" % g["banner"])
        if g.get("chat"):
            parts.append("chat %s" % [c["text"] for c in g["chat"][-3:]])
        if g.get("vitals"):
            parts.append("vitals clipped" if g["vitals"].get("clipped") else "vitals drawn")
    return "; ".join(parts)
