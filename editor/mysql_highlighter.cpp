#include "editor/mysql_highlighter.h"

#include <cstring>
#include <iterator>

namespace {

// The scanning routine that a token starting with a character runs.
enum CharClass : std::uint8_t {
    // ScanToken has one case for each value and no default, so a new class needs a case there too;
    // without one, run_ would not move and the scan loops would never end.
    ccNull, ccLF, ccCR, ccSpace, ccString, ccHash, ccSlash, ccStar, ccLower, ccGreater, ccBar, ccSymbol, ccNumber,
    ccIdent, ccUnknown
};

// The order of the tests matters: NUL, LF and CR must be caught before the range up to 32, which
// takes the other control characters as spaces. What no test claims is ccUnknown, such as "!",
// "@", the backquote and the bytes from 128 up.
constexpr CharClass ClassOf(int c)
{
    if (c == 0)
        return ccNull;
    if (c == 10)
        return ccLF;
    if (c == 13)
        return ccCR;
    if (c <= 32)
        return ccSpace;
    if (c == '"' || c == '\'')
        return ccString;
    if (c == '#')
        return ccHash;
    if (c == '/')
        return ccSlash;
    if (c == '*')
        return ccStar;
    if (c == '<')
        return ccLower;
    if (c == '>')
        return ccGreater;
    if (c == '|')
        return ccBar;
    if (std::string_view("%&()+,-.:;=?^{}").find(static_cast<char>(c)) != std::string_view::npos)
        return ccSymbol;
    if (c >= '0' && c <= '9')
        return ccNumber;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
        return ccIdent;
    return ccUnknown;
}

// identifierChars: 255 for the characters that continue a word (0-9, A-Z, _, a-z), 0 otherwise.
struct CharTables {
    std::array<std::uint8_t, 256> identifierChars{};
    std::array<std::uint32_t, 256> hashValues{};  // letters 1..26 either case, "_" 31, others 0
    std::array<CharClass, 256> classes{};
    constexpr CharTables()
    {
        for (int c = 0; c < 256; ++c) {
            classes[c] = ClassOf(c);
            const bool upper = c >= 'A' && c <= 'Z';
            const bool lower = c >= 'a' && c <= 'z';
            const bool digit = c >= '0' && c <= '9';
            identifierChars[c] = (upper || lower || digit || c == '_') ? 255 : 0;
            if (upper)
                hashValues[c] = static_cast<std::uint32_t>(c - 'A' + 1);
            else if (lower)
                hashValues[c] = static_cast<std::uint32_t>(c - 'a' + 1);
            else if (c == '_')
                hashValues[c] = 31;
        }
    }
};

// Constant-initialised, so they are ready before any static constructor could scan a line.
constexpr CharTables kTables;
constexpr const std::array<std::uint8_t, 256>& MySqlIdentifierChars = kTables.identifierChars;
constexpr const std::array<std::uint32_t, 256>& MySqlHashValues = kTables.hashValues;
constexpr const std::array<CharClass, 256>& CharClasses = kTables.classes;

// Valid hashes are 0 to 265. GROUP_COMMIT_WAIT reaches the last one: 77 + 31 + 73 + 31 + 53 = 265.
// A keyword with a higher sum would index past the end of start while kKeywordIndex is evaluated,
// and the build would fail, so raise this number along with such a word.
constexpr int kBucketCount = 266;

// A new word needs no other edit as long as its hash fits the bucket count. It must consist of
// identifier characters only, because KeywordHash stops at the first other one. Lookup does not
// depend on the order here, but Keywords() returns the words in it.
constexpr std::string_view kKeywords[] = {
    "ABS", "ACOS", "ACTION", "ACTIVE", "ADD", "ADMIN", "AFTER", "ALL", "ALTER", "AND", "ANY", "AS", "ASC",
    "ASCENDING", "ASCII", "ASIN", "AT", "ATAN", "ATAN2", "AUTO", "AUTODDL", "AUTO_INCREMENT", "AVG", "BASED",
    "BASENAME", "BASE_NAME", "BEFORE", "BEGIN", "BETWEEN", "BFILE", "BIGINT", "BIN", "BINARY", "BIT",
    "BIT_LENGTH", "BLOB", "BLOBEDIT", "BUFFER", "BUFFERPOOL", "BY", "BYTE", "CACHE", "CALL", "CASCADE", "CASE",
    "CAST", "CEILING", "CHAR", "CHARACTER", "CHARACTER_LENGTH", "CHAR_LENGTH", "CHECK", "CHECK_POINT_LEN",
    "CHECK_POINT_LENGTH", "CHR", "CLOB", "CLOSE", "CLUSTER", "COALESCE", "COLLATE", "COLLATION", "COLLCHAR",
    "COLUMN", "COMMENT", "COMMIT", "COMMITTED", "COMPILETIME", "COMPUTED", "CONCAT", "CONDITIONAL", "CONNECT",
    "CONNECTIONS", "CONSTRAINT", "CONTAINING", "CONTINUE", "CONTROLFILE", "CONVERT", "COS", "COSH", "COT",
    "COUNT", "COUNTER", "CPU_BUSY", "CREATE", "CSTRING", "CURRENCY", "CURRENT", "CURRENT_DATE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "CURSOR_ROWS", "DATABASE", "DATE", "DATEFIRST", "DATETIME",
    "DATE_ADD", "DATE_FORMAT", "DATE_SUB", "DAY", "DAYNAME", "DAYOFMONTH", "DAYOFWEEK", "DAYOFYEAR", "DAYS",
    "DBANSIWARN", "DBAPICODE", "DBBLOBBUF", "DBCLOB", "DBDATE", "DBDELIMITER", "DBEDIT", "DBLANG", "DBMONEY",
    "DBNLS", "DBPATH", "DBSPACETEMP", "DBTIME", "DBTS", "DBUPSPACE", "DB_KEY", "DEBUG", "DEC", "DECIMAL",
    "DECLARE", "DEFAULT", "DEGREE", "DEGREES", "DELETE", "DELIMIDENT", "DESC", "DESCENDING", "DESCRIBE",
    "DESCRIPTOR", "DIFFERENCE", "DIGITS", "DISCONNECT", "DISPLAY", "DISTINCT", "DO", "DOMAIN", "DOUBLE",
    "DROP", "ECHO", "EDIT", "ELSE", "END", "ENTRY_POINT", "ENUM", "ERROR", "ESCAPE", "EVENT",
    "EVENT_MON_STATE", "EXCEPTION", "EXECUTE", "EXISTS", "EXIT", "EXP", "EXPLAIN", "EXTERN", "EXTERNAL",
    "EXTRACT", "FETCH", "FETCH_STATUS", "FET_BUF_SIZE", "FILE", "FILTER", "FLOAT", "FLOOR", "FOR", "FOREIGN",
    "FOUND", "FREE_IT", "FROM", "FULL", "FUNCTION", "GDSCODE", "GENERATE_UNIQUE", "GENERATOR", "GEN_ID",
    "GLOBAL", "GOTO", "GRANT", "GRAPHIC", "GREATEST", "GROUP", "GROUP_COMMIT_", "GROUP_COMMIT_WAIT", "GUID",
    "HAVING", "HELP", "HEX", "HEXTORAW", "HOUR", "IDENTITY", "IDLE", "IF", "IMAGE", "IMMEDIATE", "IN",
    "INACTIVE", "INDEX", "INDICATOR", "INFORMIXCONRETRY", "INFORMIXCONTIME", "INFORMIXDIR", "INFORMIXSERVER",
    "INFORMIXSTACKSIZE", "INIT", "INNER", "INPUT", "INPUT_TYPE", "INSERT", "INT", "INTEGER", "INTERVAL",
    "INTO", "IO_BUSY", "IS", "ISOLATION", "ISOPEN", "ISQL", "JOIN", "JULIAN_DAY", "KEY", "LANG", "LANGID",
    "LANGUAGE", "LCASE", "LC_COLLATE", "LC_CTYPE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME",
    "LC_TYPE", "LEAST", "LEFT", "LENGTH", "LEV", "LEVEL", "LIKE", "LIMIT", "LOCATE", "LOG", "LOG10", "LOGFILE",
    "LOG_BUFFER_SIZE", "LOG_BUF_SIZE", "LONG", "LONGBINARY", "LONGBLOB", "LONGTEXT", "LONG_VARCHAR",
    "LONG_VARGRAPHIC", "LOWER", "LPAD", "LTRIM", "MANUAL", "MAX", "MAXIMUM", "MAXIMUM_SEGMENT",
    "MAX_CONNECTIONS", "MAX_PRECISION", "MAX_SEGMENT", "MEDIUMBLOB", "MEDIUMINT", "MEDIUMTEXT", "MEMO",
    "MERGE", "MESSAGE", "MICROSECOND", "MICROSOFTVERSION", "MIDNIGHT_SECONDS", "MIN", "MINIMUM", "MINUTE",
    "MLSLABEL", "MOD", "MODE", "MODULE_NAME", "MONEY", "MONTH", "MONTHNAME", "NAMES", "NATIONAL", "NATURAL",
    "NCHAR", "NCLOB", "NESTLEVEL", "NO", "NOAUTO", "NODE", "NODEFDAC", "NODEGROUP", "NODENUMBER", "NOT",
    "NULL", "NULLIF", "NUMBER", "NUMERIC", "NUM_LOG_BUFFERS", "NUM_LOG_BUFS", "NVARCHAR", "OCTET_LENGTH", "OF",
    "ON", "ONCONFIG", "ONLY", "OPEN", "OPTIMIZATION", "OPTION", "OR", "ORDER", "OUTER", "OUTPUT",
    "OUTPUT_TYPE", "OVERFLOW", "PACKET_ERRORS", "PACK_RECEIVED", "PACK_SENT", "PAGE", "PAGELENGTH", "PAGES",
    "PAGE_SIZE", "PARAMETER", "PARTITION", "PASSWORD", "PATH", "PI", "PLAN", "POSITION", "POSSTR",
    "POST_EVENT", "POWER", "PRECISION", "PREPARE", "PRIMARY", "PRIVILEGES", "PROCEDURE", "PROCID", "PROTECTED",
    "PUBLIC", "QUARTER", "QUERY", "QUIT", "RADIANS", "RAISE_ERROR", "RAND", "RAW", "RAW_PARTITIONS", "READ",
    "REAL", "RECORD_VERSION", "REFERENCES", "REGEXP", "RELEASE", "REMSERVER", "REPEAT", "REPLACE", "RESERV",
    "RESERVING", "RESTRICT", "RETAIN", "RETURN", "RETURNING_VALUES", "RETURNS", "REVERSE", "REVOKE", "RIGHT",
    "RLIKE", "ROLE", "ROLLBACK", "ROUND", "ROWCOUNT", "ROWTYPE", "RPAD", "RTRIM", "RUNTIME", "SCHEMA",
    "SECOND", "SECTION", "SEGMENT", "SELECT", "SERIAL", "SERVER", "SERVERNAME", "SESSION_USER", "SET",
    "SHADOW", "SHARED", "SHELL", "SHORT", "SHORTDATETIME", "SHOW", "SIGN", "SIN", "SINGLE", "SINGULAR", "SINH",
    "SIZE", "SMALLDATETIME", "SMALLINT", "SMALLMONEY", "SNAPSHOT", "SOME", "SORT", "SOUNDEX", "SPACE", "SPID",
    "SQL", "SQLCODE", "SQLERROR", "SQLWARNING", "SQRT", "STABILITY", "STARTING", "STARTS", "STATEMENT",
    "STATIC", "STATISTICS", "STRCMP", "SUBSTR", "SUBSTRING", "SUB_TYPE", "SUM", "SUSPEND", "SYSTEM_USER",
    "TABLE", "TABLESPACE", "TABLE_NAME", "TABLE_SCHEMA", "TAN", "TANH", "TERMINATOR", "TEXT", "TEXTSIZE",
    "THEN", "TIME", "TIMESTAMP", "TIMESTAMPDIFF", "TIMESTAMP_ISO", "TIMETICKS", "TIMEZONE", "TINYBLOB",
    "TINYINT", "TINYTEXT", "TO", "TOTAL_ERRORS", "TOTAL_READ", "TOTAL_WRITE", "TO_BINARY_INTEGER", "TO_CHAR",
    "TO_DATE", "TO_MULTI_BYTE", "TO_NUMBER", "TO_SINGLE_BYTE", "TRANCOUNT", "TRANSACTION", "TRANSLATE",
    "TRANSLATION", "TRIGGER", "TRIM", "TRUNCATE", "TYPE", "UCASE", "UNCOMMITTED", "UNION", "UNIQUE", "UPDATE",
    "UPPER", "USE", "USER", "USING", "VALUE", "VALUES", "VARBINARY", "VARBIT", "VARCHAR", "VARCHAR2",
    "VARGRAPHIC", "VARIABLE", "VARYING", "VERSION", "VIEW", "WAIT", "WAIT_TIME", "WEEK", "WHEN", "WHENEVER",
    "WHERE", "WHILE", "WITH", "WORK", "WRITE", "YEAR",
};

constexpr int kKeywordCount = static_cast<int>(std::size(kKeywords));

// Must add up the same values as KeywordHash, or words would be looked for in the wrong bucket.
// "ADD" gives 1 + 4 + 4 = 9. This form is bounded by the view and can run at compile time.
constexpr int HashOf(std::string_view word)
{
    int hash = 0;
    for (char c : word)
        hash += static_cast<int>(MySqlHashValues[static_cast<unsigned char>(c)]);
    return hash;
}

// The keywords grouped by hash value, worked out at compile time: the words of hash h are
// kKeywords[order[start[h]]] .. kKeywords[order[start[h + 1] - 1]].
struct KeywordIndex {
    std::array<std::uint16_t, kBucketCount + 1> start{};
    std::array<std::uint16_t, kKeywordCount> order{};
    constexpr KeywordIndex()
    {
        std::array<std::uint16_t, kBucketCount + 1> fill{};
        // A counting sort. Each word is counted one slot above its hash, so that the running sum
        // below turns start[h] into the number of words with a smaller hash, which is where group
        // h begins.
        for (std::string_view word : kKeywords)
            ++start[static_cast<std::size_t>(HashOf(word)) + 1];
        for (int h = 0; h < kBucketCount; ++h)
            start[h + 1] = static_cast<std::uint16_t>(start[h + 1] + start[h]);
        // The copy moves forward as words are placed, while start keeps the group borders. For
        // three words with hashes 9, 20 and 9, the groups begin at 0 and 2, and order becomes 0,
        // 2, 1: words of equal hash stay in table order.
        fill = start;
        for (int i = 0; i < kKeywordCount; ++i)
            order[fill[static_cast<std::size_t>(HashOf(kKeywords[i]))]++] = static_cast<std::uint16_t>(i);
    }
};

constexpr KeywordIndex kKeywordIndex;

std::vector<std::vector<std::string_view>> BuildBuckets()
{
    std::vector<std::vector<std::string_view>> buckets(kBucketCount);
    for (std::string_view word : kKeywords) {
        int length = 0;
        // KeywordHash reads until a non-identifier character; the words are string literals, so
        // their closing NUL stops it.
        const int hash = TlbMySqlSyn::KeywordHash(word.data(), length);
        buckets[hash].push_back(word);
    }
    return buckets;
}

const std::vector<std::vector<std::string_view>>& KeywordBuckets()
{
    // Built on the first call and then kept. Only KeywordBucket reads these lists; the scanner
    // uses kKeywordIndex instead.
    static const std::vector<std::vector<std::string_view>> buckets = BuildBuckets();
    return buckets;
}

// Same length, and at every position the same hash value: case does not matter, and a digit of a
// keyword matches any digit.
bool KeywordMatches(std::string_view keyword, const char* word, int length)
{
    // Equal hashes do not imply equal lengths, because digits add 0: "ABS" and "ABS1" both sum to
    // 22. The test also keeps the loop within the keyword.
    if (static_cast<int>(keyword.size()) != length)
        return false;
    for (int i = 0; i < length; ++i)
        if (MySqlHashValues[static_cast<unsigned char>(keyword[i])] !=
            MySqlHashValues[static_cast<unsigned char>(word[i])])
            return false;
    return true;
}

// The initialiser runs for its side effect, which puts the class name on the list during static
// initialisation.
const bool kRegistered = (AddHighlighterClass("TlbMySqlSyn"), true);

} // namespace

