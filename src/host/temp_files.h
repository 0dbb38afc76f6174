// Temporary files that must not outlive the run: removed on a failed end and by the
// handlers of the ending signals, so the registry is async-signal-safe to empty.
#pragma once

#include <string_view>

// Remembers `path` for removal; returns its slot, or -1 when the path is too long or
// every slot is taken (the caller then removes the file itself).
int RegisterTempFile(std::string_view path);
// The file of `slot` was renamed into place or removed: it is no longer ours.
void ForgetTempFile(int slot);
// Unlinks every remembered file. Only async-signal-safe calls.
void RemoveTempFiles();
