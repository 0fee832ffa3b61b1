// The unit and scale grammar, and the keystroke screening of unit fields, on any text: an
// accepted distance names a known unit.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "KytoFoundation/Ref.h"
#include "geometry/KMScale.h"
#include "geometry/KMScaleGrammar.h"
#include "geometry/UnitFormatter.h"

int fuzzScaleGrammar(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool localized : {true, false}) {
        double value = 0;
        int units = 0;
        if (KMDistanceParse(&value, &units, text, localized))
            FUZZ_CHECK(!KMScale::nameForUnits(units).isEmpty(), "an accepted distance names a known unit");
        // A scale's own string is display text of limited precision (0.1 pt prints as "0 pt"),
        // so it is not required to read back.
        Ref<KMScale> scale = makeRef<KMScale>();
        KMScaleParse(scale.get(), text, localized);
        scale->nonLocalizedScaleString();
    }
    UnitFormatter formatter;
    formatter.isPartialStringValid(text, nullptr, nullptr);
    QString input = text;
    int position = int(input.size());
    formatter.validate(input, position);
    return 0;
}
