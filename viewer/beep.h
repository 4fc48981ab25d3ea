// The refusal beep: 800 Hz for 200 ms.
#pragma once

// Plays the tone and returns when it has ended. Without an audio device it
// writes BEL to standard error and waits the same 200 ms.
void beep();
