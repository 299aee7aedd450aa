// TSqlParser: a dataset's SQL lines, their preparation for the server and the column descriptions.
#include "data/engine/sql_parser.h"

#include "data/engine/zdataset.h"
#include "data/text/sql_extra.h"
#include "data/text/sql_types.h"
#include "data/text/token.h"
#include "platform/core/sysutils.h"
#include "platform/db/field_defs.h"
#include "platform/db/params.h"

namespace {

// Changes a to z only, so the bytes of multi-byte UTF-8 characters pass through untouched and the
// result does not depend on the locale.
std::string AsciiUpper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// An alias as its descriptor keeps it: cut to the descriptor's width, never inside a character.
std::string DescriptorName(std::string_view Name)
{
    TNameString kept;
    // The assignment sets both the length and the bytes that str() reads, so the uninitialised
    // start value does no harm.
    kept = Name;
    return kept.str();
}

// Removes everything up to and including the next "," outside quotes and parentheses.
void SkipPastComma(std::string_view& text)
{
    // Counts open parentheses. From " + f(a, b), c" the comma inside f is passed at depth 1 and
    // the text left is " c".
    int depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '`') {
            const char quote = c;
            ++i;
            while (i < text.size() && text[i] != quote) {
                // A backslash hides the next character in '...' and "..." but is an ordinary
                // character in a backquoted name. A doubled quote needs no case of its own: it
                // closes the text and opens it again at once.
                if (text[i] == '\\' && quote != '`')
                    ++i;
                ++i;
            }
            // After an unclosed quote i can lie beyond the end; the loop condition then stops the
            // scan and the text is emptied.
            ++i;
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (c == ',' && depth == 0) {
            text.remove_prefix(i + 1);
            return;
        }
        ++i;
    }
    // No separating comma was found, so this was the last item and nothing remains to be read.
    text = {};
}

} // namespace

TSqlParser::TSqlParser(TZDataset* Dataset)
    : Dataset_(Dataset),
      Sql_(std::make_unique<TStringList>()),
      SqlFields_(std::make_unique<TSqlFields>()),
      SqlIndices_(std::make_unique<TSqlIndices>())
{
    // The handler captures this, so it must not outlive the parser; the destructor detaches it.
    Sql_->OnChange = [this](TObject* Sender) { SqlChanged(Sender); };
}

TSqlParser::~TSqlParser()
{
    // Sql_ is destroyed after the descriptor lists, which are declared later. A change event
    // raised by then would reach lists that no longer exist.
    Sql_->OnChange = nullptr;
}

std::uint8_t TSqlParser::Dialect() const
{
    return Dataset_ != nullptr ? Dataset_->SqlDialect() : 0;
}

void TSqlParser::SetSql(const TStrings& Value)
{
    Sql_->BeginUpdate();
    try {
        Sql_->Assign(&Value);
    } catch (...) {
        // Closes the update bracket on failure too, otherwise UpdateCount would stay raised and
        // Analyse would stop reusing its result. The normal EndUpdate stands outside the try so
        // that an exception from it cannot close the bracket twice.
        Sql_->EndUpdate();
        throw;
    }
    Sql_->EndUpdate();
}

void TSqlParser::SqlChanged(TObject*)
{
    if (Dataset_ != nullptr && Dataset_->ParamCheck) {
        // CreateParams adds to the list, so the old parameters must go first; their values go with
        // them.
        Dataset_->Params().Clear();
        CreateParams(&Dataset_->Params(), Sql_->Text(), Dialect());
        if (!Dataset_->DefaultFields())
            Dataset_->FieldDefs().Clear();
        Dataset_->IndexDefs().Clear();
        Dataset_->IndexDefs().Updated = false;
    }
    // The descriptors belong to the old text. They stay empty until DefineFields runs again.
    SqlFields_->Clear();
    SqlIndices_->Clear();
    // Only the flag is dropped: Statement_, IsSelect_ and Parts_ still describe the old text until
    // the next Analyse.
    Analysed_ = false;
}

void TSqlParser::ClearAdditions()
{
    ExtraWhere.clear();
    Tables_.clear();
    Aliases_.clear();
}

// --- preparation

