#pragma once
// Fixtures of the text-variable tests: a document with one canvas titled "Sheet" holding one
// graphic, and the replacement of a plain string through that graphic and canvas.
#include "CanvasTestSupport.h"

#include "text/TextTag.h"

#include "Foundation/AttributedString.h"

namespace TextTagTest {

// A document the application would name.
class NamedDocument : public CanvasTest::TestDocument {
public:
    QString displayName() const override { return name; }
    QString name;
};

struct VariableFixture {
    VariableFixture()
    {
        document = makeRef<NamedDocument>();
        // No undo: an undoable edit would stamp the document's modifier and modification date,
        // which the variables read.
        document->undoManager()->disableUndoRegistration();
        canvas = document->models().first();
        canvas->setSheetTitle(QStringLiteral("Sheet"));
        graphic = CanvasTest::box(QStringLiteral("G"), QRectF(144, 36, 72, 18));
        canvas->addGraphicToLayerIndex(graphic, 0);
    }

    // The text after replacing its variables on graphic (or on) canvas.
    QString replaced(const QString& text, Graphic* on = nullptr, KMModel* in = nullptr, bool* found = nullptr) const
    {
        AttributedString string(text);
        const bool any = TextTag::replaceTagsInText(string, on ? on : graphic.get(), in ? in : canvas.get());
        if (found)
            *found = any;
        return string.string();
    }

    Ref<NamedDocument> document;
    Ref<KMModel> canvas;
    Ref<CanvasTest::BoxGraphic> graphic;
};

} // namespace TextTagTest
