/*
 * Binds fields to the columns of a dataset's result and converts their values to and from text,
 * numbers and dates in the system formats. Open takes its rows either from a stream cursor or from
 * one full fetch. It then binds the declared fields by name and type, or makes one field per
 * column when none are declared. Every field read goes through DataSet::current, which returns the
 * edit buffer while editing, the stream's row when streaming, or else the in-memory row at the
 * cursor. Edit, Post and Delete run inside withErrorEvent, which repeats the operation while the
 * error event answers Retry.
 */
#include "platform/datasets.h"
#include "platform/formats.h"
#include "platform/sqltext.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

bool isIntegerType(FieldType t)
{
    return t == FieldType::Smallint || t == FieldType::Integer || t == FieldType::Largeint;
}

FieldType typeOfColumn(const fb::Column& c)
{
    switch (c.type) {
    case fb::Column::Text: return FieldType::FixedChar;
    case fb::Column::Varying: return FieldType::String;
    // A negative scale makes any integer width a decimal: a Long with scale -2 becomes FMTBcd, and
    // with scale 0 it becomes Integer.
    case fb::Column::Short: return c.scale < 0 ? FieldType::FMTBcd : FieldType::Smallint;
    case fb::Column::Long: return c.scale < 0 ? FieldType::FMTBcd : FieldType::Integer;
    case fb::Column::Int64: return c.scale < 0 ? FieldType::FMTBcd : FieldType::Largeint;
    case fb::Column::Float:
    case fb::Column::Double: return FieldType::Float;
    case fb::Column::Date: return FieldType::Date;
    case fb::Column::Time: return FieldType::Time;
    case fb::Column::Timestamp: return FieldType::DateTime;
    // Sub-type 1 is taken as a text blob (Memo); every other sub-type stays Blob.
    case fb::Column::Blob: return c.subType == 1 ? FieldType::Memo : FieldType::Blob;
    case fb::Column::Boolean: return FieldType::Boolean;
    case fb::Column::Other: break;
    }
    return FieldType::Unknown;
}

// Whether a declared field of type `declared` can hold a column of type `actual`.
bool compatible(FieldType declared, FieldType actual)
{
    // Widening goes one way only: a declared Integer accepts a Smallint column, but a declared
    // Smallint rejects an Integer column, and Largeint accepts only Largeint.
    if (declared == actual) return true;
    switch (declared) {
    case FieldType::String:
    case FieldType::FixedChar: return actual == FieldType::String || actual == FieldType::FixedChar;
    case FieldType::Integer: return actual == FieldType::Smallint;
    case FieldType::Blob:
    case FieldType::Memo: return actual == FieldType::Blob || actual == FieldType::Memo;
    default: return false;
    }
}

qint64 parseInteger(const QByteArray& text)
{
    bool ok = false;
    // Surrounding whitespace is ignored, so ' 42 ' reads as 42; empty text or text out of range
    // makes toLongLong fail, and that raises.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(text)));
    return v;
}

double pow10(int n) { return std::pow(10.0, n); }

// Date texts of the current short date format, by Julian day: a run formats
// the same few dates for every row it reads.
QByteArray dateTextOf(qint64 julianDay)
{
    struct Entry {
        qint64 day = std::numeric_limits<qint64>::min();
        QByteArray text;
    };
    // The cache is per thread, so it needs no locking, and it is emptied whenever the short date
    // format changes so that no text from the old format is returned.
    thread_local QString format;
    thread_local std::array<Entry, 64> entries;
    const SystemFormats& f = SystemFormats::instance();
    if (format != f.shortDateFormat) {
        format = f.shortDateFormat;
        entries.fill(Entry());
    }
    // A direct-mapped slot keyed by the low six bits of the day: two days that are 64 apart share
    // a slot and evict each other, and a miss reformats the date and overwrites the slot.
    Entry& e = entries[size_t(julianDay & 63)];
    if (e.day != julianDay) {
        e.text = f.dateText(QDate::fromJulianDay(julianDay));
        e.day = julianDay;
    }
    return e.text;
}

} // namespace

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String: return QStringLiteral("String");
    case FieldType::FixedChar: return QStringLiteral("FixedChar");
    case FieldType::Smallint: return QStringLiteral("Smallint");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::Largeint: return QStringLiteral("Largeint");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::FMTBcd: return QStringLiteral("FMTBcd");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::Time: return QStringLiteral("Time");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::Blob: return QStringLiteral("Blob");
    case FieldType::Memo: return QStringLiteral("Memo");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    case FieldType::Unknown: break;
    }
    return QStringLiteral("Unknown");
}

