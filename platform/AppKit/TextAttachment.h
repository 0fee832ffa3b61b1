#pragma once
// An object embedded in text: it stands as U+FFFC carrying NSAttachmentAttributeName, and the
// layout sizes and draws it inline through its cell operations. Compared by identity.
#include "Foundation/AttributedString.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

class TextAttachment : public KFObject {
public:
    TextAttachment() = default;
    TextAttachment(QString fileName, QByteArray contents);

    // The file the attachment carries (name and bytes); either may be empty.
    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& name) { m_fileName = name; }
    const QByteArray& contents() const { return m_contents; }
    void setContents(const QByteArray& bytes);
    // The picture shown for it: an image read from the contents when they hold one.
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image) { m_image = image; }

    // Cell: size in points, and where its bottom sits relative to the baseline (y up).
    virtual QSizeF cellSize() const;
    virtual QPointF cellBaselineOffset() const { return {}; }
    virtual void drawWithFrame(QPainter* painter, const QRectF& frame) const;

private:
    QString m_fileName;
    QByteArray m_contents;
    QImage m_image;
};

// The one-character string standing for attachment.
AttributedString attributedStringWithAttachment(const Ref<TextAttachment>& attachment);
