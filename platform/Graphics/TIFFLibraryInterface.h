#pragma once
// What the TIFF library module offers TIFFImageCodec. libtiff and the compression libraries it
// links are loaded when a TIFF is first read or written, not at every start of the program, so
// they live in a module of their own with this one entry point.
#include "Graphics/TIFFImageCodec.h"

struct TIFFLibraryFunctions {
    QByteArray (*encode)(const QList<QImage>& pages, TIFFCompression compression, KMError* error);
    int (*pageCount)(const QByteArray& data);
    TIFFImageCodec::Page (*decode)(const QByteArray& data, int index, KMError* error);
    bool (*hasFloatingPointSamples)(const QByteArray& data, int index);
    QByteArray (*encodeRows)(const ImageRowSource& source, TIFFCompression compression, KMError* error);
};

inline constexpr char TIFFLibraryFunctionsSymbol[] = "morvaneTIFFLibraryFunctions";
