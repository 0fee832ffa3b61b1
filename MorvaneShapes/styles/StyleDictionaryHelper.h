#pragma once
// The context through which a style is written to or read from a free-standing style dictionary
// (applying a style, its undo record, a copied style's arrows), where no canvas context exists.
// It carries custom shapes under "ExportShapes" (an array) and custom line ends under
// "ExportLineEnds" (a dictionary by name, and only when the dictionary already holds one).
#include "archiving/KMStyleExportContext.h"
#include "archiving/KMStyleImportContext.h"

#include "Foundation/KMError.h"
#include "KytoFoundation/KFObject.h"

#include <QList>
#include <QVariantMap>

class ImageReference;

class StyleDictionaryHelper : public KFObject, public KMStyleExportContext, public KMStyleImportContext {
public:
    explicit StyleDictionaryHelper(QVariantMap dictionary);
    ~StyleDictionaryHelper() override;
    StyleDictionaryHelper(const StyleDictionaryHelper&) = delete;
    StyleDictionaryHelper& operator=(const StyleDictionaryHelper&) = delete;

    // The dictionary with whatever the helper embedded.
    const QVariantMap& styleDictionary() const { return m_styleDictionary; }

    // The shape's name; an exportable custom shape is appended to "ExportShapes".
    QVariant identifierForShape(Shape* shape) override;
    // "0" for none, else the name; an exported line end is stored under its name in an existing
    // "ExportLineEnds" dictionary unless one of that name is there.
    QVariant identifierForLineEnd(LineEnd* lineEnd) override;
    // A matching definition from "ExportShapes" offered to the registry, else the registry's
    // shape of the name. A definition that cannot be read is skipped and recorded in errors().
    Ref<Shape> shapeFromIdentifier(const QVariant& identifier) override;
    // The registry's line end of the name, after offering it the definition carried here.
    Ref<LineEnd> lineEndFromIdentifier(const QVariant& identifier) override;

    // Image references travel in the graphic's own dictionary, never in a style: both raise.
    QVariant identifierForImageReference(ImageReference* reference);
    Ref<ImageReference> imageReferenceFromIdentifier(const QVariant& identifier);

    // The definitions that could not be read, in order.
    const QList<KMError>& errors() const { return m_errors; }

private:
    QVariantMap m_styleDictionary;
    QList<KMError> m_errors;
};
