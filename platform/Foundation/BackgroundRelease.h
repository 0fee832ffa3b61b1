#pragma once
// Lets go of a large value tree on a shared pool thread, so that the thread that read it (and that
// a user is waiting on) does not spend its time freeing every node. Only values that are alone in
// their thread's hands belong here: implicitly shared Qt values, whose counts are atomic.
#include <QVariant>

// Trees of at least this many bytes of source are released on a pool thread; smaller ones, where
// handing over would cost more than the freeing, are released at once.
constexpr qsizetype kBackgroundReleaseBytes = qsizetype(1) << 20;

// Releases tree, on the caller's thread when sourceBytes (the size of what the tree was read from)
// is below kBackgroundReleaseBytes, else on a pool thread (queued there when every pool thread is busy).
void releaseInBackground(QVariant&& tree, qsizetype sourceBytes);
