import QtQuick
import QtQuick.Controls

// A menu entry whose title holds text from mail or the user (an address, a template's name): drawn
// as typed, never as markup, unlike the style's entry, which guesses the format.
MenuEntry {}
