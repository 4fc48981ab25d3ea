// The sorter's own ways of ending a run.
#pragma once

// Start-up failures: the messages are published (replacing what an earlier
// run published), status 1. Nothing of the shoot has been touched.
[[noreturn]] void stop_startup();

// A failed partner check: the image's messages are published, status 0.
[[noreturn]] void stop_after_partner_check();
