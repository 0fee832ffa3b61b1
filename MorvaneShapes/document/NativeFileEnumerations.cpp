/*
 * Builds the two settings tables as function statics on first use, which C++ does once even when
 * threads race, and hands later callers the same object by reference.
 */
#include "document/NativeFileEnumerations.h"

const QString KMPrivateFlatFilePreferenceKey = QStringLiteral("PrivateMorvaneFlatFile");
const QString KMCompressionTypePreferenceKey = QStringLiteral("CompressionType");

const KFEnumeration& KMSaveAsFlatFileEnumeration()
{
    static const KFEnumeration table({{QStringLiteral("flat"), 0}, {QStringLiteral("auto"), 1}, {QStringLiteral("package"), 2}}, 1);
    return table;
}

const KFEnumeration& KMFileCompressionTypeEnumeration()
{
    // The trailing 2 is the default's number, not a count of entries.
    static const KFEnumeration table({{QStringLiteral("none"), 0},
                                      {QStringLiteral("gzip"), 1},
                                      {QStringLiteral("bzip2"), 2},
                                      {QStringLiteral("auto"), 3}},
                                     2);
    return table;
}
