// Interrupts of the process: Ctrl+C (SIGINT) and the request to end (SIGTERM). A program that asks for them is not
// ended by the first one: it is recorded, and what the program does polls it and ends its work as an abort (a
// printer's device context aborts its open document, win/appgdi.h). A second one ends the process at once.
#pragma once

namespace kq {

// From now on the first SIGINT or SIGTERM is recorded instead of ending the process; one the process was started
// ignoring stays ignored. Only an atomic store happens in the signal's handler.
void RecordInterrupts();

// 0 while no interrupt was recorded; else the exit status a shell gives a process the signal ended: 130 for
// SIGINT, 143 for SIGTERM.
int InterruptExitCode();

}  // namespace kq