void TSqlParser::Analyse()
{
    // The analysis lasts while the text and the dialect stay as they were: a detail dataset prepares the same
    // text again, with another link condition, for every master row. A text changed inside an update
    // bracket has not told the parser yet, so it is analysed afresh then.
    if (Analysed_ && AnalysedDialect_ == Dialect() && Sql_->UpdateCount() == 0)
        return;
    // Cleared first, so an exception further down cannot leave a half-made analysis marked as
    // valid.
    Analysed_ = false;
    // The joined text becomes the first statement itself: a saved query of a hundred megabytes is not
    // copied again.
    std::string text = Sql_->Text();
    const std::string_view first = FirstStatement(text, Dialect());
    // The view points into text, so its offset is taken before text is changed. When no statement
    // is found, begin is the text's end and the two erases leave an empty string.
    const std::size_t begin = first.empty() ? text.size() : static_cast<std::size_t>(first.data() - text.data());
    // The tail is cut before the front, because removing the front first would shift begin. For "
    // SELECT 1; SELECT 2" begin is 1 and the size 8: erasing from 9 and then the first character
    // leaves "SELECT 1".
    text.erase(begin + first.size());
    text.erase(0, begin);
    Statement_ = std::move(text);
    IsSelect_ = SplitSelect(Statement_, Dialect(), Parts_);
    AnalysedDialect_ = Dialect();
    // Inside an update bracket the result is not kept, since further edits would go unannounced
    // until the bracket closes.
    Analysed_ = Sql_->UpdateCount() == 0;
}

void TSqlParser::PrepareSql()
{
    Analyse();
    PreparedIsStatement_ = false;
    if (IsSelect_ && ExtraWhere.empty()) {
        // Nothing is added: the statement goes out exactly as written.
        PreparedIsStatement_ = true;
        // While the flag is set PreparedSql() returns Statement_, so no second copy of the text is
        // needed.
        PreparedSql_ = std::string();
    } else if (IsSelect_) {
        // The parts stay as the statement has them; the link condition goes into the composed copy only.
        std::string where = Parts_.Where.empty() ? " " + ExtraWhere : "(" + Parts_.Where + ") AND " + ExtraWhere;
        // Puts the combined condition into Parts_ for the composing and keeps the original in
        // where. Both ways out swap it back; otherwise the cached parts would gain the condition
        // again at each preparation.
        std::swap(where, Parts_.Where);
        try {
            PreparedSql_ = ComposeSelect(Parts_, Dialect());
        } catch (...) {
            std::swap(where, Parts_.Where);
            throw;
        }
        std::swap(where, Parts_.Where);
    } else {
        // CleanStatement consumes its argument, and Statement_ must survive for later preparations
        // that reuse the analysis.
        std::string statement = Statement_;
        PreparedSql_ = CleanStatement(statement, Dialect());
    }
    if (Dataset_ != nullptr && Dataset_->ParamCheck) {
        std::string substituted;
        // The input may be PreparedSql_ itself, so the result is built in a separate string.
        // Clearing the flag afterwards makes PreparedSql() return the substituted text instead of
        // Statement_.
        if (SubstituteParams(PreparedSql(), substituted)) {
            PreparedSql_ = std::move(substituted);
            PreparedIsStatement_ = false;
        }
    }
}

const std::string& TSqlParser::GetPreparedSql()
{
    // The returned reference points at a member, so a later preparation can change the text behind
    // it.
    PrepareSql();
    return PreparedSql();
}

std::vector<std::string> TSqlParser::GetPreparedStatements()
{
    std::vector<std::string> prepared;
    const std::vector<std::string> statements = SplitStatements(Sql_->Text(), Dialect());
    if (statements.empty())
        return prepared;
    // The first statement takes the normal path and so receives ExtraWhere; the following ones are
    // prepared without it.
    prepared.push_back(GetPreparedSql());
    for (std::size_t i = 1; i < statements.size(); ++i) {
        TSelectParts parts;
        std::string text = statements[i];
        // A SELECT is sent as written, any other statement in its cleaned form. The parts are not
        // used here; the split only tells the two kinds apart.
        std::string statement = SplitSelect(text, Dialect(), parts) ? text : CleanStatement(text, Dialect());
        std::string substituted;
        if (Dataset_ != nullptr && Dataset_->ParamCheck && SubstituteParams(statement, substituted))
            statement = std::move(substituted);
        prepared.push_back(std::move(statement));
    }
    return prepared;
}

