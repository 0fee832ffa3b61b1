#pragma once
// libxml2's streaming reader, which the property-list and XML readers parse with, and its
// event-driven (SAX2) parser, which a property list parsed on another thread uses, opened by
// soname on first use instead of linked (see SystemLibrary), so that it is not loaded and bound
// before main in every start.
#include <QString>

#include <libxml/xmlreader.h>

struct XMLReaderFunctions {
    decltype(&xmlReaderForMemory) readerForMemory = nullptr;
    decltype(&xmlFreeTextReader) freeTextReader = nullptr;
    decltype(&xmlTextReaderSetStructuredErrorHandler) setStructuredErrorHandler = nullptr;
    decltype(&xmlTextReaderRead) read = nullptr;
    decltype(&xmlTextReaderNodeType) nodeType = nullptr;
    decltype(&xmlTextReaderConstName) constName = nullptr;
    decltype(&xmlTextReaderConstLocalName) constLocalName = nullptr;
    decltype(&xmlTextReaderConstValue) constValue = nullptr;
    decltype(&xmlTextReaderIsEmptyElement) isEmptyElement = nullptr;
    decltype(&xmlTextReaderMoveToNextAttribute) moveToNextAttribute = nullptr;
    decltype(&xmlTextReaderCurrentNode) currentNode = nullptr;
    decltype(&xmlTextReaderGetParserLineNumber) parserLineNumber = nullptr;

    // The SAX2 parser, reading through a callback: no tree is built, the handler hears each event.
    decltype(&xmlCreateIOParserCtxt) createParser = nullptr;
    decltype(&xmlCtxtUseOptions) useOptions = nullptr;
    decltype(&xmlParseDocument) parseDocument = nullptr;
    decltype(&xmlStopParser) stopParser = nullptr;
    decltype(&xmlFreeParserCtxt) freeParser = nullptr;
    decltype(&xmlFreeDoc) freeDoc = nullptr;
    decltype(&xmlFreeEnumeration) freeEnumeration = nullptr;

    // The push parser, fed chunk by chunk as an answer arrives; it builds a tree as it goes.
    decltype(&xmlCreatePushParserCtxt) createPushParser = nullptr;
    decltype(&xmlParseChunk) parseChunk = nullptr;
    // A finished part of the tree taken out and freed while parsing goes on.
    decltype(&xmlUnlinkNode) unlinkNode = nullptr;
    decltype(&xmlFreeNode) freeNode = nullptr;
};

// The reader's functions, the library opened on the first call (from any thread, once); null,
// with *failure saying why, when it cannot be opened.
const XMLReaderFunctions* xmlReaderFunctions(QString* failure = nullptr);
