#pragma once
// The one number format and colour vocabulary of the SVG writer: coordinates, lengths with
// units, path data, transform lists and colour texts.
#include <QAnyStringView>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <string>
#include <string_view>

class BezierPath;
class Color;
class QTransform;
class XMLMakerElement;

// The shortest decimal that carries the value to the precision of a 32-bit float.
QString KMCreateStringForSVGCoordinate(double number);
// The same text appended to out.
void KMAppendSVGCoordinate(QString& out, double number);
// A length in the unit of the code (9 points, 10 picas, 12 millimetres, ...), written in the
// largest whole SVG unit that carries it exactly.
QString KMStringForSVGLength(double length, unsigned unitCode);

// The number's text as the attribute's value; the names are ASCII names (no namespace
// declaration), as literals in the writer are.
void setAttributeFromNumber(XMLMakerElement* element, std::string_view name, float number);
void setAttributesFromPoint(XMLMakerElement* element, std::string_view xName, std::string_view yName, float x, float y);
QString retainedAttributeStringFromCoordinates(const QString& separator, std::initializer_list<double> numbers);
void setViewBox(XMLMakerElement* element, float x, float y, float width, float height);
// " x y" appended to the text.
void appendCoordinates(QString& text, double x, double y);

// Absolute path data; a move left after the last close is dropped.
QString svgRepresentation(const BezierPath& path);
// The same as ASCII bytes, as the element's attribute takes them.
std::string svgPathData(const BezierPath& path);
// translate/rotate/scale when the transform is a uniform rotation and scale, else matrix(...).
QString svgRepresentation(const QTransform& transform);
// "#rgb" or "#rrggbb" (or the named-colour table's text); null when the colour has no RGB form.
QString css2Representation(const Color& color);
// The same text as the element's attribute; false (and no attribute) when the colour has none.
bool addCSS2Representation(XMLMakerElement* element, QAnyStringView name, const Color& color);
// The named-colour table's entry for the key (a colour list's name, or "hex").
std::optional<QVariantMap> svgColorNicknames(const QString& key);
// Two lower-case hex digits of a component in 0..1.
void writeColorComponent(char digits[2], float component);
