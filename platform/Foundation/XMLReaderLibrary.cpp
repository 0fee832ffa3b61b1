#include "Foundation/XMLReaderLibrary.h"
#include "Foundation/XMLReaderPreparation.h"

#include "Foundation/SystemLibrary.h"

#include <optional>

const XMLReaderFunctions* xmlReaderFunctions(QString* failure)
{
    static QString reason;
    static const std::optional<XMLReaderFunctions> functions = []() -> std::optional<XMLReaderFunctions> {
        SystemLibrary library(MORVANE_XML2_LIBRARY);
        XMLReaderFunctions f;
        if (library.resolve(f.readerForMemory, "xmlReaderForMemory") && library.resolve(f.freeTextReader, "xmlFreeTextReader")
            && library.resolve(f.setStructuredErrorHandler, "xmlTextReaderSetStructuredErrorHandler")
            && library.resolve(f.read, "xmlTextReaderRead") && library.resolve(f.nodeType, "xmlTextReaderNodeType")
            && library.resolve(f.constName, "xmlTextReaderConstName")
            && library.resolve(f.constLocalName, "xmlTextReaderConstLocalName")
            && library.resolve(f.constValue, "xmlTextReaderConstValue")
            && library.resolve(f.isEmptyElement, "xmlTextReaderIsEmptyElement")
            && library.resolve(f.moveToNextAttribute, "xmlTextReaderMoveToNextAttribute")
            && library.resolve(f.currentNode, "xmlTextReaderCurrentNode")
            && library.resolve(f.parserLineNumber, "xmlTextReaderGetParserLineNumber"))
            return f;
        reason = library.failure();
        return std::nullopt;
    }();
    if (!functions && failure)
        *failure = reason;
    return functions ? &*functions : nullptr;
}

void prepareXMLReading()
{
    (void)xmlReaderFunctions();
}