// --- Field ------------------------------------------------------------------

Field::Field(QObject* owner, DataSet* dataSet, const QByteArray& fieldName, FieldType type, int size, bool required)
    : QObject(owner), FieldName(fieldName), DataType(type), Size(size), Required(required), dataSet_(dataSet)
{
    // The object name joins the dataset's name and the field name, so dataset 'Orders' and field
    // 'TOTAL' give 'OrdersTOTAL'. Declaring appends the field to the dataset's list, so the order
    // of creation is the order of binding.
    setObjectName(dataSet->objectName() + QString::fromLatin1(fieldName));
    dataSet->declareField(this);
}

// A field made from a column has no QObject parent; the dataset's dynamic_ list owns it, and its
// destructor skips forgetField because parent() is null.
Field::Field(DataSet* dataSet, const fb::Column& column)
    : QObject(nullptr), FieldName(column.name), DataType(typeOfColumn(column)), Size(column.length),
      Required(false), dataSet_(dataSet)
{
    // Column scales are negative for decimals, so a scale of -2 gives DecimalScale 2.
    if (DataType == FieldType::FMTBcd) DecimalScale = -column.scale;
}

Field::~Field()
{
    // Only declared fields, which have a parent, unregister here; a dataset being destroyed first
    // nulls their dataSet_.
    if (parent() && dataSet_) dataSet_->forgetField(this);
}

Value Field::value() const
{
    // An unbound field, on a closed dataset or before binding, reads as NULL.
    if (column_ < 0) return {};
    const Value& v = dataSet_->current(column_);
    // A blob id is turned into its contents on every read through readBlob.
    return v.kind == Value::BlobId ? dataSet_->resolved(v) : v;
}

QByteArray Field::textOf(const Value& v)
{
    const SystemFormats& f = SystemFormats::instance();
    switch (v.kind) {
    case Value::Null: return {};
    case Value::Int: return QByteArray::number(v.i);
    // A decimal holds an integer and a negative scale, as SetAsFloat builds it: 12345 with scale
    // -2 is 123.45, and negating the scale gives the number of digits after the point.
    case Value::Decimal: return f.decimalText(v.i, -v.scale);
    case Value::Float: return f.floatText(v.d);
    case Value::Date: return dateTextOf(v.i);
    case Value::Time: return f.timeText(v.asTime());
    case Value::Timestamp: return f.dateTimeText(v.asDateTime());
    case Value::Text: return v.text;
    case Value::Bool: return v.i ? QByteArrayLiteral("True") : QByteArrayLiteral("False");
    // value() resolves blob ids before they get here; a raw id gives empty text.
    case Value::BlobId: break;
    }
    return {};
}

QByteArray Field::AsString() const { return textOf(value()); }

qint64 Field::AsLargeInt() const
{
    return integerOf(value(), FieldName);
}

qint64 Field::integerOf(const Value& v, const QByteArray& fieldName)
{
    switch (v.kind) {
    case Value::Null: return 0;
    case Value::Int:
    case Value::Bool: return v.i;
    // 12345 with scale -2 is 123.45 and rounds to 123; 12350 is 123.5 and rounds half away from
    // zero to 124.
    case Value::Decimal: return std::llround(double(v.i) * pow10(v.scale));
    case Value::Float: return std::llround(v.d);
    // The text must hold a whole number, so '12.5' raises instead of rounding.
    case Value::Text: return parseInteger(v.text);
    default: break;
    }
    throw EConvertError(QStringLiteral("Field '%1' cannot be read as an integer").arg(QString::fromLatin1(fieldName)));
}

// The 64-bit value is narrowed by a plain cast.
qint32 Field::AsInteger() const { return qint32(AsLargeInt()); }

double Field::AsFloat() const
{
    const Value v = value();
    switch (v.kind) {
    case Value::Null: return 0;
    case Value::Int:
    case Value::Bool: return double(v.i);
    case Value::Decimal: return double(v.i) * pow10(v.scale);
    case Value::Float: return v.d;
    case Value::Text: return SystemFormats::instance().parseFloat(v.text);
    default: break;
    }
    throw EConvertError(QStringLiteral("Field '%1' cannot be read as a number").arg(QString::fromLatin1(FieldName)));
}

