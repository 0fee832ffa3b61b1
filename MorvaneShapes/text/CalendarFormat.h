#pragma once
// Dates as text through a strftime-style format that comes from document text. Only the
// directives below are read; everything else is copied, and the output is capped, so a format
// from a file can neither reach a printf-style call nor grow the text without bound.
//
//   %%  a percent sign          %H  hour 00-23            %S  second 00-59
//   %a  weekday, short          %I  hour 01-12            %w  weekday 0-6, Sunday 0
//   %A  weekday, full           %j  day of the year 001-366  %x  %m/%d/%y
//   %b  month, short            %m  month 01-12           %X  %H:%M:%S
//   %B  month, full             %M  minute 00-59          %y  year 00-99
//   %c  %a %b %d %H:%M:%S %Y    %p  AM or PM              %Y  year
//   %d  day 01-31               %F  milliseconds 000-999  %Z  time zone abbreviation
//   %e  day 1-31                                          %z  offset from UTC, +hhmm
//
// An unknown directive and a lone "%" at the end are copied as they stand. Times are local.
#include <QString>

class QDateTime;

namespace CalendarFormat {

// Longest text a format gives, in UTF-16 code units; the rest is cut.
constexpr qsizetype kMaximumFormattedLength = 1024;

QString format(const QDateTime& date, const QString& format);

} // namespace CalendarFormat
