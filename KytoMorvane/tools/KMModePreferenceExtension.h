#pragma once
// What the tools add to the preference wrapper: the hot-key dictionary, cleaned of entries of
// tools that no longer exist.
#include <QVariantMap>

class KFPreferenceWrapper;

// A copy of "Tool Hot Keys" without the obsolete labels "Polygon", "Alternate Line" and
// "Alternate Shape"; when any was there, the cleaned dictionary is written back. Every reader of
// hot keys goes through this.
QVariantMap toolHotKeysDefaults(KFPreferenceWrapper& preferences);