TlbMySqlSyn::TlbMySqlSyn()
{
    (void)kRegistered;
    // The base class owns the attributes and these members only point to them. AddAttribute sorts
    // by name, so the order of these calls is free, but two equal names would raise an exception.
    CommentAttri = AddAttribute(std::make_unique<TzvHighLightAttributes>(SYNS_AttrComment));
    IdentifierAttri = AddAttribute(std::make_unique<TzvHighLightAttributes>(SYNS_AttrIdentifier));
    KeyAttri = AddAttribute(std::make_unique<TzvHighLightAttributes>(SYNS_AttrReservedWord));
    NumberAttri = AddAttribute(std::make_unique<TzvHighLightAttributes>(SYNS_AttrNumber));
    SpaceAttri = AddAttribute(std::make_unique<TzvHighLightAttributes>(SYNS_AttrSpace));
    StringAttri = AddAttribute(std::make_unique<TzvHighLightAttributes>(SYNS_AttrString));
    SymbolAttri = AddAttribute(std::make_unique<TzvHighLightAttributes>(SYNS_AttrSymbol));
    // Has to follow the last AddAttribute, as it sets the handler only on attributes already
    // present. From here on, a changed colour or style reaches the methods hooked with
    // HookAttributeChange.
    SetAttributesOnChange(MakeNotifyEvent<TzvCustomHighLighter, &TzvCustomHighLighter::NotifyAttributeChange>(this));
    SetDefaultFilter(SYNS_FilterSQL);
    range_ = kMySqlRangeStart;
}