bool TSqlParser::SubstituteParams(const std::string& Statement, std::string& Result) const
{
    std::string result;
    std::size_t copied = 0;
    const bool asIs = Dataset_->Options.Contains(doParamsAsIs);
    ForEachParamMarker(Statement, Dialect(), [&](std::size_t Pos, std::size_t Len, const std::string& Name) {
        std::string literal = VariantToSqlLiteral(Dataset_->Params().ParamByName(Name).Value(), Dialect());
        // With doParamsAsIs a literal loses its outer pair of quotes, so 'abc' goes in as abc. The
        // size test keeps a lone quote character from counting as a pair.
        if (asIs && literal.size() >= 2 && (literal.front() == '\'' || literal.front() == '"') &&
            literal.back() == literal.front())
            literal = literal.substr(1, literal.size() - 2);
        // Copies the text between the previous marker and this one. Markers are located in the
        // unchanged Statement, so the inserted values are not scanned for markers themselves.
        result.append(Statement, copied, Pos - copied);
        result += literal;
        copied = Pos + Len;
    });
    // A marker has at least a colon, so copied is above 0 as soon as one was visited.
    if (copied == 0)
        return false;
    result.append(Statement, copied, std::string::npos);
    Result = std::move(result);
    return true;
}

// --- field and index descriptions

void TSqlParser::DefineFields()
{
    Tables_.clear();
    Aliases_.clear();
    SqlFields_->Clear();
    SqlIndices_->Clear();
    // IsSelect_ and Parts_ come from the last Analyse, so the statement must be prepared before
    // this call. For a SELECT that names tables, Dataset_ must not be null.
    if (!IsSelect_)
        return;

    // Tables_ and Aliases_ run in parallel: the same position in both describes one table of the
    // FROM clause.
    ExtractTables(Parts_.From, Tables_, Aliases_);
    for (const std::string& table : Tables_) {
        Dataset_->GetFieldsInfo(table, *SqlFields_);
        // The columns are loaded before the indexes because this call is handed the field list
        // too.
        Dataset_->GetIndicesInfo(table, *SqlFields_, *SqlIndices_);
    }

    // The list is walked through a view: items are taken off its front without copying the rest.
    const std::string stripped = StripSqlComments(Parts_.Select, Dialect());
    // The view points into stripped, which must therefore live until the walk ends.
    std::string_view list = stripped;
    for (;;) {
        std::string_view rest = list;
        // The word is taken from a copy of the view. The list moves on only when the word is an
        // option, so the first real column stays in place.
        const std::string word = AsciiUpper(SplitOffWord(rest, " \r\n\t"));
        bool option = word == "DISTINCT" || word == "ALL" || word == "DISTINCTROW";
        if (Dialect() == 0)
            option = option || word == "STRAIGHT_JOIN" || word == "SQL_SMALL_RESULT" || word == "SQL_BIG_RESULT" ||
                     word == "SQL_BUFFER_RESULT" || word == "HIGH_PRIORITY" || word == "SQL_CALC_FOUND_ROWS" ||
                     word == "SQL_CACHE" || word == "SQL_NO_CACHE";
        if (!option)
            break;
        list = rest;
    }

    for (;;) {
        const std::string item = SplitOffItem(list, " ,\t\r\n");
        if (item.empty())
            break;
        if (item == "*") {
            for (const std::string& table : Tables_)
                DefineTableFields(table);
            // The walk ends at a bare star; items after it are not looked at.
            break;
        }
        std::string table;
        std::string column = item;
        const std::size_t dot = item.find('.');
        if (dot != std::string::npos) {
            table = item.substr(0, dot);
            column = item.substr(dot + 1);
            const std::size_t second = column.find('.');
            if (second != std::string::npos)
                column = column.substr(0, second);
        }
        if (column == "*") {
            DefineTableFields(table);
        } else {
            std::string token;
            // Looks one token ahead for an alias. Unless it is AS or "=", the list is put back: a
            // comma lost here would make SkipPastComma drop the following column.
            const std::string_view save = list;
            ReadTokenSkipBreaks(list, token);
            const std::string upper = AsciiUpper(token);
            std::string alias;
            if (upper == "AS" || token == "=") {
                alias = SplitOffItem(list, " ,\t\r\n");
            } else {
                list = save;
                alias = column;
            }
            SetFieldAlias(table, column, alias);
        }
        // Passes over whatever is left of the item, such as the rest of an expression, to the
        // start of the next one.
        SkipPastComma(list);
    }
}

