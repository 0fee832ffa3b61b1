#pragma once
// One begin and end of editing of a text storage around a piece of work, so that the storage
// processes all of the work's edits at once and tells its owner once.
#include "AppKit/TextStorage.h"

// Runs body between text's beginEditing and endEditing; the editing also ends when body raises.
template <typename Body>
void withinEditing(TextStorage& text, Body&& body)
{
    text.beginEditing();
    try {
        body();
    } catch (...) {
        text.endEditing();
        throw;
    }
    text.endEditing();
}
