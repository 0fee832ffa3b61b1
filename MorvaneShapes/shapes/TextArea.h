#pragma once
// The text inside a solid graphic or a label: what graphics ask of it for hit testing, in-place
// editing and the font commands. Its storage, layout and archive are built by the text classes.
#include "KytoFoundation/KFObject.h"

#include <QPointF>
#include <QVariantMap>

class FontChangeSender;
class Graphic;
class MorvaneView;
class QColor;

class TextArea : public KFObject {
public:
    virtual Graphic* solidGraphic() const = 0; // the owner, not retained
    virtual qsizetype contentsLength() const = 0;
    // Whether the text holds a character other than white space and line ends.
    virtual bool containsVisibleCharacters() const = 0;
    // Font, foreground colour and kerning at the start of the text; empty for empty text.
    virtual QVariantMap startingFontAttributes() const = 0;
    // Whether point lies in the rectangle used by the laid-out text.
    virtual bool textHitAtPoint(QPointF point) const = 0;
    // A null click starts editing without placing the insertion point.
    virtual void startEditingWithEvent(const QPointF* click, MorvaneView* view) = 0;
    virtual void scaleFont(float factor) = 0;
    virtual void changeFont(FontChangeSender& sender) = 0;
    virtual void changeAttributes(FontChangeSender& sender) = 0;
    virtual void changeTextColor(const QColor& color) = 0;
    virtual void underline(FontChangeSender& sender) = 0;
    virtual void outline(FontChangeSender& sender) = 0;
};