void TSqlParser::SetFieldAlias(std::string Table, const std::string& Column, std::string Alias)
{
    // Turns an alias into its table: with "FROM orders o", the o of "o.id" becomes "orders". A
    // name that is not among the aliases is kept as written.
    const int at = IndexOfTextCI(Aliases_, Table);
    if (!Table.empty() && at >= 0)
        Table = Tables_[static_cast<std::size_t>(at)];
    if (Alias.empty())
        Alias = Column;
    TSqlField* descriptor = SqlFields_->FindByName(Table, Column);
    // Expressions usually match no descriptor and are passed over. A column that already has a
    // name keeps it, so in "a AS x, a AS y" it stays x.
    if (descriptor == nullptr || !descriptor->Alias.empty())
        return;
    // Stored aliases are cut to the descriptor's width, so the new one is cut before the
    // comparison; a longer text would not match its stored form.
    Alias = DescriptorName(Alias);
    if (SqlFields_->FindByAlias(Alias) != nullptr) {
        int n = 1;
        // Takes the first free number: with "id" and "id_1" in use, the new alias is "id_2".
        while (SqlFields_->FindByAlias(Alias + "_" + std::to_string(n)) != nullptr)
            ++n;
        Alias += "_" + std::to_string(n);
    }
    descriptor->Alias = Alias;
}

void TSqlParser::DefineTableFields(std::string Table)
{
    const int at = IndexOfTextCI(Aliases_, Table);
    if (!Table.empty() && at >= 0)
        Table = Tables_[static_cast<std::size_t>(at)];
    for (int i = 0; i < SqlFields_->Count(); ++i) {
        TSqlField* descriptor = SqlFields_->Items(i);
        // An empty Table selects the columns of all tables.
        if (!Table.empty() && !TextEquals(descriptor->Table.view(), Table))
            continue;
        // Names given by earlier items of the select list are kept.
        if (!descriptor->Alias.empty())
            continue;
        // Named after itself; a name taken by an earlier column gets "_1", "_2", ... as the cursor does.
        std::string alias = descriptor->Field.str();
        if (SqlFields_->FindByAlias(alias) != nullptr) {
            int n = 1;
            while (SqlFields_->FindByAlias(alias + "_" + std::to_string(n)) != nullptr)
                ++n;
            alias += "_" + std::to_string(n);
        }
        descriptor->Alias = alias;
    }
}

void TSqlParser::UpdateIndexDefs(TIndexDefs& IndexDefs)
{
    IndexDefs.Clear();
    for (int i = 0; i < SqlIndices_->Count(); ++i) {
        const TSqlIndex* index = SqlIndices_->Items(i);
        std::string fields;
        bool complete = true;
        for (int c = 0; c < index->FieldCount; ++c) {
            // Indexes name table columns while the definitions need dataset field names, so each
            // column is translated through its descriptor's alias. DefineFields must have filled
            // both lists before.
            const TSqlField* descriptor = SqlFields_->FindByName(index->Table.view(), index->Fields[c].view());
            if (descriptor == nullptr || descriptor->Alias.empty()) {
                // A column without a named field is left out, and the index loses its unique and
                // primary marks. Of a unique index on (a, b) with only a selected, "a" remains,
                // and its values may repeat.
                complete = false;
                continue;
            }
            if (!fields.empty())
                fields += ';';
            fields += descriptor->Alias.str();
        }
        // None of the index's columns is among the named fields, so there is nothing to define.
        if (fields.empty())
            continue;
        TIndexOptions options;
        if (complete && index->KeyType == ktUnique)
            options.Include(ixUnique);
        if (complete && index->KeyType == ktPrimary) {
            options.Include(ixPrimary);
            options.Include(ixUnique);
        }
        if (index->SortType == sdDescending)
            options.Include(ixDescending);
        IndexDefs.Add(index->Name.str(), fields, options);
    }
    // Marks the definitions as current; SqlChanged takes the mark back when the text changes and
    // ParamCheck is on.
    IndexDefs.Updated = true;
}
