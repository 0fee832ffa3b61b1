/*
 * Turns the ICC bytes a display server publishes for a screen into a colour profile.
 * profileForScreen picks a property name from the screen's place in Qt's list, reads that property
 * from the X root window and hands the bytes to profileFromICCData. A failure along the way, such
 * as no connection or an oversized property, becomes an empty byte array, so callers meet one
 * fallback and no error. Nothing is cached between calls.
 */
#include "ColorSync/KADisplayProfile.h"

#include <QGuiApplication>
#include <QScreen>

#if MORVANE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <memory>

namespace {

#if MORVANE_HAVE_XCB
// The property's bytes, at most ICCProfile::kMaxProfileBytes; empty when it is not there.
QByteArray rootWindowProperty(const QByteArray& name)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!root)
        return {};
    using AtomReply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>;
    // The flag 1 asks for the atom only if it exists, so looking for an unpublished profile
    // creates no name on the server.
    const AtomReply atom(xcb_intern_atom_reply(connection,
                                               xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()),
                                               nullptr),
                         &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    // Lengths are in 32-bit units.
    const uint32_t longest = uint32_t(ICCProfile::kMaxProfileBytes / 4);
    using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;
    const PropertyReply reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, root->root, atom->atom, XCB_ATOM_CARDINAL, 0, longest),
                               nullptr),
        &std::free);
    // Bytes left over mean the property is longer than was asked for; a cut profile is refused,
    // not parsed.
    if (!reply || reply->format != 8 || reply->bytes_after != 0)
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0 || length > ICCProfile::kMaxProfileBytes)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}
#endif

QByteArray publishedProfile(const QScreen* screen)
{
#if MORVANE_HAVE_XCB
    // Under another platform plugin there is no X root window to ask.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    // The first screen has no suffix and the second reads "_ICC_PROFILE_1". A screen missing from
    // the list gives -1 and is treated as the first.
    const qsizetype index = QGuiApplication::screens().indexOf(const_cast<QScreen*>(screen));
    return rootWindowProperty(index <= 0 ? QByteArrayLiteral("_ICC_PROFILE")
                                         : QByteArrayLiteral("_ICC_PROFILE_") + QByteArray::number(index));
#else
    Q_UNUSED(screen);
    return {};
#endif
}

} // namespace

namespace KADisplayProfile {

Ref<KAColorProfile> profileFromICCData(const QByteArray& data)
{
    const std::optional<ICCProfile> rgb = data.isEmpty() ? std::nullopt : ICCProfile::fromData(data);
    if (!rgb || rgb->model() != ICCProfile::Model::RGB)
        return KAColorProfile::defaultDisplayProfile();
    return Ref<KAColorProfile>(new KAColorProfile(*rgb, ICCProfile::workingCMYK(), ICCProfile::genericGray()));
}

Ref<KAColorProfile> profileForScreen(const QScreen* screen)
{
    if (!screen)
        return KAColorProfile::defaultDisplayProfile();
    return profileFromICCData(publishedProfile(screen));
}

} // namespace KADisplayProfile