QDateTime Field::AsDateTime() const
{
    const Value v = value();
    switch (v.kind) {
    case Value::Date:
    case Value::Time:
    case Value::Timestamp: return v.asDateTime();
    // A date text gives midnight on that date.
    case Value::Text: return QDateTime(SystemFormats::instance().parseDate(v.text), QTime(0, 0));
    default: break;
    }
    throw EConvertError(QStringLiteral("Field '%1' holds no date").arg(QString::fromLatin1(FieldName)));
}

QDate Field::AsDate() const { return AsDateTime().date(); }

void Field::setValue(const Value& v)
{
    // Writes go only to the edit buffer, which exists only in the Edit and Insert states.
    if (!dataSet_ || (dataSet_->State() != DataSetState::Edit && dataSet_->State() != DataSetState::Insert))
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode")
                                 .arg(dataSet_ ? dataSet_->objectName() : QString()));
    if (column_ < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' is not bound to a column").arg(QString::fromLatin1(FieldName)));
    // Only the buffer changes here; rows_ changes when Post moves the buffer in.
    dataSet_->buffer(column_) = v;
    if (OnChange) OnChange(this);
}

void Field::Clear() { setValue(Value::null()); }

void Field::SetAsString(const QByteArray& text)
{
    const SystemFormats& f = SystemFormats::instance();
    switch (DataType) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo:
    case FieldType::Blob: {
        // Only String and FixedChar are cut to Size bytes, so Size 3 turns 'ABCDE' into 'ABC'. For
        // all four text types, empty text is stored as NULL.
        const QByteArray cut = (Size > 0 && (DataType == FieldType::String || DataType == FieldType::FixedChar))
                                   ? text.left(Size) : text;
        setValue(cut.isEmpty() ? Value::null() : Value::bytes(cut));
        return;
    }
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Largeint: {
        // For every type that is not text, empty text clears the field instead of being parsed.
        if (text.isEmpty()) return Clear();
        const qint64 v = parseInteger(text);
        // Smallint and Integer both accept the whole 32-bit range; only Largeint takes wider
        // values.
        if (DataType != FieldType::Largeint && (v < INT32_MIN || v > INT32_MAX))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(text)));
        setValue(Value::integer(v));
        return;
    }
    case FieldType::Float:
        if (text.isEmpty()) return Clear();
        setValue(Value::floating(f.parseFloat(text)));
        return;
    case FieldType::FMTBcd:
        if (text.isEmpty()) return Clear();
        // Decimal text is parsed as a float and then rounded by SetAsFloat to DecimalScale digits.
        SetAsFloat(f.parseFloat(text));
        return;
    case FieldType::Date:
        if (text.isEmpty()) return Clear();
        setValue(Value::date(f.parseDate(text)));
        return;
    case FieldType::Time:
        if (text.isEmpty()) return Clear();
        setValue(Value::time(f.parseTime(text)));
        return;
    case FieldType::DateTime: {
        if (text.isEmpty()) return Clear();
        // The text is split at its first blank, with the date before it and the time after it;
        // with no blank, the time is midnight.
        const int blank = text.indexOf(' ');
        const QDate d = f.parseDate(blank < 0 ? text : text.left(blank));
        const QTime t = blank < 0 ? QTime(0, 0) : f.parseTime(text.mid(blank + 1));
        setValue(Value::timestamp(QDateTime(d, t)));
        return;
    }
    case FieldType::Boolean:
        if (text.isEmpty()) return Clear();
        // Only a case-insensitive 'true' is true; any other non-empty text, 'yes' and '1'
        // included, stores false.
        setValue(Value::boolean(text.compare("true", Qt::CaseInsensitive) == 0));
        return;
    case FieldType::Unknown: break;
    }
    throw EDatabaseError(QStringLiteral("Field '%1' cannot be assigned").arg(QString::fromLatin1(FieldName)));
}

