#pragma once
// An image of a document, shared by every graphic that shows it and numbered within the
// document. Only what the archiving contexts rely on is declared so far: the number and the
// equality that decides whether two references show the same image.
#include "KytoFoundation/KFObject.h"

#include <QtGlobal>

class ImageReference : public KFObject {
public:
    // The number of the image within its document.
    virtual qint32 uniqueID() const = 0;
    // True when the other reference shows an equal image.
    virtual bool isEqual(const ImageReference& other) const = 0;
};