void TlbMySqlSyn::IdentifierCharSet(TzvCharSet& chars) const
{
    chars.reset();
    // Uses the same table as the word scan, so the characters reported to the editor are those
    // that continue a word token.
    for (int c = 0; c < 256; ++c)
        if (MySqlIdentifierChars[c])
            chars.set(c);
}

TzvHighLightAttributes* TlbMySqlSyn::StandardAttribute(int index) const
{
    switch (index) {
    case 0: return SpaceAttri;
    case 1: return CommentAttri;
    case 2: return KeyAttri;
    default: return nullptr;
    }
}

void TlbMySqlSyn::TokenText(std::string& text) const
{
    // The token covers tokenStart_ up to but not including run_, so at the line end the text is
    // empty.
    text.assign(line_ + tokenStart_, static_cast<std::size_t>(run_ - tokenStart_));
}

TzvHighLightAttributes* TlbMySqlSyn::TokenAttribute() const
{
    switch (tokenKind_) {
    case mtkComment: return CommentAttri;
    case mtkIdentifier:
    case mtkUnknown: return IdentifierAttri;
    case mtkKey: return KeyAttri;
    case mtkNumber: return NumberAttri;
    case mtkSpace: return SpaceAttri;
    case mtkString: return StringAttri;
    case mtkSymbol: return SymbolAttri;
    // Also taken at the line end, where the kind is mtkNull, so callers must be ready for a null
    // pointer.
    default: return nullptr;
    }
}

