#pragma once
// The slots of the Windows metafile formats (EMF and WMF) in the image registry. Their bytes are
// recognised, so that such an image is reported as what it is, but no decoder is built in yet:
// decoding answers the "unsupported image" error. A renderer registers its own kind under the
// same name, which replaces the slot in place.
#include "Graphics/ImageRep.h"

namespace MetafileImageKinds {

// Enhanced metafile: an EMR_HEADER record whose signature at byte 40 is " EMF".
bool isEMFData(const QByteArray& data);
// Windows metafile: the placeable header's key, or a standard header (memory or disk type, nine
// words long).
bool isWMFData(const QByteArray& data);

ImageRepKind emfImageRepKind();
ImageRepKind wmfImageRepKind();

// The error every slot answers for data it recognises.
KMError unsupportedImageError(const QString& formatName);

} // namespace MetafileImageKinds
