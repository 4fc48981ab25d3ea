// The sorter's own ways of ending a run.
#pragma once

// Start-up failures: the messages stay in the .tmp message file, the ready
// flag file is rewritten, status 1. Nothing of the shoot has been touched.
[[noreturn]] void stop_startup();

// A failed partner check: the image's messages are handed over without
// removing an existing published file, status 0.
[[noreturn]] void stop_after_partner_check();
