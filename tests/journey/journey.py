#!/usr/bin/env python3
"""The newcomer's journey, played on the real program by keys and clicks.

  journey.py solo   --build BUILD --artifacts DIR
  journey.py online --build BUILD --artifacts DIR
  journey.py quests --build BUILD --artifacts DIR

Solo: from the title into "Solo & Co-op play", a character made in each
residency (made, entered, its bars seen, left); then in one of them the walk
to the training doll and a hit on it, the walk out to the first hunting
ground and a kill, its loot picked up with L, a shop's counter where Tab
turns to selling and the loot is sold for gold, the settings opened from the
game, the world left (which saves), the program closed, started again, and
the character found in the list and entered where it was left.

Online: a server of our own on free loopback ports; two programs (one over
WebSocket, one over TCP) sign up, make a character each and enter; both show
the hero's life, mana, experience and gold; one says a line in chat and both
show it.

Quests: a character of Quill Watch walks to Dezodu, talks to him (he calls
the hero by name), takes a hunt and a talk from his board, sees the hunt's
count in the HUD and the talk's mark on the minimap, and opens and closes the
chronicle with J.

Each step waits for what the player would see, and a step that does not
come says which step it was and what the screen showed instead. Screenshots
of every step are kept in the artifacts folder."""

import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player import Player, StepFailed, chebyshev, centre, inside, plan, summary  # noqa: E402


def is_doll(c):
    """A training doll, as the program's creature catalog marks it."""
    return bool(c and c.get("training_dummy"))


STEPS = []
# The solo hunt for an item to sell: at most this many kills, and no new
# fight after this many seconds of hunting.
HUNT_KILLS = 12
HUNT_SECONDS = 240
# With --keep-going a failed part of the journey is told and the journey goes
# on with the next part, to see every part in one run; the run still fails.
KEEP_GOING = False
FAILURES = []


def say(text):
    print("journey: " + text, flush=True)


class Steps:
    """Names each step as it starts, with a screenshot when it ends."""

    def __init__(self, player):
        self.player = player

    def __call__(self, name):
        return _Step(self, name)


class _Step:
    def __init__(self, steps, name):
        self.steps = steps
        self.name = name

    def __enter__(self):
        STEPS.append(self.name)
        say("step %d: %s" % (len(STEPS), self.name))
        self.started = time.time()
        return self

    def __exit__(self, kind, value, tb):
        p = self.steps.player
        slug = re.sub(r"[^a-z0-9]+", "-", self.name.lower()).strip("-")[:40]
        if kind is None:
            p.shot(slug)
            say("  done in %.1f s" % (time.time() - self.started))
        else:
            try:
                p.shot("FAILED-" + slug)
            except Exception:  # noqa: BLE001 - a failed screenshot must not hide the failure
                pass
        return False


class Part:
    """A part of the journey the next ones do not need: with --keep-going its failure is kept and play goes on."""

    def __init__(self, player, name):
        self.player = player
        self.name = name

    def __enter__(self):
        return self

    def __exit__(self, kind, value, tb):
        if kind is StepFailed and KEEP_GOING:
            FAILURES.append("step %d (%s): %s" % (len(STEPS), STEPS[-1] if STEPS else "-", value))
            say("FAILED (going on): %s" % value)
            # A fallen hero rises; whatever panel the failure left open is closed, as a player would.
            p = self.player
            rise = p.widget(p.obs(), name="death-overlay-start-over")
            if rise:
                # Enter rises, as the banner says; the overlay's button when the keys do not reach the game.
                p.key("Return")
                if not wait_soft(p, "the hero risen by Enter", lambda o: p.game(o) and not p.game(o)["hero"].get(
                        "dead"), 3):
                    p.click(*centre(rise["rect"]))
                risen = wait_soft(p, "the risen hero in view", lambda o: p.game(o) and not p.game(o)["hero"].get(
                    "dead") and p.tile_shown(p.game(o), p.game(o)["hero"]["tile"], 0), 4)
                if not risen:
                    g = p.game(p.obs()) or {}
                    FAILURES.append("after Start over the view does not show the risen hero (hero at %s, view %s)" % (
                        (g.get("hero") or {}).get("tile"), (g.get("view") or {}).get("tiles")))
                    say("FAILED (going on): " + FAILURES[-1])
                    # A step by the keys brings the view to the hero.
                    for key in ("Right", "Left", "Down", "Up"):
                        p.hold(key, 0.3)
                        if wait_soft(p, "the hero in view", lambda o: p.game(o) and p.tile_shown(
                                p.game(o), p.game(o)["hero"]["tile"], 0), 2):
                            break
            close_what_is_open(p)
            return True
        return False


def settings_shown(p, o):
    return p.widget(o, name="settings-sheet") or p.widget(o, name="settings-panel")


def close_what_is_open(p):
    """Escape, once for each thing the screen shows open (a counter or dialogue, the settings, a target), as a
    player closes them; never on a clear screen, where Escape opens the settings (a fixed two presses once left
    them open over the next steps, and a click on the Settings button beneath then only closed them again)."""
    for _ in range(4):
        o = p.obs()
        g = p.game(o) or {}
        if not (g.get("panel") or g.get("target") or o.get("modal") or settings_shown(p, o)):
            return
        p.key("Escape")
        time.sleep(0.6)


# ---------------------------------------------------------------- the screens


def on_page(name):
    return lambda o: o.get("page") == name and not o.get("modal")


def character_list_shown(o):
    return o.get("page") == "character-select-page" and any(
        w.get("name") == "character-create-button" for w in o.get("widgets", []))


def game_ready(p):
    def ready(o):
        g = p.game(o)
        return g if g and g.get("booted") and g["hero"]["max_hp"] > 0 else None
    return ready


def vitals_drawn(p, g):
    """The hero's bars on the screen: inside the world's window, with the life bar's red and the mana bar's blue."""
    v = g.get("vitals")
    if not v or v.get("clipped"):
        return False
    px = p.pixels(v["rect"])
    red = sum(1 for r, gr, b in px if r > 160 and gr < 110 and b < 110)
    blue = sum(1 for r, gr, b in px if b > 150 and r < 120)
    return red > 60 and blue > 60


def create_character(p, step, name, index=None):
    """From the character list: the create dialog, the name typed, the residency card at `index` (the picker's
    own choice when none) confirmed; answers the card chosen and every card offered."""
    with step("the create dialog for %s" % name):
        p.wait("the character list", character_list_shown, 30)
        p.click_widget("the create button", name="character-create-button")
        p.wait("the create dialog", lambda o: p.widget(o, name="create-name-field"), 15)
        p.click_widget("the name field", name="create-name-field")
        p.key("ctrl+a")
        p.type(name)
        p.wait("the typed name", lambda o: (p.widget(o, name="create-name-field") or {}).get("text") == name, 10)
        p.click_widget("the create button of the dialog", name="create-submit")
    with step("the residency picker for %s" % name):
        p.wait("the residency picker", lambda o: p.widget(o, name="residency-confirm"), 20)
        cards = [w["name"] for w in p.obs()["widgets"]
                 if w.get("name", "").startswith("residency-card-") and w.get("kind") == "button"]
        card = None
        if index is not None:
            if index >= len(cards):
                raise StepFailed("%s: the residency picker shows %d cards (%s), not a card %d" % (
                    p.label, len(cards), cards, index + 1))
            card = cards[index]
            p.click_widget("the residency card %s" % card, name=card)
            time.sleep(0.4)
        p.click_widget("the residency's confirm button", name="residency-confirm")
    return card, cards


