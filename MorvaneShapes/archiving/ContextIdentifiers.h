#pragma once
// The keys and identifier values shared by the archiving contexts: the canvas-dictionary keys of
// what travels with a canvas, the "not found" identifiers, the reading of stored numbers, and
// the wrapping of live objects for copies made inside one process.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// Keys of a canvas dictionary (and of a style dictionary for the first two).
extern const QString ExportShapesKey;
extern const QString ExportLineEndsKey;
extern const QString LayersKey;

// The canvas or graphic-index identifier of something that was not found.
constexpr qint64 kAbsentIndexIdentifier = 2147483647;
// The shared-layer identifier of a layer that is not among the combined layers.
constexpr qint64 kAbsentLayerIdentifier = 4294967295;
// The line-end identifier of no line end.
extern const QString NoLineEndIdentifier;

Q_DECLARE_METATYPE(Ref<KFObject>)

namespace ContextIdentifiers {

// A signed 32-bit index identifier: kAbsentIndexIdentifier for a not-found index (negative or
// NSNotFound).
QVariant indexIdentifier(qsizetype index);
// An unsigned 32-bit index identifier: kAbsentLayerIdentifier for a not-found index.
QVariant unsignedIndexIdentifier(qsizetype index);

// The integer a stored identifier holds: integer numbers, reals (truncated) and decimal strings;
// nothing for a null value or anything else.
std::optional<qint64> integerValue(const QVariant& identifier);
// The identifier as an unsigned 32-bit index; nothing when it is not a number in that range.
std::optional<quint32> unsignedIndexValue(const QVariant& identifier);

// Live objects as identifiers, for contexts that copy inside one process.
QVariant objectIdentifier(KFObject* object);
KFObject* objectFromIdentifier(const QVariant& identifier);

} // namespace ContextIdentifiers
