#pragma once
// Enumerations and small value types of the dataset framework. No Qt, no heavy includes: the data layer's
// descriptor lists and drivers include this header for TFieldType alone.
#include <cstdint>
#include <initializer_list>
#include <string>

class TField;
class TDataSet;

// Data type of a field. The values are stored as one byte in field descriptors and record layouts.
enum TFieldType : std::uint8_t {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, ftTime,
    ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftLargeint
};

// True for the types whose values live outside the record (blob descriptor in the record buffer).
constexpr bool IsBlobFieldType(TFieldType t) { return t == ftBlob || t == ftMemo || t == ftGraphic || t == ftFmtMemo; }

enum TDataSetState : std::uint8_t {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue, dsCurValue,
    dsBlockRead, dsInternalCalc, dsOpening
};

enum TDataEvent : std::uint8_t {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord, deUpdateState,
    deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl, deParentScroll
};

enum TGetMode : std::uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : std::uint8_t { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : std::uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TBlobStreamMode : std::uint8_t { bmRead, bmWrite, bmReadWrite };
enum TUpdateStatus : std::uint8_t { usUnmodified, usModified, usInserted, usDeleted };
enum TUpdateRecordType : std::uint8_t { rtModified, rtInserted, rtDeleted, rtUnmodified };
enum TUpdateKind : std::uint8_t { ukModify, ukInsert, ukDelete };
enum TUpdateAction : std::uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
enum TDataAction : std::uint8_t { daFail, daAbort, daRetry };
enum TLocateOption : std::uint8_t { loCaseInsensitive, loPartialKey };
enum TFilterOption : std::uint8_t { foCaseInsensitive, foNoPartialCompare };
enum TIndexOption : std::uint8_t { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression };
enum TParamType : std::uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
enum TFieldKind : std::uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };
enum TResyncModeItem : std::uint8_t { rmExact, rmCenter };
enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

// A set over a small enumeration (at most 32 members), as the class library's `set of` types.
template <class E>
class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> items) { for (E e : items) bits_ |= bit(e); }
    constexpr bool Contains(E e) const { return (bits_ & bit(e)) != 0; }
    constexpr void Include(E e) { bits_ |= bit(e); }
    constexpr void Exclude(E e) { bits_ &= ~bit(e); }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr std::uint32_t Bits() const { return bits_; }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    static constexpr std::uint32_t bit(E e) { return std::uint32_t{1} << static_cast<unsigned>(e); }
    std::uint32_t bits_ = 0;
};

using TUpdateRecordTypes = TEnumSet<TUpdateRecordType>;
using TLocateOptions = TEnumSet<TLocateOption>;
using TFilterOptions = TEnumSet<TFilterOption>;
using TIndexOptions = TEnumSet<TIndexOption>;
using TResyncMode = TEnumSet<TResyncModeItem>;

// A bookmark is the dataset's own bytes identifying a record (BookmarkSize of them); empty means none.
using TBookmark = std::string;