def enter_world(p, step, what):
    with step(what):
        g = p.wait("the world with the hero in it", game_ready(p), 60)
        o = p.obs()
        if not g.get("focus"):
            # A player clicks into the world once to give it the keyboard.
            say("  the world does not have the keyboard (focus on '%s')" % o.get("focus"))
        return g


def see_hud(p, step, what):
    with step(what):
        def shown(o):
            g = p.game(o)
            return g if g and vitals_drawn(p, g) else None
        g = p.wait("the hero's life, mana, experience and gold on the screen", shown, 15)
        h = g["hero"]
        say("  %s: floor %s (%s) tile %s, life %s/%s, mana %s/%s, level %s, xp %s, gold %s" % (
            h["name"], h["floor"], h.get("floor_name"), h["tile"], h["hp"], h["max_hp"], h["mana"],
            h["max_mana"], h["level"], h["xp"], h["gold"]))
        return g


def leave_world(p, step, what="leave the world (it saves)"):
    with step(what):
        p.click_widget("the leave button", name="game-leave-button")
        p.wait("the character list after leaving", character_list_shown, 30)


# ---------------------------------------------------------------- walking


class Walker:
    """Walks the hero by clicks on tiles of the world, planned over the floor's map as a player reads it."""

    def __init__(self, p):
        self.p = p

    def hero(self, o=None):
        g = self.p.game(o)
        if g is None:
            raise StepFailed("%s: the world is not shown; last seen: %s" % (self.p.label, summary(o or self.p.obs())))
        return g

    def check_alive(self, g):
        if g["hero"].get("dead"):
            raise StepFailed("%s: the hero fell (life %s/%s) near %s; last seen: %s" % (
                self.p.label, g["hero"]["hp"], g["hero"]["max_hp"], g["hero"]["tile"], summary(self.p.obs())))

    def drink_when_low(self, g, state):
        h = g["hero"]
        if h["hp"] * 100 < 45 * h["max_hp"] and time.time() - state.get("drank", 0) > 2.5:
            self.p.key("r")
            state["drank"] = time.time()
            state["potions"] = state.get("potions", 0) + 1

    def to(self, goal, near=0, timeout=120, floor=None, avoid_monsters=True, state=None):
        """Walks to within `near` tiles of `goal` on the shown floor."""
        state = state if state is not None else {}
        deadline = time.time() + timeout
        bad = set()
        best = None
        last_target = None
        last_progress = time.time()
        while True:
            o = self.p.obs()
            g = self.hero(o)
            self.check_alive(g)
            self.drink_when_low(g, state)
            h = g["hero"]
            here = tuple(h["tile"])
            if floor is not None and h["floor"] != floor:
                return g
            d = chebyshev(here, goal)
            if d <= near:
                return g
            if best is None or d < best:
                best = d
                last_progress = time.time()
            if time.time() > deadline or time.time() - last_progress > 25:
                raise StepFailed("%s: the walk to %s got no nearer than %s tiles (hero at %s); last seen: %s" % (
                    self.p.label, goal, best, here, summary(self.p.obs())))
            card = self.p.widget(o, name="game-acknowledgement-ok")
            if card:
                # A class's card waits for its button and stands over the middle of the world, where the next tile
                # of a short walk lies: a player reads it and presses Continue before walking on.
                self.p.click(*centre(card["rect"]))
                time.sleep(0.3)
                continue
            if h.get("walks_to_talk") and last_target is not None:
                # The click fell on a townsman's figure (he stepped under it): the hero heads off to talk to him.
                # A player clicks the ground elsewhere, which takes over the walk.
                say("  the click on %s fell on %s, who stepped there; clicks elsewhere" % (
                    last_target, h["walks_to_talk"]))
                bad.add(last_target)
                last_target = None
            elif h.get("moving"):
                time.sleep(0.25)
                continue
            if not self.p.tile_shown(g, here, 0):
                raise StepFailed("%s: the view does not show the hero (at %s; the view shows tiles %s)" % (
                    self.p.label, here, g["view"]["tiles"]))
            grid = self.p.floor_grid(h["floor"])
            stairs = [tuple(s["tile"]) for s in g["places"].get("stairs", []) if tuple(s["tile"]) != tuple(goal)]
            others = [tuple(c["tile"]) for c in g["creatures"] if c.get("alive") and c["kind"] != "player"]
            route = plan(grid, here, goal, near, avoid=stairs + others)
            if route is None:
                route = plan(grid, here, goal, near, avoid=stairs)
            if route is None:
                raise StepFailed("%s: no way over the map of floor %s from %s to %s" % (
                    self.p.label, h["floor"], here, goal))
            # A townsman's or player's figure stands up over the tile above its own: a click there is a click on
            # the figure (it talks to the townsman, or aims at the player), so a player walking by clicks beside it.
            figures = set(others)
            for c in g["creatures"]:
                if c.get("alive") and c["kind"] in ("npc", "player"):
                    figures |= {tuple(c["tile"]), (c["tile"][0], c["tile"][1] - 1)}
            # The farthest tile of the way that the screen shows, that no creature's figure covers and that no
            # button of the HUD covers (a click there would press the button: "Host co-op" took a walk into a co-op
            # world).
            target = None
            for t in reversed(route[1:]):
                if t in bad or t in figures:
                    continue
                if self.p.tile_shown(g, t, margin=2) and not self.p.tile_under_widget(o, g, t):
                    target = t
                    break
            if target is None:
                target = route[1] if len(route) > 1 else tuple(goal)
            self.p.click_tile(g, target)
            last_target = target
            moved = wait_soft(self.p, "the hero walking toward %s" % (target,),
                                lambda o: (self.p.game(o) and (self.p.game(o)["hero"].get("moving") or
                                                                tuple(self.p.game(o)["hero"]["tile"]) != here)),
                                3)
            if not moved:
                bad.add(target)
            # A townsman who stepped under the click between the look and the click talks instead: the player
            # closes the talk and walks on.
            after = self.p.game(self.p.obs()) or {}
            if after.get("panel") and not g.get("panel"):
                say("  a click on %s opened %s's talk on the way; closes it" % (target, after["panel"].get("title")))
                self.p.key("Escape")
                bad.add(target)
                time.sleep(0.4)

    def try_to(self, goal, near=0, timeout=120, floor=None, state=None):
        try:
            return self.to(goal, near, timeout, floor, state=state)
        except StepFailed as e:
            say("  " + str(e))
            return None


def wait_soft(p, what, predicate, timeout):
    try:
        return p.wait(what, predicate, timeout)
    except StepFailed:
        return None


