#pragma once
// What a tile matrix tells its owner: every change of the selected tile (optional), and a double
// click, which chooses.
class KMResourceSelectionMatrix;
class QObject;

class KMResourceSelectionMatrixDelegate {
public:
    virtual ~KMResourceSelectionMatrixDelegate() = default;
    virtual void resourceSelectionChanged(KMResourceSelectionMatrix*) {}
    // sender: the matrix on a double click.
    virtual void okayAction(QObject* sender) = 0;
};
