#pragma once
// A colour as a content stream sets it: a colour space (not owned: a shared device space or one
// of the view's resources) and up to four components in operand order; components beyond the
// space's count carry no meaning.
#include <array>

class PDFColorSpace;

struct PDFColor {
    PDFColorSpace* colorSpace = nullptr;
    std::array<float, 4> components{0, 0, 0, 0};

    friend bool operator==(const PDFColor&, const PDFColor&) = default;
};
