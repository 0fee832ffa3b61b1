/*
 * Holds the one table that pairs each fuzz function declared in the header with its name, and
 * hands it out as a read-only view.
 */
#include "FuzzTargets.h"

std::span<const FuzzTarget> fuzzTargets()
{
    // The span only points at this array, so the array is static: a local one would be gone once
    // the function returns. A target left out here still links but cannot be reached through the
    // table.
    static const FuzzTarget kTargets[] = {
        {"PlistXml", fuzzPlistXml},
        {"PlistBinary", fuzzPlistBinary},
        {"PlistOpenStep", fuzzPlistOpenStep},
        {"TypedStream", fuzzTypedStream},
        {"ArchivedText", fuzzArchivedText},
        {"RTF", fuzzRTF},
        {"RTFLayout", fuzzRTFLayout},
        {"TIFF", fuzzTIFF},
        {"BMP", fuzzBMP},
        {"ImageSniff", fuzzImageSniff},
        {"Pict", fuzzPict},
        {"ScaleGrammar", fuzzScaleGrammar},
        {"PathArchive", fuzzPathArchive},
        {"PointArray", fuzzPointArray},
        {"GraphvizPlain", fuzzGraphvizPlain},
        {"AliasData", fuzzAliasData},
        {"ImageDictionary", fuzzImageDictionary},
        {"NativeFileData", fuzzNativeFileData},
        {"NativeDocument", fuzzNativeDocument},
        {"Clipboard", fuzzClipboard},
        {"FileList", fuzzFileList},
        {"PDFContent", fuzzPDFContent},
        {"PDFInterpreter", fuzzPDFInterpreter},
        {"PDFStreamDecode", fuzzPDFStreamDecode},
        {"PDFStorage", fuzzPDFStorage},
        {"PDFResources", fuzzPDFResources},
        {"StencilList", fuzzStencilList},
        {"LinkBackRequest", fuzzLinkBackRequest},
    };
    return kTargets;
}
