// File alias data as a document stores it: damaged bytes fail cleanly, and whatever is accepted
// writes back the very bytes it was read from.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "KytoFoundation/KFAlias.h"

int fuzzAliasData(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    KMError error;
    if (Ref<KFAlias> alias = KFAlias::aliasWithData(bytes, &error)) {
        FUZZ_CHECK(alias->data() == bytes, "accepted alias data writes back unchanged");
    } else {
        FUZZ_CHECK(!error.isNull(), "rejected alias data says why");
    }
    return 0;
}
