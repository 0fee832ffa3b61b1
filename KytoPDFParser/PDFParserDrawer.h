#pragma once
// What the parser asks of the object that a content stream is run through: it is told the
// parser first, then beginDrawing, each operator registered in its class's dispatch table as it
// is met, and endDrawing after the last token.
#include "KytoFoundation/Ref.h"

class PDFObject;
class PDFParser;
class PDFParserDispatchTable;

class PDFParserDrawer {
public:
    virtual ~PDFParserDrawer();
    virtual void setParser(PDFParser* parser);
    virtual void beginDrawing();
    virtual void endDrawing();
    // The table of the drawer's class, made once for the class; none runs no operator.
    virtual const PDFParserDispatchTable* parserDispatchTable() const;
    // The operand of the keyword scn.
    virtual void setPatternFill(const Ref<PDFObject>& pattern);
};
