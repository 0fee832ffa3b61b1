#pragma once
// The table behind Shape's class operations: prototypes by name and the listed names in
// inspector order, plus the shape classes that plug-in registrations may name. One per process,
// made on first use; main thread only.
#include "shapes/Shape.h"

#include <QHash>
#include <QList>
#include <QStringList>

class ShapeRegistry {
public:
    static ShapeRegistry& shared();

    QString registerShape(const Ref<Shape>& shape);
    Ref<Shape> prototype(const QString& name) const { return m_prototypes.value(name); }
    bool contains(const QString& name) const { return m_prototypes.contains(name); }
    const QStringList& listedNames() const { return m_listedNames; }
    // Prototypes in registration order.
    const QList<Ref<Shape>>& prototypes() const { return m_order; }

    void registerShapeClass(const QString& className, Shape::ShapeFactory factory);
    Shape::ShapeFactory shapeClass(const QString& className) const { return m_classes.value(className); }

    // The library's own files are read once; true the first time it is asked.
    bool beginInitialization();
    bool isInitialized() const { return m_initialized; }

private:
    ShapeRegistry() = default;
    // The shape registered under name, else empty; equal shapes end the search for a free name.
    QString freeNameFor(const Shape& shape, bool* equalFound) const;
    void list(const Ref<Shape>& shape);

    QHash<QString, Ref<Shape>> m_prototypes;
    QList<Ref<Shape>> m_order;
    QStringList m_listedNames;
    QHash<QString, Shape::ShapeFactory> m_classes;
    bool m_initialized = false;
};
