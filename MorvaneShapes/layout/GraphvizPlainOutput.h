#pragma once
// The answer of a Graphviz layout program in its "plain" format, read through a bounds-checked
// cursor: the graph's size, and the node and edge lines in the order written. Lengths are inches
// with y growing upward. Malformed text is an error, never a crash.
#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

struct GraphvizPlainOutput {
    // Limits on what a layout program may answer.
    static constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;
    static constexpr qsizetype kMaxSplinePoints = 100000;
    static constexpr double kMaxCoordinate = 1e7; // inches

    enum class Kind { Node, Edge };
    struct Entry {
        Kind kind;
        // The graphic's (node) or line's (edge) unique ID from the name or label; 0 when the
        // name carries none.
        int uniqueID = 0;
        QPointF center;         // nodes
        QList<QPointF> points;  // edges: the spline's points
    };

    double width = 0;
    double height = 0;
    QList<Entry> entries;

    // Empty data gives an answer without entries and of size 0. Null with the reason in error
    // when the text cannot be read.
    static std::optional<GraphvizPlainOutput> parse(const QByteArray& data, QString* error);
};
