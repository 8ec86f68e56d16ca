#!/usr/bin/env python3
"""Walks the client's windows over AT-SPI as a screen reader does, opening each as a player would.

Starts build/src/app/marlix-lobby with accessibility on, against a scripted lobby of its own on
127.0.0.1 that accepts any login, puts the player into a game room with a few others, sends a
private message and an invitation. Prints each window's tree (role, name, and "(hidden)" for what
is not on the screen), pressing buttons and menu items over AT-SPI as a screen reader user does:
the login box and the profile window behind "Create New Username", then the login, the main
window, the invitation, the message received and the reply, the Options, the message log, the
alert list, help, about, and the download window behind "HOST A GAME" for a game not installed.
What a screen reader user could not use is marked "<-- ..." and the exit status is 1:
- a window met as anything but a frame or dialog (a plain widget reads as "filler"), or without
  its caption;
- a control announced without a name; an input named only by its value (Qt names a combo box by
  its text on Linux: only its label, a "labelled by" relation, says what it is for);
- a switch without a state: a push button whose state is only in its text ("On", "Off"), a row of
  page tabs without a selected one.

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
    from gi.repository import GLib
except ImportError:
    sys.exit("a11y-walk: python3-pyatspi is missing (apt-get install python3-pyatspi at-spi2-core dbus)")

ROOT = Path(__file__).resolve().parent.parent
# Each byte of a line travels XORed with the high byte of the lobby's key; the LF stays plain.
MASK = 4183 >> 8
WAIT_SECONDS = 30

# What the scripted lobby sends once the login is in: Plonk in the catalogue, and amy, a friend,
# hosts a game in Plonk.
ROOM_LINES = [
    b"GAMES|game:Dice:Plonk:1.0:dl/plonk.sh",
    b"JOINSUBJECT|Plonk|amy+12+Plonk+amy - Plonk|bob+7+Plonk+|cy+3+Lobby Chat+|zoe+2+Plonk+|me+1+Plonk+",
]
# What it sends once the main window is walked: amy invites the player to her game, and zoe sends
# a private message.
LATER_LINES = [
    b"SEND|amy|INVITE|Plonk",
    b"SEND|zoe|PMES|9:07 AM+hello",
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
# The caption of the client's message boxes.
QUESTION_CAPTION = "marlix-lobby"
# What a top-level window may be met as.
WINDOW_ROLES = {"frame", "dialog", "window", "alert"}
# Inputs a player types into or picks from; each must be named by what it is for.
INPUT_ROLES = {"combo box", "spin button", "text", "password text", "entry", "slider", "dial"}


def free_port():
    with socket.create_server(("127.0.0.1", 0)) as probe:
        return probe.getsockname()[1]


def scramble(data):
    return bytes(b ^ MASK for b in data)


class ScriptedLobby(threading.Thread):
    """Accepts any login, then sends ROOM_LINES; send() sends more."""

    def __init__(self):
        super().__init__(daemon=True)
        self.server = socket.create_server(("127.0.0.1", 0))
        self.port = self.server.getsockname()[1]
        self.connection = None

    def send(self, lines):
        self.connection.sendall(b"".join(scramble(text) + b"\n" for text in lines))

    def run(self):
        self.connection = connection = self.server.accept()[0]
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


def label_of(node):
    """The text of the label the node is labelled by, leaving out a group's title, which tells
    none of the controls in the group apart."""
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                label = relation.getTarget(i)
                if label.name and label.getRoleName() != "panel":
                    return label.name
    return ""


def spoken_name(node):
    """The name a screen reader announces: the node's own, or else that of its label. A combo
    box's own name is its text on Linux, so only its label names it."""
    if node.name and node.getRoleName() != "combo box":
        return node.name
    return label_of(node)


def fault_of(node, role, states, top):
    """What keeps a screen reader user from the node, or None."""
    if top:
        if role not in WINDOW_ROLES:
            return f"a window met as {role}"
        if not node.name:
            return "a window without its caption"
    # A read-only text pane reads as a label, yet takes the focus so that it can be read.
    control = role in CONTROL_ROLES or role in INPUT_ROLES or states.contains(pyatspi.STATE_FOCUSABLE)
    if control and not spoken_name(node):
        return "no name"
    if role == "push button" and node.description.lower() in ("on", "off"):
        return "a switch with its state only in its text"
    if role == "page tab list" or any(child is not None and child.getRoleName() == "page tab"
                                      for child in children(node)):
        tabs = [child for child in children(node) if child is not None and child.getRoleName() == "page tab"]
        if not any(tab.getState().contains(pyatspi.STATE_SELECTED) for tab in tabs):
            return "page tabs without a selected one"
    return None


def describe(role, states):
    """The states a screen reader speaks after a switch's or a tab's name."""
    if role in ("check box", "radio button", "toggle button"):
        return " [checked]" if states.contains(pyatspi.STATE_CHECKED) else " [not checked]"
    if role == "page tab" and states.contains(pyatspi.STATE_SELECTED):
        return " [selected]"
    # Qt gives a tree's rows the role "table cell" on AT-SPI; a screen reader tells them by their
    # place in the tree and their expanded state.
    if role in ("table cell", "tree item") and states.contains(pyatspi.STATE_EXPANDABLE):
        return " [expanded]" if states.contains(pyatspi.STATE_EXPANDED) else " [collapsed]"
    return ""


