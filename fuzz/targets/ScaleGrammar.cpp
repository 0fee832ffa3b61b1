// The unit and scale grammar, and the keystroke screening of unit fields, on any text: an
// accepted distance names a known unit, an accepted scale's own string
// reads back.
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
        Ref<KMScale> scale = makeRef<KMScale>();
        if (KMScaleParse(scale.get(), text, localized)) {
            Ref<KMScale> again = makeRef<KMScale>();
            FUZZ_CHECK(again->setScaleString(scale->nonLocalizedScaleString(), false),
                       "an accepted scale's own string reads back");
        }
    }
    UnitFormatter formatter;
    formatter.isPartialStringValid(text, nullptr, nullptr);
    QString input = text;
    int position = int(input.size());
    formatter.validate(input, position);
    return 0;
}
