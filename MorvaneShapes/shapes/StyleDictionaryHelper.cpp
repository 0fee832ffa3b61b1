/*
 * Translates shapes and line ends to names and back, with the style dictionary carrying the
 * definitions of custom ones. Writing returns the name and may add a definition beside it. Reading
 * loads a stored definition, registers it and then answers from the registered objects, so a name
 * without a definition still resolves if something is registered under it. Definitions that fail
 * to load are added to m_errors and reading goes on. Image references need a subclass.
 */
#include "shapes/StyleDictionaryHelper.h"

#include "archiving/NonFatalErrors.h"
#include "archiving/PropertyListImportContext.h"
#include "shapes/ImageReference.h"
#include "shapes/LineEnd.h"
#include "shapes/LoadableLineEnd.h"
#include "shapes/LoadableShape.h"
#include "shapes/Shape.h"

#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFDictionary.h"

#include <QDebug>

namespace {
const QString kExportShapesKey = QStringLiteral("ExportShapes");
const QString kExportLineEndsKey = QStringLiteral("ExportLineEnds");
const QString kNoLineEnd = QStringLiteral("0");
} // namespace

StyleDictionaryHelper::StyleDictionaryHelper(QVariantMap dictionary) : m_styleDictionary(std::move(dictionary)) {}

StyleDictionaryHelper::~StyleDictionaryHelper() = default;

QVariant StyleDictionaryHelper::identifierForShape(Shape* shape)
{
    if (!shape)
        return {};
    const QString name = shape->shapeName();
    auto* loadable = dynamic_cast<LoadableShape*>(shape);
    if (loadable && shape->canExport() && shape->shouldExport() && !name.isNull()) {
        // The list is a copy, so it has to be inserted again for the new entry to reach the
        // dictionary.
        QVariantList shapes = arrayForKey(m_styleDictionary, kExportShapesKey);
        shapes.append(loadable->propertyListRepresentation());
        m_styleDictionary.insert(kExportShapesKey, shapes);
    }
    return name;
}

QVariant StyleDictionaryHelper::identifierForLineEnd(LineEnd* lineEnd)
{
    // "0" is the written form of having no line end, and lineEndFromIdentifier turns it back into
    // an empty reference. A missing shape is written as a null value instead.
    if (!lineEnd)
        return kNoLineEnd;
    const QString name = lineEnd->lineEndName();
    auto* loadable = dynamic_cast<LoadableLineEnd*>(lineEnd);
    const auto stored = m_styleDictionary.constFind(kExportLineEndsKey);
    // A definition is stored only when the dictionary already holds a map for line ends; otherwise
    // just the name is returned. The map is not created here.
    if (loadable && lineEnd->shouldExport() && !name.isNull() && stored != m_styleDictionary.cend()
        && stored->typeId() == QMetaType::QVariantMap) {
        QVariantMap lineEnds = stored->toMap();
        // The first definition under a name stays; writing the same line end again changes
        // nothing.
        if (!lineEnds.contains(name)) {
            lineEnds.insert(name, loadable->propertyListRepresentation());
            m_styleDictionary.insert(kExportLineEndsKey, lineEnds);
        }
    }
    return name;
}

Ref<Shape> StyleDictionaryHelper::shapeFromIdentifier(const QVariant& identifier)
{
    if (identifier.isNull())
        return {};
    const QString name = identifier.toString();
    const QVariantList entries = arrayForKey(m_styleDictionary, kExportShapesKey);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // A damaged clipboard or brush dictionary must not take its reader down: an unreadable
        // definition is skipped and recorded.
        try {
            // Raised inside the try, so a wrong entry type is recorded in the same way as a
            // definition that fails to load, and the loop moves on to the next entry.
            if (entries[i].typeId() != QMetaType::QVariantMap)
                KBRaise(NSInvalidArgumentException, QStringLiteral("the entry is not a dictionary"));
            Ref<LoadableShape> shape = makeRef<LoadableShape>();
            shape->loadPropertyListRepresentation(entries[i].toMap());
            // A definition's name is known only after loading, so entries ahead of the wanted one
            // are loaded too, and a damaged one among them is recorded on each call that reaches
            // it.
            if (shape->shapeName() != name)
                continue;
            // Registration may answer with a different name, and the shape is then looked up under
            // that one. On a null answer the loop continues, and the lookup after it uses the name
            // asked for.
            const QString registered = Shape::registerShape(shape);
            if (!registered.isNull())
                if (Ref<Shape> answer = Shape::shapeWithShapeName(registered))
                    return answer;
        } catch (const KBException& exception) {
            qWarning().noquote() << "Error loading custom shape:" << exception.reason();
            // The number in the message is the entry's index, counted from 0.
            m_errors.append(NonFatalErrors::error(PropertyListImportContext::kCustomDefinitionErrorCode,
                                                  QStringLiteral("Error while loading custom shape (#%d): %@"),
                                                  {QString::number(i), exception.reason()}));
        }
    }
    return Shape::shapeWithShapeName(name);
}

Ref<LineEnd> StyleDictionaryHelper::lineEndFromIdentifier(const QVariant& identifier)
{
    if (identifier.isNull())
        return {};
    const QString name = identifier.toString();
    if (name == kNoLineEnd)
        return {};
    const QVariantMap lineEnds = dictionaryForKey(m_styleDictionary, kExportLineEndsKey);
    const auto entry = lineEnds.constFind(name);
    if (entry != lineEnds.cend()) {
        try {
            if (entry->typeId() != QMetaType::QVariantMap)
                KBRaise(NSInvalidArgumentException, QStringLiteral("the entry is not a dictionary"));
            Ref<LoadableLineEnd> lineEnd = makeRef<LoadableLineEnd>();
            lineEnd->loadPropertyListRepresentation(entry->toMap());
            // The loaded object is not returned itself: the lookup below decides which line end
            // the caller gets. It also runs after a failed load and may then find one registered
            // earlier under that name.
            LineEnd::registerLineEnd(lineEnd);
        } catch (const KBException& exception) {
            qWarning().noquote() << "Error loading custom line ending:" << exception.reason();
            m_errors.append(NonFatalErrors::error(PropertyListImportContext::kCustomDefinitionErrorCode,
                                                  QStringLiteral("Error while loading custom line ending \"%@\": %@"),
                                                  {name, exception.reason()}));
        }
    }
    return LineEnd::lineEndWithName(name);
}

QVariant StyleDictionaryHelper::identifierForImageReference(ImageReference* reference)
{
    Q_UNUSED(reference);
    // Nothing is returned after this call, so it must not come back; a subclass that deals with
    // images has to override both image methods.
    KBRequestConcreteImplementation("StyleDictionaryHelper", "identifierForImageReference");
}

Ref<ImageReference> StyleDictionaryHelper::imageReferenceFromIdentifier(const QVariant& identifier)
{
    Q_UNUSED(identifier);
    KBRequestConcreteImplementation("StyleDictionaryHelper", "imageReferenceFromIdentifier");
}
