#pragma once
// The escaping of XML content on UTF-8, so that whatever a document holds (titles, link URLs,
// names) gives well-formed XML: attribute values, texts and comments. Characters XML 1.0 cannot
// carry (controls, encoded surrogates, U+FFFE and U+FFFF) are left out.
#include <QStringView>

#include <string>
#include <string_view>

namespace XMLEscaping {

// Whether the value is written otherwise than as it stands between double quotes.
bool attributeValueNeedsEscaping(std::string_view value);
// out gets the value with its quotes.
void appendAttributeValue(std::string& out, std::string_view value);
// out gets " name=" and the quoted value, as a start tag holds the attribute.
void appendAttribute(std::string& out, std::string_view name, std::string_view value);
// out gets the text (a comment's without its markup).
// The same for a text in UTF-16 while it is all ASCII, narrowed as it is escaped; false, with
// nothing appended, at its first unit past ASCII.
bool appendASCIIText(std::string& out, QStringView text);
void appendText(std::string& out, std::string_view text, bool asComment);

} // namespace XMLEscaping
