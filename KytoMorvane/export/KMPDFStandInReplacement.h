#pragma once
// Puts the real images into a PDF drawn with image stand-ins: each stand-in the pages show is
// replaced, in the file's incremental update, by its image, under the stand-in's own object
// number, so that the page content that places it stays as the writer wrote it.
class PDFImageStandIns;
class PDFUpdate;

namespace KMPDFStandInReplacement {

// Adds to update the images of standIns in place of their stand-ins. False, adding nothing,
// when the pages do not show exactly as many stand-ins as were painted (the file cannot then
// tell which is which): the caller draws the file again without stand-ins.
bool replaceStandIns(PDFUpdate& update, const PDFImageStandIns& standIns);

} // namespace KMPDFStandInReplacement
