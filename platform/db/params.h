#pragma once
// TParams: the named parameters of a query, each a typed Variant value.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/variant.h"
#include "platform/db/db_types.h"

class TParam {
public:
    TParam(const std::string& Name, TFieldType DataType, TParamType ParamType)
        : Name(Name), DataType(DataType), ParamType(ParamType) {}
    std::string Name;
    TFieldType DataType;
    TParamType ParamType;
    // True once a value (also Null) has been assigned.
    bool Bound = false;

    const Variant& Value() const { return Value_; }
    // Stores the value; a parameter of unknown type takes the type of the value.
    void SetValue(const Variant& Value);
    bool IsNull() const;
    void Clear();
    std::string AsString() const;
    void SetAsString(const std::string& Value);
    std::int32_t AsInteger() const;
    void SetAsInteger(std::int32_t Value);
    double AsFloat() const;
    void SetAsFloat(double Value);
    bool AsBoolean() const;
    void SetAsBoolean(bool Value);
    // Copies name, types and value.
    void Assign(const TParam& Source);

private:
    Variant Value_;
};

class TParams {
public:
    int Count() const { return static_cast<int>(Items_.size()); }
    // Raises "List index out of bounds (%d)"-style EListError outside 0..Count-1.
    TParam& operator[](int Index) const;
    TParam& CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType);
    // By name ignoring ASCII case; nullptr when absent.
    TParam* FindParam(const std::string& Name) const;
    // Raises "Parameter '%s' not found".
    TParam& ParamByName(const std::string& Name) const;
    void Clear() { Items_.clear(); }
    void RemoveParam(TParam* Param);
    // Copies the values of Source's parameters into the parameters of the same name here (others stay).
    void AssignValues(const TParams& Source);
    // Replaces the list with copies of Source's parameters.
    void Assign(const TParams& Source);
    // Same names, types and values in the same order.
    bool IsEqual(const TParams& Other) const;

private:
    std::vector<std::unique_ptr<TParam>> Items_;
};
