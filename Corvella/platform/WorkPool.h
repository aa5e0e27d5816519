#pragma once

#include <QThreadPool>

// The program's own threads for work that blocks. Qt's shared pool (QThreadPool::globalInstance())
// belongs to Qt: its software painter splits large fills across it and waits for them, so a thread
// of ours held there (a model's plan of several seconds, on a machine whose one core gives the
// shared pool one thread) stops the window from drawing. Nothing of the program's own goes there.
namespace corvella::app {

// Short blocking work handed back to the main thread (inBackground): reading and decoding files,
// releasing memory. At least two threads, so that one slow read does not hold the next.
QThreadPool& workPool();

// Questions to the text model, each of which may block its thread for as long as the model takes
// (up to its limit): apart, so that a question never waits behind a file read or holds one.
QThreadPool& modelPool();

} // namespace corvella::app
