/*
 * Turns typed text into a drawing scale or a length with a unit. The lexer first hands out a
 * marker token taken from the parse context, and the parser uses it to choose between the scale
 * rules and the distance rules. Results travel back through that same context, and the entry
 * functions at the end check the numbers before they pass them to the caller. Mixed units are
 * brought together through the points per unit of KMScale, which also looks up the unit words.
 * Failures come back as return codes; some also log a warning.
 */
#include "geometry/KMScaleGrammar.h"

#include "geometry/KMScale.h"

#include <QDebug>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

// The parser reads the language of this grammar (rules in the order that settles conflicts):
//
//   input     : SCALE scale | DISTANCE distance
//   scale     : measure sep measure | quantity sep quantity | number '%'
//   sep       : '=' | ':'
//   measure   : quantity unit | quantity unit quantity | quantity unit measure
//   expr      : term | expr '+' expr | expr '-' expr | '-' expr | '+' expr
//   distance  : dterm | distance '+' distance | distance '-' distance | '-' distance | '+' distance
//   term      : '(' expr ')' | term '*' term | term '/' term | number
//   dterm     : '(' distance ')' | dterm '*' term | dterm '/' term | term '*' dterm
//             | term '/' dterm | measure | quantity
//   quantity  : number | fraction | number fraction
//   fraction  : number '/' INTEGER
//   number    : DECIMAL | INTEGER
//
// with '+' '-' below '*' '/', all left-associative, and a leading sign applying to the product
// after it. Where a number could start either a term or a quantity, one token of lookahead
// decides exactly as an LALR(1) table with those conflict rules does: '/' starts a fraction
// (an INTEGER must follow), another number starts "number fraction", '*', '+', '-' and ')' make
// it a term, the end or a unit word make it a quantity. Inside parentheses the first operand
// decides whether the group is a unitless expression (a term) or a distance.
//
// Nothing here recurses: open parentheses, signs and the pairs of a mixed measure are kept on
// explicit stacks, and their count is held to the limit a table-driven parser's stack would
// have, so hostile nesting is refused rather than exhausting the call stack.

namespace KMScaleGrammarDetail {

constexpr int kMaxStackEntries = 10000; // pending symbols, as a table-driven parser counts them
constexpr int kInitialStackEntries = 2; // the start state and the marker
constexpr long kMaxSteps = 1000000;     // tokens read; bounds the time of one call

// The two markers never come from the text; the lexer makes them up as its first token. No rule
// accepts Unknown, so the parse fails when it reaches one.
enum class TokenKind {
    End,
    Integer,
    Decimal,
    UnitWord,
    Plus,
    Minus,
    Times,
    Divide,
    Percent,
    Equals,
    Colon,
    Open,
    Close,
    ScaleMarker,
    DistanceMarker,
    Unknown,
};

struct Token {
    TokenKind kind = TokenKind::End;
    QString text; // digits (decimals normalized to "."), or the unit word
};

struct LexerTables {
    QString decimalSeparator; // empty when the locale's is "."
};

// The default locale is read once per process, on first use; a later change of the default locale
// does not alter the separator. A "." is left out because scanSeparator() tries it in any case.
const LexerTables& lexerTables()
{
    static LexerTables tables;
    static std::once_flag once;
    std::call_once(once, [] {
        const QString separator = QLocale().decimalPoint();
        if (separator != QLatin1String("."))
            tables.decimalSeparator = separator;
    });
    return tables;
}

// Keep this set in step with operatorKind(), whose default case is Close: a character added only
// here would be read as a closing parenthesis.
bool isOperatorCharacter(char32_t c)
{
    switch (c) {
    case '+': case '-': case '/': case '*': case '(': case ')': case '=': case ':': case '%':
        return true;
    default:
        return false;
    }
}

// Quote marks count as letters of a unit word. In 5'6" the digit splits them, so each mark becomes
// a word of its own, while marks or letters typed without a gap form one word.
bool isUnitCharacter(char32_t c)
{
    return c == U'"' || c == U'\'' || QChar::isLetter(c);
}

// Keeps a reference to the text, which must outlive the lexer. Each call of next() after the
// marker consumes at least one character until the end, and from then on answers End.
class Lexer {
public:
    Lexer(const QString& text, KMParseMarker marker, const QString& separator)
        : m_text(text), m_marker(marker), m_separator(separator)
    {
    }

