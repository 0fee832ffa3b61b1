#pragma once
// An entry of the template picker that is not a template file, such as a blank document: its
// tile shows an image of its own, and choosing it has the document controller perform its action.
#include "document/KMTemplateReference.h"

#include <QImage>

class KMCustomReference : public KMTemplateReference {
public:
    // A command of the document controller, such as "newDocument:".
    KMCustomReference(const QString& title, const QString& action, const QImage& customImage);
    ~KMCustomReference() override;

    const QString& action() const { return m_action; }
    void setAction(const QString& action) { m_action = action; }
    const QImage& customImage() const { return m_customImage; }
    void setCustomImage(const QImage& image) { m_customImage = image; }

    // There is no file to open.
    GraphDocument* document() override { return nullptr; }

private:
    QString m_action;
    QImage m_customImage;
};
