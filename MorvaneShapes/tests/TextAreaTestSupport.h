#pragma once
// Fixtures of the text area tests: a plain text area, and a solid graphic with a real
// text-position style that holds
// one text area and records what the text area tells it.
#include "StyleTestSupport.h"

#include "text/TextArea.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextAttachment.h"
#include "AppKit/TextAttributeNames.h"

#include <QList>

#include <functional>

namespace TextAreaTest {

class Text final : public TextArea {
public:
    using TextArea::TextArea;
};

// What the graphic heard while its text area told it of a new size.
struct SizeNotice {
    QRectF textBounds;
    QSizeF sizeAskedAt50;  // requiredSize at an unrelated width during the notice
    QSizeF sizeAskedAt900;
};

class TextGraphic : public StyleTest::SolidStyleGraphic {
public:
    bool isEditable() const override { return !isLocked(); }
    bool sizesToFitText() const override { return textPositionStyle()->textFlow() == TextArea::FlowResizeGraphic; }
    void textAreaDidChangeSize(TextArea* t) override
    {
        notices.append({t->bounds(), t->requiredSize(50), t->requiredSize(900)});
        if (onNotice)
            onNotice();
    }
    void forceRecomputeBounds() override { ++recomputes; }
    TextPositionStyleElement* position() const { return textPositionStyle(); }

    Ref<Text> text;
    QList<SizeNotice> notices;
    std::function<void()> onNotice;
    int recomputes = 0;
};

inline Ref<TextGraphic> textGraphic()
{
    Ref<TextGraphic> g = Graphic::create<TextGraphic>();
    g->text = makeRef<Text>(g.get());
    return g;
}

inline Ref<Text> looseText()
{
    return makeRef<Text>();
}

inline QVariant paragraph(NSTextAlignment alignment, qreal firstLineHeadIndent = 0)
{
    ParagraphStyle style;
    style.setAlignment(alignment);
    style.setFirstLineHeadIndent(firstLineHeadIndent);
    return QVariant::fromValue(style);
}

inline QVariant font(const QString& name, qreal size)
{
    return QVariant::fromValue(Font::fontWithName(name, size));
}

inline QVariant color(const Color& c)
{
    return QVariant::fromValue(c);
}

// An attachment of a fixed cell size.
class BoxAttachment : public TextAttachment {
public:
    explicit BoxAttachment(QSizeF size) : size(size) {}
    QSizeF cellSize() const override { return size; }
    QSizeF size;
};

// A one-character text standing for a box exactly width by height points.
inline AttributedString picture(qreal width, qreal height, const TextAttributes& extra = {})
{
    AttributedString text = attributedStringWithAttachment(makeRef<BoxAttachment>(QSizeF(width, height)));
    text.addAttributes(extra, {0, text.length()});
    return text;
}

} // namespace TextAreaTest
