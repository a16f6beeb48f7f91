// SPDX-License-Identifier: MIT
// The simulator's pseudo-terminal, and the link that names it for people.
#pragma once

#include <string>

// Opens a pseudo-terminal, sets it raw, its master non-blocking, and
// watches the slave side for opens (inotify, readable on an open). Like a
// meter it keeps no descriptor on the port's side. False with error set when
// any step fails; descriptors made by then are in master and slaveOpened (else
// -1), for the caller to close.
bool OpenTerminal(int& master, int& slaveOpened, std::string& devicePath, std::string& error);

// Points the symlink at link to devicePath; a link left by an earlier run is
// replaced, a link to a terminal that a live program serves and anything else
// at that path are left alone (false, with error).
bool MakeLink(const std::string& link, const std::string& devicePath, std::string& error);

// Removes the link unless something else has taken its place meanwhile.
void RemoveLink(const std::string& link, const std::string& devicePath);
