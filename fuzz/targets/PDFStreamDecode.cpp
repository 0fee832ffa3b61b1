// The stream filters on any bytes: the first byte picks the filter chain, the rest is the data.
// Decoding ends in bytes or none (a filter alone may raise that its data is garbled), and never
// grows past the limit.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "PDFArray.h"
#include "PDFDictionary.h"
#include "PDFException.h"
#include "PDFName.h"
#include "PDFNumber.h"
#include "PDFStream.h"

int fuzzPDFStreamDecode(const uint8_t* data, size_t size)
{
    if (size < 1)
        return -1;
    static const char* const kChains[][2] = {
        {"FlateDecode", nullptr}, {"LZWDecode", nullptr}, {"ASCII85Decode", nullptr}, {"ASCIIHexDecode", nullptr},
        {"A85", "Fl"},           {"AHx", "LZW"},         {"Fl", "DCTDecode"},        {"LZW", "Fl"},
    };
    const auto& chain = kChains[data[0] % std::size(kChains)];
    const int earlyChange = (data[0] / std::size(kChains)) % 2;
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    Ref<PDFArray> filters = makeRef<PDFArray>();
    Ref<PDFArray> parameters = makeRef<PDFArray>();
    for (const char* filter : chain) {
        if (!filter)
            continue;
        filters->addObject(PDFName::nameWithString(QLatin1String(filter)));
        Ref<PDFDictionary> parameter = makeRef<PDFDictionary>();
        parameter->setObject(QStringLiteral("EarlyChange"), makeRef<PDFNumber>(earlyChange));
        parameters->addObject(parameter);
    }
    Ref<PDFDictionary> dictionary = makeRef<PDFDictionary>();
    dictionary->setObject(QStringLiteral("Filter"), filters);
    dictionary->setObject(QStringLiteral("DecodeParms"), parameters);
    Ref<PDFStream> stream = makeRef<PDFStream>(dictionary, bytes);
    const bool unpacked = stream->unpack();
    FUZZ_CHECK(stream->streamDataLength() <= PDFStream::kMaxDecodedLength, "decoded data stays within the limit");
    FUZZ_CHECK(unpacked == stream->filterArray().isEmpty(), "a stream is unpacked when no filter remains");
    try {
        PDFStream::retainedUnpackedData(bytes, QLatin1String(chain[0]), nullptr);
    } catch (const PDFException& exception) {
        FUZZ_CHECK(exception.name() == QLatin1String("PDF Data Garbled"), "only the text filters raise, as garbled data");
    }
    return 0;
}
