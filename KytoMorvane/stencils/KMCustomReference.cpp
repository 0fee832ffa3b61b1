#include "stencils/KMCustomReference.h"

// No path: the entry lies nowhere, and as one of the application's own it is never edited in place.
KMCustomReference::KMCustomReference(const QString& title, const QString& action, const QImage& customImage)
    : KMTemplateReference(QString(), QString(), true), m_action(action), m_customImage(customImage)
{
    setTitle(title);
}

KMCustomReference::~KMCustomReference() = default;
