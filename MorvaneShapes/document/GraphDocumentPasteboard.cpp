// The document information that travels on the pasteboard with copied graphics, and what a
// paste may take back from it.
#include "document/GraphDocument.h"

#include "document/GraphDocumentKeys.h"
#include "document/KMModel.h"

#include "MorvaneShapes.h"
#include "Foundation/DateDescription.h"

namespace GraphDocumentPasteboardDetail {

// Builds the dictionary that describes the source document of copied graphics and reads part of it
// back on a paste. Writing covers version, application, metadata, file name and canvas position.
// Reading takes only the two dates, the creator and the last modifier, and keeps the document's
// own value wherever the pasted one is missing or has the wrong type.
constexpr qint64 kPasteboardDocumentVersion = 6;
const QString kFileNameKey = QStringLiteral("FileName");
const QString kSheetTitleKey = QStringLiteral("SheetTitle");
const QString kModelIndexKey = QStringLiteral("ModelIndex");
const QString kModelCountKey = QStringLiteral("ModelCount");

// Gives an invalid date for anything but a string; callers test isValid() before they store it.
QDateTime pastedDate(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return {};
    return dateFromDescription(value.toString());
}

} // namespace GraphDocumentPasteboardDetail

QVariantMap GraphDocument::pasteboardDictionary() const
{
    using namespace GraphDocumentPasteboardDetail;
    QVariantMap info;
    info.insert(GraphDocumentKeys::Version, kPasteboardDocumentVersion);
    info.insert(GraphDocumentKeys::ApplicationVersion, QVariantList{KMApplicationIdentifier, KMApplicationVersion()});
    addMetadataToDictionary(info);
    info.insert(kFileNameKey, displayName());
    // Both the optional and the pointer inside it may be empty, so both are tested before the
    // canvas is used. Without a current canvas the title and index keys are left out.
    if (const std::optional<KMModel*> current = currentModelOfFirstCanvasWindow(); current && *current) {
        info.insert(kSheetTitleKey, (*current)->sheetTitle());
        // A master canvas is not in the canvas list: its index names no canvas.
        const qsizetype index = m_models.indexOf(Ref<KMModel>(*current));
        // The index counts from zero, so the third canvas is written as 2 and a master canvas as
        // -1.
        info.insert(kModelIndexKey, qint64(index < 0 ? -1 : index));
    }
    info.insert(kModelCountKey, qint64(m_models.size()));
    return info;
}

void GraphDocument::addMetadataToDictionary(QVariantMap& dictionary) const
{
    if (m_creationDate.isValid())
        dictionary.insert(GraphDocumentKeys::CreationDate, dateDescription(m_creationDate));
    // The modification date is written in every case, with the present time standing in when none
    // is set, whereas a missing creation date is left out.
    dictionary.insert(GraphDocumentKeys::ModificationDate,
                      dateDescription(m_lastModificationDate.isValid() ? m_lastModificationDate : now()));
    // Tests the raw member and not lastModifier(), whose localized "Unknown" would otherwise be
    // written as if it were a name.
    if (!m_lastModifier.isEmpty())
        dictionary.insert(GraphDocumentKeys::Modifier, m_lastModifier);
    if (!m_creator.isEmpty())
        dictionary.insert(GraphDocumentKeys::Creator, m_creator);
}

// Assigns the members directly, so a paste records no undo step for these values and posts no
// change notification from here.
void GraphDocument::loadPasteboardSettings(const QVariantMap& information)
{
    using namespace GraphDocumentPasteboardDetail;
    if (const QDateTime created = pastedDate(information.value(GraphDocumentKeys::CreationDate)); created.isValid())
        m_creationDate = created;
    if (const QDateTime modified = pastedDate(information.value(GraphDocumentKeys::ModificationDate)); modified.isValid())
        m_lastModificationDate = modified;
    if (const QVariant creator = information.value(GraphDocumentKeys::Creator); creator.typeId() == QMetaType::QString)
        m_creator = creator.toString();
    if (const QVariant modifier = information.value(GraphDocumentKeys::Modifier); modifier.typeId() == QMetaType::QString)
        m_lastModifier = modifier.toString();
}
