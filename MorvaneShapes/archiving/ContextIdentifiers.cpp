/*
 * Converts between indexes or objects and the loosely typed identifiers kept in variants. Writing
 * turns an index into a 64-bit integer, with a set value for an absent one; reading accepts
 * several number types and strings, and answers nullopt for what does not fit. Objects travel as
 * counted references.
 */
#include "archiving/ContextIdentifiers.h"

#include "Foundation/NSRange.h"

#include <limits>

const QString ExportShapesKey = QStringLiteral("ExportShapes");
const QString ExportLineEndsKey = QStringLiteral("ExportLineEnds");
const QString LayersKey = QStringLiteral("Layers");
const QString NoLineEndIdentifier = QStringLiteral("0");

namespace ContextIdentifiers {

QVariant indexIdentifier(qsizetype index)
{
    // NSNotFound and anything above it count as absent, just like negative indexes.
    if (index < 0 || index >= NSNotFound)
        return qint64(kAbsentIndexIdentifier);
    return qint64(index);
}

QVariant unsignedIndexIdentifier(qsizetype index)
{
    if (index < 0 || index >= NSNotFound)
        return qint64(kAbsentLayerIdentifier);
    return qint64(index);
}

std::optional<qint64> integerValue(const QVariant& identifier)
{
    switch (identifier.typeId()) {
    case QMetaType::LongLong:
        // What archives hold and readers pass on (every graphic's identifier, twice): read in
        // place, without the variant's general conversion.
        return *static_cast<const qint64*>(identifier.constData());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return identifier.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong value = identifier.toULongLong();
        if (value > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(value);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double value = identifier.toDouble();
        // Outside this range the truncation would be undefined.
        constexpr double kLimit = 9.0e18;
        // Written as a negation so that NaN, which fails every comparison, is refused too.
        if (!(value > -kLimit && value < kLimit))
            return std::nullopt;
        // Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
        return qint64(value);
    }
    case QMetaType::QString: {
        bool ok = false;
        // Spaces around the number are allowed, but the rest must be a number throughout: " 12 "
        // gives 12, "12a" nothing.
        const qint64 value = identifier.toString().trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return value;
    }
    default:
        return std::nullopt;
    }
}

std::optional<quint32> unsignedIndexValue(const QVariant& identifier)
{
    const std::optional<qint64> value = integerValue(identifier);
    // 4294967295 still fits; 4294967296 and -1 do not.
    if (!value || *value < 0 || *value > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return quint32(*value);
}

QVariant objectIdentifier(KFObject* object)
{
    if (!object)
        return {};
    // The variant holds a reference and so keeps the object alive.
    return QVariant::fromValue(Ref<KFObject>(object));
}

KFObject* objectFromIdentifier(const QVariant& identifier)
{
    if (identifier.metaType() != QMetaType::fromType<Ref<KFObject>>())
        return nullptr;
    // The temporary reference ends here, so the pointer is good only while the variant or another
    // owner holds the object.
    return identifier.value<Ref<KFObject>>().get();
}

} // namespace ContextIdentifiers
