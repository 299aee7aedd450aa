#pragma once
// TFieldDefs and TIndexDefs: the column and index definitions a dataset reads from its source before it
// creates its fields.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db_types.h"

class TComponent;
class TDataSet;
class TField;

class TFieldDef {
public:
    TFieldDef(const std::string& Name, TFieldType DataType, int Size, bool Required, int FieldNo)
        : Name(Name), DataType(DataType), Size(Size), Required(Required), FieldNo(FieldNo) {}
    std::string Name;
    TFieldType DataType;
    int Size;            // characters of a string, digits after the point of a decimal; 0 otherwise
    int CharacterBytes = 1;   // of a string: bytes its record keeps for each character (1 to 4)
    bool Required;
    int FieldNo;         // 1-based column number
    int Precision = 0;   // total digits of a decimal (0: the largest)
    // A new field of the matching class, named after the definition, owned by Owner and joined to DataSet.
    // Raises "Field '%s' is of an unknown type" style errors for ftUnknown.
    TField* CreateField(TComponent* Owner, TDataSet* DataSet) const;
};

class TFieldDefs {
public:
    int Count() const { return static_cast<int>(Items_.size()); }
    // Raises "Field index out of range" outside 0..Count-1.
    TFieldDef& operator[](int Index) const;
    // Appends a definition numbered Count + 1.
    TFieldDef& Add(const std::string& Name, TFieldType DataType, int Size = 0, bool Required = false);
    // By name ignoring ASCII case; nullptr / -1 when absent.
    TFieldDef* Find(const std::string& Name) const;
    int IndexOf(const std::string& Name) const;
    void Clear() { Items_.clear(); Updated = false; }
    // True once the definitions reflect the open cursor.
    bool Updated = false;

private:
    std::vector<std::unique_ptr<TFieldDef>> Items_;
};

class TIndexDef {
public:
    TIndexDef(const std::string& Name, const std::string& Fields, TIndexOptions Options)
        : Name(Name), Fields(Fields), Options(Options) {}
    std::string Name;
    std::string Fields;  // field names separated by ";"
    TIndexOptions Options;
};

class TIndexDefs {
public:
    int Count() const { return static_cast<int>(Items_.size()); }
    TIndexDef& operator[](int Index) const;
    TIndexDef& Add(const std::string& Name, const std::string& Fields, TIndexOptions Options);
    // By name ignoring ASCII case; nullptr / -1 when absent.
    TIndexDef* Find(const std::string& Name) const;
    int IndexOf(const std::string& Name) const;
    // Raises "Index '%s' not found".
    TIndexDef& FindIndex(const std::string& Name) const;
    // The first index whose field list starts with Fields (ASCII case ignored); nullptr when none.
    TIndexDef* GetIndexForFields(const std::string& Fields, bool CaseInsensitive) const;
    void Assign(const TIndexDefs& Source);
    void Clear() { Items_.clear(); Updated = false; }
    bool Updated = false;

private:
    std::vector<std::unique_ptr<TIndexDef>> Items_;
};
