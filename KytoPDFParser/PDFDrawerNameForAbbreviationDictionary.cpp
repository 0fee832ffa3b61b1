/*
 * Gives a process-wide lookup from the short names of inline images to the full ones. Dictionary
 * keys (W, BPC) and names used as values (filters such as LZW, colour spaces such as RGB) share
 * one table, so a single lookup serves both.
 */
#include "PDFDrawerNameForAbbreviationDictionary.h"

const QHash<QString, QString>& PDFDrawerNameForAbbreviationDictionary()
{
    // Built by the first call and kept until the process ends, so callers may hold on to the
    // reference. An abbreviation has one full name here, whatever the place it is used in.
    static const QHash<QString, QString> dictionary = {
        {QStringLiteral("AHx"), QStringLiteral("ASCIIHexDecode")}, {QStringLiteral("A85"), QStringLiteral("ASCII85Decode")},
        {QStringLiteral("BPC"), QStringLiteral("BitsPerComponent")}, {QStringLiteral("CC"), QStringLiteral("CalCMYK")},
        {QStringLiteral("CCF"), QStringLiteral("CCITTFaxDecode")}, {QStringLiteral("CG"), QStringLiteral("CalGray")},
        {QStringLiteral("CR"), QStringLiteral("CalRGB")}, {QStringLiteral("CS"), QStringLiteral("ColorSpace")},
        {QStringLiteral("DCT"), QStringLiteral("DCTDecode")}, {QStringLiteral("D"), QStringLiteral("Decode")},
        {QStringLiteral("W"), QStringLiteral("Width")}, {QStringLiteral("DP"), QStringLiteral("DecodeParms")},
        {QStringLiteral("CMYK"), QStringLiteral("DeviceCMYK")}, {QStringLiteral("G"), QStringLiteral("DeviceGray")},
        {QStringLiteral("RGB"), QStringLiteral("DeviceRGB")}, {QStringLiteral("F"), QStringLiteral("Filter")},
        {QStringLiteral("H"), QStringLiteral("Height")}, {QStringLiteral("IM"), QStringLiteral("ImageMask")},
        {QStringLiteral("I"), QStringLiteral("Indexed")}, {QStringLiteral("LZW"), QStringLiteral("LZWDecode")},
        {QStringLiteral("RL"), QStringLiteral("RunLengthDecode")},
    };
    return dictionary;
}
