#pragma once
// The classes nearly every graphic of a document is of, told by the graphic's exact type. Work
// done ahead over thousands of graphics (while a document is read) asks it of each: a cast that
// searches the class tree costs a good part of that work, and a subclass may do more than its
// base when it is placed or restored, so only the exact classes are answered.
class Graphic;

enum class CommonGraphicClass {
    Solid, // exactly a solid or a shaped graphic
    Line,  // exactly a line
    Other,
};

CommonGraphicClass commonGraphicClass(const Graphic& graphic);
