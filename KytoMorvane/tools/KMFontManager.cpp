/*
 * Extends the shared font manager with the selection's text state and tells observers when
 * spacing, kerning or alignment really changes. These setters compare first, store next and post
 * last, so an observer that reads the manager back finds the new values. The font colour goes
 * straight to the text position pane instead.
 */
#include "tools/KMFontManager.h"

#include "inspectors/TextPositionInspector.h"

#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextStorage.h"
#include "Foundation/NotificationCenter.h"

#include <QDebug>

#include <exception>
#include <memory>

const QString KMAlignmentDidChangeNotification = QStringLiteral("AlignmentDidChange");
const QString KMInterLineSpacingDidChangeNotification = QStringLiteral("InterLineSpacingDidChange");
const QString KMKerningDidChangeNotification = QStringLiteral("KerningDidChange");

void KMFontManager::install()
{
    FontManager::setFontManagerFactory([] { return std::make_unique<KMFontManager>(); });
}

KMFontManager& KMFontManager::sharedFontManager()
{
    install();
    // The cast fails if a manager of another class was made before the factory was set; later
    // calls then share the one static instance below.
    if (auto* shared = dynamic_cast<KMFontManager*>(&FontManager::sharedFontManager()))
        return *shared;
    static KMFontManager own;
    return own;
}

void KMFontManager::setSelectedFont(const Font& font, bool isMultiple)
{
    try {
        FontManager::setSelectedFont(font, isMultiple);
    } catch (const std::exception& exception) {
        qWarning().noquote() << QStringLiteral("Error setting the font for the font panel %1: %2")
                                    .arg(font.displayName(), QString::fromUtf8(exception.what()));
        // Falls back to an empty font, so the panel is not left waiting on a font that raised an
        // error.
        FontManager::setSelectedFont(Font(), false);
    }
}

void KMFontManager::setInterLineSpacing(qreal spacing, bool isMultiple)
{
    // The flag counts as a change too: going from 12 for all to 12 with mixed values is announced.
    if (spacing == m_interLineSpacing && isMultiple == m_isInterLineSpacingMultiple)
        return;
    m_interLineSpacing = spacing;
    m_isInterLineSpacingMultiple = isMultiple;
    NotificationCenter::defaultCenter().postNotificationName(KMInterLineSpacingDidChangeNotification, this);
}

void KMFontManager::setKerningStates(const KerningStates& states)
{
    if (states == m_kerning)
        return;
    m_kerning = states;
    NotificationCenter::defaultCenter().postNotificationName(KMKerningDidChangeNotification, this);
}

void KMFontManager::setAlignment(unsigned alignment, bool isMultiple)
{
    if (alignment == m_alignment && isMultiple == m_isAlignmentMultiple)
        return;
    m_alignment = alignment;
    m_isAlignmentMultiple = isMultiple;
    NotificationCenter::defaultCenter().postNotificationName(KMAlignmentDidChangeNotification, this);
}

void KMFontManager::setFontColor(const std::optional<Color>& color)
{
    m_fontColor = color;
    TextPositionInspector::updateFontColor(color);
}

void KMFontManager::addKerningStates(const TextStorage& text, NSRange range, KerningStates& states)
{
    text.enumerateAttribute(NSKernAttributeName, range, [&states](const QVariant& kern, NSRange, bool*) {
        // A missing attribute is kept apart from an explicit 0. Stretches of none, 0, 0 and 1.5
        // give three entries, and calling this for further ranges adds to the same set.
        states.insert(kern.isNull() ? std::nullopt : std::optional<qreal>(kern.toDouble()));
    });
}