int TlbMySqlSyn::TokenKind() const
{
    return tokenKind_;
}

namespace {

// Whether the text holds "*/" (the asterisk is rare in SQL, so it is searched for alone).
bool HasCommentEnd(const char* text)
{
    for (const char* star = std::strchr(text, '*'); star != nullptr; star = std::strchr(star + 1, '*'))
        if (star[1] == '/')
            return true;
    return false;
}

} // namespace

void TlbMySqlSyn::BeginLine(const char* text, int lineIndex)
{
    // A null text is scanned as an empty line. The range is not reset here, so ClearRange or
    // RestoreRange has to come first.
    line_ = text ? text : "";
    lineIndex_ = lineIndex;
    run_ = 0;
    NextToken();
}

void TlbMySqlSyn::NextToken()
{
    // At the line end run_ stands still, so further calls keep giving an empty mtkNull token.
    tokenStart_ = run_;
    ScanToken();
}

void TlbMySqlSyn::ScanToLineEnd()
{
    // The range moves only from the start value to "after a comment end", and only a "*/" that is still
    // ahead in the line can move it: without one the rest of the line cannot change it.
    if (range_ == kMySqlRangeAfterCommentEnd || !HasCommentEnd(line_ + run_)) {
        // Jumps to the closing NUL and leaves the same state as a scan that arrived there. The
        // current token is already consumed, which is why the search above starts at run_ and not
        // at the line start.
        if (tokenKind_ != mtkNull) {
            run_ += static_cast<int>(std::strlen(line_ + run_));
            tokenStart_ = run_;
            tokenKind_ = mtkNull;
        }
        return;
    }
    classifyWords_ = false;
    while (tokenKind_ != mtkNull) {
        tokenStart_ = run_;
        ScanToken();
    }
    classifyWords_ = true;
}

