#include "PDFObject.h"

bool PDFObject::isEqualToString(const QString& text) const
{
    const QString value = stringValue();
    return !value.isNull() && value == text;
}

bool PDFObject::isDelimiterOrSpace(int character)
{
    switch (character) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case '%': case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/':
        return true;
    default:
        return false;
    }
}
