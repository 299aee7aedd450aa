#pragma once
// The query window's plain picture, a piece of the data windows beside the grid.
#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataSource;
class TDataSet;
class TField;
class TZDataset;

// A picture sized to the panel (the query window's plain image). Bound to DataField of a data source, it
// shows that field's picture and, once the user loaded or pasted another one, writes it back when the
// record is posted (the bytes of a loaded file as they are, a pasted picture as BMP). A value that is no
// picture shows nothing.
class TPictureView : public QLabel {
public:
    explicit TPictureView(QWidget* Parent = nullptr);
    ~TPictureView() override;
    void SetDataSource(TDataSource* Value);
    const std::string& DataField() const { return dataField_; }
    // Binds to the named field and shows its picture; empty unbinds and shows none.
    void SetDataField(const std::string& Value);
    const QImage& Picture() const { return image_; }
    // True once a picture was loaded, pasted or cleared since the field's value was read.
    bool PictureChanged() const { return changed_; }
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;
    // The clipboard requests of the window messages cut (0x0300), copy (0x0301) and paste (0x0302).
    void Perform(unsigned Message);
    // Shows Image (or nothing) without binding to a field (the query window's plain picture).
    void SetPicture(const QImage& Image);
    // Writes the picture into Field: the bytes it was loaded from, else the picture encoded as BMP.
    void WriteTo(TField* Field) const;

private:
    class Link;
    void readField();
    void writeField();
    std::unique_ptr<Link> link_;
    std::string dataField_;
    QImage image_;
    std::string bytes_;  // the encoded picture to write back
    bool changed_ = false;
};
