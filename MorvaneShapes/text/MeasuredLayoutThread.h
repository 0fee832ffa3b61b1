#pragma once
// How many text areas' measured-layout scopes the calling thread holds open. A measure lends its
// layout only on such a thread: another thread that measures the same text meanwhile (an image
// cache drawing it) keeps its layout to itself and never reads the scope.
namespace MeasuredLayoutThread {

inline thread_local int openScopes = 0;

} // namespace MeasuredLayoutThread
