#pragma once
// Recognising a path as one of four simple figures (a straight line, a circle, an axis-parallel
// ellipse, an axis-parallel rectangle), for writers of formats with native figures.
#include "AppKit/BezierPath.h"

#include <QPointF>

// The description of a recognised figure. Fields a kind does not mention are left as they were.
struct KMSimpleShape {
    enum Kind : qint32 { Line = 1, Circle = 2, Ellipse = 3, Rectangle = 4 };
    qint32 kind = 0;
    // Line: its ends in 0 and 1. Circle and ellipse: the centre in 0. Rectangle: the path's first
    // and third points (opposite corners) in 0 and 1.
    QPointF points[4];
    double radius1 = 0; // circle: radius; ellipse: half-width; rectangle: 0
    double radius2 = 0; // ellipse: half-height; rectangle: 0
};

// True, with the record filled, when the path is a simple figure.
bool isSimpleShape(const BezierPath& path, KMSimpleShape* shape);

// |a - b| within scale * 2^-16 for scale > 1, else within 2^-16.
bool coordEqual(double a, double b, double scale);
// The summed deviation of the four from their mean within scale * 2^-16 for scale > 4, else 2^-14.
bool coordEqual4(double a, double b, double c, double d, double scale);
// Least-squares fit of one cubic to a quarter of an ellipse: P0 = C + s, P1 = C + s + k t,
// P2 = C + t + k s, P3 = C + t with k the quarter-circle factor. Gives the start and end radius
// vectors s and t and the centre C; returns |(1 - k)(P3 - P0) - (P2 - P1)|^2, zero exactly when the
// cubic fits the model.
double fitQuarterArc(const QPointF curve[4], QPointF* startRadius, QPointF* endRadius, QPointF* center);
