#pragma once
// The fuzz targets: each feeds outside bytes to one reader the way the program does and checks
// what it cheaply can of the result. Each body is a plain function, linked both into its
// coverage-guided fuzzer and into the test that replays the kept inputs.
#include <cstddef>
#include <cstdint>
#include <span>

// Returns 0, or -1 for input the target does not want kept in its corpus (another format).
using FuzzTargetFunction = int (*)(const uint8_t* data, size_t size);

struct FuzzTarget {
    const char* name; // the folder under fuzz/corpus and fuzz/regressions
    FuzzTargetFunction function;
};

// Every target, in a fixed order.
std::span<const FuzzTarget> fuzzTargets();

int fuzzPlistXml(const uint8_t* data, size_t size);
int fuzzPlistBinary(const uint8_t* data, size_t size);
int fuzzPlistOpenStep(const uint8_t* data, size_t size);
int fuzzTypedStream(const uint8_t* data, size_t size);
int fuzzArchivedText(const uint8_t* data, size_t size);
int fuzzRTF(const uint8_t* data, size_t size);
int fuzzRTFLayout(const uint8_t* data, size_t size);
int fuzzTIFF(const uint8_t* data, size_t size);
int fuzzBMP(const uint8_t* data, size_t size);
int fuzzImageSniff(const uint8_t* data, size_t size);
int fuzzPict(const uint8_t* data, size_t size);
int fuzzScaleGrammar(const uint8_t* data, size_t size);
int fuzzPathArchive(const uint8_t* data, size_t size);
int fuzzPointArray(const uint8_t* data, size_t size);
int fuzzGraphvizPlain(const uint8_t* data, size_t size);
int fuzzAliasData(const uint8_t* data, size_t size);
int fuzzImageDictionary(const uint8_t* data, size_t size);
int fuzzNativeFileData(const uint8_t* data, size_t size);
int fuzzNativeDocument(const uint8_t* data, size_t size);
int fuzzClipboard(const uint8_t* data, size_t size);
int fuzzFileList(const uint8_t* data, size_t size);
int fuzzPDFContent(const uint8_t* data, size_t size);
int fuzzPDFInterpreter(const uint8_t* data, size_t size);
int fuzzPDFStreamDecode(const uint8_t* data, size_t size);
int fuzzPDFStorage(const uint8_t* data, size_t size);
int fuzzPDFResources(const uint8_t* data, size_t size);
int fuzzStencilList(const uint8_t* data, size_t size);
int fuzzLinkBackRequest(const uint8_t* data, size_t size);
