#pragma once
// Masking text before a document leaves the user's hands with a feedback report: letters, digits
// and symbols become "x" while spaces, line ends and punctuation stay, so the text keeps its
// shape and length but not its content.
#include <QString>
#include <QVariantMap>

class Graphic;
class GraphDocument;
class KMLayer;
class KMModel;

// The masked copy; a null string stays null.
QString obscureString(const QString& string);
// Each key and value masked; a list value becomes the list of its masked elements, any other
// value is masked as text.
QVariantMap obscureUserData(const QVariantMap& userData);

// Masks, in place, what a document says about its content: its user data, creator and last
// modifier, then every canvas and master canvas with their layers and graphics. Meant for a
// copy of the document that is sent away, never for the user's own.
void obscureText(GraphDocument& document);
// A canvas's user data and title, then its layers and their graphics.
void obscureText(KMModel& canvas);
// A layer's name.
void obscureText(KMLayer& layer);
// A graphic's user data and notes (characters masked, attributes kept); a solid graphic's text;
// a group's members, hidden ones included.
void obscureText(Graphic& graphic);
