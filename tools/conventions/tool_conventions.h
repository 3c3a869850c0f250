// What every kq program (kqprint, kqword, kqview, kqreader, kqhandover) means by its exit code, so that a script
// treats them alike; command_line.h reads their command lines and answers --version.
#pragma once

#include "pdf/xmp.h"

namespace kqtools {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;          // the program could not do its job
inline constexpr int kExitBadCommandLine = 2;  // an unknown option, options that contradict each other, a refused one
inline constexpr int kExitBadInput = 3;        // the input file is missing, unreadable or not what it should be
inline constexpr int kExitCancelled = 4;       // the person cancelled

}  // namespace kqtools
