#pragma once
// The shape classes this library provides, made known to the shape registry by class name, and
// the registration entries that register the library's parametric shapes, as a plug-in's
// registration description would.
namespace LibraryShapeClasses {
// Registers the classes by name and the parametric prototypes; called once by Shape::initialize.
void registerAll();
} // namespace LibraryShapeClasses
