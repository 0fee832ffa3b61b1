#pragma once
// Variables that show stored values: the graphic's user data under the key given as argument,
// and the document properties kept in the document's user data. Each gives "" when there is
// nothing to show.
#include "text/BuiltInTextTag.h"

class UserDataTag : public BuiltInTextTag {
public:
    UserDataTag() : BuiltInTextTag(QStringLiteral("UserData"), QStringLiteral("User Data"), 0) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};

// A document property that holds a list: its items, one per line ("" when it is not a list).
class MetadataListTag : public BuiltInTextTag {
public:
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;

protected:
    MetadataListTag(const QString& tagString, const QString& entryKey);

private:
    QString m_entryKey;
};

// A document property shown as text.
class MetadataTextTag : public BuiltInTextTag {
public:
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;

protected:
    MetadataTextTag(const QString& tagString, const QString& entryKey);

private:
    QString m_entryKey;
};

class AuthorsTag : public MetadataListTag {
public:
    AuthorsTag() : MetadataListTag(QStringLiteral("Authors"), QStringLiteral("kMDItemAuthors")) {}
};

class OrganizationsTag : public MetadataListTag {
public:
    OrganizationsTag() : MetadataListTag(QStringLiteral("Organizations"), QStringLiteral("kMDItemOrganizations")) {}
};

class LanguagesTag : public MetadataListTag {
public:
    LanguagesTag() : MetadataListTag(QStringLiteral("Languages"), QStringLiteral("kMDItemLanguages")) {}
};

class KeywordsTag : public MetadataListTag {
public:
    KeywordsTag() : MetadataListTag(QStringLiteral("Keywords"), QStringLiteral("kMDItemKeywords")) {}
};

class ProjectsTag : public MetadataListTag {
public:
    ProjectsTag() : MetadataListTag(QStringLiteral("Projects"), QStringLiteral("kMDItemProjects")) {}
};

class VersionTag : public MetadataTextTag {
public:
    VersionTag() : MetadataTextTag(QStringLiteral("Version"), QStringLiteral("kMDItemVersion")) {}
};

class CopyrightTag : public MetadataTextTag {
public:
    CopyrightTag() : MetadataTextTag(QStringLiteral("Copyright"), QStringLiteral("kMDItemCopyright")) {}
};

class SubjectTag : public MetadataTextTag {
public:
    SubjectTag() : MetadataTextTag(QStringLiteral("Subject"), QStringLiteral("kMDItemSubject")) {}
};

class DescriptionTag : public MetadataTextTag {
public:
    DescriptionTag() : MetadataTextTag(QStringLiteral("Description"), QStringLiteral("kMDItemDescription")) {}
};

class CommentsTag : public MetadataTextTag {
public:
    CommentsTag() : MetadataTextTag(QStringLiteral("Comments"), QStringLiteral("kMDItemComments")) {}
};
