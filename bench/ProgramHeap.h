#pragma once
// The heap as the program sets it up at launch (KFReserveHeapForDocuments in main), once for the
// benchmark process: what a benchmark times then faults in memory as the program would, not as a
// process that never reserved it. MORVANE_NO_HEAP_RESERVATION=1 shows the difference.
#include "KytoFoundation/KFHeapReservation.h"

#include <QtGlobal>

inline void prepareHeapAsTheProgramDoes()
{
    static const bool prepared = [] {
        if (qEnvironmentVariableIntValue("MORVANE_NO_HEAP_RESERVATION") == 0)
            KFReserveHeapForDocuments();
        return true;
    }();
    Q_UNUSED(prepared);
}
