#pragma once
// Percent-encoding of text (as UTF-8) for addresses: whole URIs and URI references built from
// user text, and single path pieces or query values.
#include <QString>

// Percent-escapes every character a URI may not hold (spaces, non-ASCII, controls, "<>\"{}|\^`"
// and "#"); reserved characters stay, and so do existing "%hh" escapes.
QString fullyEncodeAsIURI(const QString& text);
// As fullyEncodeAsIURI, but a URI reference may hold one "#" before its fragment.
QString fullyEncodeAsIURIReference(const QString& text);

// Percent-encodes text for one piece of an address: letters, digits, "-._~" and the
// sub-delimiters "!$&'()*+,;=@" stay, everything else is escaped, "/" and ":" too unless kept.
// As a query value, "&", "=" and "+" are escaped as well and a space becomes "+".
QString encodeURLString(const QString& text, bool asQuery, bool leaveSlashes, bool leaveColons);