    Token next()
    {
        // Cleared as it is handed out, so the marker appears exactly once, ahead of the first real
        // token.
        if (m_marker != KMNoMarker) {
            const TokenKind kind = m_marker == KMScaleMarker ? TokenKind::ScaleMarker
                                                             : TokenKind::DistanceMarker;
            m_marker = KMNoMarker;
            return {kind, {}};
        }
        while (m_pos < m_text.size() && QChar::isSpace(codePointAt(m_pos)))
            m_pos += codePointLength(m_pos);
        if (m_pos >= m_text.size())
            return {TokenKind::End, {}};

        QString digits = scanDigits();
        if (!digits.isEmpty()) {
            // The separator is consumed even when no digit follows: "3." gives the Integer 3, and
            // "3.ft" reads as 3 followed by the word ft.
            if (scanSeparator()) {
                const QString fraction = scanDigits();
                if (!fraction.isEmpty())
                    return {TokenKind::Decimal, digits + QLatin1Char('.') + fraction};
            }
            return {TokenKind::Integer, digits};
        }
        // Reached only when no digit came first, so ".5" becomes a Decimal with nothing before its
        // point, a form numberValue() can read.
        const qsizetype before = m_pos;
        if (scanSeparator()) {
            const QString fraction = scanDigits();
            if (!fraction.isEmpty())
                return {TokenKind::Decimal, QLatin1Char('.') + fraction};
            // A separator alone: its first character, which no rule accepts.
            m_pos = before + 1;
            return {TokenKind::Unknown, m_text.mid(before, 1)};
        }

        const char32_t c = codePointAt(m_pos);
        if (isOperatorCharacter(c)) {
            ++m_pos;
            return {operatorKind(c), {}};
        }
        if (isUnitCharacter(c)) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && isUnitCharacter(codePointAt(m_pos)))
                m_pos += codePointLength(m_pos);
            return {TokenKind::UnitWord, m_text.mid(start, m_pos - start)};
        }
        // Takes the whole code point, so that a surrogate pair is not split into two tokens.
        const qsizetype start = m_pos;
        m_pos += codePointLength(m_pos);
        return {TokenKind::Unknown, m_text.mid(start, m_pos - start)};
    }

private:
    // Joins a surrogate pair into one code point; a lone surrogate is returned as it stands. The
    // caller must make sure that i lies inside the text.
    char32_t codePointAt(qsizetype i) const
    {
        const QChar c = m_text.at(i);
        if (c.isHighSurrogate() && i + 1 < m_text.size() && m_text.at(i + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_text.at(i + 1));
        return c.unicode();
    }
    qsizetype codePointLength(qsizetype i) const { return codePointAt(i) > 0xFFFF ? 2 : 1; }

    // A run of decimal digits of any script, as ASCII digits.
    QString scanDigits()
    {
        QString digits;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            // Tests one UTF-16 unit at a time, so only digits of the Basic Multilingual Plane are
            // collected. Storing them as ASCII is what lets numberValue() convert the text through
            // Latin-1 without loss.
            if (c.category() != QChar::Number_DecimalDigit)
                break;
            digits += QLatin1Char(char('0' + c.digitValue()));
            ++m_pos;
        }
        return digits;
    }

    // Moves past a separator only when it finds one. The locale's form is tried first and "." is
    // accepted too, so where the locale uses a comma both 1,5 and 1.5 give 1.5.
    bool scanSeparator()
    {
        if (!m_separator.isEmpty() && QStringView(m_text).mid(m_pos).startsWith(m_separator)) {
            m_pos += m_separator.size();
            return true;
        }
        if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('.')) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Expects a character that isOperatorCharacter() has accepted; the default case stands for ')'
    // alone.
    static TokenKind operatorKind(char32_t c)
    {
        switch (c) {
        case '+': return TokenKind::Plus;
        case '-': return TokenKind::Minus;
        case '*': return TokenKind::Times;
        case '/': return TokenKind::Divide;
        case '%': return TokenKind::Percent;
        case '=': return TokenKind::Equals;
        case ':': return TokenKind::Colon;
        case '(': return TokenKind::Open;
        default: return TokenKind::Close;
        }
    }

    const QString& m_text;
    // Index in UTF-16 units, not in code points.
    qsizetype m_pos = 0;
    KMParseMarker m_marker;
    QString m_separator;
};

