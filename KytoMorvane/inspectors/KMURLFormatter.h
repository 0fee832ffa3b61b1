#pragma once
// Turns what the user typed into the action pane's address field into the address that is
// stored: characters an address may not hold are percent-escaped, and a text that looks like a
// web address but names no scheme gets the web scheme in front.
#include <QString>
#include <QVariant>

#include <optional>

class KMURLFormatter {
public:
    // The kinds detectType tells apart.
    enum DetectedType { WebAddress = 0, OtherAddress = 2 };
    // Texts of at most this many characters never count as web addresses.
    static constexpr qsizetype kShortestWebAddress = 4;

    // The normalised address; none for a value that is not a string, an empty string, or a text
    // no address can be made of.
    std::optional<QString> stringForObjectValue(const QVariant& value) const;
    // The object of a text is the text itself; this always succeeds.
    bool getObjectValue(QVariant* object, const QString& string, QString* errorDescription) const;
    // Nothing is checked while the user types.
    bool isPartialStringValid(const QString& partial, QString* newEditingString, QString* errorDescription) const;

    // WebAddress when text is longer than three characters and begins with "www" or ends with
    // "com" (case matters); OtherAddress otherwise.
    static DetectedType detectType(const QString& text);
};
