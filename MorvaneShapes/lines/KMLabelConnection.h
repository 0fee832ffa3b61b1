#pragma once
// The attachment of a label (a solid graphic) to a line: a connection whose position is a
// fraction of the line's length from the tail, with a signed perpendicular offset from the line
// and a rule for how the label turns with it. Its number is not a magnet's, so magnet
// renumbering passes it by.
#include "graphics/Connection.h"

#include <QPointF>
#include <QVariantMap>

class LineGraphic;

// An angle in degrees brought into [-90, 90] by half turns, so that text turned by it never
// reads upside down.
float upright(float degrees);

class KMLabelConnection : public Connection {
public:
    enum RotationType : qint32 {
        Unrotated = 0,        // the label stands at rotation 0
        Rotated270 = 1,       // at rotation 270
        AlongLine = 2,        // along the line (the normal + 90, made upright)
        AcrossLine = 3,       // across the line (the normal, made upright)
        KeepsOwnRotation = 4, // any other value keeps the label's own rotation
    };

    KMLabelConnection() = default;
    // A label connection on line at position (a fraction of its length), target information 0.
    KMLabelConnection(LineGraphic* line, float position);

    bool isLabelConnection() const override { return true; }

    float offset() const { return m_offset; }
    qint32 rotationType() const { return m_rotationType; }
    // Undoable on the label's undo manager; each places the label again. Loading sets the
    // position without undo.
    void setPosition(float position) override;
    void setOffset(float offset);
    void setRotationType(qint32 rotationType);

    // Centres the label on the line's path at the position and offset and turns it by the
    // rotation type; nothing while the line has no path.
    void adjustLocationOfDependent();

    // "RotationType" always, "Offset" only when not 0, after the keys of Connection.
    QVariantMap propertyListRepresentation(KMExportContext* context) const override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context) override;

    // Flips the stored offset (without undo) when the flipped one places the label within one
    // point of the location an older archive saved for it, nearer than the stored one does.
    virtual void fixReversedOffset(const QPointF& savedLocation);

private:
    LineGraphic* line() const;
    // The point of the line's path at the position, moved by offset across it; none without a path.
    bool pathPoint(float offset, QPointF* point, float* normal) const;
    void registerLabelUndo(std::function<void()> inverse);

    float m_offset = 0;
    qint32 m_rotationType = Unrotated;
};
