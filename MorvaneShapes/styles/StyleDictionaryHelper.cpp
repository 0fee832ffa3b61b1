/*
 * Turns shapes and line ends into identifiers while embedding custom definitions in a held style
 * dictionary, and turns identifiers back into objects with the help of those definitions. Writing
 * edits m_styleDictionary, so a caller fetches the dictionary after asking for the identifiers.
 * Reading leaves the dictionary alone but registers the definitions it finds, and the object
 * handed back comes from the registry, so a name without an embedded definition can still resolve.
 * Definitions that fail to load are collected in m_errors rather than thrown at the caller.
 */
#include "styles/StyleDictionaryHelper.h"

#include "archiving/ContextIdentifiers.h"
#include "archiving/NonFatalErrors.h"
#include "archiving/PropertyListImportContext.h"
#include "images/ImageReference.h"
#include "shapes/LineEnd.h"
#include "shapes/LoadableLineEnd.h"
#include "shapes/LoadableShape.h"
#include "shapes/Shape.h"

#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFDictionary.h"

#include <QDebug>

namespace {

// One custom definition read from the dictionary; a damaged clipboard or brush dictionary must
// not take its reader down, so one that cannot be read is recorded and gives none.
template <typename Definition>
Ref<Definition> readDefinition(const QVariant& entry, const QString& errorFormat, const QString& which,
                               QList<KMError>& errors)
{
    try {
        // The raise sits inside the try, so an entry of the wrong type takes the same path as one
        // the definition's loader rejects: logged, recorded and answered with a null reference.
        if (entry.typeId() != QMetaType::QVariantMap)
            KBRaise(NSInvalidArgumentException, QStringLiteral("the entry is not a dictionary"));
        Ref<Definition> definition = makeRef<Definition>();
        definition->loadPropertyListRepresentation(entry.toMap());
        return definition;
    } catch (const KBException& exception) {
        qWarning().noquote() << "Error loading a custom definition of a style dictionary:" << exception.reason();
        errors.append(NonFatalErrors::error(PropertyListImportContext::kCustomDefinitionErrorCode, errorFormat,
                                            {which, exception.reason()}));
        return {};
    }
}
} // namespace

StyleDictionaryHelper::StyleDictionaryHelper(QVariantMap dictionary) : m_styleDictionary(std::move(dictionary)) {}

StyleDictionaryHelper::~StyleDictionaryHelper() = default;

QVariant StyleDictionaryHelper::identifierForShape(Shape* shape)
{
    // A null shape gives a null identifier, which shapeFromIdentifier reads back as no shape.
    if (!shape)
        return {};
    const QString name = shape->shapeName();
    auto* loadable = dynamic_cast<LoadableShape*>(shape);
    // The name is returned even when nothing is embedded; the reader then depends on its registry
    // knowing it. A null name stops the embedding because shapeFromIdentifier finds entries by
    // comparing names.
    if (loadable && shape->canExport() && shape->shouldExport() && !name.isNull()) {
        QVariantList shapes = arrayForKey(m_styleDictionary, ExportShapesKey);
        shapes.append(loadable->propertyListRepresentation());
        // The list was edited as a local value, so it has to be put back for the new entry to
        // reach the dictionary.
        m_styleDictionary.insert(ExportShapesKey, shapes);
    }
    return name;
}

QVariant StyleDictionaryHelper::identifierForLineEnd(LineEnd* lineEnd)
{
    if (!lineEnd)
        return NoLineEndIdentifier;
    const QString name = lineEnd->lineEndName();
    auto* loadable = dynamic_cast<LoadableLineEnd*>(lineEnd);
    const auto stored = m_styleDictionary.constFind(ExportLineEndsKey);
    if (loadable && lineEnd->shouldExport() && !name.isNull() && stored != m_styleDictionary.cend()
        && stored->typeId() == QMetaType::QVariantMap) {
        // toMap gives a copy, so the enlarged map is inserted again under the same key. The
        // iterator is not used after that insert, which may invalidate it.
        QVariantMap lineEnds = stored->toMap();
        if (!lineEnds.contains(name)) {
            lineEnds.insert(name, loadable->propertyListRepresentation());
            m_styleDictionary.insert(ExportLineEndsKey, lineEnds);
        }
    }
    return name;
}

Ref<Shape> StyleDictionaryHelper::shapeFromIdentifier(const QVariant& identifier)
{
    if (identifier.isNull())
        return {};
    const QString name = identifier.toString();
    const QVariantList entries = arrayForKey(m_styleDictionary, ExportShapesKey);
    const QString errorFormat = QStringLiteral("Error while loading custom shape (#%d): %@");
    bool unreadable = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The array has no keys, so an entry must be loaded before its name can be compared. With
        // entries A, B and C and B wanted, a failure in A is recorded under number 0, and C is not
        // loaded once the registry has answered for B.
        const Ref<LoadableShape> shape = readDefinition<LoadableShape>(entries[i], errorFormat, QString::number(i), m_errors);
        unreadable = unreadable || !shape;
        if (!shape || shape->shapeName() != name)
            continue;
        try {
            // The lookup uses the name registerShape returns, not the one asked for. If that name
            // is null or finds no shape, the loop goes on to the next entry.
            const QString registered = Shape::registerShape(shape);
            if (!registered.isNull())
                if (Ref<Shape> answer = Shape::shapeWithShapeName(registered))
                    return answer;
        } catch (const KBException& exception) {
            // A definition the registry refuses (an empty name, say) is as unreadable as one that
            // cannot be parsed: the pasted or brushed graphic gets no shape rather than a wrong one.
            m_errors.append(NonFatalErrors::error(PropertyListImportContext::kCustomDefinitionErrorCode, errorFormat,
                                                  {QString::number(i), exception.reason()}));
            return {};
        }
    }
    // An entry that could not be read may well have been the one asked for: answer no shape
    // rather than the registry's replacement, unless the name is one the registry knows.
    if (unreadable && !Shape::knownShapeName(name))
        return {};
    return Shape::shapeWithShapeName(name);
}

Ref<LineEnd> StyleDictionaryHelper::lineEndFromIdentifier(const QVariant& identifier)
{
    if (identifier.isNull())
        return {};
    const QString name = identifier.toString();
    if (name == NoLineEndIdentifier)
        return {};
    const QVariantMap lineEnds = dictionaryForKey(m_styleDictionary, ExportLineEndsKey);
    const auto entry = lineEnds.constFind(name);
    if (entry != lineEnds.cend()) {
        // The map's key picks the entry, so a single definition is loaded here. If it fails, the
        // error is recorded and the lookup by name below still runs, whereas an unreadable shape
        // entry can end in no shape.
        const Ref<LoadableLineEnd> lineEnd = readDefinition<LoadableLineEnd>(
            *entry, QStringLiteral("Error while loading custom line ending \"%@\": %@"), name, m_errors);
        // The registry refuses ends without a name.
        if (lineEnd && !lineEnd->lineEndName().isEmpty())
            LineEnd::registerLineEnd(lineEnd);
    }
    return LineEnd::lineEndWithName(name);
}

QVariant StyleDictionaryHelper::identifierForImageReference(ImageReference* reference)
{
    Q_UNUSED(reference);
    // No return statement follows, so the method relies on this call not coming back.
    KBRequestConcreteImplementation("StyleDictionaryHelper", "identifierForImageReference");
}

Ref<ImageReference> StyleDictionaryHelper::imageReferenceFromIdentifier(const QVariant& identifier)
{
    Q_UNUSED(identifier);
    KBRequestConcreteImplementation("StyleDictionaryHelper", "imageReferenceFromIdentifier");
}
