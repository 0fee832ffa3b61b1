#pragma once
// Variables that show a date of the document in a calendar format given as their argument
// ("<%Date %Y-%m-%d%>"); without one, or when it gives nothing, the date in the "%x" form.
#include "text/BuiltInTextTag.h"

#include <QDateTime>

class GraphDocument;

// The current date and time.
class DateTextTag : public BuiltInTextTag {
public:
    DateTextTag() : BuiltInTextTag(QStringLiteral("Date"), QStringLiteral("Current Date"), 3) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
    // The date shown; null when the document has none recorded.
    virtual QDateTime dateForDocument(GraphDocument* document) const;

protected:
    using BuiltInTextTag::BuiltInTextTag;
};

class CreationDateTextTag : public DateTextTag {
public:
    CreationDateTextTag()
        : DateTextTag(QStringLiteral("CreationDate"), QStringLiteral("Document Creation Date"), 4) {}
    QDateTime dateForDocument(GraphDocument* document) const override;
};

class ModificationDateTextTag : public DateTextTag {
public:
    ModificationDateTextTag()
        : DateTextTag(QStringLiteral("ModificationDate"), QStringLiteral("Document Modification Date"), 5) {}
    QDateTime dateForDocument(GraphDocument* document) const override;
};