// The value of a number token: an integer as a 32-bit integer (saturated), a decimal as a 32-bit
// float, both widened to double.
double numberValue(const Token& token)
{
    const QByteArray text = token.text.toLatin1();
    const char* first = text.constData();
    const char* last = first + text.size();
    if (token.kind == TokenKind::Integer) {
        long long value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        // Both tests are needed: 3000000000 fits a long long but not an int, while a number of
        // thirty digits overflows the long long and leaves value at 0. Each ends as 2147483647.
        if (ec == std::errc::result_out_of_range || value > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        return double(int(value));
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: infinite when any digit before the point is not 0.
        const qsizetype point = token.text.indexOf(QLatin1Char('.'));
        bool nonZero = false;
        for (qsizetype i = 0; i < point; ++i)
            nonZero = nonZero || token.text.at(i) != QLatin1Char('0');
        return nonZero ? std::numeric_limits<float>::infinity() : 0.0;
    }
    // Checked before the cast below, because converting a double beyond the range of float is
    // undefined in C++.
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    // The detour through float rounds on purpose to float precision: 0.1 comes back as about
    // 0.100000001.
    return double(float(value));
}

bool isNumber(TokenKind kind) { return kind == TokenKind::Integer || kind == TokenKind::Decimal; }

// Continue means that a part was read and parsing goes on. Rejected marks text whose shape fits
// but whose units do not, such as an unknown unit word, and is not logged. Exhausted has already
// been reported by charge() or overSteps() when it is returned.
enum class Outcome { Continue, Accepted, SyntaxError, Rejected, Exhausted };

// Distance demands that each operand of a sum carries a unit, and Expression allows plain numbers
// only. Mixed is a parenthesis not yet decided; finishOperand() turns it into one of the other two
// after its first operand.
enum class FrameContext { Distance, Mixed, Expression };

// Units of 0 mark a plain number.
struct Value {
    double value = 0;
    int units = 0;
};

// One level of parentheses (the outermost level is the whole distance).
struct Frame {
    FrameContext context = FrameContext::Distance;
    // Tells whether left holds a sum yet. addOperator is the sign that joins left to the next
    // operand, so it has no meaning before the first one is folded.
    bool hasLeft = false;
    Value left;
    TokenKind addOperator = TokenKind::Plus;
    // Minus signs read before the current product. Only odd or even matters: --5 ft is 5 ft.
    int negations = 0;
    // Guards product in the same way as hasLeft guards left; mulOperator waits here until the next
    // factor has been read.
    bool hasProduct = false;
    bool productIsDistance = false;
    Value product;
    TokenKind mulOperator = TokenKind::Times;
    int openEntries = 0;  // the '(' that opened this level: 1, or 0 for the outermost
    int stackEntries = 0; // what this level holds on the equivalent parser stack
};

// Works with one token of lookahead: m_token is always the next token not yet used, and the
// constructor loads it with the marker. An object serves for one run() only, since the lexer
// cannot go back.
class Parser {
public:
    Parser(KMParseContext& context, const QString& text, const QString& separator)
        : m_context(context), m_lexer(text, context.startMarker, separator)
    {
        advance();
    }

    int run()
    {
        Outcome outcome = Outcome::SyntaxError;
        // Without a marker neither branch runs, and the initial SyntaxError stands.
        if (m_token.kind == TokenKind::ScaleMarker) {
            advance();
            outcome = scale();
        } else if (m_token.kind == TokenKind::DistanceMarker) {
            advance();
            outcome = distance();
        }
        switch (outcome) {
        case Outcome::Accepted:
            return KMParseAccepted;
        case Outcome::Exhausted:
            return KMParseExhausted;
        case Outcome::SyntaxError:
            if (m_context.logsErrors)
                yyerror("syntax error");
            return KMParseRejected;
        default:
            return KMParseRejected;
        }
    }

private:
    void advance()
    {
        ++m_steps;
        m_token = m_lexer.next();
    }

    // Adds pending symbols to the count. Entries are not taken back on refusal, because the parse
    // ends there. Counting starts at 2 and each sign adds 1, so 9998 leading signs still pass and
    // the next symbol is refused.
    bool charge(int entries)
    {
        m_stackEntries += entries;
        if (m_stackEntries > kMaxStackEntries) {
            yyerror("memory exhausted");
            return false;
        }
        return true;
    }

    // Has to be asked in each loop whose length depends on the text; distance() does so on every
    // turn and measure() for every pair.
    bool overSteps()
    {
        if (m_steps <= kMaxSteps)
            return false;
        yyerror("step limit reached");
        return true;
    }

    // number [ '/' INTEGER | number '/' INTEGER ]: a quantity whose first number has been read
    // into n. Answers whether it was well formed.
    bool quantityTail(double n, double* quantity)
    {
        // With 3 already read, "/ 4" gives 0.75. A decimal below the line is refused. A zero there
        // divides to infinity or NaN, and the entry functions turn down a final result that is not
        // finite.
        if (m_token.kind == TokenKind::Divide) {
            advance();
            if (m_token.kind != TokenKind::Integer)
                return false;
            *quantity = n / numberValue(m_token);
            advance();
            return true;
        }
        // With 5 already read, "1/2" gives 5 + 0.5 = 5.5. A second number without a fraction, as
        // in "5 3", is malformed.
        if (isNumber(m_token.kind)) {
            const double numerator = numberValue(m_token);
            advance();
            if (m_token.kind != TokenKind::Divide)
                return false;
            advance();
            if (m_token.kind != TokenKind::Integer)
                return false;
            *quantity = n + numerator / numberValue(m_token);
            advance();
            return true;
        }
        *quantity = n;
        return true;
    }

    // quantity unit [quantity | measure]: the first quantity is read and the current token is
    // its unit word.
    Outcome measure(double first, Value* result)
    {
        // The pairs are gathered from left to right and folded from right to left afterwards,
        // which replaces the recursion of the grammar rule.
        struct Pair { double quantity; int units; };
        std::vector<Pair> pairs;
        double quantity = first;
        int charged = 0;
        Outcome outcome = Outcome::Continue;
        std::optional<double> trailing;
        while (outcome == Outcome::Continue) {
            // Holds on every turn: m_token is the unit word that belongs to quantity. The loop
            // ends as soon as the next quantity has no unit word.
            const int units = KMScale::unitsForAbbreviation(m_token.text, m_context.localizedUnits);
            if (units == 0) {
                outcome = Outcome::Rejected;
                break;
            }
            advance();
            pairs.push_back({quantity, units});
            charged += 2;
            if (!charge(2) || overSteps()) {
                outcome = Outcome::Exhausted;
                break;
            }
            if (!isNumber(m_token.kind))
                break;
            const double n = numberValue(m_token);
            advance();
            // A slash after this number belongs to it, so "5 ft 6/2" means 5 feet and 3 inches,
            // not half of 5 ft 6.
            if (!quantityTail(n, &quantity)) {
                outcome = Outcome::SyntaxError;
                break;
            }
            if (m_token.kind != TokenKind::UnitWord) {
                trailing = quantity;
                break;
            }
        }
        // Gives back what the pairs held, since the finished measure counts as part of a single
        // factor that distance() charges for itself.
        m_stackEntries -= charged;
        if (outcome != Outcome::Continue)
            return outcome;

        Value inner{pairs.back().quantity, pairs.back().units};
        // A last number without a unit takes the next smaller unit of the same notation: "5 ft 6"
        // becomes 5 + 6/12 = 5.5 ft. After a unit other than these three there is no such partner,
        // and the text is rejected.
        if (trailing) {
            int smaller = 0;
            switch (inner.units) {
            case KMScale::Feet: smaller = KMScale::Inches; break;
            case KMScale::FootMark: smaller = KMScale::InchMark; break;
            case KMScale::Picas: smaller = KMScale::PicaPoints; break;
            default: return Outcome::Rejected;
            }
            inner.value += conform(smaller, inner.units, *trailing);
        }
        // Each step converts the tail into the unit to its left, so the result is in the first
        // unit. For 1 yd 2 ft 6 in: 2 + 6/12 = 2.5 ft, then 1 + 2.5/3 = 1.833 yd. Descending order
        // is not required; 6 in 1 ft gives 18 in.
        for (auto it = pairs.rbegin() + 1; it != pairs.rend(); ++it)
            inner = {it->quantity + conform(inner.units, it->units, inner.value), it->units};
        *result = inner;
        return Outcome::Continue;
    }

    // The quantity of a scale side after the separator; leaves the token after it.
    Outcome scaleQuantity(double* quantity)
    {
        if (!isNumber(m_token.kind))
            return Outcome::SyntaxError;
        const double n = numberValue(m_token);
        advance();
        return quantityTail(n, quantity) ? Outcome::Continue : Outcome::SyntaxError;
    }

    // The first side is the paper side and the second the display side. Either both sides carry
    // units or neither does: "1 in = 10" fails at the missing unit word.
    Outcome scale()
    {
        if (!isNumber(m_token.kind))
            return Outcome::SyntaxError;
        const double n = numberValue(m_token);
        advance();
        Value first, second;
        // A percentage is a scale against 100, so "50%" is stored as 50 to 100 without units.
        if (m_token.kind == TokenKind::Percent) {
            advance();
            first = {n, 0};
            second = {100, 0};
        } else {
            double quantity = 0;
            if (!quantityTail(n, &quantity))
                return Outcome::SyntaxError;
            const bool measures = m_token.kind == TokenKind::UnitWord;
            if (measures) {
                if (Outcome o = measure(quantity, &first); o != Outcome::Continue)
                    return o;
            } else {
                first = {quantity, 0};
            }
            if (m_token.kind != TokenKind::Equals && m_token.kind != TokenKind::Colon)
                return Outcome::SyntaxError;
            advance();
            double other = 0;
            if (Outcome o = scaleQuantity(&other); o != Outcome::Continue)
                return o;
            if (measures) {
                if (m_token.kind != TokenKind::UnitWord)
                    return Outcome::SyntaxError;
                if (Outcome o = measure(other, &second); o != Outcome::Continue)
                    return o;
            } else {
                second = {other, 0};
            }
        }
        // Nothing may follow the second side. The context is written only after this test, so
        // refused text leaves its result fields as they were.
        if (m_token.kind != TokenKind::End)
            return Outcome::SyntaxError;
        m_context.firstValue = first.value;
        m_context.firstUnits = first.units;
        m_context.secondValue = second.value;
        m_context.secondUnits = second.units;
        return Outcome::Accepted;
    }

    // A factor of a product; answers Continue with *factor and *isDistance set.
    Outcome factor(Frame& frame, Value* result, bool* isDistance)
    {
        // In a unitless group, or once the product holds a distance, a number is taken alone and a
        // slash divides the product: "2 ft * 3/4" is 2 * 3 / 4 = 1.5 ft. This also keeps a second
        // distance out of a product, so feet are never multiplied by feet.
        const bool termOnly = frame.context == FrameContext::Expression
            || (frame.hasProduct && frame.productIsDistance);
        if (!isNumber(m_token.kind))
            return Outcome::SyntaxError;
        const double n = numberValue(m_token);
        advance();
        if (termOnly) {
            *result = {n, 0};
            *isDistance = false;
            return Outcome::Continue;
        }
        // The token after the number decides. In "2 * 3 ft" the 2 is a plain term because '*'
        // follows, while the 3 starts a measure.
        switch (m_token.kind) {
        case TokenKind::Times:
        case TokenKind::Plus:
        case TokenKind::Minus:
        case TokenKind::Close:
            *result = {n, 0};
            *isDistance = false;
            return Outcome::Continue;
        case TokenKind::Divide:
        case TokenKind::Integer:
        case TokenKind::Decimal:
        case TokenKind::End:
        case TokenKind::UnitWord:
            break;
        default:
            return Outcome::SyntaxError;
        }
        double quantity = 0;
        if (!quantityTail(n, &quantity))
            return Outcome::SyntaxError;
        *isDistance = true;
        if (m_token.kind == TokenKind::UnitWord)
            return measure(quantity, result);
        // A number without a unit word takes the caller's default unit; when there is none, the
        // text is rejected without a log entry.
        if (m_context.defaultUnits == 0)
            return Outcome::Rejected;
        *result = {quantity, m_context.defaultUnits};
        return Outcome::Continue;
    }

    // The default case is division, so op must be one of the four arithmetic kinds. Dividing by
    // zero follows floating-point rules and gives infinity or NaN.
    static double apply(TokenKind op, double a, double b)
    {
        switch (op) {
        case TokenKind::Plus: return a + b;
        case TokenKind::Minus: return a - b;
        case TokenKind::Times: return a * b;
        default: return a / b;
        }
    }

    // Folds a finished factor into the product of the frame.
    static void multiply(Frame& frame, const Value& value, bool isDistance)
    {
        if (!frame.hasProduct) {
            frame.product = value;
            frame.productIsDistance = isDistance;
            frame.hasProduct = true;
            return;
        }
        // The unit comes from whichever factor is a distance, and factor() lets at most one
        // through: 2 * 3 ft gives 6 with the unit ft.
        const double product = apply(frame.mulOperator, frame.product.value, value.value);
        if (isDistance)
            frame.product.units = value.units;
        frame.product.value = product;
        frame.productIsDistance = frame.productIsDistance || isDistance;
    }

    // The product of the frame is complete: sign it and fold it into the sum.
    Outcome finishOperand(Frame& frame)
    {
        // A sum of lengths takes no bare term, so "2 + 3 ft" fails here: the '+' after the 2 made
        // it a term.
        if (frame.context == FrameContext::Distance && !frame.productIsDistance)
            return Outcome::SyntaxError;
        // The first operand settles the kind of the group for good; factor() and the test above
        // then hold later operands to it.
        if (frame.context == FrameContext::Mixed)
            frame.context = frame.productIsDistance ? FrameContext::Distance
                                                    : FrameContext::Expression;
        Value operand = frame.product;
        // The sign is applied to the whole product, after all its factors have been folded.
        if (frame.negations % 2)
            operand.value = -operand.value;
        if (frame.hasLeft) {
            // Later operands are converted to the unit of the first, which is therefore the unit
            // of the result: 1 ft + 6 in gives 1 + 0.5 = 1.5 ft.
            if (frame.context == FrameContext::Distance)
                operand.value = conform(operand.units, frame.left.units, operand.value);
            frame.left.value = apply(frame.addOperator, frame.left.value, operand.value);
        } else {
            frame.left = operand;
            frame.hasLeft = true;
        }
        // Signs and product collapse into the sum. A group with two signs holds 1 + 2 + 1 = 4
        // entries and keeps 2. Changing stackEntries and m_stackEntries by the same amount keeps
        // the total right when the level is closed.
        const int kept = frame.openEntries + 1; // the '(' and the sum so far
        m_stackEntries -= frame.stackEntries - kept;
        frame.stackEntries = kept;
        frame.negations = 0;
        frame.hasProduct = false;
        frame.productIsDistance = false;
        return Outcome::Continue;
    }

    // A state machine in place of recursion: OperandStart takes signs, FactorStart reads a number
    // or opens a level, and AfterFactor folds the factor and looks at what follows. The first
    // frame stands for the whole text and is never popped.
    Outcome distance()
    {
        std::vector<Frame> frames(1);
        enum class Phase { OperandStart, FactorStart, AfterFactor } phase = Phase::OperandStart;
        Value factorValue;
        bool factorIsDistance = false;
        for (;;) {
            if (overSteps())
                return Outcome::Exhausted;
            // Fetched anew on every turn, because push_back may move the frames and pop_back
            // removes one. Do not use this reference after either call.
            Frame& frame = frames.back();
            switch (phase) {
            case Phase::OperandStart:
                if (m_token.kind == TokenKind::Plus || m_token.kind == TokenKind::Minus) {
                    if (m_token.kind == TokenKind::Minus)
                        ++frame.negations;
                    ++frame.stackEntries;
                    if (!charge(1))
                        return Outcome::Exhausted;
                    advance();
                    continue;
                }
                phase = Phase::FactorStart;
                continue;
            case Phase::FactorStart:
                if (m_token.kind == TokenKind::Open) {
                    // Behind a distance only a plain number may follow, so the group in 2 ft * (1
                    // + 2) is held to an expression from the start; elsewhere its first operand
                    // decides.
                    const bool termOnly = frame.context == FrameContext::Expression
                        || (frame.hasProduct && frame.productIsDistance);
                    Frame inner;
                    inner.context = termOnly ? FrameContext::Expression : FrameContext::Mixed;
                    inner.openEntries = 1;
                    inner.stackEntries = 1;
                    if (!charge(1))
                        return Outcome::Exhausted;
                    advance();
                    frames.push_back(inner);
                    phase = Phase::OperandStart;
                    continue;
                }
                if (Outcome o = factor(frame, &factorValue, &factorIsDistance);
                    o != Outcome::Continue)
                    return o;
                phase = Phase::AfterFactor;
                continue;
            case Phase::AfterFactor:
                // Only the first factor adds an entry; later ones are folded into the same
                // product.
                if (!frame.hasProduct) {
                    ++frame.stackEntries;
                    if (!charge(1))
                        return Outcome::Exhausted;
                }
                multiply(frame, factorValue, factorIsDistance);
                if (m_token.kind == TokenKind::Times || m_token.kind == TokenKind::Divide) {
                    frame.mulOperator = m_token.kind;
                    advance();
                    // Goes past OperandStart, so a sign directly after '*' or '/' is a syntax
                    // error; it needs parentheses, as in 2 ft * (-3).
                    phase = Phase::FactorStart;
                    continue;
                }
                if (Outcome o = finishOperand(frame); o != Outcome::Continue)
                    return o;
                if (m_token.kind == TokenKind::Plus || m_token.kind == TokenKind::Minus) {
                    frame.addOperator = m_token.kind;
                    advance();
                    phase = Phase::OperandStart;
                    continue;
                }
                if (m_token.kind == TokenKind::Close && frames.size() > 1) {
                    // The result is copied out before its frame is popped. The phase stays
                    // AfterFactor, so the next turn folds the group into the level below as one
                    // factor: (2 + 3) * 4 ft passes on 5 and ends as 20 ft.
                    factorValue = frame.left;
                    factorIsDistance = frame.context == FrameContext::Distance;
                    m_stackEntries -= frame.stackEntries;
                    frames.pop_back();
                    advance();
                    continue;
                }
                // Valid only at the outermost level; an end inside an open parenthesis falls
                // through to the syntax error.
                if (m_token.kind == TokenKind::End && frames.size() == 1) {
                    m_context.distanceValue = frame.left.value;
                    m_context.distanceUnits = frame.left.units;
                    return Outcome::Accepted;
                }
                return Outcome::SyntaxError;
            }
        }
    }

    KMParseContext& m_context;
    Lexer m_lexer;
    Token m_token;
    long m_steps = 0;
    // Between factors this equals the initial entries plus the stackEntries of all open frames.
    int m_stackEntries = kInitialStackEntries;
};

} // namespace KMScaleGrammarDetail

