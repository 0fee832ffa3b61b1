#pragma once
// Marks for the thread sanitizer at the hand-over of work to Qt's thread pool. The pool hands
// work to its threads under locks that the sanitizer cannot see, Qt not being built with it; the
// marks tell it what the hand-over guarantees: all that was written before a start is seen by the
// work. Outside sanitizer builds they are empty.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace PoolHandOver {

#if defined(__SANITIZE_THREAD__)
inline char mark;
// Once the work is made, just before it is given to the pool.
inline void handedOver() { __tsan_release(&mark); }
// First thing in the work, on the pool's thread.
inline void takenOver() { __tsan_acquire(&mark); }
#else
inline void handedOver() {}
inline void takenOver() {}
#endif

} // namespace PoolHandOver
