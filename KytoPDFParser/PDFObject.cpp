/*
 * Supplies the answers a value falls back on when its kind has no entries, elements or encrypted
 * bytes, and the text helpers shared by the kinds.
 */
#include "PDFObject.h"

#include <cstring>

bool PDFObject::isEqualToString(const QString& text) const
{
    const QString value = stringValue();
    // Qt treats null and empty strings as equal, so the null test keeps a kind without text from
    // matching an empty text.
    return !value.isNull() && value == text;
}

PDFObject* PDFObject::objectForKey(const QString& key) const
{
    Q_UNUSED(key);
    return nullptr;
}

Ref<PDFObject> PDFObject::objectAtIndex(uint32_t index)
{
    Q_UNUSED(index);
    return {};
}

void PDFObject::setDecryptor(PDFObjectDecryptor* decryptor) { Q_UNUSED(decryptor); }

bool PDFObject::isOneOf(int after, const char* set)
{
    // strchr also finds the terminating NUL, so a zero has to be ruled out first.
    return after > 0 && after < 256 && std::strchr(set, after) != nullptr;
}
