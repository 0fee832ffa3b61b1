/*
 * Turns a parsed XML element into an attributed string. descriptionFromElement looks for an XHTML
 * html child and passes it to styledTextFromXHTML, or else joins the element's raw text. The
 * styled path walks the tree with a Converter, which hands a Style down by value and appends runs
 * to one result; the end of that result decides how the next white space or line break comes out.
 * Collapsing works on what the parser kept, so the file has to be read with whitespaceBehavior
 * first.
 */
#include "stencils/KMStencilDescription.h"

#include "AppKit/Font.h"
#include "AppKit/FontManager.h"
#include "AppKit/TextAttributeNames.h"
#include "KytoFoundation/KFXMLElement.h"

#include <QSet>

namespace KMStencilDescription {

namespace {

// Drops everything up to the last colon and lowers the case, so "h:HTML" and "html" compare alike.
QString localName(const QString& name)
{
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return (colon < 0 ? name : name.mid(colon + 1)).toLower();
}

bool isXHTMLElement(const KFXMLElement& element, bool inheritedNamespace)
{
    if (localName(element.name()) != QLatin1String("html"))
        return false;
    for (const auto& [name, value] : element.attributes())
        if ((name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:"))) && value == QLatin1String(kXHTMLNamespace))
            return true;
    return inheritedNamespace;
}

// Elements whose content is never shown: it would name or hold outside resources or code.
const QSet<QString>& skippedElements()
{
    // Lower case, since lookups use what localName returns. A match ends element() before the
    // children are visited, so the whole subtree is dropped.
    static const QSet<QString> names{QStringLiteral("head"),  QStringLiteral("style"),  QStringLiteral("script"),
                                     QStringLiteral("title"), QStringLiteral("img"),    QStringLiteral("object"),
                                     QStringLiteral("embed"), QStringLiteral("iframe"), QStringLiteral("link"),
                                     QStringLiteral("meta"),  QStringLiteral("frame"),  QStringLiteral("applet")};
    return names;
}

const QSet<QString>& blockElements()
{
    // Each of these starts and ends on its own line. Table cells are not listed, so the cells of
    // one tr stay on a line together.
    static const QSet<QString> names{QStringLiteral("p"),  QStringLiteral("div"), QStringLiteral("li"),
                                     QStringLiteral("tr"), QStringLiteral("h1"),  QStringLiteral("h2"),
                                     QStringLiteral("h3"), QStringLiteral("h4"),  QStringLiteral("h5"),
                                     QStringLiteral("h6"), QStringLiteral("ul"),  QStringLiteral("ol"),
                                     QStringLiteral("blockquote"), QStringLiteral("pre")};
    return names;
}

// Passed by value down the tree: what an element switches on reaches its descendants but not its
// siblings.
struct Style {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool preformatted = false;
    QString link;
};

class Converter {
public:
    void element(const KFXMLElement& e, Style style)
    {
        const QString name = localName(e.name());
        if (skippedElements().contains(name))
            return;
        // Unlike breakLine, br adds its newline unconditionally, so two in a row leave an empty
        // line.
        if (name == QLatin1String("br")) {
            append(QStringLiteral("\n"), style);
            return;
        }
        const bool block = blockElements().contains(name);
        // Comes before the style changes, so the leading newline keeps the parent's style while
        // the closing one takes the element's own.
        if (block)
            breakLine(style);
        // The digit test takes h1 to h6 but not hr. Headings become bold; append gives them no
        // larger size.
        if (name == QLatin1String("b") || name == QLatin1String("strong") || (name.size() == 2 && name.startsWith(u'h') && name.at(1).isDigit()))
            style.bold = true;
        else if (name == QLatin1String("i") || name == QLatin1String("em"))
            style.italic = true;
        else if (name == QLatin1String("u"))
            style.underline = true;
        else if (name == QLatin1String("pre"))
            style.preformatted = true;
        else if (name == QLatin1String("a") && !e.attributeNamed(QStringLiteral("href")).isEmpty())
            style.link = e.attributeNamed(QStringLiteral("href"));
        for (const KFXMLNode& node : e.children()) {
            if (node.isElement())
                element(*node.element, style);
            else
                text(node.text, style);
        }
        if (block)
            breakLine(style);
    }

    AttributedString result;

private:
    // Runs of white space are one space in HTML, and none at the start of a line.
    void text(const QString& raw, const Style& style)
    {
        if (style.preformatted) {
            append(raw, style);
            return;
        }
        QString collapsed;
        // Seeded from the text already written, so white space collapses across element borders:
        // "a " followed by a bold " b" gives "a b", because the first run's space makes the
        // second's disappear.
        bool space = endsInSpace();
        for (const QChar c : raw) {
            if (c.isSpace()) {
                if (!space)
                    collapsed += QLatin1Char(' ');
                space = true;
            } else {
                collapsed += c;
                space = false;
            }
        }
        append(collapsed, style);
    }

    // An empty result counts as ending in space, which drops white space at the very start.
    bool endsInSpace() const
    {
        const QString& s = result.string();
        return s.isEmpty() || s.endsWith(QLatin1Char(' ')) || s.endsWith(QLatin1Char('\n'));
    }

    // Adds a newline only when text stands on the current line, so a p closing inside a div gives
    // one break, not two.
    void breakLine(const Style& style)
    {
        const QString& s = result.string();
        if (!s.isEmpty() && !s.endsWith(QLatin1Char('\n')))
            append(QStringLiteral("\n"), style);
    }

    void append(const QString& text, const Style& style)
    {
        if (text.isEmpty())
            return;
        // Each run starts again from the system font; bold and italic are then applied in turn, so
        // a run can have both.
        Font font = Font::systemFontOfSize(Font::systemFontSize());
        FontManager& fonts = FontManager::sharedFontManager();
        if (style.bold)
            font = fonts.convertFontToHaveTrait(font, NSBoldFontMask);
        if (style.italic)
            font = fonts.convertFontToHaveTrait(font, NSItalicFontMask);
        TextAttributes attributes{{NSFontAttributeName, QVariant::fromValue(font)}};
        if (style.underline || !style.link.isEmpty())
            attributes.insert(NSUnderlineStyleAttributeName, 1);
        if (!style.link.isEmpty())
            attributes.insert(NSLinkAttributeName, style.link); // an address, never followed here
        result.appendAttributedString(AttributedString(text, attributes));
    }
};

// The text of the element and of everything below it, in document order.
void appendTextValue(const KFXMLElement& element, QString& out)
{
    // Nothing is skipped or collapsed here, unlike in Converter.
    for (const KFXMLNode& node : element.children()) {
        if (node.isElement())
            appendTextValue(*node.element, out);
        else
            out += node.text;
    }
}

} // namespace

KFXMLWhitespaceBehavior whitespaceBehavior()
{
    KFXMLWhitespaceBehavior behavior;
    for (const char* name : {"html", "h:html", "xhtml:html"})
        behavior.setBehavior(KFXMLWhitespaceBehaviorTypePreserve, QLatin1String(name));
    return behavior;
}

AttributedString styledTextFromXHTML(const KFXMLElement& html)
{
    Converter converter;
    converter.element(html, {});
    QString trimmed = converter.result.string();
    // The closing breakLine of the last block leaves a tail: "Note", a space and a newline make 6
    // characters, are cut to 4, and the range of 2 starting at 4 is then deleted from the styled
    // copy.
    while (trimmed.endsWith(QLatin1Char('\n')) || trimmed.endsWith(QLatin1Char(' ')))
        trimmed.chop(1);
    AttributedString result = converter.result;
    if (trimmed.size() < result.string().size())
        result.deleteCharactersInRange({trimmed.size(), result.string().size() - trimmed.size()});
    return result;
}

AttributedString descriptionFromElement(const KFXMLElement& element)
{
    // Looks for the default xmlns, the declaration that a child without a prefix inherits.
    const bool elementIsXHTML = [&] {
        for (const auto& [name, value] : element.attributes())
            if (name == QLatin1String("xmlns") && value == QLatin1String(kXHTMLNamespace))
                return true;
        return false;
    }();
    for (const KFXMLNode& node : element.children())
        if (node.isElement() && isXHTMLElement(*node.element, elementIsXHTML))
            return styledTextFromXHTML(*node.element);
    QString text;
    appendTextValue(element, text);
    return AttributedString(text);
}

} // namespace KMStencilDescription