def take_stair(p, walker, stair, timeout=60):
    """Walks onto a stair and waits for the floor it leads to."""
    g = walker.hero(p.obs())
    start = g["hero"]["floor"]
    g = walker.to(tuple(stair["tile"]), 0, timeout, floor=start)
    if g["hero"]["floor"] != start:
        return g
    # Standing on it: a stair is taken by stepping onto it; step off and on again once.
    arrived = wait_soft(p, "the floor below the stair", lambda o: p.game(o) and p.game(o)["hero"]["floor"] != start, 6)
    if arrived:
        return p.game(p.obs())
    raise StepFailed("%s: standing on the stair at %s did not lead to floor %s; last seen: %s" % (
        p.label, stair["tile"], stair["to"], summary(p.obs())))


# ---------------------------------------------------------------- fighting


def monsters(g, want):
    return [c for c in g["creatures"] if c["kind"] == "monster" and c.get("alive") and want(c)]


def fight(p, walker, want, what, timeout=150, state=None):
    """Targets a wanted monster with Space, keeps the hero alive with R, until it falls; answers the fallen one."""
    state = state if state is not None else {}
    deadline = time.time() + timeout
    aimed = None
    seen_numbers = set()
    last_space = 0
    low_hp = None
    while time.time() < deadline:
        o = p.obs()
        g = walker.hero(o)
        walker.check_alive(g)
        walker.drink_when_low(g, state)
        h = g["hero"]
        here = tuple(h["tile"])
        for n in h.get("numbers", []):
            seen_numbers.add(("hero", n))
        t = g.get("target")
        if t and t["kind"] == "monster" and want(t):
            if aimed is None or aimed["id"] != t["id"]:
                say("  aims at %s (#%s) at %s, life %s/%s" % (t["name"], t["id"], t["tile"], t["hp"], t["max_hp"]))
                aimed = t
                low_hp = t["hp"]
            for n in t.get("numbers", []):
                seen_numbers.add((t["name"], n))
            low_hp = min(low_hp, t["hp"])
            if not t.get("alive") or t["hp"] <= 0:
                say("  %s fell; numbers shown: %s" % (t["name"], sorted(seen_numbers)[:12]))
                return t, seen_numbers
            time.sleep(0.3)
            continue
        if aimed is not None:
            # The target went: fallen, or out of reach.
            gone = [c for c in g["creatures"] if c["id"] == aimed["id"]]
            if not gone or not gone[0].get("alive") or gone[0]["hp"] <= 0:
                say("  %s fell (no longer aimed at); numbers shown: %s" % (aimed["name"], sorted(seen_numbers)[:12]))
                return (gone[0] if gone else aimed), seen_numbers
            aimed = None
        near = sorted(monsters(g, want), key=lambda c: chebyshev(here, c["tile"]))
        if not near:
            raise StepFailed("%s: %s: no such monster in view; last seen: %s" % (p.label, what, summary(o)))
        m = near[0]
        if chebyshev(here, m["tile"]) > 6:
            walker.to(tuple(m["tile"]), 5, 60, state=state)
            continue
        if time.time() - last_space > 0.8:
            # Space cycles through the monsters in view until the wanted one is aimed at.
            p.key("space")
            last_space = time.time()
        time.sleep(0.2)
    t = aimed or {}
    raise StepFailed("%s: %s: the fight did not end within %d s (target %s life %s of %s, lowest %s, numbers shown %s); "
                     "last seen: %s" % (p.label, what, timeout, t.get("name"), t.get("hp"), t.get("max_hp"), low_hp,
                                        sorted(seen_numbers)[:8], summary(p.obs())))


# ---------------------------------------------------------------- the solo journey


class Travel:
    """What the hero learnt of the floors it walked: their stairs, hunting grounds and NPCs."""

    def __init__(self):
        self.floors = {}

    def note(self, g):
        f = g["hero"]["floor"]
        wild = [c for c in g["creatures"] if c["kind"] == "monster" and c.get("alive") and
                not is_doll(c)]
        self.floors[f] = {"places": g["places"], "name": g["hero"].get("floor_name"), "wild": len(wild)}

    def route(self, start, goal_test):
        """Floors to pass (as stairs) from `start` to a floor that `goal_test` accepts, over known stairs."""
        from collections import deque
        q = deque([(start, [])])
        seen = {start}
        while q:
            f, way = q.popleft()
            if f in self.floors and goal_test(f, self.floors[f]):
                return way
            for s in (self.floors.get(f) or {}).get("places", {}).get("stairs", []):
                if s.get("instance") or s["to"] in seen:
                    continue
                seen.add(s["to"])
                q.append((s["to"], way + [s]))
        return None


def go_to_floor_with(p, walker, travel, goal_test, what, limit=6):
    """Walks over stairs until the shown floor is one `goal_test` accepts, exploring floors not yet seen."""
    for _ in range(limit):
        g = walker.hero(p.obs())
        travel.note(g)
        f = g["hero"]["floor"]
        if goal_test(f, travel.floors[f]):
            return g
        way = travel.route(f, goal_test)
        if way:
            stair = way[0]
        else:
            unseen = [s for s in g["places"].get("stairs", [])
                      if not s.get("instance") and s["to"] not in travel.floors and s.get("kind") != "teleport"]
            if not unseen:
                raise StepFailed("%s: %s: no known or unexplored stair leads on from floor %s; last seen: %s" % (
                    p.label, what, f, summary(p.obs())))
            here = tuple(g["hero"]["tile"])
            stair = min(unseen, key=lambda s: chebyshev(here, s["tile"]))
        say("  takes the stair at %s to floor %s" % (stair["tile"], stair["to"]))
        take_stair(p, walker, stair)
        time.sleep(1.0)
    raise StepFailed("%s: %s: not found within %d floors" % (p.label, what, limit))


# ---------------------------------------------------------------- hearing
# OpenAL's wave writer takes what the program plays into a file; the
# observation counts every effect that started and names the track playing.


def audio_capture(work):
    """The environment that makes the program write what it plays to a file."""
    wave = os.path.join(work, "heard.wav")
    conf = os.path.join(work, "alsoft.conf")
    with open(conf, "w") as f:
        f.write("[general]\ndrivers=wave\n[wave]\nfile=%s\n" % wave)
    return wave, {"ALSOFT_DRIVERS": "wave", "ALSOFT_CONF": conf}


def loudness(path, seconds):
    """The RMS of the last `seconds` of the capture (0 when there is none)."""
    import struct
    if not os.path.exists(path):
        return 0.0
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(b"fmt ")
    body = data.find(b"data")
    if at < 0 or body < 0:
        return 0.0
    tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", data[at + 8:at + 24])
    if tag == 0xFFFE:
        tag = struct.unpack("<H", data[at + 32:at + 34])[0]
    width = bits // 8
    frames = data[body + 8:]
    take = int(seconds * rate) * channels * width
    frames = frames[len(frames) - min(len(frames), take):]
    n = len(frames) // width
    if n == 0:
        return 0.0
    if tag == 3 and width == 4:
        values = struct.unpack("<%df" % n, frames[:n * 4])
    elif width == 2:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % n, frames[:n * 2])]
    else:
        return 0.0
    return (sum(v * v for v in values) / n) ** 0.5


