// What the reading lock does around fork() (POSIX): the prepare step holds the
// lock's own mutex, so that the child copies a consistent lock; the child's
// step frees every turn, since no reading of the parent goes on in the child.
#pragma once

void HoldTurnsForFork();
void ReleaseTurnsInParent();
void ReleaseTurnsInChild();
