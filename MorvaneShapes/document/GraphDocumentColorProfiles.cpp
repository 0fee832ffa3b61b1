// The document's colour profile, its proofing profile and the profile the screen draws with.
#include "document/GraphDocument.h"

#include "document/ColorSyncPanels.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "MorvaneShapes.h"
#include "images/ImageReference.h"

#include "ColorSync/KAColorProfile.h"
#include "Foundation/UndoManager.h"

// Stores a copy of the profile, or none when null is given, then brings images and canvases up to
// date. Undo calls this same method with the replaced profile, and that call in turn registers the
// redo.
void GraphDocument::assignColorProfile(const Ref<KAColorProfile>& profile)
{
    // Compares identity, not content: an equal profile held in another object still counts as a
    // change and registers an undo.
    if (profile.get() == m_colorProfile.get())
        return;
    m_undoManager->registerUndoWithTarget(this, [this, old = m_colorProfile] { assignColorProfile(old); });
    m_colorProfile = profile ? profile->copy() : Ref<KAColorProfile>();
    // The cached composite was built from the old document profile, so it must go before the
    // redisplay asks for the display profile.
    m_displayProfile = {};
    recalculateProofingAndRedisplayAll();
    m_undoManager->setActionName(MorvaneUndoActionName(QStringLiteral("Color Profile Assignment")));
}

void GraphDocument::convertToColorProfile(const Ref<KAColorProfile>& profile)
{
    const Ref<KAColorProfile> from = m_colorProfile ? m_colorProfile : KAColorProfile::defaultDocumentProfile();
    const Ref<KAColorProfile> to = profile ? profile : KAColorProfile::defaultDocumentProfile();
    // A null target goes on even when the colours are already in the default, so that the
    // assignment below can clear a profile the document holds.
    if (profile && profile->isEqualToProfile(from.get()))
        return;
    for (auto it = m_models.crbegin(); it != m_models.crend(); ++it)
        (*it)->convertFromColorProfile(from.get(), to.get());
    for (auto it = m_imageReferences.crbegin(); it != m_imageReferences.crend(); ++it) {
        (*it)->generateAlternateImageForProfile(nullptr, false);
        (*it)->convertImageFromColorProfile(from.get(), to.get());
    }
    // Read before the assignment replaces it. Null stays null, so undo returns to having no
    // profile rather than to an explicit default.
    const Ref<KAColorProfile> previous = m_colorProfile;
    assignColorProfile(profile);
    // Registered after the assignment so that undoing runs it first: the colours go back from
    // the new profile while it is still assigned, then the old assignment returns.
    m_undoManager->registerUndoWithTarget(this, [this, previous] { convertToColorProfile(previous); });
    m_undoManager->setActionName(MorvaneUndoActionName(QStringLiteral("Color Conversion")));
}

Ref<KAColorProfile> GraphDocument::proofingProfile() const
{
    return m_proofProfile ? m_proofProfile : KAColorProfile::defaultProofProfile();
}

void GraphDocument::setProofingProfile(const Ref<KAColorProfile>& profile)
{
    m_proofProfile = profile;
    m_displayProfile = {};
    // With soft proofing off the screen does not use this profile, so dropping the composite is
    // enough; it is built when next needed.
    if (m_softProofColors)
        recalculateProofingAndRedisplayAll();
}

void GraphDocument::setSoftProofColors(bool softProof)
{
    if (softProof == m_softProofColors)
        return;
    m_undoManager->registerUndoWithTarget(this, [this, old = m_softProofColors] { setSoftProofColors(old); });
    m_softProofColors = softProof;
    recalculateProofingAndRedisplayAll();
}

// Without soft proofing this is the document's own profile, which may be null. With it, the result
// chains the document profile and then the proofing profile, cached until either of them is set
// again.
Ref<KAColorProfile> GraphDocument::colorProfileForDisplay() const
{
    if (!m_softProofColors)
        return m_colorProfile;
    if (!m_displayProfile) {
        const Ref<KAColorProfile> document = m_colorProfile ? m_colorProfile : KAColorProfile::defaultDocumentProfile();
        m_displayProfile = makeRef<KACompositeColorProfile>(QList<Ref<KAColorProfile>>{document, proofingProfile()});
    }
    return m_displayProfile;
}

void GraphDocument::recalculateProofingAndRedisplayAll()
{
    // Images get their alternates first, so that canvases told to redraw find them ready for the
    // current display profile.
    const Ref<KAColorProfile> display = colorProfileForDisplay();
    for (auto it = m_imageReferences.crbegin(); it != m_imageReferences.crend(); ++it)
        (*it)->generateAlternateImageForProfile(display.get(), false);
    for (const Ref<KMModel>& model : std::as_const(m_models))
        model->didChangeAll();
}

void GraphDocument::applyLoadedColorProfile(const QVariant& storedProfile, bool takeWithoutAsking)
{
    // An archive that cannot be read counts as no profile: the user is asked about the default.
    const Ref<KAColorProfile> stored = storedProfile.isNull() ? Ref<KAColorProfile>()
                                                              : KAColorProfile::colorProfileFromPropertyListRepresentation(storedProfile);
    ColorSyncPanels& panels = ColorSyncPanels::sharedColorSyncPanels();
    if (takeWithoutAsking) {
        if (stored)
            assignColorProfile(stored);
        return;
    }
    if (stored) {
        switch (panels.convertMismatchedProfile(stored.get(), displayName())) {
        case ColorSyncPanels::ConvertToDefault:
            // Assigned first so that the conversion takes the stored profile as its source.
            // Converting to null then leaves the colours in the default and the document with no
            // profile of its own.
            assignColorProfile(stored);
            convertToColorProfile({});
            break;
        case ColorSyncPanels::KeepStoredProfile:
            assignColorProfile(stored);
            break;
        default:
            break;
        }
        return;
    }
    const std::optional<QString> name = m_fileURL.isEmpty() ? std::nullopt : std::optional<QString>(displayName());
    if (panels.assignMissingProfileForDocumentNamed(name))
        assignColorProfile(KAColorProfile::defaultDocumentProfile());
}
