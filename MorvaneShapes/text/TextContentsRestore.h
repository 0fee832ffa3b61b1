#pragma once
// The contents of many texts from before one command changed them all (Replace All over a whole
// document), put back by one undo step instead of one per text; that step keeps the contents it
// replaces, so redo puts the changed texts back the same way. Texts off any canvas have no undo
// to register with and are not kept, as for a single text.
#include "Foundation/AttributedString.h"
#include "KytoFoundation/Ref.h"

#include <memory>
#include <vector>

class TextArea;
class UndoManager;

class TextContentsRestore {
public:
    // Keeps the text's contents as they are now: call it once per text, before its first
    // change. The first text kept registers the undo step (before any change is made, so that
    // what the changes themselves register is undone first).
    void keep(TextArea* text);
    bool isEmpty() const { return !m_kept || m_kept->empty(); }

private:
    struct Kept {
        Ref<TextArea> text;
        AttributedString contents;
    };
    using KeptList = std::vector<Kept>;
    static void registerRestore(UndoManager* undo, std::shared_ptr<KeptList> kept);
    // Puts the kept contents back, one change batch per canvas, after registering the
    // contents it replaces as the step's inverse.
    static void restore(UndoManager* undo, const KeptList& kept);

    std::shared_ptr<KeptList> m_kept;
};
