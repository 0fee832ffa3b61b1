/*
 * Gives each drawer callback a default that does nothing, so a subclass overrides just the ones it
 * needs.
 */
#include "PDFParserDrawer.h"

#include "PDFObject.h"

PDFParserDrawer::~PDFParserDrawer() = default;

void PDFParserDrawer::setParser(PDFParser* parser) { Q_UNUSED(parser); }

void PDFParserDrawer::beginDrawing() {}

void PDFParserDrawer::endDrawing() {}

const PDFParserDispatchTable* PDFParserDrawer::parserDispatchTable() const { return nullptr; }

void PDFParserDrawer::setPatternFill(const Ref<PDFObject>& pattern) { Q_UNUSED(pattern); }