def heard(o, test):
    return sum(count for key, count in (o or {}).get("sounds", {}).items() if test(key))


def solo(args):
    work = tempfile.mkdtemp(prefix="quill-journey-")
    wave, capture = audio_capture(work)
    p = Player("solo", args.build, work, args.artifacts, env=capture, log=say)
    step = Steps(p)
    walker = Walker(p)
    travel = Travel()
    failed = None
    try:
        with step("the title screen"):
            p.start()
            p.wait("the title with its buttons", lambda o: p.widget(o, name="welcome-solo-button"), 30)
        with step("the title music is heard, and the speaker button silences it"):
            p.wait("the title track playing", lambda o: o.get("music") == "title", 20)
            time.sleep(2.5)
            playing = loudness(wave, 1.5)
            say("  the title plays at RMS %.4f" % playing)
            if playing < 0.002:
                raise StepFailed("the title track is silent in the capture (RMS %.5f)" % playing)
            p.click_widget("the speaker button", name="sound-mute-button")
            time.sleep(2.0)
            muted = loudness(wave, 1.0)
            p.click_widget("the speaker button", name="sound-mute-button")
            time.sleep(2.0)
            again = loudness(wave, 1.0)
            say("  muted RMS %.5f, unmuted again %.4f" % (muted, again))
            if muted > playing * 0.1 or again < playing * 0.3:
                raise StepFailed("the speaker button did not silence and restore the music (%.4f, %.5f, %.4f)" % (
                    playing, muted, again))
        with step("Solo & Co-op play"):
            clicks = heard(p.obs(), lambda k: k == "ui/click")
            p.click_widget("the Solo & Co-op play button", name="welcome-solo-button")
            p.wait("the character list", character_list_shown, 30)
            p.wait("the button's click heard", lambda o: heard(o, lambda k: k == "ui/click") > clicks, 5)

        # One character in each residency: made, entered, its bars seen, left.
        made = []
        index = 0
        cards = []
        while True:
            name = ["Wanderer Ash", "Wanderer Birk", "Wanderer Corin", "Wanderer Dagny", "Wanderer Elke",
                    "Wanderer Frey"][index % 6]
            card, cards = create_character(p, step, name, index)
            if index == 0:
                say("  residencies offered: %s" % ", ".join(cards))
            g = enter_world(p, step, "enter the world as %s (%s)" % (name, card))
            g = see_hud(p, step, "the HUD of %s" % name)
            # The town's creatures come in over the first moments.
            seen = wait_soft(p, "a training doll where %s wakes" % name, lambda o: p.game(o) and [
                c for c in p.game(o)["creatures"] if is_doll(c)], 5)
            dolls = seen or []
            g = p.game(p.obs()) or g
            grounds = g["places"].get("hunting_grounds", [])
            say("  %s wakes on floor %s (%s) with %d training doll(s) and %d hunting ground(s) on it; tutorial %s" % (
                card, g["hero"]["floor"], g["hero"].get("floor_name"), len(dolls), len(grounds),
                g["hero"].get("tutorial")))
            made.append({"name": name, "card": card, "floor": g["hero"]["floor"], "dolls": len(dolls),
                         "tutorial": g["hero"].get("tutorial")})
            leave_world(p, step, "leave the world as %s" % name)
            index += 1
            if index >= len(cards):
                break

        # The journey goes on with the first residency whose home shows a doll, the first one offered else.
        chosen = next((m for m in made if m["dolls"] > 0), made[0])
        missing = [m["card"] for m in made if m["dolls"] == 0]
        if missing:
            say("  no training doll where these wake: %s" % ", ".join(missing))
        hero_name = chosen["name"]
        with step("enter %s again from the list" % hero_name):
            enter_character(p, hero_name)
        g = enter_world(p, step, "the world of %s" % hero_name)
        travel.note(g)

        with step("the arrow keys walk the hero"):
            g = walker.hero(p.obs())
            start = tuple(g["hero"]["tile"])
            grid = p.floor_grid(g["hero"]["floor"])
            for key, (dx, dy) in (("Right", (1, 0)), ("Left", (-1, 0)), ("Down", (0, 1)), ("Up", (0, -1))):
                if all(grid[start[1] + dy * k][start[0] + dx * k] in ".d" for k in (1, 2)):
                    break
            p.hold(key, 0.6)
            p.wait("the hero a tile or more %s of %s" % (key, start),
                   lambda o: p.game(o) and tuple(p.game(o)["hero"]["tile"]) != start, 8)

        with Part(p, "the doll's way"), step("walk to the training doll"):
            g = walker.hero(p.obs())
            dolls = sorted([c for c in g["creatures"] if is_doll(c) and c.get("alive")],
                           key=lambda c: chebyshev(g["hero"]["tile"], c["tile"]))
            if not dolls:
                raise StepFailed("solo: no training doll on the floor where %s (%s) wakes; last seen: %s" % (
                    hero_name, chosen["card"], summary(p.obs())))
            doll = dolls[0]
            walker.to(tuple(doll["tile"]), 1, 90)
        with Part(p, "the doll"), step("hit the training doll"):
            before = walker.hero(p.obs())["hero"].get("tutorial")
            state = {}
            numbers = set()
            last = 0
            deadline = time.time() + 45
            while time.time() < deadline:
                g = walker.hero(p.obs())
                t = g.get("target")
                if is_doll(t):
                    numbers.update(t.get("numbers", []))
                    if numbers and g["hero"].get("tutorial") != "find_doll":
                        break
                elif time.time() - last > 0.8:
                    p.key("space")
                    last = time.time()
                time.sleep(0.2)
            g = walker.hero(p.obs())
            t = g.get("target") or {}
            say("  the doll shows %s; swings sent %s; tutorial %s -> %s" % (
                sorted(numbers) or "no numbers", g["hero"].get("attacks_sent"), before, g["hero"].get("tutorial")))
            if not is_doll(t):
                raise StepFailed("solo: Space never aimed at the training doll; last seen: %s" % summary(p.obs()))
            if not numbers:
                raise StepFailed("solo: the hero aims at the doll but no hit or miss is shown over it (swings sent %s); "
                                 "last seen: %s" % (g["hero"].get("attacks_sent"), summary(p.obs())))
            if before != "find_doll":
                raise StepFailed("solo: the new character was never asked to find the training doll (tutorial %s)"
                                 % before)
            if g["hero"].get("tutorial") == "find_doll":
                raise StepFailed("solo: the doll was hit (%s) but the tutorial still asks to find it; last seen: %s" % (
                    sorted(numbers), summary(p.obs())))
            p.key("Escape")

        loot_item = None
        state = {}
        with Part(p, "the fight and the loot"):
            with step("walk out to the first hunting ground"):
                def wild(c):
                    return not is_doll(c)

                def has_ground(f, info):
                    return bool(info["places"].get("hunting_grounds") or info.get("wild"))
                g = go_to_floor_with(p, walker, travel, has_ground, "a floor with a hunting ground or monsters")
                here = tuple(g["hero"]["tile"])
                grounds = g["places"].get("hunting_grounds") or []
                if grounds:
                    ground = tuple(min(grounds, key=lambda t: chebyshev(here, t)))
                    say("  the nearest hunting ground of floor %s (%s) lies at %s" % (
                        g["hero"]["floor"], g["hero"].get("floor_name"), ground))
                else:
                    near = min(monsters(g, wild), key=lambda c: chebyshev(here, c["tile"]))
                    ground = tuple(near["tile"])
                    say("  floor %s (%s) marks no hunting ground; the nearest monster, a %s, stands at %s" % (
                        g["hero"]["floor"], g["hero"].get("floor_name"), near["name"], ground))
                walker.to(ground, 7, 150, state=state)

            xp_before = walker.hero(p.obs())["hero"]["xp"]
            # A player hunts on until something drops that a shop buys: an item is rolled for each kill, so a
            # few kills in a row may leave only coins or nothing; the hunt is bounded by kills and by time.
            hunt_ends = time.time() + HUNT_SECONDS
            kills = 0
            for attempt in range(HUNT_KILLS):
                if attempt > 0 and time.time() > hunt_ends:
                    break
                with step("kill a monster (%d)" % (attempt + 1)):
                    def wild(c):
                        return not is_doll(c)
                    # The hunting ground fills again while the hero waits by it.
                    wait_soft(p, "a monster of the hunting ground in view",
                              lambda o: p.game(o) and monsters(p.game(o), wild), 30)
                    fallen, numbers = fight(p, walker, wild, "a monster of the hunting ground", 150, state)
                    kills += 1
                    g = p.wait("the experience of the kill", lambda o: p.game(o) and p.game(o)["hero"]["xp"] > xp_before
                               and p.game(o), 10)
                    say("  xp %s -> %s, life %s/%s, potions drunk %s" % (
                        xp_before, g["hero"]["xp"], g["hero"]["hp"], g["hero"]["max_hp"], state.get("potions", 0)))
                    xp_before = g["hero"]["xp"]
                    o = p.fresh()
                    swings = heard(o, lambda k: k.startswith("combat/swing_") or k == "combat/bow_shot" or
                                   k.startswith("spell/"))
                    hits = heard(o, lambda k: k.startswith("combat/hit_") or k.endswith("_hurt"))
                    deaths = heard(o, lambda k: k.startswith("monster/") and k.endswith("_death"))
                    say("  heard: %d swings, %d hits, %d deaths" % (swings, hits, deaths))
                    if not (swings and hits and deaths):
                        raise StepFailed("the fight was not heard whole (swings %d, hits %d, deaths %d): %s" % (
                            swings, hits, deaths, sorted(o.get("sounds", {}))))
                with step("pick up the loot (%d)" % (attempt + 1)):
                    kill_tile = tuple(fallen["tile"])
                    drop = wait_soft(p, "loot on the ground by the fallen %s" % fallen["name"], lambda o: p.game(o) and [
                        item for item in p.game(o)["loot"] if chebyshev(item["tile"], kill_tile) <= 2 and
                        not item.get("reserved")], 8)
                    if not drop:
                        say("  the %s left nothing on the ground" % fallen["name"])
                        continue
                    say("  on the ground: %s" % [(d["name"], d["count"], d["tile"]) for d in drop])
                    g = walker.hero(p.obs())
                    bag_before = sum(b["count"] for b in g["hero"]["bag"])
                    gold_before = g["hero"]["gold"]
                    # L takes what lies beside the hero: stand by the pile's item, which a shop buys, before its gold.
                    pile = next((d for d in drop if not d.get("gold")), drop[0])
                    walker.to(tuple(pile["tile"]), 1, 30, state=state)
                    p.key("l")

                    def picked(o):
                        gg = p.game(o)
                        return gg and (sum(b["count"] for b in gg["hero"]["bag"]) > bag_before or
                                       gg["hero"]["gold"] > gold_before) and gg
                    g = p.wait("the loot in the bag after L", picked, 10, act=lambda o: p.key("l"), every=2)
                    items = [d for d in drop if not d.get("gold")]
                    if items and not any(d["name"] in [b["name"] for b in g["hero"]["bag"]] for d in items):
                        # The gold of a pile may come a step before its item (under load, a whole L apart).
                        def item_in_bag(o):
                            gg = p.game(o)
                            return gg and any(d["name"] in [b["name"] for b in gg["hero"]["bag"]] for d in items) and gg
                        try:
                            g = p.wait("the item of the pile in the bag", item_in_bag, 6, act=lambda o: p.key("l"), every=2)
                        except StepFailed:
                            pass
                    say("  bag %s, gold %s -> %s" % ([b["name"] for b in g["hero"]["bag"]], gold_before,
                                                      g["hero"]["gold"]))
                    names = [b["name"] for b in g["hero"]["bag"]]
                    got = [d for d in items if d["name"] in names]
                    if got:
                        loot_item = got[0]["name"]
                        break
            if loot_item is None:
                raise StepFailed("solo: %d monsters fell and none left an item to sell; last seen: %s" %
                                 (kills, summary(p.obs())))
        # The counter is visited even without loot, to see its buy and sell modes; the sale needs the loot.
        with Part(p, "the shop"):
            with step("walk to a shop"):
                def has_shop(f, info):
                    return any("shop" in n.get("serves", "").lower() for n in info["places"].get("npcs", []))
                g = go_to_floor_with(p, walker, travel, has_shop, "a floor with a shop")
                here = tuple(g["hero"]["tile"])
                shops = [n for n in g["places"]["npcs"] if "shop" in n.get("serves", "").lower()]
                shop = min(shops, key=lambda n: chebyshev(here, n["approach"]))
                say("  goes to %s at %s" % (shop["name"], shop["approach"]))
                # Onto the tile in front of the merchant, where customers stand: the tiles beside it are where he
                # ambles, and a hero left on one of those (or behind him) comes back beside him, not there.
                if walker.try_to(tuple(shop["approach"]), 0, 150, state=state) is None:
                    walker.to(tuple(shop["approach"]), 1, 60, state=state)
            with step("talk to the merchant and open the counter"):
                p.key("e")
                g = p.wait("the merchant's dialogue", lambda o: p.game(o) and p.game(o).get("panel") and p.game(o), 10,
                           act=lambda o: p.key("e"), every=3)
                panel = g["panel"]
                if panel.get("shop") is None and panel.get("title") != shop["name"]:
                    # E talks to the nearest townsman, and a neighbour ambling about can stand nearer than the
                    # merchant: a player closes that talk and presses on the merchant himself.
                    say("  E talked to %s, who stood nearer; presses on %s" % (panel.get("title"), shop["name"]))
                    p.key("Escape")
                    p.wait("the neighbour's talk closed", lambda o: p.game(o) and not p.game(o).get("panel"), 5)

                    def merchant_talk(o):
                        gg = p.game(o)
                        return gg and (gg.get("panel") or {}).get("title") == shop["name"] and gg

                    def press_merchant(o):
                        gg = p.game(o)
                        him = next((c for c in (gg or {}).get("creatures", []) if c.get("npc") == shop["id"]), None)
                        if him:
                            p.click_tile(gg, tuple(him["tile"]))
                    press_merchant(p.obs())
                    g = p.wait("%s's dialogue on a press" % shop["name"], merchant_talk, 10, act=press_merchant,
                               every=3)
                    panel = g["panel"]
                if panel.get("shop") is None:
                    options = panel.get("options", [])
                    say("  %s says: %s | %s" % (panel.get("title"), panel.get("text", "")[:80], options))
                    pick = next((i for i, t in enumerate(options) if re.search(r"ware|shop|trade|buy|sell", t, re.I)), 0)
                    p.key(str(pick + 1))
                    g = p.wait("the counter", lambda o: p.game(o) and (p.game(o).get("panel") or {}).get("shop") and
                               p.game(o), 10)
                say("  the counter '%s' in %s mode" % (g["panel"].get("title"), g["panel"]["shop"]))
            with step("Tab turns the counter to selling"):
                p.key("Tab")
                g = p.wait("the counter in sell mode", lambda o: p.game(o) and (p.game(o).get("panel") or {}).get(
                    "shop") == "sell" and p.game(o), 6)
            with step("sell the loot and see the gold rise"):
                if loot_item is None:
                    raise StepFailed("solo: no loot was picked up, so there is nothing to sell")
                options = g["panel"].get("options", [])
                gold_before = g["hero"]["gold"]
                pick = next((i for i, t in enumerate(options) if loot_item.lower() in t.lower()), None)
                if pick is None and g["hero"]["bag"]:
                    # A looted draught may have been drunk on the way; what else the bag holds sells as well.
                    for b in g["hero"]["bag"]:
                        pick = next((i for i, t in enumerate(options) if b["name"].lower() in t.lower()), None)
                        if pick is not None:
                            say("  '%s' is gone from the bag; sells '%s' instead" % (loot_item, b["name"]))
                            loot_item = b["name"]
                            break
                if pick is None or pick >= 9:
                    raise StepFailed("solo: the sell list does not offer '%s' on its first page: %s" % (loot_item, options))
                p.key(str(pick + 1))
                g = p.wait("the gold after selling %s" % loot_item,
                           lambda o: p.game(o) and p.game(o)["hero"]["gold"] > gold_before and p.game(o), 10)
                say("  sold %s: gold %s -> %s" % (loot_item, gold_before, g["hero"]["gold"]))
                p.key("Escape")
                p.wait("the counter closed by Escape", lambda o: p.game(o) and not p.game(o).get("panel"), 5)

        with Part(p, "the settings"), step("open the settings from the game"):
            def settings_button(o):
                return (p.widget(o, name="*settings*", kind="button") or
                        p.widget(o, text="settings", kind="button"))
            # Whatever an earlier part left open is closed first: a click on the button under an open sheet
            # would only close the sheet.
            close_what_is_open(p)
            found = wait_soft(p, "a settings button in the game", settings_button, 3)
            if not found:
                p.key("Escape")
                found = wait_soft(p, "a settings button after Escape", settings_button, 3)
            if not found:
                raise StepFailed("solo: the game shows no way to the settings (nor after Escape); last seen: %s" %
                                 summary(p.obs()))
            p.click(*centre(found["rect"]))
            p.wait("the settings sheet", lambda o: p.widget(o, name="settings-sheet") or
                   p.widget(o, name="settings-panel"), 10)
            close = p.widget(p.obs(), name="settings-close")
            if close:
                p.click(*centre(close["rect"]))
            else:
                p.key("Escape")
            p.wait("the settings closed", lambda o: not p.widget(o, name="settings-sheet") and p.game(o), 10)

        g = walker.hero(p.obs())
        kept = {k: g["hero"][k] for k in ("floor", "tile", "gold", "xp", "level")}
        kept["bag"] = sorted(b["name"] for b in g["hero"]["bag"])
        say("  leaves with %s" % kept)
        leave_world(p, step, "save by leaving the world")
        with step("quit the program"):
            p.click_widget("the back button of the list", name="character-back-button")
            p.wait("the title", lambda o: p.widget(o, name="welcome-solo-button"), 15)
            p.close_window()
            deadline = time.time() + 20
            while p.proc.poll() is None and time.time() < deadline:
                time.sleep(0.2)
            if p.proc.poll() is None:
                raise StepFailed("solo: the program did not end when its window was closed")
            if p.proc.returncode != 0:
                raise StepFailed("solo: the program ended with exit code %s when its window was closed" %
                                 p.proc.returncode)
        with step("start the program again"):
            p.start()
            p.click_widget("the Solo & Co-op play button", name="welcome-solo-button", timeout=30)
        with step("find %s in the list and enter" % hero_name):
            enter_character(p, hero_name)
            g = p.wait("the world with the hero in it", game_ready(p), 60)
            h = g["hero"]
            back = {"floor": h["floor"], "tile": h["tile"], "gold": h["gold"], "xp": h["xp"], "level": h["level"],
                    "bag": sorted(b["name"] for b in h["bag"])}
            say("  back with %s" % back)
            lost = [k for k in ("floor", "gold", "xp", "level", "bag") if back[k] != kept[k]]
            if lost or chebyshev(back["tile"], kept["tile"]) > 1:
                raise StepFailed("solo: the saved hero came back changed: left %s, found %s" % (kept, back))
        see_hud(p, step, "the HUD after the return")
        if FAILURES:
            failed = "\n".join(FAILURES)
    except StepFailed as e:
        failed = "\n".join(FAILURES + [str(e)])
    except Exception:  # noqa: BLE001 - a fault of the harness is reported as the step's failure
        failed = "the harness broke at step '%s':\n%s" % (STEPS[-1] if STEPS else "-", traceback.format_exc())
    finally:
        if failed:
            p.keep_artifacts()
        p.stop()
        shutil.rmtree(work, ignore_errors=True)
    return finish(failed)


