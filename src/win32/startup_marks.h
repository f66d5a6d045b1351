// Time stamps of the start's steps, for the bench's start-up breakdown. Only a
// build configured with DEVOVIZA_STARTUP_MARKS keeps them; in any other build
// both calls return at once.
#pragma once

namespace win32 {

// Notes the moment a step of the start ended. step must be a literal.
void StartupMark(const char* step);
// Writes the notes, once, to the file the environment variable
// DEVOVIZA_STARTUP_MARKS names: a line per step, its name and the
// performance counter in milliseconds (one clock for every process, so the
// program that started this one can subtract its own start).
void WriteStartupMarks();

// For the bench's first showing of a window: the performance counter now (0
// in a build without marks), and, once the window is up, two lines appended
// to the same file: "<what>_begin" at began and "<what>_end" now.
long long MarkNow();
void AppendSpanMarks(const char* what, long long began);

}  // namespace win32
