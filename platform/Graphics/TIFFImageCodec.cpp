/*
 * Forwards each TIFF operation to a table of functions in a separately loaded module. The first
 * call of any kind loads the module, and later calls reuse the outcome. Calls that take an error
 * go through functionsOrError, which reports a failed load; pageCount and hasFloatingPointSamples
 * have no error to fill and answer 0 or false instead.
 */
#include "Graphics/TIFFImageCodec.h"

#include "Graphics/HelperLocation.h"
#include "Graphics/ImageRep.h"
#include "Graphics/TIFFLibraryInterface.h"

namespace TIFFImageCodecDetail {

using TIFFLibraryModule = HelperLocation::LoadedModule<TIFFLibraryFunctions>;

// Loaded once, on the first TIFF, and kept for the rest of the run.
const TIFFLibraryModule& tiffLibraryModule()
{
    // Initialising a function-local static is thread-safe, so concurrent first calls load the
    // module once. A failed load is kept too: later calls report the same failure without another
    // attempt.
    static const TIFFLibraryModule module = HelperLocation::loadModule<TIFFLibraryFunctions>(
        QStringLiteral(MORVANE_TIFF_LIBRARY_FROM_LIBRARY), QStringLiteral(MORVANE_TIFF_LIBRARY_BUILD_PATH),
        TIFFLibraryFunctionsSymbol);
    return module;
}

// The module's functions; null, with *error saying what failed and why, when it cannot be used.
const TIFFLibraryFunctions* functionsOrError(ImageErrorCode code, const QString& description, KMError* error)
{
    const TIFFLibraryModule& module = tiffLibraryModule();
    // The error is set here only for a module that did not load; failures inside a loaded module
    // are left to its own functions, which get the same error pointer.
    if (!module.functions)
        setError(error, imageError(code, description, module.failure));
    return module.functions;
}

} // namespace TIFFImageCodecDetail

QByteArray TIFFImageCodec::encode(const QList<QImage>& pages, TIFFCompression compression, KMError* error)
{
    const TIFFLibraryFunctions* functions = TIFFImageCodecDetail::functionsOrError(
        ImageErrorWriteFailed, QStringLiteral("The image could not be written as TIFF."), error);
    return functions ? functions->encode(pages, compression, error) : QByteArray();
}

QByteArray TIFFImageCodec::encodeRows(const ImageRowSource& source, TIFFCompression compression, KMError* error)
{
    const TIFFLibraryFunctions* functions = TIFFImageCodecDetail::functionsOrError(
        ImageErrorWriteFailed, QStringLiteral("The image could not be written as TIFF."), error);
    return functions ? functions->encodeRows(source, compression, error) : QByteArray();
}

int TIFFImageCodec::pageCount(const QByteArray& data)
{
    const TIFFImageCodecDetail::TIFFLibraryModule& module = TIFFImageCodecDetail::tiffLibraryModule();
    // Without the module the data counts as having no pages, the same answer as for unreadable
    // data.
    return module.functions ? module.functions->pageCount(data) : 0;
}

bool TIFFImageCodec::hasFloatingPointSamples(const QByteArray& data, int index)
{
    const TIFFImageCodecDetail::TIFFLibraryModule& module = TIFFImageCodecDetail::tiffLibraryModule();
    return module.functions && module.functions->hasFloatingPointSamples(data, index);
}

TIFFImageCodec::Page TIFFImageCodec::decode(const QByteArray& data, int index, KMError* error)
{
    const TIFFLibraryFunctions* functions = TIFFImageCodecDetail::functionsOrError(
        ImageErrorUnsupported, QStringLiteral("The TIFF image could not be read."), error);
    return functions ? functions->decode(data, index, error) : Page();
}