def enter_character(p, name):
    def card_enter(o):
        if not character_list_shown(o):
            return None
        for label in p.widgets(o, "character-card-name"):
            if label.get("text") != name:
                continue
            for card in p.widgets(o, "character-card"):
                if inside(centre(label["rect"]), card["rect"]):
                    return p.widget(o, name="character-card-enter", within=card["rect"])
        return None
    enter = p.wait("the card of %s with its enter button" % name, card_enter, 30)
    p.click(*centre(enter["rect"]))


def finish(failed):
    if failed:
        print("JOURNEY FAILED at step %d (%s): %s" % (len(STEPS), STEPS[-1] if STEPS else "-", failed), flush=True)
        return 1
    print("JOURNEY PASSED: %d steps" % len(STEPS), flush=True)
    return 0


# ---------------------------------------------------------------- the online journey


def held_ports(n):
    """Ports where nothing listens, each held bound (never listening) by this process until the sockets
    are closed: a connection there is refused, and no program on the machine can listen there or take
    one for the source end of its connection meanwhile, as it could a port picked and let go."""
    held = []
    for _ in range(n):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        held.append(s)
    return held, [s.getsockname()[1] for s in held]


SERVER_STARTED = re.compile(r"server started tcp=(\d+) ws=(\d+) http=(\d+)")