void Field::SetAsInteger(qint64 v)
{
    // Decimal and float fields take the integer through SetAsFloat so that the decimal scale
    // applies; types that are neither numeric nor integer fall back to its decimal text.
    if (DataType == FieldType::FMTBcd || DataType == FieldType::Float) return SetAsFloat(double(v));
    if (isIntegerType(DataType)) return setValue(Value::integer(v));
    SetAsString(QByteArray::number(v));
}

void Field::SetAsFloat(double v)
{
    // With DecimalScale 2, 3.14159 becomes llround(314.159) = 314, stored with scale -2.
    if (DataType == FieldType::FMTBcd) return setValue(Value::decimal(std::llround(v * pow10(DecimalScale)), -DecimalScale));
    if (DataType == FieldType::Float) return setValue(Value::floating(v));
    if (isIntegerType(DataType)) return setValue(Value::integer(std::llround(v)));
    // Text, date and boolean fields get the number as float text, which SetAsString then parses.
    SetAsString(SystemFormats::instance().floatText(v));
}

// --- DataSet ----------------------------------------------------------------

DataSet::DataSet(QObject* owner, const QString& name)
    : QObject(owner)
{
    setObjectName(name);
}

DataSet::~DataSet()
{
    // Declared fields belong to the form and can outlive the dataset; their back pointer is
    // cleared so that their destructors skip forgetField.
    if (reportedTo_) reportedTo_->datasetClosed(this);
    for (Field* f : declared_) f->dataSet_ = nullptr;
}

void DataSet::Open()
{
    if (Active()) return;
    // A stream means rows are read on demand and rows_ stays empty; without one, every row is
    // fetched now.
    if (std::unique_ptr<fb::SnapshotCursor> stream = openStream()) {
        columns_ = stream->columns();
        // The count is narrowed to int, the type of RecordCount.
        streamCount_ = int(stream->count());
        // -1 means the stream is before its first row.
        streamRow_ = -1;
        stream_ = std::move(stream);
    } else {
        fb::ResultSet result = fetchRows();
        columns_ = std::move(result.columns);
        rows_ = std::move(result.rows);
    }
    try {
        bindFields();
    } catch (...) {
        columns_.clear();
        rows_.clear();
        stream_.reset();
        throw;
    }
    cursor_ = 0;
    bof_ = true;
    // The cursor is 0 even on an empty result; Eof alone says there is no row.
    eof_ = IsEmpty();
    state_ = DataSetState::Browse;
    // The connection is asked only after a successful open, so a failed open never reports
    // datasetOpened.
    reportedTo_ = openConnection();
    if (reportedTo_) reportedTo_->datasetOpened(this);
    emit activeChanged(true);
}

