#pragma once
// The full names that the abbreviated names between the inline-image operators BI and ID
// stand for (W for Width, AHx for ASCIIHexDecode…), made once for the process.
#include <QHash>
#include <QString>

const QHash<QString, QString>& PDFDrawerNameForAbbreviationDictionary();
