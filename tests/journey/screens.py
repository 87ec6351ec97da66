"""The economy's screens on the real program through a real server: two
players sign up and form a party that their server's restart ends, one
sells and buys at a vendor, forges a sword at the
Holy Forge's crucible, binds a rite into it at an Occultist, salvages an
item, lists it on the Auction House where the other buys it, the two trade,
and a boss's chest is opened. Every input is a key press or a click through
the X server; the painted screens' controls are found by name in the
program's observation file. A picture of each screen is kept.

Both players are administrators of their server, so the goods, the gold
and the boss come by chat command rather than by hours of play; every
screen is then worked by hand."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journey as J  # noqa: E402
from journey import Steps, Walker, create_character, enter_world, fight, say, sign_up, wait_soft  # noqa: E402
from player import Player, StepFailed, centre, chebyshev, summary, walkable  # noqa: E402

# What a first-tier sword asks at the crucible and a first rite at the
# Occultist, as the catalog has them: item class ids and counts.
CRAFT = [(10021, 6), (10001, 14), (10004, 7), (10007, 7)]
INFUSE = [(10014, 1), (10017, 1), (8536, 2)]
RITE = 10103
IRON_SHORTSWORD = "Iron Shortsword"
# The name the bag shows it by.
SHORTSWORD = "Shortsword"
# A platinum coin is worth a hundred gold.
PLATINUM_COIN = 2155
# The boss called up for its chest: of the bosses the catalog has, the one
# with the least life and armour, so a starter bow fells it soonest (the
# Plague Bat's 900 life behind 24 armour took two minutes a fight, and a
# fight that left no chest was fought again). Its chest is rolled from the
# same loot rows as the bat's.
GALLOWS_CROW = 1264


def chat_lines(g):
    """The chat's last lines as the HUD keeps them: text and age on the chat's own clock."""
    return [(c["text"], c.get("age", 0)) for c in (g or {}).get("chat", [])]


def lines_since(before, now):
    """The texts of `now` that were not yet in `before`.

    The chat only appends (its oldest lines fall off the front), so `now` is
    a run of `before`'s last lines followed by the new ones. Ages count on
    the chat's clock, which moves a frame at a time: a line can look older
    than the wall time since it came, so ages are compared only with each
    other. A run is the old one when every line of it has the same text as
    the old line and its age grew by one and the same amount; repeated
    texts (the same grant twice) then still tell old from new."""
    for k in range(min(len(before), len(now)), 0, -1):
        old, kept = before[-k:], now[:k]
        if all(a[0] == b[0] for a, b in zip(old, kept)):
            grown = [b[1] - a[1] for a, b in zip(old, kept)]
            if min(grown) >= -0.001 and max(grown) - min(grown) < 0.05:
                return [t for t, _ in now[k:]]
    return [t for t, _ in now]


def chat(p, line, expect=None, timeout=10):
    """Says a line in chat as a player does: the chat button or Enter, the line typed, Enter."""
    o = p.obs()
    button = p.widget(o, name="game-chat-button")
    if button:
        p.click(*centre(button["rect"]))
    else:
        p.key("Return")

    def entry_or_terms(o):
        return p.widget(o, name="game-chat-entry") or p.widget(o, name="chat-terms-agree")
    shown = p.wait("the chat line field", entry_or_terms, 8)
    if shown.get("name") == "chat-terms-agree":
        p.click(*centre(shown["rect"]))
        p.wait("the chat line field", lambda o: p.widget(o, name="game-chat-entry"), 8)
    before = chat_lines(p.game(p.obs()))
    p.type(line)
    p.key("Return")
    if expect is None:
        asked = wait_soft(p, "the chat rules", lambda o: p.widget(o, name="chat-terms-agree"), 1.5)
        if asked:
            p.click(*centre(asked["rect"]))
        return None

    def answered(o):
        g = p.game(o)
        if not g:
            return None
        # Only a line that came after this one was said answers it.
        return next((t for t in lines_since(before, chat_lines(g)) if re.search(expect, t, re.I)), None)

    # The chat's rules may still ask to be agreed to before the line goes out:
    # agreed to as they come, while the answer is awaited.
    def agree(o):
        asked = p.widget(o, name="chat-terms-agree")
        if asked:
            p.click(*centre(asked["rect"]))
    got = p.wait("the answer to '%s'" % line, answered, timeout, act=agree, every=0.3)
    say("  %s: '%s' -> %s" % (p.label, line, got))
    return got


def bag_index(g, name):
    for i, b in enumerate(g["hero"]["bag"]):
        if b["name"] == name:
            return i
    return None


def bag_count(g, item_id):
    return sum(b["count"] for b in g["hero"]["bag"] if b["id"] == item_id)


def npc_serving(g, serves):
    here = tuple(g["hero"]["tile"])
    found = [n for n in g["places"].get("npcs", []) if n.get("serves") == serves]
    return min(found, key=lambda n: chebyshev(here, n["approach"])) if found else None


def go_to_npc(p, walker, floor, tile, serves):
    """To the named service: a jump by command to the floor and on to whoever serves it, the last steps on foot."""
    g = walker.hero(p.obs())
    if g["hero"]["floor"] != floor or chebyshev(tuple(g["hero"]["tile"]), tile) > 12:
        # A townsman or the other player may stand on the tile: the next one along then.
        for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (-1, -1)):
            got = chat(p, "/tp %d %d %d" % (tile[0] + dx, tile[1] + dy, floor), expect=r"Teleported|blocked")
            if re.search("Teleported", got or "", re.I):
                break
        else:
            raise StepFailed("%s: every tile about %s on floor %d is blocked" % (p.label, tile, floor))
        p.wait("the hero on floor %d" % floor, lambda o: p.game(o) and p.game(o)["hero"]["floor"] == floor, 15)
        time.sleep(1.0)
    g = walker.hero(p.fresh())
    npc = npc_serving(g, serves)
    if npc is None:
        raise StepFailed("%s: nobody on floor %d serves %s; last seen: %s" % (p.label, floor, serves, summary(p.obs())))
    # E speaks to whoever stands nearest: the hero stands beside the NPC on the
    # side away from its neighbours.
    grid = p.floor_grid(floor)
    others = [tuple(n["tile"]) for n in g["places"].get("npcs", []) if n["id"] != npc["id"]]
    taken = {tuple(c["tile"]) for c in g["creatures"] if c["kind"] == "player"}
    x, y = npc["tile"]
    around = [(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)
              if (dx or dy) and walkable(grid, x + dx, y + dy) and (x + dx, y + dy) not in taken]
    goal = max(around, key=lambda t: min([chebyshev(t, o) for o in others] or [99])) if around else tuple(npc["approach"])
    # Some stand well inside their house (the Occultist's walk from the
    # square took eighteen seconds): the jump goes on to the tile beside them,
    # and the hero walks only when that tile is refused.
    if chebyshev(tuple(g["hero"]["tile"]), goal) > 4:
        chat(p, "/tp %d %d %d" % (goal[0], goal[1], floor), expect=r"Teleported|blocked")
        time.sleep(1.0)
    started = time.time()
    # The townsfolk amble a tile about their home, onto the tile chosen beside them too: a step off it does.
    if walker.try_to(goal, 0, 40) is None:
        walker.to(goal, 1, 30)
    say("  %s: beside %s after a walk of %.1f s" % (p.label, serves, time.time() - started))
    return npc


def talk(p, pick_pattern, opened, what):
    """E beside an NPC, then the dialogue's option that opens its screen, by its number key."""
    asked = time.time()
    p.key("e")

    def panel_or_screen(o):
        g = p.game(o)
        if opened(o):
            return "screen"
        return g and g.get("panel") and "panel"
    got = p.wait("%s's dialogue" % what, panel_or_screen, 10, act=lambda o: p.key("e"), every=3)
    if got == "panel":
        options = p.game(p.obs())["panel"].get("options", [])
        pick = next((i for i, t in enumerate(options) if re.search(pick_pattern, t, re.I)), None)
        if pick is None:
            raise StepFailed("%s: %s offers no way to its screen: %s" % (p.label, what, options))
        say("  %s: picks '%s' (the dialogue came in %.1f s)" % (what, options[pick], time.time() - asked))
        p.key(str(pick + 1))
        p.wait("%s's screen" % what, opened, 10)


