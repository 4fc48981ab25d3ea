// Catalogue lookup, writing messages, the ready flag and the fatal exits.
#pragma once

// The catalogue text of `number` in `language` (0 German, 1 English), in one
// shared 256-byte buffer that every lookup overwrites. Another language leaves
// the buffer as it is.
char* getmess(int language, int number);

// One formatted write of catalogue message `number` in the current Language,
// with the values its conversions ask for, to the message file.
void write_message(int number, ...);

// Rewrites the program's ready flag file with exactly one blank.
void make_readyflag();

// Sorter only: closes the message file, publishes the .tmp file under the
// published name, replacing the one an earlier image or run left there, and
// rewrites the ready flag file. Every hand-over publishes, so the published
// file always holds this run's latest news, an error that ends it included.
void message_handover();

// The fatal exit of the shared routines: the program's hand-over where its
// profile asks for one, the ready flag file, status 1.
[[noreturn]] void fatal_exit();
