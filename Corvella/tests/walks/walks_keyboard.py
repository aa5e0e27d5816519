"""Walks of the keyboard: the settings window opened and closed with keys, and text typed into the
palette's and the assistant's fields, where letters are text and never one-letter commands."""
import subprocess
import time

from walk import LIST_X, NEW_MAIL, ROW, WalkFailed, begin, drafts_bar_shown, expect, poll, recipients, region_pixels

# Letters that are commands in the list (archive, star, move, snooze, tags, reply...).
LETTERS = "nfea jkesvblt"
# Points of the window (1240x720 on the 1240x800 screen): the menu bar's titles and the sidebar.
MENU = {"Caixa": (80, 13), "Conversa": (137, 13), "Ajuda": (195, 13)}
ASSISTANT_ROW = (140, 47)
ASSISTANT_FIELD = (900, 634)
HELP_MENU_AREA = (175, 30, 190, 60)  # x, y, width, height: where the Ajuda menu opens


def shown_windows(name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                           capture_output=True, text=True).stdout.split()
    return found


def walk_settings_keys(s):
    begin(s)
    for closing in ("Escape", "ctrl+w"):
        s.key("ctrl+comma")
        settings = poll(lambda: shown_windows("^Ajustes$"), 10, "Ctrl+, opens the settings window")
        # Keys go to the window that has the focus: the settings window takes it as it opens.
        subprocess.run(["xdotool", "windowfocus", "--sync", settings[0]], capture_output=True)
        time.sleep(0.3)
        s.grab("settings-open")
        s.key(closing)
        poll(lambda: not shown_windows("^Ajustes$"), 10, f"{closing} closes the settings window")
        if not shown_windows("^Corvella$"):
            raise WalkFailed(f"{closing} closed the main window too")
        s.grab(f"settings-closed-{closing.replace('+', '-')}")
        # A desktop hands the focus back to the window left; the bare display of the walk does not.
        subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
    # The main window still answers its own keys.
    s.key("ctrl+k")
    s.grab("palette-after-settings")
    s.key("Escape")


def walk_palette_typing(s):
    begin(s)
    before = s.folder_state()
    s.at(LIST_X, ROW[1])  # an open conversation: every one-letter command has a target
    s.grab("conversation-open")
    # The window's menus, open, with their keys.
    s.at(*MENU["Conversa"])
    s.grab("menu-conversation")
    s.key("Escape")
    # After a menu closed with Esc, one click on another title opens its menu.
    closed = region_pixels(s, HELP_MENU_AREA)
    s.at(*MENU["Ajuda"])
    s.settle()
    if region_pixels(s, HELP_MENU_AREA) == closed:
        raise WalkFailed("the Ajuda menu did not open on one click")
    s.grab("menu-help")
    s.key("Escape")
    s.at(*MENU["Caixa"])
    s.grab("menu-mailbox")
    s.key("Escape")
    # The assistant's box: the letters land in its field; copied from there, they travel on below.
    s.at(*ASSISTANT_ROW)
    s.grab("assistant")
    s.at(*ASSISTANT_FIELD)
    s.type(LETTERS)
    s.grab("assistant-typed")
    s.key("ctrl+a", "ctrl+c")
    # The palette over the open conversation: its own letters, then the assistant's pasted after them.
    s.key("ctrl+1")
    s.at(LIST_X, ROW[1])
    s.key("ctrl+k")
    s.type(LETTERS)
    s.key("space", "ctrl+v")
    s.grab("palette-typed")
    s.key("ctrl+a", "ctrl+c", "Escape")
    s.grab("palette-closed")
    after = s.folder_state()
    expect("the folders after typing", after, before)
    if drafts_bar_shown(s):
        raise WalkFailed("typing into the palette or the assistant opened a draft")
    # What both fields held, as the subject of a mail: read at the SMTP server.
    s.key("ctrl+n")
    s.at(*NEW_MAIL["to"])
    s.type("campos@cliente.example")
    s.key("Return")
    s.at(*NEW_MAIL["subject"])
    s.key("ctrl+v")
    s.at(*NEW_MAIL["body"])
    s.type("Corpo")
    s.grab("mail-pasted")
    s.key("ctrl+Return")
    s.wait_sent(1, "the mail arrives at the SMTP server")
    (message, envelope), *others = s.sent()
    expect("mails sent", len(others), 0)
    expect("recipients", recipients(envelope), ["campos@cliente.example"])
    expect("what the palette's field held", message["subject"], LETTERS + " " + LETTERS)
    final = s.folder_state()
    for folder, messages in before.items():
        if folder != "Sent":
            expect(f"{folder} at the end", final.get(folder), messages)


WALKS = {"settings_keys": walk_settings_keys, "palette_typing": walk_palette_typing}