void DataSet::bindFields()
{
    auto columnOf = [this](const QByteArray& name) {
        for (int i = 0; i < columns_.size(); ++i)
            if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    // Binding starts over on every open: declared fields, when there are any, are the only ones
    // bound; otherwise the dataset owns one new field per column.
    dynamic_.clear();
    fields_.clear();
    if (!declared_.isEmpty()) {
        for (Field* f : declared_) {
            const int c = columnOf(f->FieldName);
            // A single declared field that is missing or of the wrong type fails the whole open.
            if (c < 0)
                throw EDatabaseError(QStringLiteral("%1: Field '%2' not found")
                                         .arg(objectName(), QString::fromLatin1(f->FieldName)));
            const FieldType actual = typeOfColumn(columns_[c]);
            if (!compatible(f->DataType, actual))
                throw EDatabaseError(QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                                         .arg(objectName(), QString::fromLatin1(f->FieldName),
                                              fieldTypeName(f->DataType), fieldTypeName(actual)));
            f->column_ = c;
            fields_.append(f);
        }
        return;
    }
    for (int i = 0; i < columns_.size(); ++i) {
        dynamic_.push_back(std::unique_ptr<Field>(new Field(this, columns_[i])));
        dynamic_.back()->column_ = i;
        fields_.append(dynamic_.back().get());
    }
}

void DataSet::Close()
{
    if (!Active()) return;
    state_ = DataSetState::Inactive;
    rows_.clear();
    // shrink_to_fit gives the memory of the rows back instead of only emptying the vector.
    rows_.shrink_to_fit();
    stream_.reset();
    streamCount_ = 0;
    columns_.clear();
    buffer_.clear();
    // Declared fields survive Close but are unbound, so they read as NULL; dynamic fields are
    // destroyed.
    for (Field* f : declared_) f->column_ = -1;
    fields_.clear();
    dynamic_.clear();
    cursor_ = 0;
    eof_ = bof_ = true;
    if (reportedTo_) reportedTo_->datasetClosed(this);
    // Cleared so that the destructor does not report the close a second time.
    reportedTo_ = nullptr;
    emit activeChanged(false);
}

void DataSet::checkActive() const
{
    if (!Active()) throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
}

void DataSet::First()
{
    checkActive();
    // A pending edit is posted first; if that post fails, it raises before the cursor moves.
    if (State() == DataSetState::Edit || State() == DataSetState::Insert) Post();
    cursor_ = 0;
    bof_ = true;
    eof_ = IsEmpty();
}

void DataSet::Last()
{
    checkActive();
    if (State() == DataSetState::Edit || State() == DataSetState::Insert) Post();
    // Eof is set while still on the last row; Bof only when there are no rows.
    cursor_ = IsEmpty() ? 0 : RecordCount() - 1;
    eof_ = true;
    bof_ = IsEmpty();
}

void DataSet::Next()
{
    checkActive();
    if (State() == DataSetState::Edit || State() == DataSetState::Insert) Post();
    bof_ = false;
    // At the last row the cursor stays put and Eof is set: with 3 rows, cursor 2 stays 2.
    if (cursor_ + 1 < RecordCount()) ++cursor_;
    else eof_ = true;
}

void DataSet::Prior()
{
    checkActive();
    if (State() == DataSetState::Edit || State() == DataSetState::Insert) Post();
    eof_ = false;
    // At the first row the cursor stays at 0 and Bof is set.
    if (cursor_ > 0) --cursor_;
    else bof_ = true;
}

Field* DataSet::FindField(const QByteArray& name) const
{
    // Only bound fields are searched, and the first case-insensitive match wins.
    for (Field* f : fields_)
        if (f->FieldName.compare(name, Qt::CaseInsensitive) == 0) return f;
    return nullptr;
}

Field* DataSet::FieldByName(const QByteArray& name) const
{
    Field* f = FindField(name);
    if (!f) throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), QString::fromLatin1(name)));
    return f;
}

const Value& DataSet::current(int column) const
{
    // A shared static NULL, so that a reference can be returned when there is no row.
    static const Value null;
    // The edit buffer comes first; a streaming dataset never gets here in that state, because
    // checkWritable refuses Insert and Edit.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return buffer_[size_t(column)];
    if (stream_) return streamed(cursor_, column);
    if (rows_.empty() || state_ == DataSetState::Inactive) return null;
    return rows_[size_t(cursor_)][size_t(column)];
}

// Moves the stream to the row (from the start again when it is behind) and
// reads the column there. The stream's snapshot has exactly the counted rows.
const Value& DataSet::streamed(int row, int column) const
{
    static const Value null;
    // Rows outside the counted range read as NULL and leave the stream where it is.
    if (row < 0 || row >= streamCount_) return null;
    // The cursor only moves forward, so going back restarts it and walks forward again: from
    // streamRow_ 10, a request for row 3 restarts the stream and calls next four times.
    if (row < streamRow_) {
        stream_->restart();
        streamRow_ = -1;
    }
    while (streamRow_ < row) {
        // The snapshot promises exactly the counted rows, so running out early raises.
        if (!stream_->next())
            throw EDatabaseError(QStringLiteral("%1: Fewer rows than counted (%2)").arg(objectName()).arg(streamCount_));
        ++streamRow_;
    }
    return stream_->value(column);
}

Value DataSet::resolved(const Value& v) const
{
    if (v.kind != Value::BlobId) return v;
    // The id is carried in the signed integer and read back as unsigned.
    return Value::bytes(readBlob(quint64(v.i)));
}

// The base dataset has no blob store, so every blob reads as empty bytes.
QByteArray DataSet::readBlob(quint64) const { return {}; }

void DataSet::checkWritable() const
{
    // A streaming dataset refuses Insert, Edit and Delete; without those, Post has nothing to
    // post.
    if (stream_) throw EDatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
}

Value& DataSet::buffer(int column) { return buffer_[size_t(column)]; }

