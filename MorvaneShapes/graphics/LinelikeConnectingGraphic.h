#pragma once
// What lines and connected shapes share: a tail end and a head end, each attachable to another
// graphic through a connection. Routing, layout, relatives and selection treat every adopter as
// a line.
class Connection;
class Graphic;

class LinelikeConnectingGraphic {
public:
    virtual ~LinelikeConnectingGraphic() = default;
    virtual Connection* tail() const = 0;
    virtual Connection* head() const = 0;
    virtual Graphic* tailGraphic() const = 0; // the tail's target, or null
    virtual Graphic* headGraphic() const = 0; // the head's target, or null
};
