"""Walks of a search while its results move: the open result archived or trashed from the reading
view's toolbar leaves the results, and the move's undo brings it back among them. The outcome is
read at Dovecot; the screens show the results before the move, after it and after the undo."""
from walk import LIST_X, ROW, begin
from walks_moves import MOVE_DELAY, all_in_inbox, hold_still

TOOLBAR_ARCHIVE = (1041, 44)  # the reading view's toolbar: "Arquivar"
TOOLBAR_TRASH = (1071, 44)    # and the trash next to it


def walk_search_moves(s):
    begin(s)
    s.key("ctrl+f")
    s.type("quinta")  # only the meeting matches
    s.grab("search")
    for name, button in (("archived", TOOLBAR_ARCHIVE), ("trashed", TOOLBAR_TRASH)):
        s.at(LIST_X, ROW[1])
        s.grab("result-open")
        s.at(*button)
        s.grab(name + "-from-the-toolbar")
        s.key("ctrl+z")
        s.grab(name + "-undone")
        hold_still(s, all_in_inbox(), 2, "after the undo of the " + name)
    # Taken back inside the delay: the server never saw either move.
    hold_still(s, all_in_inbox(), MOVE_DELAY, "after both undos")


def walk_search_undo_in_field(s):
    """An archive made with the search field focused is taken back from the field: the first Ctrl+Z
    undoes what was typed, the second reaches the archive's undo."""
    begin(s)
    s.key("ctrl+f")
    s.type("quinta")
    s.at(LIST_X, ROW[1])  # the meeting, the one result
    s.key("ctrl+f")       # the field focused again, what was typed still in its history
    s.grab("result-open-field-focused")
    s.key("ctrl+alt+a")
    s.grab("archived-from-the-results")
    s.key("ctrl+z")
    s.grab("typing-undone")
    s.key("ctrl+z")
    s.grab("archive-undone")
    # Taken back inside the delay: the server never saw the move.
    hold_still(s, all_in_inbox(), MOVE_DELAY + 4, "after the second Ctrl+Z in the search field")
    s.grab("inbox-at-the-end")


WALKS = {"search_moves": walk_search_moves, "search_undo_in_field": walk_search_undo_in_field}
