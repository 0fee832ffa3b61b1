#pragma once
// The name tables of the native file settings, shared by the document and the preferences:
// packaging ("flat" 0, "auto" 1, "package" 2; default "auto") and compression ("none" 0,
// "gzip" 1, "bzip2" 2, "auto" 3; default "bzip2").
#include "KytoFoundation/KFEnumeration.h"

const KFEnumeration& KMSaveAsFlatFileEnumeration();
const KFEnumeration& KMFileCompressionTypeEnumeration();

// The user defaults the tables are read for.
extern const QString KMPrivateFlatFilePreferenceKey; // "PrivateMorvaneFlatFile"
extern const QString KMCompressionTypePreferenceKey; // "CompressionType"