Value DataSet::valueAt(int row, const Field* field) const
{
    // A row, field or column that is not there reads as NULL.
    if (row < 0 || row >= RecordCount() || !field || field->column_ < 0) return {};
    // cursor_ stays put, but on a streamed dataset the stream moves, so reading rows out of order
    // can restart it.
    return resolved(stream_ ? streamed(row, field->column_) : rows_[size_t(row)][size_t(field->column_)]);
}

// Runs an edit operation; its database error goes to the error event, whose
// action decides: fail (raise it), abort (the silent abort) or retry.
void DataSet::withErrorEvent(const DataSetErrorEvent& event, const std::function<void()>& operation)
{
    // Retry runs the operation again, with no limit, until it succeeds or the event chooses Fail
    // or Abort.
    for (;;) {
        try {
            operation();
            return;
        } catch (EDatabaseError& e) {
            handleError(event, e);
        }
    }
}

void DataSet::handleError(const DataSetErrorEvent& event, EDatabaseError& e)
{
    // With no handler, the original error is raised.
    if (!event) throw e;
    // Fail is the default, so an event that leaves the action alone raises the error.
    DataAction action = DataAction::Fail;
    event(this, e, action);
    if (action == DataAction::Fail) throw e;
    // Abort raises EAbort in place of the database error; Retry returns and the loop goes round
    // again.
    if (action == DataAction::Abort) throw EAbort();
}

void DataSet::Insert()
{
    checkActive();
    checkWritable();
    if (State() == DataSetState::Edit || State() == DataSetState::Insert) Post();
    // The buffer starts as one NULL per column; the row joins rows_ only at Post.
    buffer_.assign(size_t(columns_.size()), Value());
    state_ = DataSetState::Insert;
    // The hook runs after the state is Insert, so it can assign field values.
    if (AfterInsert) AfterInsert(this);
}

void DataSet::Edit()
{
    withErrorEvent(OnEditError, [this] { doEdit(); });
}

void DataSet::doEdit()
{
    checkActive();
    checkWritable();
    // Calling Edit while already editing keeps the buffer as it is.
    if (State() == DataSetState::Edit || State() == DataSetState::Insert) return;
    // On an empty dataset, Edit becomes Insert.
    if (rows_.empty()) return Insert();
    buffer_ = rows_[size_t(cursor_)];
    state_ = DataSetState::Edit;
}

void DataSet::Post()
{
    withErrorEvent(OnPostError, [this] { doPost(); });
}

void DataSet::doPost()
{
    checkActive();
    if (State() != DataSetState::Edit && State() != DataSetState::Insert)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
    // Required fields are checked only among bound fields. A NULL value raises before anything
    // changes, so the buffer and state are kept for the caller to fix them and post again.
    for (Field* f : fields_)
        if (f->Required && buffer_[size_t(f->column_)].isNull())
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(QString::fromLatin1(f->FieldName)));
    if (State() == DataSetState::Insert) {
        // An inserted row always goes at the end, and the cursor moves onto it.
        rows_.push_back(std::move(buffer_));
        cursor_ = int(rows_.size()) - 1;
    } else {
        rows_[size_t(cursor_)] = std::move(buffer_);
    }
    buffer_.clear();
    eof_ = bof_ = false;
    state_ = DataSetState::Browse;
}

void DataSet::Cancel()
{
    if (State() != DataSetState::Edit && State() != DataSetState::Insert) return;
    buffer_.clear();
    state_ = DataSetState::Browse;
}

void DataSet::Delete()
{
    withErrorEvent(OnDeleteError, [this] { doDelete(); });
}

void DataSet::doDelete()
{
    checkActive();
    checkWritable();
    // Deleting while inserting discards the row that was never posted.
    if (State() == DataSetState::Insert) return Cancel();
    if (rows_.empty())
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(objectName()));
    // A pending edit is discarded before the row it was made on is removed.
    Cancel();
    rows_.erase(rows_.begin() + cursor_);
    // The cursor keeps its index, which now holds the next row, or moves back one when the last
    // row went: deleting index 2 of 3 rows leaves cursor 1.
    if (cursor_ >= int(rows_.size()) && cursor_ > 0) --cursor_;
    eof_ = rows_.empty();
}

// Lets a provider call another dataset's protected fetchRows without opening it, so that dataset's
// state, rows and fields stay as they were.
fb::ResultSet DataSetAccess::fetch(DataSet* ds) { return ds->fetchRows(); }
