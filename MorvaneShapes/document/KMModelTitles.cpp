// KMModel: the canvas title, unique among the canvases of its kind, and the file-name-safe title
// derived from it.
#include "document/KMModel.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModelNotifications.h"

#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <QRegularExpression>
#include <QSet>

namespace KMModelTitlesDetail {

// Runs of anything but ASCII letters, digits and "_-(),+=;".
const QRegularExpression& unsafeRun()
{
    // Built once and reused. The closing + makes a whole run one match, so several unsafe
    // characters in a row become a single underscore.
    static const QRegularExpression run(QStringLiteral("[^A-Za-z0-9_\\-(),+=;]+"));
    return run;
}

} // namespace KMModelTitlesDetail

using namespace KMModelTitlesDetail;

qint64 KMModel::integerValueOfText(QStringView text)
{
    return leadingIntegerOfText(text);
}

QList<Ref<KMModel>> KMModel::modelsOfSameKind() const
{
    GraphDocument* doc = document();
    if (!doc)
        return {};
    return m_isMasterModel ? doc->masterModels() : doc->models();
}

void KMModel::setSheetTitle(const QString& title)
{
    // Only a null title is refused; an empty one passes and is made unique like the rest.
    if (title.isNull())
        return;
    QSet<QString> taken;
    for (const Ref<KMModel>& other : modelsOfSameKind())
        if (other.get() != this)
            taken.insert(other->m_sheetTitle);
    QString base = title;
    qint64 number = 1;
    // A number of 1 or more after the last blank is counted on from: if "Plan 3" is taken, "Plan
    // 3" is tried again and then "Plan 4". A taken "Plan" has no number and becomes "Plan 1".
    if (const qsizetype blank = title.lastIndexOf(u' '); blank >= 0) {
        if (const qint64 n = integerValueOfText(QStringView(title).mid(blank + 1)); n >= 1) {
            base = title.left(blank);
            number = n;
        }
    }
    QString candidate = title;
    while (taken.contains(candidate))
        candidate = QStringLiteral("%1 %2").arg(base).arg(number++);
    if (candidate == m_sheetTitle)
        return;
    prepareUndo();
    registerUndo([self = Ref<KMModel>(this), old = m_sheetTitle] { self->setSheetTitle(old); });
    internalSetSheetTitle(candidate);
    GraphDocument* doc = document();
    // The posts come after the title is stored, so observers read the new one.
    if (doc && doc->allowsNotifications()) {
        NotificationCenter::defaultCenter().post(DocumentDidChangeNotification, doc);
        NotificationCenter::defaultCenter().post(ModelDidChangeNotification, this);
    }
}

void KMModel::internalSetSheetTitle(const QString& title)
{
    // QString treats null and empty as equal, so nullness is compared separately.
    if (title == m_sheetTitle && title.isNull() == m_sheetTitle.isNull())
        return;
    m_sheetTitle = title;
    // The suffix of each safe title depends on the others, so one new title voids them all.
    const QList<Ref<KMModel>> kind = modelsOfSameKind();
    for (const Ref<KMModel>& model : kind)
        model->invalidateSafeTitle();
    // Needed for a canvas without a document, which is not in the list.
    invalidateSafeTitle();
}

QString KMModel::safeTitle()
{
    // All are made again, in document order, so that earlier canvases keep the plain form.
    if (m_safeTitle.isNull()) {
        const QList<Ref<KMModel>> kind = modelsOfSameKind();
        for (const Ref<KMModel>& model : kind)
            model->invalidateSafeTitle();
        // generateSafeTitle sees only titles already made, so all are cleared first and the
        // earlier canvas wins the plain name.
        for (const Ref<KMModel>& model : kind)
            model->generateSafeTitle();
    }
    return m_safeTitle;
}

void KMModel::generateSafeTitle()
{
    QString title = m_sheetTitle;
    // "Plan A/B" becomes "Plan_A_B".
    title.replace(unsafeRun(), QStringLiteral("_"));
    title.truncate(kMaxSafeTitleLength);
    if (title.endsWith(u'_'))
        title.chop(1);
    // A title of unsafe characters alone is empty by now and becomes the localized word for
    // "Canvas"; "?Plan" is "_Plan" here and gets that word in front.
    if (title.isEmpty() || title.startsWith(u'_'))
        title.prepend(KFLocalizedString(QStringLiteral("Canvas"), QString(), MorvaneShapesBundleIdentifier));
    QSet<QString> taken;
    for (const Ref<KMModel>& other : modelsOfSameKind())
        if (other.get() != this && !other->m_safeTitle.isNull())
            taken.insert(other->m_safeTitle.toLower());
    QString candidate = title;
    // Compared in lower case, so "plan" after "Plan" becomes "plan-1" and the two stay apart where
    // file names ignore case.
    for (int n = 1; taken.contains(candidate.toLower()); ++n)
        candidate = QStringLiteral("%1-%2").arg(title).arg(n);
    m_safeTitle = candidate;
}
