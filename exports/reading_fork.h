// SPDX-License-Identifier: MIT
// What the reading lock does around fork() (POSIX): the prepare step holds the
// lock's own mutex, so that the child copies a consistent lock; the child's
// step frees every turn, since no reading of the parent goes on in the child.
#pragma once

void HoldTurnsForFork();
void ReleaseTurnsInParent();
void ReleaseTurnsInChild();

// Registers the steps above, and the child's letting go of its parent's
// ports, with the calling library's handle. For the load step.
void WatchForks();

// Releases the devices still open, after waiting up to UnloadWaitMs for the
// readings under way; at process exit only when no reading is under way. For
// the unload step.
void ReleaseDevicesAtUnload();
