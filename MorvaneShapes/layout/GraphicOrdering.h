#pragma once
// Comparison functions that sort graphics by position, for sorting with a context: a non-zero
// context compares unrotated frames, zero compares bounds. Canvas y grows downward.
class Graphic;

// Top edge first, left edge as tie-break: -1 when a comes first, 1 when b does, 0 when equal.
int orderGraphicsTopToBottom(const Graphic* a, const Graphic* b, const void* context);
// Left edge first, top edge as tie-break.
int orderGraphicsLeftToRight(const Graphic* a, const Graphic* b, const void* context);