TzvRange TlbMySqlSyn::RangeAfterLine(const char* text, int lineIndex, TzvRangeFlow* flow)
{
    // Only from the start range is the line searched for "*/", and so only then is its flow learnt.
    const bool through = range_ == kMySqlRangeAfterCommentEnd || !HasCommentEnd(text ? text : "");
    if (flow && range_ != kMySqlRangeAfterCommentEnd)
        *flow = through ? TzvRangeFlow::through : TzvRangeFlow::scanned;
    if (through) {
        // Leaves the scan at the end of an empty line, so no pointer to the caller's text is kept
        // and range_ is unchanged.
        BeginLine("", lineIndex);
        return range_;
    }
    // The flow is already stored, so it is not passed on. This call runs BeginLine and then the
    // ScanToLineEnd above.
    return TzvCustomHighLighter::RangeAfterLine(text, lineIndex);
}

int TlbMySqlSyn::KeywordHash(const char* word, int& length)
{
    int hash = 0;
    const char* p = word;
    // The word must be followed by a non-identifier character, such as the closing NUL. For "add("
    // the result is 9 with length 3; if the first character is no identifier character, both are
    // 0.
    while (MySqlIdentifierChars[static_cast<unsigned char>(*p)]) {
        hash += static_cast<int>(MySqlHashValues[static_cast<unsigned char>(*p)]);
        ++p;
    }
    length = static_cast<int>(p - word);
    return hash;
}