def shown_control(p, name):
    return lambda o: p.control(o, name)


def screens(args):
    work = tempfile.mkdtemp(prefix="quill-journey-screens-")
    # No relay is served; the players look for one where nothing listens,
    # never on the defaults another server on this machine may hold.
    relay_held, (relay_tcp, relay_ws) = J.held_ports(2)

    def start_server(admins=(), ports=(0, 0, 0)):
        """The server; an account is made an administrator when the server starts, so the two sign up first."""
        words = []
        for name in admins:
            words += ["--admin", name]
        return J.start_server(args.build, work, ports, words)
    server = None
    env = {"QUILLMOOR_SIM_TRANSPORT": "tcp",
           "QUILLMOOR_RELAY_TCP_PORT": str(relay_tcp), "QUILLMOOR_RELAY_WS_PORT": str(relay_ws)}
    ada = Player("ada", args.build, work, args.artifacts, env=env, log=say)
    bram = Player("bram", args.build, work, args.artifacts, env=env, log=say)
    players = [ada, bram]
    failed = None
    try:
        server, ports = start_server()
        for p in (ada, bram):
            p.extra_env["QUILLMOOR_ACCOUNT_ORIGIN"] = "http://127.0.0.1:%d" % ports[2]
        names = {}
        for p in players:
            step = Steps(p)
            with step("%s: the title screen" % p.label):
                p.start()
                p.click_widget("the Multiplayer button", name="welcome-multiplayer-button", timeout=30)
            sign_up(p, step, p.label + "screens")
            names[p.label] = p.label.capitalize() + "wen"
            create_character(p, step, names[p.label], None)
            enter_world(p, step, "%s: enter the online world" % p.label)
        step_a, step_b = Steps(ada), Steps(bram)

        # ---- a party of the two, which the server's restart below ends: a
        # server keeps no parties over a restart, so neither screen may show it after
        with step_a("ada: invite bram to a party"):
            g = ada.game(ada.fresh())
            other = next((c for c in g["creatures"] if c["kind"] == "player"), None)
            if other is None:
                raise StepFailed("ada: bram is not in view; last seen: %s" % summary(ada.obs()))
            ada.click(*ada.tile_point(g, other["tile"]), button=3)
            ada.click_control("the menu's Invite row", "player-action-invite-to-party")
        with step_b("bram: accept the party"):
            bram.click_widget("the invitation's Accept", name="game-party-invite-accept", timeout=15)
            for p in players:
                p.wait("the party on %s's screen" % p.label, lambda o, p=p: p.widget(o, name="game-party-hud"), 10)
            ada.shot("the-party-of-two")
            bram.shot("the-party-of-two")
        with step_a("the server restarts with both as its administrators"):
            server.terminate()
            server.wait(15)
            # On the ports the programs know, to find it again by themselves.
            server, _ = start_server(["adascreens", "bramscreens"], ports)
            # Both screens are watched for the lost link at once: one player's
            # may show and be mended while the other's alone was watched.
            lost = set()
            deadline = time.time() + 6
            while len(lost) < len(players) and time.time() < deadline:
                lost.update(p.label for p in players if p.widget(p.obs(), name="connection-lost-overlay"))
                time.sleep(0.15)
            for p in players:
                # The clients find the server again on their own and are back in the world.
                say("  %s: %s" % (p.label, "the link was lost" if p.label in lost else "no lost link was shown"))
                p.wait("the world again", lambda o, p=p: p.game(o) and not p.widget(o, name="connection-lost-overlay"), 60)
            for p in players:
                p.wait("the old party gone from %s's screen" % p.label,
                       lambda o, p=p: p.game(o) and not p.widget(o, name="game-party-hud"), 15)
                p.shot("no-party-after-the-restart")
            time.sleep(2)
        walk_a, walk_b = Walker(ada), Walker(bram)

        # ---- the vendor: a sale, then a purchase, at Hallvard's counter in Kaldvik
        with step_a("ada: goods to sell"):
            chat(ada, "/item '%s' 2" % IRON_SHORTSWORD, expect="Granted 2")
            ada.wait("two shortswords in the bag",
                     lambda o: ada.game(o) and sum(b["count"] for b in ada.game(o)["hero"]["bag"]
                                                   if b["name"] == SHORTSWORD) >= 2, 10)
        with step_a("ada: to the vendor and his counter"):
            go_to_npc(ada, walk_a, 300, (97, 104), "shopUlf")
            talk(ada, r"ware|shop|buy|sell", lambda o: ada.control(o, "shop-tab-buy"), "the vendor")
        with step_a("ada: the sell tab and a sale"):
            ada.click_control("the sell tab", "shop-tab-sell")
            ada.wait("the counter selling", lambda o: (ada.game(o).get("panel") or {}).get("shop") == "sell", 6)
            g = ada.game(ada.fresh())
            index = bag_index(g, SHORTSWORD)
            gold = g["hero"]["gold"]
            ada.click_control("the shortsword's tile", "shop-sell-%d" % index)
            g = ada.wait("gold for the shortsword", lambda o: ada.game(o) and ada.game(o)["hero"]["gold"] > gold and
                         ada.game(o), 10)
            say("  sold: gold %d -> %d" % (gold, g["hero"]["gold"]))
        with step_a("ada: the buy tab and a purchase"):
            ada.click_control("the buy tab", "shop-tab-buy")
            card = ada.wait("an offer's card", shown_control(ada, "shop-card-*"), 6)
            item = int(card["name"].rsplit("-", 1)[1])
            g = ada.game(ada.obs())
            gold, held = g["hero"]["gold"], bag_count(g, item)
            ada.click(*centre(card["rect"]))
            dialog = wait_soft(ada, "a dialog of the purchase", shown_control(ada, "shop-dialog-buy"), 1.5)
            if dialog:
                ada.click(*centre(dialog["rect"]))
            g = ada.wait("the bought item", lambda o: ada.game(o) and ada.game(o)["hero"]["gold"] < gold and
                         ada.game(o), 10)
            say("  bought item %d: gold %d -> %d, held %d -> %d" % (item, gold, g["hero"]["gold"], held,
                                                                   bag_count(g, item)))
            ada.key("Escape")
            ada.wait("the counter closed", lambda o: not ada.control(o, "shop-tab-buy"), 6)

        # ---- the Holy Forge: a sword forged at the crucible
        with step_a("ada: the forge's materials"):
            chat(ada, "/rites", expect="codex holds")
            chat(ada, "/item %d 500" % PLATINUM_COIN, expect="Granted")
        with step_a("ada: to the forge keeper"):
            go_to_npc(ada, walk_a, 300, (103, 104), "holyForge")
        forged = None
        # Half of all forgings fail: eight tries all failed once in some
        # two hundred and fifty runs (a loaded full run saw it); sixteen
        # leave it to one in some sixty-five thousand, and the second try
        # still is the usual last.
        for attempt in range(16):
            with step_a("ada: the materials into the crucible (try %d)" % (attempt + 1)):
                # A failed forging burns what was offered: each try brings its own, granted by chat
                # while the forge is closed.
                for item_id, count in CRAFT:
                    chat(ada, "/item %d %d" % (item_id, count + 1), expect="Granted")
                talk(ada, r"forge|craft|crucible", shown_control(ada, "holy-forge-panel"), "the forge keeper")
                g = ada.game(ada.fresh())
                for item_id, count in CRAFT:
                    i = next(k for k, b in enumerate(g["hero"]["bag"]) if b["id"] == item_id)
                    # A right click lays a whole stack in.
                    ada.click_control("the satchel tile of %d" % item_id, "holy-forge-bag-%d" % i, button=3)
                ada.click_control("the sword chip", "forge-craft-class-sword")
            with step_a("ada: kindle the crucible (try %d)" % (attempt + 1)):
                before = chat_lines(ada.game(ada.obs()))
                ada.click_control("the kindle button", "holy-forge-kindle")

                def told(o):
                    g = ada.game(o)
                    return next((t for t in lines_since(before, chat_lines(g)) if re.search(r"^Forged|forging failed", t)),
                                None)
                outcome = ada.wait("the forging's outcome", told, 30)
                say("  %s" % outcome)
            if outcome.startswith("Forged"):
                forged = True
                break
            ada.click_control("the empty button", "holy-forge-empty")
            time.sleep(0.5)
            ada.click_control("the forge's close button", "holy-forge-close")
            ada.wait("the forge closed", lambda o: not ada.control(o, "holy-forge-panel"), 6)
        if not forged:
            raise StepFailed("ada: sixteen forgings failed")
        ada.click_control("the forge's close button", "holy-forge-close")
        ada.wait("the forge closed", lambda o: not ada.control(o, "holy-forge-panel"), 6)

        # ---- the Occultist: a rite bound into the sword
        with step_a("ada: the infusion's materials"):
            for item_id, count in INFUSE:
                chat(ada, "/item %d %d" % (item_id, count + 1), expect="Granted")
        with step_a("ada: to the Occultist"):
            go_to_npc(ada, walk_a, 300, (114, 111), "occultist")
            talk(ada, r"rite|infus|bind|occult", shown_control(ada, "occultist-panel"), "the Occultist")
        with step_a("ada: choose the sword and the rite"):
            ada.click_control("the forged sword's tile", "forge-infuse-item-*")
            # The rites stand under their land's tab.
            for tab in ada.controls(ada.fresh(), "forge-infuse-land-*"):
                if ada.control(ada.obs(), "forge-rite-%d" % RITE):
                    break
                ada.click(*centre(tab["rect"]))
                time.sleep(0.6)
            ada.click_control("the rite's tile", "forge-rite-%d" % RITE)
        with step_a("ada: infuse"):
            ada.click_control("the Infuse button", "forge-infuse-button")
            # The bound rite stands among the sword's rites.
            ada.wait("the rite bound into the sword", shown_control(ada, "forge-infuse-bound-%d" % RITE), 20)
            ada.key("Escape")
            ada.wait("the Occultist closed", lambda o: not ada.control(o, "occultist-panel"), 6)

        # ---- salvage: the other shortsword broken down at the Greedy Goblin
        with step_a("ada: to the Greedy Goblin"):
            go_to_npc(ada, walk_a, 300, (100, 106), "salvageMachine")
            talk(ada, r"salvag|scrap|break", shown_control(ada, "salvage-salvage"), "the Greedy Goblin")
        with step_a("ada: mark a shortsword and salvage it"):
            g = ada.game(ada.fresh())
            index = bag_index(g, SHORTSWORD)
            if index is None:
                raise StepFailed("ada: no shortsword left to salvage; bag %s" % [b["name"] for b in g["hero"]["bag"]])
            ada.click_control("the shortsword's tile", "salvage-tile-%d" % index)
            ada.click_control("the salvage button", "salvage-salvage")
            ada.wait("what the salvage gave", shown_control(ada, "salvage-collect"), 20)
        with step_a("ada: collect the salvage"):
            ada.click_control("the collect button", "salvage-collect")
            ada.key("Escape")

        # ---- the Auction House: ada lists the first thing her bag holds, bram buys it
        with step_a("ada: to the Auctioneer and the Auction House"):
            go_to_npc(ada, walk_a, 101, (99, 100), "marketplace")
            talk(ada, r"market|auction|trade", shown_control(ada, "market-tab-market"), "the Auctioneer")
        with step_a("ada: list an item from the bag"):
            ada.click_control("the My Offers tab", "market-tab-mine")
            ada.click_control("the list-from-bag button", "market-list-from-bag")
            ada.click_control("an item to list", "market-picker-0")
            ada.click_control("the price field", "market-create-price")
            ada.key("ctrl+a", "BackSpace", "BackSpace", "BackSpace", "BackSpace")
            ada.type("40")
            ada.click_control("the post button", "market-create-confirm")
            ada.wait("ada's offer among her offers", lambda o: ada.control(o, "market-tab-mine"), 10)
            time.sleep(1.0)
        with step_b("bram: gold, then to the Auctioneer"):
            chat(bram, "/item %d 2" % PLATINUM_COIN, expect="Granted")
            go_to_npc(bram, walk_b, 101, (99, 101), "marketplace")
            talk(bram, r"market|auction|trade", shown_control(bram, "market-tab-market"), "the Auctioneer")
        with step_b("bram: the offer's row and its buy button"):
            # Quill Coins head the list whether offered or not; the goods on
            # offer follow it, and ada's is the only one.
            rows = bram.controls(bram.wait("the goods on the market",
                                           lambda o: len(bram.controls(o, "market-row-*")) > 1 and o, 10),
                                 "market-row-*")
            bram.click(*centre(rows[-1]["rect"]))
            bram.click_control("the sell offer's Buy button", "market-book-sell-0")
        with step_b("bram: confirm the purchase"):
            g = bram.game(bram.obs())
            gold = g["hero"]["gold"]
            bram.click_control("the fill dialog's Buy", "market-fill-confirm")
            bram.wait("the gold paid", lambda o: bram.game(o) and bram.game(o)["hero"]["gold"] < gold, 15)
        with step_b("bram: the mailbox and the parcel collected"):
            # The parcel may join a stack the bag holds already: the things held are counted.
            held = sum(b["count"] for b in bram.game(bram.obs())["hero"]["bag"])
            bram.click_control("the Mailbox tab", "market-tab-mailbox")
            bram.click_control("the parcel's collect button", "market-collect-*")
            bram.wait("the parcel in the bag", lambda o: bram.game(o) and
                      sum(b["count"] for b in bram.game(o)["hero"]["bag"]) > held, 15)
            bram.key("Escape")
        with step_a("ada: the Auction House closed"):
            ada.key("Escape")
            ada.wait("the Auction House closed", lambda o: not ada.control(o, "market-tab-market"), 6)

        # ---- a trade between the two: bram's purchase back to ada for gold
        with step_a("ada: the action menu on bram"):
            g = ada.game(ada.fresh())
            other = next((c for c in g["creatures"] if c["kind"] == "player"), None)
            if other is None:
                raise StepFailed("ada: bram is not in view; last seen: %s" % summary(ada.obs()))
            ada.click(*ada.tile_point(g, other["tile"]), button=3)
            ada.click_control("the menu's Trade row", "player-action-trade")
        with step_b("bram: accept the trade"):
            bram.click_control("the trade invitation's Accept", "trade-invite-accept", timeout=15)
            bram.wait("the trade window", shown_control(bram, "trade-confirm"), 10)
            ada.wait("the trade window", shown_control(ada, "trade-confirm"), 10)
        with step_b("bram: offer an item"):
            bram.click_control("bram's first bag tile", "trade-own-0")
            ada.wait("bram's offer on ada's side", shown_control(ada, "trade-partner-0"), 10)
        with step_a("ada: gold offered for it"):
            gold_a = ada.game(ada.obs())["hero"]["gold"]
            gold_b = bram.game(bram.obs())["hero"]["gold"]
            ada.click_control("the gold row's plus", "trade-gold-plus")
            ada.wait("the gold dialog", shown_control(ada, "trade-gold-offer"), 6)
            ada.type("25")
            ada.click_control("the gold dialog's Offer", "trade-gold-offer")
            ada.wait("the gold dialog closed", lambda o: not ada.control(o, "trade-gold-offer"), 6)
            # Both sides see the new offer before anyone confirms it.
            time.sleep(1.0)
            bram.shot("ada-s-gold-offered")
        with step_a("ada: both confirm"):
            held_a = sum(b["count"] for b in ada.game(ada.obs())["hero"]["bag"])
            ada.click_control("ada's confirm", "trade-confirm")
            time.sleep(0.8)
            bram.click_control("bram's confirm", "trade-confirm")
            ada.wait("the traded item in ada's bag",
                     lambda o: ada.game(o) and sum(b["count"] for b in ada.game(o)["hero"]["bag"]) > held_a, 15)
            ada.wait("ada's purse 25 gold lighter", lambda o: ada.game(o) and ada.game(o)["hero"]["gold"] == gold_a - 25, 10)
        with step_b("bram: after the trade"):
            bram.wait("the trade window closed", lambda o: not bram.control(o, "trade-confirm"), 10)
            bram.wait("bram's purse 25 gold heavier", lambda o: bram.game(o) and bram.game(o)["hero"]["gold"] == gold_b + 25, 10)

        # ---- a boss chest: a boss called up outside the gates, slain, its chest opened
        def strong_enough(p):
            """Three hundred levels by command, their cards closed; answers the class the world drew for the hero."""
            chat(p, "/levelup 300", expect="level")
            # Each level's news comes as a card to be read and closed.
            for _ in range(40):
                card = wait_soft(p, "a level's card", lambda o: p.widget(o, name="game-acknowledgement-ok"), 1.5)
                if not card:
                    break
                p.click(*centre(card["rect"]))
            drawn = wait_soft(p, "the hero's class", lambda o: p.game(o) and p.game(o)["hero"].get("class"), 5)
            say("  %s: class %s" % (p.label, drawn or "none shown"))
            return drawn or ""

        # The class is drawn when the hero passes level 3, and one draw in
        # fifty makes a Vampire, whose hits with a bow carry a third of their
        # weight: the boss then outlasts the fight's time. Bram, an
        # administrator as well, fights it then in Ada's place.
        fighter, walk_f, step_f = ada, walk_a, step_a
        with step_a("ada: strong enough for a boss"):
            drawn = strong_enough(ada)
        if drawn == "vampire":
            with step_b("bram: strong enough for the boss a Vampire's bow cannot fell"):
                if strong_enough(bram) != "vampire":
                    fighter, walk_f, step_f = bram, walk_b, step_b
        who = fighter.label
        with step_f("%s: out of town" % who):
            # No fight starts in the town's wards: out to the meadows beyond them.
            chat(fighter, "/tp 44 36 101", expect="Teleported")
            time.sleep(1.5)
        chest = None

        def is_boss(c):
            return c["creature"] == GALLOWS_CROW
        # A boss leaves its chest only when something was rolled into it: a
        # kill whose coins and drops all miss (Ada's codex holds every
        # pattern) leaves none, its key taken all the same, and another is
        # called up. A loaded machine may take seconds to show the chest.
        for attempt in range(5):
            with step_f("%s: call up a boss and slay it (try %d)" % (who, attempt + 1)):
                chat(fighter, "/monster %d" % GALLOWS_CROW, expect="Spawned")
                # The spawn's answer can come before the boss is in the hero's view.
                fighter.wait("the boss in view", lambda o: fighter.game(o) and J.monsters(fighter.game(o), is_boss), 15)
                # A starter bow wears even the weakest boss down slowly, slower still on a busy machine.
                fallen, _ = fight(fighter, walk_f, is_boss, "the boss", timeout=420)
                chest = wait_soft(fighter, "a boss chest", lambda o: fighter.game(o) and
                                  fighter.game(o).get("boss_chests") and fighter.game(o)["boss_chests"][0], 15)
                say("  fell at %s; chest: %s" % (fallen.get("tile"), chest))
            if chest:
                break
        if not chest:
            raise StepFailed("%s: five bosses fell and none left a chest" % who)
        with step_f("%s: step on the chest and open it" % who):
            bag = sum(b["count"] for b in fighter.game(fighter.obs())["hero"]["bag"])
            fighter.shot("the boss chest on the floor")
            walk_f.to(tuple(chest["tile"]), 0, 30)

            def opened(o):
                g = fighter.game(o)
                return g and any("Boss chest" in c["text"] for c in g.get("chat", [])) and g
            g = fighter.wait("the chest opened", opened, 15)
            say("  bag %d -> %d; %s" % (bag, sum(b["count"] for b in g["hero"]["bag"]),
                                        [c["text"] for c in g["chat"] if "Boss chest" in c["text"]]))
    except StepFailed as e:
        failed = str(e)
    except Exception:  # noqa: BLE001
        failed = "the harness broke at step '%s':\n%s" % (J.STEPS[-1] if J.STEPS else "-", traceback.format_exc())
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
    return J.finish(failed)


def main():
    import argparse
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.artifacts = os.path.abspath(args.artifacts)
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts, exist_ok=True)
    for tool in ("xdotool", "import", "Xvfb"):
        if shutil.which(tool) is None:
            print("journey: %s is missing (scripts/install-deps installs it)" % tool)
            return 1
    return screens(args)


if __name__ == "__main__":
    sys.exit(main())
