#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cstdlib>

namespace TestSupport {

QString dataPath(const char* testDataDir, const QString& name)
{
    return QDir(QString::fromUtf8(testDataDir)).filePath(name);
}

QString sourcePath(const char* sourceDir, const QString& relative)
{
    return QDir(QString::fromUtf8(sourceDir)).filePath(relative);
}

int randomCaseCount(int defaultCount)
{
    bool ok = false;
    const int requested = qEnvironmentVariableIntValue("MORVANE_RANDOM_CASES", &ok);
    return ok && requested > 0 ? requested : defaultCount;
}

QString corpusPath(const char* sourceDir, const QString& folder)
{
    QStringList roots;
    if (const QByteArray env = qgetenv("MORVANE_CORPUS"); !env.isEmpty())
        roots.append(QString::fromLocal8Bit(env));
    roots.append(QDir(QString::fromUtf8(sourceDir)).filePath(QStringLiteral("../shared/corpus")));
    roots.append(QStringLiteral("/work/shared/corpus"));
    for (const QString& root : roots) {
        const QString path = QDir(root).filePath(folder);
        if (QFileInfo(path).isDir())
            return QDir::cleanPath(path);
    }
    return {};
}

double imageDifference(const QImage& actual, const QImage& reference, int channelTolerance)
{
    if (actual.size() != reference.size() || actual.isNull())
        return 1.0;
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = la[x], q = lb[x];
            if (std::abs(qRed(p) - qRed(q)) > channelTolerance
                || std::abs(qGreen(p) - qGreen(q)) > channelTolerance
                || std::abs(qBlue(p) - qBlue(q)) > channelTolerance
                || std::abs(qAlpha(p) - qAlpha(q)) > channelTolerance)
                ++differing;
        }
    }
    return double(differing) / (double(a.width()) * a.height());
}

bool matchesReferenceImage(const QImage& actual, const QString& referencePath, double maxFraction,
                           int channelTolerance)
{
    if (qEnvironmentVariableIsSet("MORVANE_UPDATE_REFERENCES")) {
        QDir().mkpath(QFileInfo(referencePath).absolutePath());
        return actual.save(referencePath, "PNG");
    }
    QImage reference(referencePath);
    if (reference.isNull())
        return false;
    return imageDifference(actual, reference, channelTolerance) <= maxFraction;
}

} // namespace TestSupport