const std::vector<std::string_view>& TlbMySqlSyn::KeywordBucket(int hash)
{
    // A static list, so that the returned reference stays valid for a hash outside the buckets
    // too.
    static const std::vector<std::string_view> empty;
    if (hash < 0 || hash >= kBucketCount)
        return empty;
    return KeywordBuckets()[hash];
}

const std::vector<std::string_view>& TlbMySqlSyn::Keywords()
{
    static const std::vector<std::string_view> words(std::begin(kKeywords), std::end(kKeywords));
    return words;
}

TMySqlTokenKind TlbMySqlSyn::IdentifierKind(const char* word, int* length)
{
    int runLength = 0;
    const int hash = KeywordHash(word, runLength);
    // Stored before the lookup, so the caller learns the word's length whether or not it is a
    // keyword.
    if (length)
        *length = runLength;
    // Long names can exceed the table: eleven times "Z" sums to 286. No keyword has such a hash,
    // and start[hash + 1] would lie outside the array.
    if (hash >= kBucketCount)
        return mtkIdentifier;
    // Words with the same letters share a group, so each candidate is compared in full: "dad" also
    // hashes to 9 but fails against "ADD" at the first letter.
    for (int k = kKeywordIndex.start[hash]; k < kKeywordIndex.start[hash + 1]; ++k)
        if (KeywordMatches(kKeywords[kKeywordIndex.order[k]], word, runLength))
            return mtkKey;
    return mtkIdentifier;
}

// ---- scanning routines ----

inline void TlbMySqlSyn::ScanToken()
{
    // Each routine except NullProc moves run_ forward by at least one, which is what ends the
    // loops that scan to mtkNull. The routines expect run_ on the first character of the token.
    switch (CharClasses[At(run_)]) {
    case ccNull: NullProc(); break;
    case ccLF: LFProc(); break;
    case ccCR: CRProc(); break;
    case ccSpace: SpaceProc(); break;
    case ccString: StringProc(); break;
    case ccHash: HashCommentProc(); break;
    case ccSlash: SlashProc(); break;
    case ccStar: StarProc(); break;
    case ccLower: LowerProc(); break;
    case ccGreater: GreaterProc(); break;
    case ccBar: BarProc(); break;
    case ccSymbol: SymbolProc(); break;
    case ccNumber: NumberProc(); break;
    case ccIdent: IdentProc(); break;
    case ccUnknown: UnknownProc(); break;
    }
}

void TlbMySqlSyn::NullProc()
{
    tokenKind_ = mtkNull;
}

void TlbMySqlSyn::SpaceProc()
{
    tokenKind_ = mtkSpace;
    // Stops before LF and CR, which form tokens of their own, and before the NUL, which must stay
    // in place to end the line.
    do
        ++run_;
    while (At(run_) >= 1 && At(run_) <= 32 && At(run_) != 10 && At(run_) != 13);
}

void TlbMySqlSyn::LFProc()
{
    tokenKind_ = mtkSpace;
    ++run_;
}

void TlbMySqlSyn::CRProc()
{
    tokenKind_ = mtkSpace;
    ++run_;
    // CR followed by LF is one token, while LF followed by CR gives two.
    if (At(run_) == 10)
        ++run_;
}

