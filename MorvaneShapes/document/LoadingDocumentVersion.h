#pragma once
// The version ("GraphDocumentVersion") of the document being read, which readers of graphics,
// lines, shapes, grids and canvases consult for their legacy conversions; the current version
// whenever no document is being read.

// The version this library writes, and the one assumed when a file names none.
constexpr int kCurrentGraphDocumentVersion = 6;

extern int LoadingDocumentVersion;