QString KMParseDecimalSeparator()
{
    return KMScaleGrammarDetail::lexerTables().decimalSeparator;
}

void yyerror(const char* message)
{
    qWarning().noquote() << QStringLiteral("KMScale: error: %1").arg(QLatin1String(message));
}

// The context must carry its start marker, and the results are meaningful only when
// KMParseAccepted is returned. Empty text is rejected without a log entry.
int KMRunParser(KMParseContext& context, const QString& string)
{
    if (string.isEmpty())
        return KMParseRejected;
    KMScaleGrammarDetail::Parser parser(context, string, context.decimalSeparator);
    return parser.run();
}

// Converts by way of points per unit, so 6 Inches become 0.5 Feet. Equal units and zero return
// early, which avoids rounding and a needless division.
double conform(int fromUnits, int toUnits, double value)
{
    if (fromUnits == toUnits || value == 0)
        return value;
    return value * double(KMScale::scaleFactorForUnits(fromUnits))
        / double(KMScale::scaleFactorForUnits(toUnits));
}

// With a null scale the text is only checked. Otherwise the scale is changed as the last step,
// after all checks have passed.
bool KMScaleParse(KMScale* scale, const QString& string, bool localized)
{
    KMParseContext context;
    context.startMarker = KMScaleMarker;
    context.localizedUnits = localized;
    context.decimalSeparator = KMParseDecimalSeparator();
    if (KMRunParser(context, string) != KMParseAccepted)
        return false;
    const double a = context.firstValue;
    const double b = context.secondValue;
    // Written as negated comparisons so that NaN is refused along with zero and negative numbers.
    if (!(a > 0) || !(b > 0))
        return false;
    // The plain numbers are compared, without their units. A side that became infinite is caught
    // here too: it makes the ratio infinite or 0.
    const double ratio = a / b;
    if (!std::isfinite(ratio) || ratio > std::numeric_limits<double>::max()
        || ratio < std::numeric_limits<double>::min())
        return false;
    // setDisplay() takes the display side first, so the sides are swapped: "1 in = 10 ft" passes
    // 10 and Feet, then 1 and Inches.
    if (scale)
        scale->setDisplay(float(b), context.secondUnits, float(a), context.firstUnits);
    return true;
}

bool KMDistanceParse(double* value, int* units, const QString& string, bool localized)
{
    return KMDistanceParseQuietly(value, units, string, localized, true);
}

// units works both ways: on entry it holds the unit for bare numbers, on success it receives the
// unit of the result. Both pointers may be null, and on failure neither target is written.
bool KMDistanceParseQuietly(double* value, int* units, const QString& string, bool localized, bool logsErrors)
{
    KMParseContext context;
    context.logsErrors = logsErrors;
    context.startMarker = KMDistanceMarker;
    context.localizedUnits = localized;
    context.decimalSeparator = KMParseDecimalSeparator();
    // A null pointer or a unit of 0 means that a number without a unit is refused.
    context.defaultUnits = units ? *units : 0;
    if (KMRunParser(context, string) != KMParseAccepted)
        return false;
    // Catches overflow and division by zero, which the parser itself carries along as infinity or
    // NaN.
    if (!std::isfinite(context.distanceValue))
        return false;
    if (value)
        *value = context.distanceValue;
    if (units)
        *units = context.distanceUnits;
    return true;
}
