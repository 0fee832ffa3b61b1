/*
 * Fills a table of libxml2 function pointers at run time, looking each one up by its exported
 * name. The work is delegated to systemLibraryFunctions, which receives the library name, a
 * callback that resolves the entries, and the caller's failure string.
 */
#include "Foundation/XMLReaderLibrary.h"

#include "Foundation/SystemLibrary.h"


const XMLReaderFunctions* xmlReaderFunctions(QString* failure)
{
    return systemLibraryFunctions<XMLReaderFunctions>(
        MORVANE_XML2_LIBRARY,
        [](SystemLibrary& library, XMLReaderFunctions& f) {
            // The chain stops at the first name that does not resolve, so a partly filled table
            // counts as a failure. A new field needs its own lookup here, or the callback would
            // report success without having set it. The set covers the pull reader, parser
            // contexts fed by callbacks or in chunks, and calls that free readers, parsers,
            // documents and nodes.
            return library.resolve(f.readerForMemory, "xmlReaderForMemory") && library.resolve(f.freeTextReader, "xmlFreeTextReader")
                && library.resolve(f.setStructuredErrorHandler, "xmlTextReaderSetStructuredErrorHandler")
                && library.resolve(f.read, "xmlTextReaderRead") && library.resolve(f.nodeType, "xmlTextReaderNodeType")
                && library.resolve(f.constName, "xmlTextReaderConstName")
                && library.resolve(f.constLocalName, "xmlTextReaderConstLocalName")
                && library.resolve(f.constValue, "xmlTextReaderConstValue")
                && library.resolve(f.isEmptyElement, "xmlTextReaderIsEmptyElement")
                && library.resolve(f.moveToNextAttribute, "xmlTextReaderMoveToNextAttribute")
                && library.resolve(f.currentNode, "xmlTextReaderCurrentNode")
                && library.resolve(f.parserLineNumber, "xmlTextReaderGetParserLineNumber")
                && library.resolve(f.createParser, "xmlCreateIOParserCtxt")
                && library.resolve(f.useOptions, "xmlCtxtUseOptions")
                && library.resolve(f.parseDocument, "xmlParseDocument")
                && library.resolve(f.stopParser, "xmlStopParser")
                && library.resolve(f.freeParser, "xmlFreeParserCtxt")
                && library.resolve(f.freeDoc, "xmlFreeDoc")
                && library.resolve(f.freeEnumeration, "xmlFreeEnumeration")
                && library.resolve(f.createPushParser, "xmlCreatePushParserCtxt")
                && library.resolve(f.parseChunk, "xmlParseChunk") && library.resolve(f.unlinkNode, "xmlUnlinkNode")
                && library.resolve(f.freeNode, "xmlFreeNode");
        },
        failure);
}
