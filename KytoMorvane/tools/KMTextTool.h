#pragma once
// The tool that places free text (a shaped graphic without fill, stroke and shadow that
// resizes to its text) and starts editing the text of graphics that hold text.
#include "tools/KMGraphicTool.h"

#include <QRectF>

class SolidGraphic;

class KMTextTool : public KMGraphicTool {
public:
    QStringList preferredInspectors() const override;
    QString label() const override { return QStringLiteral("Text"); }
    // Keeps every written-back prototype a free text.
    void graphicChanged(Graphic* prototype) override;
    QString localizedLabel() const override;
    QString toolTip() const override;
    quint32 toolMask() const override { return 0x10; }
    Cursor cursorForGraphicView(GraphicView* view) override;
    bool acceptsMouseMovedEvents() const override { return true; }
    // Highlights the graphic whose text a click would edit, or on which it would make text.
    void mouseMoved(const Event& event, GraphicView* view) override;
    // A click on the highlighted graphic goes to its text; elsewhere it makes a new text.
    void mouseDown(const Event& event, GraphicView* view) override;
    static constexpr int kCreateTextHighlightMode = 8;
    static constexpr int kEditTextHighlightMode = 32;
    // The new text is edited at once, all of it selected. Chosen by its held hot key, the tool
    // waits for the key to come up and drops the key's repeats, so that they are not typed.
    void editCreatedGraphic(Graphic* graphic, GraphicView* view) override;
    // A 40 by 30 point text "A" at (10, 10) that fits its text on one line.
    Ref<Graphic> defaultPrototype() const override;
    // The font and its size: "Helvetica 12.0pt".
    QString descriptionForPrototype(const Graphic* prototype) const override;
    // Keeps the stored font, colour and text position; everything else is the factory's.
    Ref<Graphic> loadPrototypeUsingPropertyList(const QVariantMap& dictionary, KMImportContext* context) const override;
    // Shaped graphics (exactly) with some text.
    bool graphicAppliesToTool(const Graphic* graphic) const override;
    // Same font and text position.
    bool graphicPrototypeIsEquivalentToPrototype(const Graphic* graphic, const Graphic* prototype) const override;

    static constexpr QRectF kPrototypeBounds{10, 10, 40, 30}; // points
    static constexpr quint32 kEquivalenceStyleMask = 0x108;   // font and text position

    // What makes a shaped graphic a free text (no fill, stroke or shadow), applied over whatever
    // it was; text pasted or dropped on a canvas is made so too.
    static void makeFreeText(SolidGraphic* graphic);
};
