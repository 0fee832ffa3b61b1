#pragma once
// The description a stencil of the sharing site carries in the list file: an XHTML "html"
// element turned into styled text, or plain text. Nothing the markup names is fetched or read:
// images, style sheets, scripts and frames are left out, and links stay addresses.
#include "Foundation/AttributedString.h"
#include "KytoFoundation/KFXMLWhitespaceBehavior.h"

class KFXMLElement;

namespace KMStencilDescription {

inline constexpr char kXHTMLNamespace[] = "http://www.w3.org/1999/xhtml";

// How a list file is read so that the white space between the markup's words stays: kept
// inside "html" elements, which the description then collapses as HTML does.
KFXMLWhitespaceBehavior whitespaceBehavior();
// The first child "html" element of the XHTML namespace as styled text; without one, the
// element's own text; empty when it holds neither.
AttributedString descriptionFromElement(const KFXMLElement& element);
// The XHTML element tree as styled text: bold, italic, underline, links and line breaks.
AttributedString styledTextFromXHTML(const KFXMLElement& html);

} // namespace KMStencilDescription