// No escapes: the string ends at the next quote of either kind (taken in), or at a line end.
void TlbMySqlSyn::StringProc()
{
    tokenKind_ = mtkString;
    for (;;) {
        ++run_;
        const unsigned char c = At(run_);
        // The NUL is not taken in, so the next token finds the line end instead of reading past
        // it.
        if (c == 0)
            break;
        // The opening quote is not compared with the closing one: in 'it"s' the first token is
        // 'it" and the s after it is scanned as a word. A line break that ends the string also
        // becomes part of its token.
        if (c == 10 || c == 13 || c == '"' || c == '\'') {
            ++run_;
            break;
        }
    }
}

void TlbMySqlSyn::HashCommentProc()
{
    tokenKind_ = mtkComment;
    do
        ++run_;
    while (At(run_) != 0 && At(run_) != 10 && At(run_) != 13);
}

// The comment scan starts on the asterisk after the slash, so "/*/" is already a whole comment.
void TlbMySqlSyn::SlashProc()
{
    // Without an asterisk the slash stands alone, so "//" gives two symbol tokens.
    if (At(run_ + 1) != '*') {
        tokenKind_ = mtkSymbol;
        ++run_;
        return;
    }
    tokenKind_ = mtkComment;
    ++run_;
    for (;;) {
        const unsigned char c = At(run_);
        // A comment with no end on this line stops before the line break or NUL and leaves range_
        // as it was.
        if (c == 0 || c == 10 || c == 13)
            return;
        if (c == '*' && At(run_ + 1) == '/') {
            run_ += 2;
            range_ = kMySqlRangeAfterCommentEnd;
            return;
        }
        ++run_;
    }
}

void TlbMySqlSyn::StarProc()
{
    if (At(run_ + 1) == '/') {
        tokenKind_ = mtkComment;
        run_ += 2;
        range_ = kMySqlRangeAfterCommentEnd;
        return;
    }
    tokenKind_ = mtkSymbol;
    ++run_;
}

void TlbMySqlSyn::LowerProc()
{
    tokenKind_ = mtkSymbol;
    ++run_;
    // Takes "<=" and "<>" as one token, with at most one character added: "<=>" splits into "<="
    // and ">".
    if (At(run_) == '=' || At(run_) == '>')
        ++run_;
}

void TlbMySqlSyn::GreaterProc()
{
    tokenKind_ = mtkSymbol;
    ++run_;
    if (At(run_) == '=')
        ++run_;
}

void TlbMySqlSyn::BarProc()
{
    // Only a pair is a symbol. A single bar gets the identifier kind and with it that attribute,
    // so "|||" gives a symbol and then an identifier.
    if (At(run_ + 1) == '|') {
        tokenKind_ = mtkSymbol;
        run_ += 2;
        return;
    }
    tokenKind_ = mtkIdentifier;
    ++run_;
}

void TlbMySqlSyn::SymbolProc()
{
    tokenKind_ = mtkSymbol;
    // One character for each token, so "()" gives two.
    ++run_;
}

void TlbMySqlSyn::NumberProc()
{
    tokenKind_ = mtkNumber;
    ++run_;
    for (;;) {
        const unsigned char c = At(run_);
        // Accepts digits, dots and the letter E in any order and number, but no sign: "1.5e3" is
        // one token, while "1e-5" splits into "1e", "-" and "5". A number never starts with the
        // dot, which is a symbol there.
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e'))
            break;
        ++run_;
    }
}

void TlbMySqlSyn::IdentProc()
{
    // The short way taken during ScanToLineEnd. It tests the same table as KeywordHash, so words
    // end at the same place and only the kind differs.
    if (!classifyWords_) {
        tokenKind_ = mtkIdentifier;
        do
            ++run_;
        while (MySqlIdentifierChars[At(run_)]);
        return;
    }
    int length = 0;
    // One pass over the word gives both its hash and its length. The length is at least 1, because
    // the characters of class ccIdent are all identifier characters.
    tokenKind_ = IdentifierKind(line_ + run_, &length);
    run_ += length;
}

void TlbMySqlSyn::UnknownProc()
{
    tokenKind_ = mtkUnknown;
    // Takes a single byte, so a UTF-8 character of several bytes becomes several tokens.
    // TokenAttribute gives them the identifier attribute.
    ++run_;
}
