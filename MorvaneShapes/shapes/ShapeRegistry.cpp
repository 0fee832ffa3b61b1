/*
 * Keeps one prototype per name and settles name clashes as shapes are registered. An equal shape
 * is not stored twice; a different one under a taken name is renamed first, then entered in the
 * table, the registration order and, if it has an inspector position, the sorted name list. The
 * string returned by registerShape is filled only when the caller has to use a name other than the
 * shape's own.
 */
#include "shapes/ShapeRegistry.h"

#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFDictionary.h"

#include <QDebug>

#include <algorithm>
#include <limits>

ShapeRegistry& ShapeRegistry::shared()
{
    static ShapeRegistry instance;
    return instance;
}

bool ShapeRegistry::beginInitialization()
{
    // Only read once set: every lookup asks, and graphics are built on several threads at once.
    if (m_initialized)
        return false;
    // Set before the caller starts reading, so a nested call made during that reading gets false
    // and does not start it again.
    m_initialized = true;
    return true;
}

QString ShapeRegistry::freeNameFor(const Shape& shape, bool* equalFound) const
{
    const QString name = shape.shapeName();
    const qsizetype dot = name.indexOf(u'.');
    const QString base = dot < 0 ? name : name.left(dot);
    // The counter after the dot, within the int range.
    qint64 counter = dot < 0 ? 0
                             : std::clamp<qint64>(leadingIntegerOfText(QStringView(name).mid(dot + 1)),
                                                  -std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    // The bare base is tried before any number: "Star.2" tries "Star", then "Star.3", "Star.4" and
    // so on. The 64-bit counter starts within the int range, so counting up from there does not
    // overflow.
    QString tried = base;
    *equalFound = false;
    while (const Ref<Shape> holder = m_prototypes.value(tried)) {
        if (holder.get() == &shape || holder->isEqual(shape)) {
            *equalFound = true;
            return tried;
        }
        ++counter;
        tried = QStringLiteral("%1.%2").arg(base).arg(counter);
    }
    return tried;
}

QString ShapeRegistry::registerShape(const Ref<Shape>& shape)
{
    if (!shape)
        KBRaise(NSInvalidArgumentException, QStringLiteral("No shape to register"));
    const QString name = shape->shapeName();
    if (name.isEmpty())
        KBRaise(NSInvalidArgumentException, QStringLiteral("A shape needs a \"ShapeName\" to be registered"));
    const Ref<Shape> holder = m_prototypes.value(name);
    // Null here means the shape's own name already leads to this shape or an equal one.
    if (holder && (holder == shape || holder->isEqual(*shape)))
        return {};
    QString result;
    if (holder) {
        bool equalFound = false;
        const QString freeName = freeNameFor(*shape, &equalFound);
        // An equal prototype sits under another name of the series; its name is returned and the
        // new shape stays out of the table.
        if (equalFound)
            return freeName;
        // The rename has to come before the insertion, because the table is keyed by the shape's
        // current name.
        shape->resetShapeName(freeName);
        if (shape->shapeName() != freeName) {
            // A shape that cannot take a new name would replace the prototype under its own.
            qWarning().noquote() << QStringLiteral("Shape %1 is not registered: its name is taken").arg(name);
            return {};
        }
        result = freeName;
    }
    m_prototypes.insert(shape->shapeName(), shape);
    m_order.append(shape);
    list(shape);
    return result;
}

void ShapeRegistry::list(const Ref<Shape>& shape)
{
    const float position = shape->inspectorPosition();
    if (position < 0)
        return;
    qsizetype at = 0;
    // Equal positions keep registration order: a new 2 among 1, 2, 3 goes after the existing 2.
    // The lookup is dereferenced unchecked, so a listed name must keep its prototype.
    while (at < m_listedNames.size() && m_prototypes.value(m_listedNames[at])->inspectorPosition() <= position)
        ++at;
    m_listedNames.insert(at, shape->shapeName());
}

void ShapeRegistry::registerShapeClass(const QString& className, Shape::ShapeFactory factory)
{
    m_classes.insert(className, std::move(factory));
}
