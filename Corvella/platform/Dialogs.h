#pragma once

// The program's dialogs that run in a window of their own (the print dialog, the file pickers). While
// one is up the windows behind it take no keys: a key sent to one of them (a desktop lets the focus
// move back there beside the dialog) would act on what the dialog is about. Main thread only.
namespace corvella::app {

// Counts one dialog as up for as long as it lives.
class DialogUp {
public:
    DialogUp();
    ~DialogUp();
    DialogUp(const DialogUp&) = delete;
    DialogUp& operator=(const DialogUp&) = delete;
};

// Whether a dialog is up: one counted above, or a modal window Qt knows of.
bool dialogUp();

} // namespace corvella::app
