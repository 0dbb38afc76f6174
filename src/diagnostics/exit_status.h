// The exit statuses of a run, named once.
#pragma once

inline constexpr int kExitComplete = 0;  // the listing is complete and in place
inline constexpr int kExitConfig = 1;    // Level or Template missing from parvex.ini
inline constexpr int kExitCreate = 2;    // the listing cannot be created
inline constexpr int kExitWrite = 3;     // writing the listing failed
inline constexpr int kExitRead = 4;      // reading an input failed
inline constexpr int kExitFound = 5;     // the board's check found something
inline constexpr int kExitUsage = 64;    // the command line is wrong
