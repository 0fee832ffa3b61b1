#pragma once
// The standard text of a date as the platform describes it, "2008-05-14 10:31:00 +0200" (local
// time with its offset from UTC, whole seconds), and back. Documents store their dates so.
#include <QDateTime>
#include <QString>
#include <QStringView>

QString dateDescription(const QDateTime& date);
// The date a description names, with the offset it was written with; an invalid QDateTime for
// any other text.
QDateTime dateFromDescription(QStringView text);
