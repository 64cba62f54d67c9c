// The named temporary files qvfx-render may leave while it writes an
// output: ".qvfx-" and six letters or digits, hidden, beside the output.
// A file is nameless until complete where the system offers it (Linux's
// O_TMPFILE) and gets its name only for the moment between its link and the
// rename over the old file; elsewhere (exFAT, say) it has one all along.
// - A signal that ends the tool (INT, TERM, HUP, QUIT, PIPE, ALRM, VTALRM,
//   XCPU as ulimit -t sends it, USR1, USR2; unless ignored at the start)
//   removes every such name first, then ends it by that signal.
// - SIGKILL or a power cut leaves the name that was there. Each writer holds
//   a lock (flock) on its file; a later run that makes a named file in the
//   folder removes the files of this pattern whose writer is gone, which is
//   when no lock is held on them.
#pragma once

#include <string>

// Installs the handlers above; once, at the start.
void watchInterrupts();

// Creates a named temporary file in the folder, locked, with mode 0600, and
// owned by the caller: its descriptor and name (its place in the list that a
// signal removes in `slot`), or -1 with errno set. Removes stale ones first.
int createNamedTemporary(const std::string& folder, std::string& name, int& slot);
// A fresh name of the pattern in the folder, for an anonymous file's link
// (the caller retries on EEXIST); listed for removal on a signal in `slot`.
std::string reserveTemporaryName(const std::string& folder, int& slot);
// The name's gone (renamed or removed): no signal must remove it any more.
void releaseTemporaryName(int slot);
