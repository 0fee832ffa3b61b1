#pragma once
// The image entries of old documents ("Image", "Data") hold objects in the platform's former
// object-archive format. Those are never unarchived here: only the image bytes inside them are
// taken, found by the signature of a format the image system reads, and handed to the decoders.
#include <QByteArray>

namespace LegacyImageArchive {

// The bytes from the first image signature on (trailing archive bytes are ignored by the
// decoders); empty when the archive holds no image bytes.
QByteArray imageBytes(const QByteArray& archive);

} // namespace LegacyImageArchive
