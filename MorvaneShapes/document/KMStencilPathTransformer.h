#pragma once
// Stencil search paths between their stored form ("APPWRAPPER" for the application's own
// stencils, "~" for the home folder), their display form (the word "Internal") and real paths.
#include <QString>

namespace KMStencilPathTransformer {

// The folder of the application's own stencils (empty before the application names its
// resources).
QString internalStencilPath();
// The word that stands for that folder in the preferences' list.
QString internalDisplayWord();

// Stored form and display form of a real path.
QString transformPath(const QString& path);
QString transformPathForDisplay(const QString& path);
QString transformPathUsingInternalStencilString(const QString& path, const QString& internalString);

// A real path from the stored form (or from a form using another word for the internal folder).
QString reverseTransformPath(const QString& string);
QString reverseTransformPathUsingInternalStencilString(const QString& string, const QString& internalString);

// The value-transformer answers of the preferences' list: to display and back.
inline QString transformedValue(const QString& path) { return transformPathForDisplay(path); }
inline QString reverseTransformedValue(const QString& shown)
{
    return reverseTransformPathUsingInternalStencilString(shown, internalDisplayWord());
}

} // namespace KMStencilPathTransformer
