/*
 * Looks its number up in the update on each resolve, so a deleted or unrecorded number gives null,
 * and a changed generation only logs a warning.
 */
#include "PDFUpdateXref.h"

#include "PDFUpdate.h"

#include <QDebug>

PDFUpdateXref::PDFUpdateXref(PDFUpdate* update, uint32_t number, uint32_t generation)
    : PDFXref(number, generation), m_update(update)
{
}

PDFUpdateXref::~PDFUpdateXref() = default;

PDFObject* PDFUpdateXref::resolved() const
{
    if (!m_update)
        return nullptr;
    if (m_update->currentGenerationOfNumber(objectNumber()) != generationNumber())
        qWarning().noquote() << QStringLiteral("Warning, using out of date object #%1").arg(objectNumber());
    PDFObject* object = m_update->updatedObjectForNumber(objectNumber());
    // A record that is itself a reference gives null, so resolving cannot loop.
    return object && object->objectType() != ReferenceKind ? object : nullptr;
}
