// The refusal beep: 800 Hz for 200 ms.
#pragma once

// Starts the tone and returns at once; while one sounds, another press adds
// none. Without an audio device it writes BEL to standard error instead.
void beep();
