#pragma once
// The colour profile of the screen a window is on: the ICC profile the display server publishes
// for it (the X "_ICC_PROFILE" properties of the root window, "_ICC_PROFILE_n" for the n-th
// screen), with the working CMYK and grey spaces; sRGB when none is published or it is not an RGB
// profile.
#include "ColorSync/KAColorProfile.h"

class QScreen;

namespace KADisplayProfile {

// Asks the display server each time: callers keep the answer while the window stays on the
// screen. The default display profile without a screen.
Ref<KAColorProfile> profileForScreen(const QScreen* screen);
// The profile made of published ICC bytes; the default display profile when they are empty or
// not an RGB profile.
Ref<KAColorProfile> profileFromICCData(const QByteArray& data);

} // namespace KADisplayProfile
