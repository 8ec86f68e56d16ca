#!/usr/bin/env python3
"""Walks the client's windows over AT-SPI as a screen reader does, before and after a login.

Starts build/src/app/marlix-lobby with accessibility on, against a scripted lobby of its own on
127.0.0.1 that accepts any login and puts the player into a game room with a few others. Prints
each window's tree (role, name, and "(hidden)" for what is not on the screen), then logs in
through the login box as a screen reader user does (the fields filled and OK pressed over AT-SPI)
and prints the main window again. Every control announced without a name is marked "<-- no name";
the exit status is 1 when there is one.

It needs a display and a session bus with the AT-SPI registry (Debian: xvfb, xauth, dbus,
at-spi2-core, python3-pyatspi):

    xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- python3 scripts/a11y-walk.py
"""

import argparse
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

try:
    import pyatspi
except ImportError:
    sys.exit("a11y-walk: python3-pyatspi is missing (apt-get install python3-pyatspi at-spi2-core dbus)")

ROOT = Path(__file__).resolve().parent.parent
# Each byte of a line travels XORed with the high byte of the lobby's key; the LF stays plain.
MASK = 4183 >> 8
WAIT_SECONDS = 30

# What the scripted lobby sends once the login is in: amy, a friend, hosts a game in Plonk.
ROOM_LINES = [
    b"JOINSUBJECT|Plonk|amy+12+Plonk+amy - Plonk|bob+7+Plonk+|cy+3+Lobby Chat+|me+1+Plonk+",
]
# The settings a returning player has: two friends and one ignored player.
SETTINGS = """[Setting]
Friends=1
Ignored=0
[Friends]
0=amy
1=zed
[Ignored]
0=dave
"""

# Roles a player acts on or reads; each must be announced with a name.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text", "password text",
    "entry", "spin button", "slider", "dial", "list", "list item", "tree", "tree item", "table",
    "tree table", "table cell", "menu item", "check menu item", "radio menu item", "page tab", "link",
    "image", "icon",
}
# Roles whose rows are walked only up to --rows.
ROW_HOLDERS = {"list", "tree", "table", "tree table"}


def scramble(data):
    return bytes(b ^ MASK for b in data)


class ScriptedLobby(threading.Thread):
    """Accepts any login, then sends ROOM_LINES."""

    def __init__(self):
        super().__init__(daemon=True)
        self.server = socket.create_server(("127.0.0.1", 0))
        self.port = self.server.getsockname()[1]

    def run(self):
        connection, _ = self.server.accept()
        pending = b""
        while data := connection.recv(4096):
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                line = scramble(line)
                if line.startswith(b"LOGIN|"):
                    # The user record up to its last field that must be a number (OtherNumber).
                    record = [line.split(b"|")[1]] + [b""] * 8 + [b"0", b"0", b"1", b"", b"0"]
                    answer = [b"LOGIN|SUCCESS|" + b"^".join(record) + b"^"] + ROOM_LINES
                    connection.sendall(b"".join(scramble(text) + b"\n" for text in answer))


def wait_for(what, found):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        result = found()
        if result:
            return result
        time.sleep(0.1)
    sys.exit(f"a11y-walk: gave up waiting for {what}")


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def find(node, role, matches=lambda name: True):
    """The first node in the subtree with the role and a name that matches, or None."""
    if node.getRoleName() == role and matches(node.name):
        return node
    for child in children(node):
        if child is not None and (hit := find(child, role, matches)):
            return hit
    return None


def named(name):
    return lambda text: text == name


def spoken_name(node):
    """The name a screen reader announces: the node's own, or else that of its label."""
    if node.name:
        return node.name
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                if relation.getTarget(i).name:
                    return relation.getTarget(i).name
    return ""


def walk(node, depth, rows, nameless):
    role = node.getRoleName()
    states = node.getState()
    # A read-only text pane reads as a label, yet takes the focus so that it can be read.
    control = role in CONTROL_ROLES or states.contains(pyatspi.STATE_FOCUSABLE)
    line = f"{'  ' * depth}{role}: {node.name!r}"
    if not states.contains(pyatspi.STATE_SHOWING):
        line += " (hidden)"
    if control and not spoken_name(node):
        line += "  <-- no name"
        nameless.append(node)
    print(line)
    # A combo box's list and edit field are its own parts, announced under its name.
    if role == "combo box":
        return
    count = node.childCount
    # Only the rows printed are asked for: a player list may hold tens of thousands.
    shown = min(count, rows) if role in ROW_HOLDERS else count
    for i in range(shown):
        if (child := node.getChildAtIndex(i)) is not None:
            walk(child, depth + 1, rows, nameless)
    if shown < count:
        print(f"{'  ' * (depth + 1)}... {count - shown} more")


def walk_client(desktop, pid, rows, nameless):
    """Walks the windows at start, logs in through the login box, and walks the main window again."""

    def application():
        for app in children(desktop):
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    app = wait_for("the client on the accessibility bus", application)
    box = wait_for("the login box", lambda: find(app, "dialog"))
    print("== at start")
    for window in children(app):
        walk(window, 0, rows, nameless)

    find(box, "text", named("Username:")).queryEditableText().setTextContents("me")
    find(box, "password text", named("Password:")).queryEditableText().setTextContents("pw")
    find(box, "push button", named("OK")).queryAction().doAction(0)
    main_window = find(app, "frame")
    # The last player of the room is listed last.
    wait_for("the room's players", lambda: find(main_window, "list item", lambda text: text.startswith("me")))
    print("\n== logged in, in the game room Plonk")
    walk(main_window, 0, rows, nameless)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--client", default=str(ROOT / "build/src/app/marlix-lobby"), help="the client to start")
    parser.add_argument("--rows", type=int, default=6, help="rows printed per list or tree (default 6)")
    args = parser.parse_args()

    lobby = ScriptedLobby()
    lobby.start()
    # Asking the desktop for its applications starts the accessibility bus and its registry, which
    # must be up before the client starts, or the client may never show up on the bus.
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.get_child_count()
    nameless = []
    with tempfile.TemporaryDirectory(prefix="a11y-walk-") as home:
        home = Path(home)
        (home / "Marlix").mkdir()
        (home / "Marlix/marlixlobby.ini").write_text(SETTINGS)
        runtime = home / "runtime"
        runtime.mkdir(mode=0o700)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_DATA_HOME=str(home),
                   XDG_RUNTIME_DIR=str(runtime))
        client = subprocess.Popen([args.client, "--server", f"127.0.0.1:{lobby.port}"], env=env)
        try:
            walk_client(desktop, client.pid, args.rows, nameless)
        finally:
            client.terminate()
            client.wait()
    if nameless:
        print(f"\n{len(nameless)} controls without a name, marked above.")
        return 1
    print("\nEvery control has a name.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
