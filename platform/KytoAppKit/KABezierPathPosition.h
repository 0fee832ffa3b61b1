#pragma once
// A place on a path in element-and-parameter form: the element index and the parameter within
// that element (0 at its start point, 1 at its end; a curve's own cubic parameter, a line's or
// close-path's linear fraction).

struct KABezierPathPosition {
    int segment = 0;
    double parameter = 0.0;

    friend bool operator==(const KABezierPathPosition&, const KABezierPathPosition&) = default;
};
