// libFuzzer target: the property-list reader, scans and parser together. Whatever the bytes,
// reading them must neither crash nor recurse without bound; a refusal always says why.
#include "platform/PropertyList.h"

#include <cstdint>
#include <cstdlib>

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString whyNot;
    const std::optional<QVariantMap> dictionary = parsePropertyListDictionary(bytes, &whyNot);
    if (dictionary && !whyNot.isEmpty())
        std::abort();
    return 0;
}
