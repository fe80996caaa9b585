// Removes a named temporary output file when the tool is interrupted
// (SIGINT, SIGTERM, SIGHUP), then lets the signal end the process as it
// would have.  Nothing to do where the temporary file has no name (Linux)
// or is deleted by the system when the process ends (Windows).
#pragma once

namespace twopole_cli {

// Installs the handlers, once; a signal that was ignored when the tool
// started (nohup) stays ignored.
void installInterruptCleanup();

// The file to remove if a signal arrives; nullptr for none.  The path is
// copied, so the caller's string need not outlive the call.
void setFileToRemoveOnInterrupt(const char* path);

}  // namespace twopole_cli