def walk(node, depth, rows, faults, top=False):
    role = node.getRoleName()
    states = node.getState()
    line = f"{'  ' * depth}{role}: {node.name!r}"
    if role == "combo box" and (label := label_of(node)):
        line += f" labelled {label!r}"
    line += describe(role, states)
    if not states.contains(pyatspi.STATE_SHOWING):
        line += " (hidden)"
    if fault := fault_of(node, role, states, top):
        line += f"  <-- {fault}"
        faults.append(node)
    print(line)
    # A combo box's list and edit field are its own parts, announced under its name.
    if role == "combo box":
        return
    count = node.childCount
    # Only the rows printed are asked for: a player list may hold tens of thousands.
    shown = min(count, rows) if role in ROW_HOLDERS else count
    for i in range(shown):
        if (child := node.getChildAtIndex(i)) is not None:
            walk(child, depth + 1, rows, faults)
    if shown < count:
        print(f"{'  ' * (depth + 1)}... {count - shown} more")


def press(node):
    """Presses a button or menu item. A press that opens a modal window answers only once the
    window closes: the window is up when the call gives up waiting."""
    try:
        node.queryAction().doAction(0)
    except GLib.GError as error:
        if "Timeout" not in str(error) and "timed out" not in str(error).lower():
            raise


def window_named(app, caption, roles=("frame", "dialog", "window", "alert", "filler")):
    """The shown top-level window of the caption and one of the roles, or None."""
    for window in children(app):
        if (window is not None and window.name == caption and window.getRoleName() in roles
                and window.getState().contains(pyatspi.STATE_SHOWING)):
            return window
    return None


def shown(node):
    return node if node is not None and node.getState().contains(pyatspi.STATE_SHOWING) else None


def walk_client(desktop, lobby, pid, rows, faults):
    """Walks the windows at start, logs in through the login box, and walks every window opened
    from there."""

    def application():
        for app in children(desktop):
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    app = wait_for("the client on the accessibility bus", application)
    box = wait_for("the login box", lambda: find(app, "dialog"))
    print("== at start")
    for window in children(app):
        walk(window, 0, rows, faults, top=True)

    def open_window(what, control, caption, roles=("frame", "dialog", "window", "alert", "filler")):
        press(control)
        window = wait_for(f"the window {caption!r}", lambda: window_named(app, caption, roles))
        print(f"\n== {what}")
        walk(window, 0, rows, faults, top=True)
        return window

    profile = open_window("the profile behind Create New Username",
                          find(box, "push button", named("Create New Username")), "User Info")
    press(find(profile, "push button", named("Cancel")))
    wait_for("the profile to close", lambda: not window_named(app, "User Info"))

    find(box, "text", named("Username:")).queryEditableText().setTextContents("me")
    find(box, "password text", named("Password:")).queryEditableText().setTextContents("pw")
    find(box, "push button", named("OK")).queryAction().doAction(0)
    main_window = find(app, "frame")
    # The last player of the room is listed last.
    wait_for("the room's players", lambda: find(main_window, "list item", lambda text: text.startswith("me")))
    print("\n== logged in, in the game room Plonk")
    walk(main_window, 0, rows, faults, top=True)

    lobby.send(LATER_LINES)
    invitation = wait_for("the invitation", lambda: window_named(app, "Invitation to Join..."))
    print("\n== the invitation from amy")
    walk(invitation, 0, rows, faults, top=True)
    # The mail button lights once the housekeeping tick has seen the message.
    mail = wait_for("the waiting message",
                    lambda: shown(find(main_window, "push button", named("Waiting private messages"))))
    reading = open_window("the message from zoe", mail, "Private Message ")
    open_window("the reply to zoe", find(reading, "push button", named("Reply")), "Private Message to zoe")
    for what, item, caption in [("Options", "Settings", "Options"),
                                ("the message log", "View Private Message Log", "The Lobby - Private Message Logs"),
                                ("the alert list", "View Alert List", "Enter Alerts"),
                                ("about", "About", "About The Lobby")]:
        open_window(what, find(main_window, "menu item", named(item)), caption)
    open_window("help", find(main_window, "push button", named("Help")), "The Lobby Help")
    # Plonk is not installed: hosting it offers to download it first.
    question = open_window("the offer to download Plonk", find(main_window, "push button", named("HOST A GAME")),
                           QUESTION_CAPTION, roles=("dialog", "alert", "filler"))
    open_window("the download window", find(question, "push button", lambda text: text.replace("&", "") == "Yes"),
                "Download Marlix Games")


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
    faults = []
    with tempfile.TemporaryDirectory(prefix="a11y-walk-") as home:
        home = Path(home)
        (home / "Marlix").mkdir()
        (home / "Marlix/marlixlobby.ini").write_text(SETTINGS)
        runtime = home / "runtime"
        runtime.mkdir(mode=0o700)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_DATA_HOME=str(home),
                   XDG_RUNTIME_DIR=str(runtime))
        # Ports of its own: a lobby whose presence port is taken believes a game runs and turns
        # invitations away.
        client = subprocess.Popen([args.client, "--server", f"127.0.0.1:{lobby.port}",
                                   "--presence-port", str(free_port()), "--game-port", str(free_port())], env=env)
        try:
            walk_client(desktop, lobby, client.pid, args.rows, faults)
        finally:
            client.terminate()
            client.wait()
    if faults:
        print(f"\n{len(faults)} faults, marked above.")
        return 1
    print("\nEvery window and control reads as it should.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
