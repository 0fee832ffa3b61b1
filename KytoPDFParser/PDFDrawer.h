#pragma once
// The content-stream interpreter: follows a page's or form's graphics and text state operator by
// operator and hands every shown character, with its text matrix, to drawCharacter and to the
// page's lays. It paints nothing; a painting subclass can be installed process-wide with
// setDrawingClass and receives the operators through the handlers bound here.
#include "PDFDrawState.h"
#include "PDFParserDrawer.h"

#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QList>

class PDFPageLays;
class PDFParserDispatchTable;
class PDFString;
class PDFView;

class PDFDrawer : public PDFParserDrawer, public KFObject {
public:
    // What pages and forms call to make their interpreter.
    using DrawingClass = Ref<PDFDrawer> (*)(PDFView* view, PDFPageLays* pageLays);

    // The view supplies the page's fonts and colour spaces by resource name; the page lays,
    // when given, receive every shown character. Both outlive the interpreter.
    PDFDrawer(PDFView* view, PDFPageLays* pageLays);
    ~PDFDrawer() override;
    static Ref<PDFDrawer> create(PDFView* view, PDFPageLays* pageLays) { return makeRef<PDFDrawer>(view, pageLays); }

    // The table of PDFDrawer's own handlers, made once; every interpreter class runs through it.
    static const PDFParserDispatchTable& sharedParserDispatchTable();
    const PDFParserDispatchTable* parserDispatchTable() const override { return &sharedParserDispatchTable(); }
    // None restores PDFDrawer's own.
    static void setDrawingClass(DrawingClass drawingClass);
    static DrawingClass drawingClass();

    void setParser(PDFParser* parser) override { m_parser = parser; }
    void beginDrawing() override {}
    void endDrawing() override;
    // Each shown code with the text matrix at its origin, before the advance.
    virtual void drawCharacter(uchar code, const QTransform& textMatrix);

    const PDFDrawState& drawState() const { return *m_drawState; }
    // Saved states, the last one on top.
    qsizetype savedStateCount() const { return m_drawStateHistoryArray.size(); }

    // The operator handlers, by their operators.
    void save();                                                              // q
    void restore();                                                           // Q
    void concat(float a, float b, float c, float d, float e, float f);        // cm
    void setdashArray(const Ref<PDFObject>& array, float phase);              // d
    void setflat(float flatness);                                             // i
    void setlinejoin(float join);                                             // j
    void setlinecap(float cap);                                               // J
    void setmiterlimit(float limit);                                          // M
    void setlinewidth(float width);                                           // w
    void setgrayFill(float gray);                                             // g
    void setgrayStroke(float gray);                                           // G
    void setcmykcolorFill(float c, float m, float y, float k);                // k
    void setcmykcolorStroke(float c, float m, float y, float k);              // K
    void setrgbcolorFill(float r, float g, float b);                          // rg
    void setrgbcolorStroke(float r, float g, float b);                        // RG
    void setcolorFill();                                                      // sc
    void setcolorStroke();                                                    // SC
    void setcolorspaceFill(const Ref<PDFObject>& name);                       // cs
    void setcolorspaceStroke(const Ref<PDFObject>& name);                     // CS
    void setFillAlpha(float alpha);                                           // ca
    void setStrokeAlpha(float alpha);                                         // CA
    void shadedFill(const Ref<PDFObject>& shading);                           // sh
    void moveto(float x, float y);                                            // m
    void lineto(float x, float y);                                            // l
    void curveto(float x1, float y1, float x2, float y2, float x3, float y3);  // c
    void curvetoDoubleFirstPoint(float x2, float y2, float x3, float y3);     // v
    void curvetoDoubleFinalPoint(float x1, float y1, float x3, float y3);     // y
    void rectangle(float x, float y, float width, float height);              // re
    void closepath();                                                         // h
    void newpath();                                                           // n
    void stroke();                                                            // S
    void closepathStroke();                                                   // s
    void fill();                                                              // f, F
    void eofill();                                                            // f*
    void fillStroke();                                                        // B
    void closepathFillStroke();                                               // b
    void eofillStroke();                                                      // B*
    void closePathEofillStroke();                                             // b*
    void clip();                                                              // W
    void eoclip();                                                            // W*
    void beginText();                                                         // BT
    void endText();                                                           // ET
    void setCharacterSpace(float space);                                      // Tc
    void setTextFont(const Ref<PDFObject>& name, float size);                 // Tf
    void setTextLeading(float leading);                                       // TL
    void setTextRenderingMode(int32_t mode);                                  // Tr
    void setTextRise(float rise);                                             // Ts
    void setWordSpace(float space);                                           // Tw
    void setTextHorizontalScale(float scale);                                 // Tz
    void nextLineX(float tx, float ty);                                       // Td
    void nextLineXySetLeading(float tx, float ty);                            // TD
    void setTextMatrix(float a, float b, float c, float d, float e, float f); // Tm
    void nextLine();                                                          // T*
    void show(const Ref<PDFObject>& string);                                  // Tj
    void showNextLine(const Ref<PDFObject>& string);                          // '
    void showNextLineWordSpace(float wordSpace, float characterSpace, const Ref<PDFObject>& string); // "
    void showKerned(const Ref<PDFObject>& array);                             // TJ
    void xObject(const Ref<PDFObject>& name);                                 // Do
    void beginImage();                                                        // BI
    void imageData();                                                         // ID
    void endImage();                                                          // EI
    void setcharwidth(float wx, float wy);                                    // d0
    void setcachedevice(float wx, float wy, float llx, float lly, float urx, float ury); // d1
    // Bound to no operator.
    void rmoveto(float dx, float dy);

private:
    static void setupParserDispatchTable(Ref<PDFParserDispatchTable>* table);
    void showString(const PDFString& string);
    void setColorComponents(PDFColor& color);
    const PDFColorSpace* colorSpaceNamed(const Ref<PDFObject>& name) const;

    PDFView* m_pdfView;
    PDFParser* m_parser = nullptr; // the parser outlives the parse it drives
    QList<Ref<PDFDrawState>> m_drawStateHistoryArray;
    Ref<PDFDrawState> m_drawState;
    Ref<PDFPageLays> m_pageLays;
};