def start_server(build, work, ports=(0, 0, 0), extra=(), timeout=60, held_for=60):
    """Starts the server on the data of `work`, its output added to work/server.log; returns the process
    and its (tcp, ws, http) ports as it reports them.

    A first start takes ports the system hands out as the server listens (0): a port picked beforehand
    and let go could be taken by anything else on the machine before the server binds it, which a run
    beside other tests saw. A restart needs the ports the programs know; while it was down one of them
    may be held for a while as the source end of some other connection, so a start that could not
    listen is tried again for `held_for` seconds."""
    path = os.path.join(work, "server.log")
    give_up = time.time() + held_for
    while True:
        start = os.path.getsize(path) if os.path.exists(path) else 0
        with open(path, "a") as log:
            proc = subprocess.Popen(
                [os.path.join(build, "bin", "quillmoor-server"), "--data-dir", os.path.join(work, "server-data"),
                 "--tcp-port", str(ports[0]), "--ws-port", str(ports[1]), "--http-port", str(ports[2]),
                 "--no-relay", "--fast-password-hashing", "--step-report-seconds", "0"] + list(extra),
                stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.time() + timeout
        while True:
            with open(path, "rb") as f:
                f.seek(start)
                text = f.read().decode("utf-8", "replace")
            m = SERVER_STARTED.search(text)
            if m:
                return proc, tuple(int(g) for g in m.groups())
            if proc.poll() is not None:
                break
            if time.time() > deadline:
                proc.kill()
                proc.wait()
                raise StepFailed("the server did not start within %d s: %s" % (timeout, text[-800:]))
            time.sleep(0.2)
        if "address already in use" in text and time.time() < give_up:
            say("  the server's ports %s are held elsewhere for now; it starts again in a second" % (ports,))
            time.sleep(1)
            continue
        raise StepFailed("the server did not start: %s" % text[-800:])


def sign_up(p, step, user):
    """Registers an account on the server's sign-in page and comes to the character list."""
    with step("%s: sign up" % p.label):
        p.wait("the sign-in page", lambda o: p.widget(o, name="auth-username"), 20)
        if not p.widget(p.obs(), name="auth-email"):
            p.click_widget("the Register button", name="auth-to-register")
            p.wait("the register form", lambda o: p.widget(o, name="auth-email"), 10)
        for field, text in (("auth-username", user), ("auth-password", "a long journey password"),
                            ("auth-email", user + "@example.com"),
                            ("auth-email-retype", user + "@example.com")):
            p.click_widget("the field %s" % field, name=field)
            p.type(text)
        p.click_widget("the submit button", name="auth-submit")
        o = p.wait("the world list or the character list",
                   lambda o: p.widget(o, name="world-row") or character_list_shown(o), 30)
        row = p.widget(p.obs(), name="world-row")
        if row and not character_list_shown(p.obs()):
            p.click(*centre(row["rect"]))
        p.wait("the character list", character_list_shown, 30)


def online(args):
    work = tempfile.mkdtemp(prefix="quill-journey-online-")
    # The server serves no relay; the players look for one on ports of their
    # own, where nothing listens, never on the defaults another server on
    # this machine may hold.
    relay_held, (relay_tcp, relay_ws) = held_ports(2)
    relay = {"QUILLMOOR_RELAY_TCP_PORT": str(relay_tcp), "QUILLMOOR_RELAY_WS_PORT": str(relay_ws)}
    players = [
        Player("ada", args.build, work, args.artifacts,
               env=dict(relay, QUILLMOOR_SIM_TRANSPORT="websocket"), log=say),
        Player("bram", args.build, work, args.artifacts,
               env=dict(relay, QUILLMOOR_SIM_TRANSPORT="tcp"), log=say),
    ]
    server = None
    failed = None
    try:
        server, (_, _, http) = start_server(args.build, work)
        for p in players:
            p.extra_env["QUILLMOOR_ACCOUNT_ORIGIN"] = "http://127.0.0.1:%d" % http
        for p in players:
            step = Steps(p)
            user = p.label + "journey"
            with step("%s: the title screen" % p.label):
                p.start()
                p.click_widget("the Multiplayer button", name="welcome-multiplayer-button", timeout=30)
            sign_up(p, step, user)
            create_character(p, step, p.label.capitalize() + " Online", None)
            g = enter_world(p, step, "%s: enter the online world" % p.label)
        for p in players:
            with Part(p, "the HUD online"):
                see_hud(p, Steps(p), "%s: the HUD online" % p.label)
        speaker, listener = players
        line = "Well met at the gate"
        with Part(speaker, "the chat line said"), Steps(speaker)("%s says a line in chat" % speaker.label):
            chat = speaker.widget(speaker.obs(), name="game-chat-button")
            if chat:
                speaker.click(*centre(chat["rect"]))
            else:
                speaker.key("Return")
            def entry_or_terms(o):
                return speaker.widget(o, name="game-chat-entry") or speaker.widget(o, name="chat-terms-agree")
            shown = speaker.wait("the chat line field", entry_or_terms, 8)
            if shown.get("name") == "chat-terms-agree":
                # The first line asks the player to accept the chat's rules.
                speaker.click(*centre(shown["rect"]))
                speaker.wait("the chat line field", lambda o: speaker.widget(o, name="game-chat-entry"), 8)
            speaker.type(line)
            speaker.key("Return")
            # The first line of an account asks the player to accept the chat's rules.
            def terms_or_sent(o):
                agree = speaker.widget(o, name="chat-terms-agree")
                if agree:
                    return agree
                if not speaker.widget(o, name="game-chat-entry"):
                    return {"name": "sent"}
                return None
            asked = speaker.wait("the chat rules or the line sent", terms_or_sent, 8)
            if asked.get("name") == "chat-terms-agree":
                speaker.click(*centre(asked["rect"]))
        for p in players:
            with Part(p, "the chat line shown"), Steps(p)("%s shows the chat line" % p.label):
                def shown(o):
                    g = p.game(o)
                    if not g:
                        return None
                    said = [c["text"] for c in g.get("chat", [])]
                    said += [c.get("says", "") for c in g.get("creatures", [])] + [g["hero"].get("says", "")]
                    bubbles = [c.get("says", "") for c in g["creatures"]] + [g["hero"].get("says", "")]
                    if g.get("messages_clipped") and not any(line in b for b in bubbles):
                        return None
                    return any(line in s for s in said)
                p.wait("the line '%s' on the screen" % line, shown, 15)
        if FAILURES:
            failed = "\n".join(FAILURES)
    except StepFailed as e:
        failed = "\n".join(FAILURES + [str(e)])
    except Exception:  # noqa: BLE001
        failed = "the harness broke at step '%s':\n%s" % (STEPS[-1] if STEPS else "-", traceback.format_exc())
    finally:
        for p in players:
            if failed:
                p.keep_artifacts()
            p.stop()
        if server is not None:
            server.terminate()
            try:
                server.wait(15)
            except subprocess.TimeoutExpired:
                server.kill()
        for s in relay_held:
            s.close()
        if failed and os.path.exists(os.path.join(work, "server.log")):
            shutil.copy(os.path.join(work, "server.log"), os.path.join(args.artifacts, "server.log"))
        shutil.rmtree(work, ignore_errors=True)
    return finish(failed)


# ---------------------------------------------------------------- the quest journey


def quests(args):
    """A newcomer of Quill Watch talks to the quest master, takes two quests from the board, sees the hunt in
    the HUD and the talk's mark on the minimap, and opens the chronicle by its key."""
    work = tempfile.mkdtemp(prefix="quill-journey-quests-")
    p = Player("quests", args.build, work, args.artifacts, log=say)
    step = Steps(p)
    walker = Walker(p)
    travel = Travel()
    failed = None
    try:
        with step("the title screen"):
            p.start()
            p.wait("the title with its buttons", lambda o: p.widget(o, name="welcome-solo-button"), 30)
            p.click_widget("the Solo & Co-op play button", name="welcome-solo-button")
        with step("a character of Quill Watch"):
            p.wait("the character list", character_list_shown, 30)
            p.click_widget("the create button", name="character-create-button")
            p.wait("the create dialog", lambda o: p.widget(o, name="create-name-field"), 15)
            p.click_widget("the name field", name="create-name-field")
            p.key("ctrl+a")
            p.type("Wanderer Ysolt")
            p.wait("the typed name",
                   lambda o: (p.widget(o, name="create-name-field") or {}).get("text") == "Wanderer Ysolt", 10)
            p.click_widget("the create button of the dialog", name="create-submit")
            p.wait("the residency picker", lambda o: p.widget(o, name="residency-card-mainland"), 20)
            p.click_widget("the Quill Watch card", name="residency-card-mainland")
            time.sleep(0.4)
            p.click_widget("the residency's confirm button", name="residency-confirm")
        g = enter_world(p, step, "enter the world")
        travel.note(g)
        with step("walk to the quest master"):
            def has_master(f, info):
                return any(n.get("serves") == "questBoard" and n["name"] == "Dezodu"
                           for n in info["places"].get("npcs", []))
            g = go_to_floor_with(p, walker, travel, has_master, "Dezodu's floor")
            master = next(n for n in g["places"]["npcs"] if n["name"] == "Dezodu")
            walker.to(tuple(master["approach"]), 1, 120)
        with step("talk to him"):
            p.key("e")
            g = p.wait("his dialogue", lambda o: p.game(o) and (p.game(o).get("panel") or {}).get("dialogue") and
                       p.game(o), 10, act=lambda o: p.key("e"), every=3)
            panel = g["panel"]
            say("  %s says: %s" % (panel["dialogue"], panel["text"]))
            if "Wanderer Ysolt" not in panel["text"]:
                raise StepFailed("quests: the master does not call the hero by name: %s" % panel["text"])
            options = panel["options"]
            pick = next((i for i, t in enumerate(options) if "board" in t.lower()), None)
            if pick is None:
                raise StepFailed("quests: the dialogue offers no board: %s" % options)
            p.key(str(pick + 1))
            g = p.wait("the board", lambda o: p.game(o) and "Contracts" in (p.game(o).get("panel") or {}).get(
                "text", "") and p.game(o), 10)
        for title, quest in (("Rats in the Moss", "rat_trouble"), ("A Word with Ulf", "meet_ulf")):
            with step("take '%s' from the board" % title):
                def row(o):
                    g = p.game(o)
                    panel = (g or {}).get("panel") or {}
                    for i, t in enumerate(panel.get("options", [])):
                        if title in t:
                            return str(i + 1)
                    return None
                digit = row(p.obs())
                if digit is None:
                    p.key("Tab")
                    digit = p.wait("'%s' on the Quests pane" % title, row, 6)
                p.key(digit)
                p.wait("the board telling the quest taken", lambda o: p.game(o) and "Quest accepted" in (
                    p.game(o).get("panel") or {}).get("text", ""), 8)
        with step("the hunt in the HUD"):
            p.key("Escape")
            g = p.wait("the rats' chip", lambda o: p.game(o) and any(
                h["quest"] == "rat_trouble" for h in p.game(o).get("hunts", [])) and p.game(o), 8)
            say("  the HUD counts %s" % [(h["quarry"], h["text"]) for h in g["hunts"]])
        with step("the talk's mark on the minimap"):
            g = p.wait("the mark at Ulf", lambda o: p.game(o) and any(
                m["quest"] == "meet_ulf" for m in p.game(o).get("quest_marks", [])) and p.game(o), 8)
            mark = next(m for m in g["quest_marks"] if m["quest"] == "meet_ulf")
            ulf = next((n for n in g["places"]["npcs"] if n["id"] == "ulf"), None)
            say("  the minimap marks %s at %s (Ulf stands at %s)" % (mark["label"], mark["tile"],
                                                                     ulf and ulf["tile"]))
            if ulf is None or chebyshev(mark["tile"], ulf["tile"]) > 1:
                raise StepFailed("quests: the talk's mark is not where Ulf stands")
            p.click_widget("the minimap's button", name="minimap")
            p.wait("the minimap opened", lambda o: (p.widget(o, name="minimap") or {}).get("rect", [0, 0, 0, 0])[2] >
                   60, 8)
            time.sleep(0.6)
            p.shot("minimap-with-the-mark")
        with step("J opens the chronicle"):
            p.key("j")
            p.wait("the chronicle", lambda o: p.game(o) and p.game(o).get("chronicle"), 6)
            time.sleep(0.4)
            p.shot("chronicle")
            p.key("j")
            p.wait("the chronicle closed", lambda o: p.game(o) and not p.game(o).get("chronicle"), 6)
    except StepFailed as e:
        failed = str(e)
    except Exception:  # noqa: BLE001 - a fault of the harness is reported as the step's failure
        failed = "the harness broke at step '%s':\n%s" % (STEPS[-1] if STEPS else "-", traceback.format_exc())
    finally:
        if failed:
            p.keep_artifacts()
        p.stop()
        shutil.rmtree(work, ignore_errors=True)
    return finish(failed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mode", choices=["solo", "online", "quests"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--keep-going", action="store_true",
                        help="go on past a failed part of the journey that later parts do not need")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    global KEEP_GOING
    KEEP_GOING = args.keep_going
    args.artifacts = os.path.abspath(args.artifacts)
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts, exist_ok=True)
    for tool in ("xdotool", "import", "Xvfb"):
        if shutil.which(tool) is None:
            print("journey: %s is missing (scripts/install-deps installs it)" % tool)
            return 1
    if args.mode == "quests":
        return quests(args)
    return solo(args) if args.mode == "solo" else online(args)


if __name__ == "__main__":
    sys.exit(main())
