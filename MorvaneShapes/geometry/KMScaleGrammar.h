#pragma once
// The one grammar behind drawing-scale strings («1 in = 10 ft», «1:100», «50%») and typed
// distances («5 ft 3 1/2 in», «2 ft * 3 - 4 in»): a small lexer and a shift-reduce parser whose
// pending symbols live on explicit stacks, so nesting never grows the call stack.
#include <QString>

class KMScale;

// Chooses which of the two languages a run reads; handed out as the first token.
enum KMParseMarker : int {
    KMNoMarker = 0,
    KMScaleMarker = 1,
    KMDistanceMarker = 2,
};

// State of one parse; owned by the caller, one per call.
struct KMParseContext {
    KMParseMarker startMarker = KMNoMarker;
    // First side of a scale (paper) and second side (display).
    double firstValue = 0;
    int firstUnits = 0;
    double secondValue = 0;
    int secondUnits = 0;
    // Result of a distance.
    double distanceValue = 0;
    int distanceUnits = 0;
    // Unit of numbers without a unit in a distance; 0 rejects them.
    int defaultUnits = 0;
    // Looks unit words up in the localized (true) or English (false) abbreviation table.
    bool localizedUnits = true;
    // Decimal separator accepted besides "."; empty keeps only ".". The entry points fill it
    // from the current locale, fixed at the first parse of the process.
    QString decimalSeparator;
    // Logs a syntax error (yyerror); off where partial text is expected, as while typing.
    bool logsErrors = true;
};

// Results of KMRunParser.
enum KMParseResult : int {
    KMParseAccepted = 0,
    KMParseRejected = 1,
    KMParseExhausted = 2,
};

// Parses a scale string; on success sets scale (second side as display, first as paper). A null
// scale only validates.
bool KMScaleParse(KMScale* scale, const QString& string, bool localized = true);

// Parses a distance. *units, when given, is the default unit on entry and receives the result's
// unit on success; *value receives the value. Nothing is written when the text is rejected.
bool KMDistanceParse(double* value, int* units, const QString& string, bool localized = true);
// The same, logging a syntax error only when logsErrors is set.
bool KMDistanceParseQuietly(double* value, int* units, const QString& string, bool localized, bool logsErrors);

// Runs the parser over string with the context's marker: 0 accepted, 1 rejected, 2 when the
// parser's stack or step limit was reached.
int KMRunParser(KMParseContext& context, const QString& string);

// value converted from one unit to another through their points per unit (as 32-bit floats).
double conform(int fromUnits, int toUnits, double value);

// Logs a parser error.
void yyerror(const char* message);

// The locale's decimal separator when it is not ".", fixed at the first call in the process.
QString KMParseDecimalSeparator();
