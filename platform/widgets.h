#pragma once
// Controls of the windows beyond plain Qt widgets: captioned panels, speed
// buttons, a progress bar with a step, and the data-aware boxes (read-only
// server box, company lookup box, date box, list-only box). Change events are
// std::function members named as the windows wire them; a change event raised
// because code set a box runs guarded (its failure goes to the application's
// exception event and the code that set the box goes on).
#include <QByteArray>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>
#include <functional>
#include <optional>

class DataSource;
class QTreeWidget;

using NotifyEvent = std::function<void(QObject* sender)>;

// A panel that shows its caption centred.
class Panel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit Panel(QWidget* parent = nullptr);
    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
protected:
    void paintEvent(QPaintEvent* e) override;
private:
    QString caption_;
};

// A flat button that never takes the focus; a glyph above its caption; an
// ampersand in the caption makes Alt + that letter press it.
class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget* parent = nullptr);
    NotifyEvent OnClick;
};

// Progress bar with minimum, maximum, position and step. Setting a maximum
// below the minimum (or a minimum above the maximum) raises EInvalidArgument.
class ProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Position() const { return value(); }
    int Step = 10;
    void setMin(int v);
    void setMax(int v);
    void setPosition(int v);
    void StepIt();
};

// Read-only box showing the origin server. Setting its text from code raises
// OnChange only when the shown text changes.
class ServerBox : public QLineEdit {
    Q_OBJECT
public:
    explicit ServerBox(QWidget* parent = nullptr);
    // The entry's bytes, as clientText gives them.
    QByteArray Text() const { return text().toUtf8(); }
    void setTextValue(const QByteArray& text);
    NotifyEvent OnChange;
};

// Lookup box over a list source: holds a key value (KeyField of the list)
// and shows the ListFieldIndex-th list field of the row with that key. Choice
// from the list only; the drop-down lists the list fields under their titles,
// opens by itself when the operator types and has a size grip. Setting the key from code or
// by a pick raises OnChange only when the shown text changes; a key the list
// does not hold empties the box.
class LookupBox : public QComboBox {
    Q_OBJECT
public:
    explicit LookupBox(QWidget* parent = nullptr);
    ~LookupBox() override;

    void setListSource(DataSource* source);
    DataSource* ListSource() const { return listSource_; }
    QByteArray KeyField;          // e.g. "COMP_COD"
    QList<QByteArray> ListFields; // e.g. {"COMP_COD", "COM_NOMBRE"}
    int ListFieldIndex = 0;
    // Drop-down columns: title, width, min width, max width.
    struct Column { QString title; int width; int minWidth; int maxWidth; };
    QList<Column> Columns;
    int DropDownWidth = 200;
    bool AutoDrop = true;

    QByteArray KeyValue() const { return key_; }
    void setKeyValue(const QByteArray& key);
    QByteArray Text() const { return shown_; }
    NotifyEvent OnChange;

    void showPopup() override;
    void hidePopup() override;
    bool popupVisible() const;
    // Picks the row of the list with the given index, as the operator does.
    void pickRow(int row);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void refreshShown(bool raise);
    QByteArray textForKey(const QByteArray& key) const;
    DataSource* listSource_ = nullptr;
    QByteArray key_;
    QByteArray shown_;
    QTreeWidget* popup_ = nullptr;
    QSize droppedSize_;   // set once the operator resized the drop-down
};

// Date box: shows and edits a date only; may be emptied. Its value is a date
// and time, or null when empty.
class DateBox : public QLineEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);
    std::optional<QDateTime> Value() const;   // nullopt when empty; raises EConvertError for a text that is no date
    void setValue(const QDateTime& value);
    void clearValue();
    // The value as a date; an empty box raises EConvertError (null to date).
    QDate AsDate() const;
private:
    QTime time_;
};

// Combo box whose text is always one of its entries; with AutoDropDown the
// list drops down when the operator starts typing.
class ListComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ListComboBox(QWidget* parent = nullptr);
    bool AutoDropDown = false;
protected:
    void keyPressEvent(QKeyEvent* e) override;
};
