/*
 * Implements the controls declared in platform/widgets.h. Every handler a window assigns (OnClick,
 * OnChange) runs through guarded, so its exceptions do not escape into the Qt signal that started
 * it. LookupBox keeps two texts: the key, and the text shown for it. It finds the shown text by
 * scanning the list data set, both when the source opens or closes and when the key is set; only
 * setting the key, directly or through pickRow, can raise OnChange. Its drop-down is a parentless
 * QTreeWidget built on first use, refilled by every showPopup and owned by the box. Enter and
 * clicks in it both end in pickRow.
 */
#include "platform/widgets.h"

#include "platform/datasets.h"
#include "platform/exceptions.h"
#include "platform/formats.h"
#include "platform/forms.h"
#include "platform/textutil.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTreeWidget>

namespace {

// True for a key that produces printable text while Ctrl, Alt and Meta are not held. Navigation
// keys have empty text and shortcuts carry those modifiers, so both stay with the normal handler.
// Shift alone still counts as typing.
bool isTypingKey(const QKeyEvent* e)
{
    const QString text = e->text();
    return !text.isEmpty() && text.at(0).isPrint()
           && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

// --- Panel ------------------------------------------------------------------------

Panel::Panel(QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    // Opaque, so that a panel shown over other controls hides them.
    setAutoFillBackground(true);
}

void Panel::setCaption(const QString& caption)
{
    // An equal caption returns early and causes no repaint.
    if (caption == caption_) return;
    caption_ = caption;
    update();
}

void Panel::paintEvent(QPaintEvent* e)
{
    // The frame is drawn first and the caption over it; contentsRect keeps the text inside the
    // frame's border.
    QFrame::paintEvent(e);
    if (caption_.isEmpty()) return;
    QPainter p(this);
    p.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

// --- SpeedButton ----------------------------------------------------------------------

SpeedButton::SpeedButton(QWidget* parent)
    : QToolButton(parent)
{
    // Without focus, a click on the button leaves the focus in the control being edited.
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(this, &QToolButton::clicked, this, [this] {
        // The handler runs only when one is assigned.
        if (OnClick) guarded(this, [this] { OnClick(this); });
    });
}

// --- ProgressBar ----------------------------------------------------------------------

ProgressBar::ProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
    // The defaults are a range of 0 to 100 and position 0, with no percentage text.
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

void ProgressBar::setMin(int v)
{
    // The check runs before setMinimum, because QProgressBar would otherwise raise the maximum to
    // meet a larger minimum instead of refusing it.
    if (v > maximum())
        throw EInvalidArgument(QStringLiteral("Property value out of range (%1 > %2)").arg(v).arg(maximum()));
    // The position is saved first because QProgressBar resets its value when a new range excludes
    // it. It is then lifted to the new minimum if needed: position 5 with a new minimum of 20
    // becomes 20.
    const int pos = value();
    setMinimum(v);
    setValue(qMax(pos, v));
}

void ProgressBar::setMax(int v)
{
    if (v < minimum())
        throw EInvalidArgument(QStringLiteral("Property value out of range (%1 < %2)").arg(v).arg(minimum()));
    const int pos = value();
    setMaximum(v);
    // The position is clamped into [minimum, v]: position 80 with a new maximum of 50 becomes 50.
    // The saved pos undoes any reset that setMaximum made.
    setValue(qMin(qMax(pos, minimum()), v));
}

void ProgressBar::setPosition(int v)
{
    // A value out of range is clamped rather than left to QProgressBar, which would reset the bar.
    setValue(qBound(minimum(), v, maximum()));
}

void ProgressBar::StepIt()
{
    // Going past the maximum wraps the excess round from the minimum. With range 0–100, position
    // 95 and Step 10: v = 105, the excess is 5, and the result is 0 + 5 % 100 = 5. A zero span
    // gives the minimum. A negative step stops at the minimum. The qint64 sum cannot overflow.
    const int span = maximum() - minimum();
    qint64 v = qint64(value()) + Step;
    if (v > maximum()) v = span > 0 ? minimum() + (v - maximum()) % span : minimum();
    if (v < minimum()) v = minimum();
    setValue(int(v));
}

// --- ServerBox ---------------------------------------------------------------------------

ServerBox::ServerBox(QWidget* parent)
    : QLineEdit(parent)
{
    // The box is read-only, so its text changes only through setTextValue.
    setReadOnly(true);
}

void ServerBox::setTextValue(const QByteArray& text)
{
    const QString shown = clientTextShown(text);
    // Bytes are compared as shown text, so bytes that decode to the text already shown neither
    // reset the cursor nor raise OnChange.
    if (shown == this->text()) return;
    setText(shown);
    setCursorPosition(0);   // show the start of a long entry
    if (OnChange) guarded(this, [this] { OnChange(this); });
}

// --- LookupBox ---------------------------------------------------------------------------

namespace {

// Keys of the drop-down: Esc closes it, Enter picks the current row.
class PopupKeys : public QObject {
public:
    // The filter is a child of the tree, so it is deleted together with the drop-down.
    PopupKeys(LookupBox* box, QTreeWidget* tree)
        : QObject(tree), box_(box), tree_(tree)
    {
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Only key presses are filtered; every other event goes on to the tree.
        if (e->type() != QEvent::KeyPress) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        switch (ke->key()) {
        case Qt::Key_Escape:
            box_->hidePopup();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Column 0's UserRole holds the item's record index in the data set, so a sorted
            // drop-down still picks the right record. With no current item, Enter only closes the
            // drop-down.
            if (QTreeWidgetItem* item = tree_->currentItem()) box_->pickRow(item->data(0, Qt::UserRole).toInt());
            else box_->hidePopup();
            return true;
        default:
            // Other keys, including arrows, reach the tree and move the current row.
            return false;
        }
    }

private:
    LookupBox* box_;
    QTreeWidget* tree_;
};

// Size grip in the bottom right corner of a drop-down: dragging it resizes
// the drop-down, which keeps at least its minimum size.
class DropDownGrip : public QWidget {
public:
    // The grip is a child of the drop-down, so it is deleted with it.
    explicit DropDownGrip(QWidget* dropDown)
        : QWidget(dropDown)
    {
        setObjectName(QStringLiteral("sizeGrip"));
        setCursor(Qt::SizeFDiagCursor);
        const int extent = style()->pixelMetric(QStyle::PM_SizeGripSize, nullptr, this);
        setFixedSize(extent, extent);
        // The grip filters the drop-down's own events, so it can follow the drop-down's resizes
        // and showings.
        dropDown->installEventFilter(this);
    }
    std::function<void(QSize)> OnResized;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
            const QWidget* dropDown = parentWidget();
            // The grip sits one pixel inside the bottom-right corner, clear of the frame. raise()
            // keeps it above the tree's other children.
            move(dropDown->width() - width() - 1, dropDown->height() - height() - 1);
            raise();
        }
        // The event is never consumed, so the drop-down still handles its own resize and show.
        return false;
    }
    // Diagonal ridges on the button face, as the classic grip draws them.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        const int w = width(), h = height();
        // A ridge starts 3 pixels in and then every 4 pixels: one light line with two dark lines
        // beside it.
        for (int d = 3; d < qMin(w, h); d += 4) {
            p.setPen(palette().color(QPalette::Light));
            p.drawLine(w - d - 1, h - 1, w - 1, h - d - 1);
            p.setPen(palette().color(QPalette::Dark));
            p.drawLine(w - d, h - 1, w - 1, h - d);
            p.drawLine(w - d + 1, h - 1, w - 1, h - d + 1);
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton) return;
        dragging_ = true;
        // Positions are global because the grip moves with the drop-down during the drag; local
        // positions would shift under the mouse.
        start_ = e->globalPosition().toPoint();
        startSize_ = parentWidget()->size();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!dragging_) return;
        const QPoint delta = e->globalPosition().toPoint() - start_;
        QWidget* dropDown = parentWidget();
        // The new size is the start size plus the mouse's movement since the press, never below
        // the minimum that showPopup set.
        dropDown->resize((startSize_ + QSize(delta.x(), delta.y())).expandedTo(dropDown->minimumSize()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (!dragging_ || e->button() != Qt::LeftButton) return;
        dragging_ = false;
        // Only the final size is reported, on release; showPopup stores it in droppedSize_.
        if (OnResized) OnResized(parentWidget()->size());
    }

private:
    bool dragging_ = false;
    QPoint start_;
    QSize startSize_;
};

} // namespace

LookupBox::LookupBox(QWidget* parent)
    : QComboBox(parent)
{
    // The box is not editable: its text comes only from the key.
    setEditable(false);
}

LookupBox::~LookupBox()
{
    // The drop-down is a top-level popup with no parent, so the box deletes it itself.
    delete popup_;
}

void LookupBox::setListSource(DataSource* source)
{
    // The old data set's connections to this box are removed first, so a replaced source no longer
    // refreshes it.
    if (listSource_ && listSource_->dataSet()) disconnect(listSource_->dataSet(), nullptr, this, nullptr);
    listSource_ = source;
    if (listSource_ && listSource_->dataSet())
        connect(listSource_->dataSet(), &DataSet::activeChanged, this, [this] { refreshShown(false); });
    refreshShown(false);
}

void LookupBox::setKeyValue(const QByteArray& key)
{
    key_ = key;
    refreshShown(true);
}

// Scans every record. The first record whose key text equals key gives the text of the shown
// field. ListFieldIndex is clamped, so index 5 with two list fields shows the second field. Null
// keys are skipped, so a null never matches an empty key. The result is empty when the source is
// inactive, has no list fields or lacks a named field.
QByteArray LookupBox::textForKey(const QByteArray& key) const
{
    DataSet* ds = listSource_ ? listSource_->dataSet() : nullptr;
    if (!ds || !ds->Active() || ListFields.isEmpty()) return {};
    const Field* keyField = ds->FindField(KeyField);
    const Field* shownField = ds->FindField(ListFields.value(qBound(0, ListFieldIndex, int(ListFields.size()) - 1)));
    if (!keyField || !shownField) return {};
    for (int row = 0; row < ds->RecordCount(); ++row)
        if (!ds->valueAt(row, keyField).isNull() && Field::textOf(ds->valueAt(row, keyField)) == key)
            return Field::textOf(ds->valueAt(row, shownField));
    return {};
}

void LookupBox::refreshShown(bool raise)
{
    const QByteArray shown = textForKey(key_);
    // An unchanged text ends here, so OnChange follows only a real change in what is shown.
    if (shown == shown_) return;
    shown_ = shown;
    setToolTip(QString());
    update();
    if (raise && OnChange) guarded(this, [this] { OnChange(this); });
}

bool LookupBox::popupVisible() const
{
    return popup_ && popup_->isVisible();
}

void LookupBox::showPopup()
{
    DataSet* ds = listSource_ ? listSource_->dataSet() : nullptr;
    // The drop-down is built once and reused; the code after this block refills it on every
    // opening.
    if (!popup_) {
        popup_ = new QTreeWidget();
        // A Qt::Popup window takes the keyboard while it is open and closes on a click outside it.
        popup_->setWindowFlags(Qt::Popup);
        popup_->setRootIsDecorated(false);
        popup_->setAllColumnsShowFocus(true);
        popup_->setUniformRowHeights(true);
        popup_->setAlternatingRowColors(false);
        popup_->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid); "
                                             "border-bottom: 1px solid palette(mid); }"
                                             "QTreeView::item:selected { background: palette(highlight); "
                                             "color: palette(highlighted-text); }"));
        // The columns are wider than the drop-down: the name is cut rather
        // than a scroll bar taking the place of a row.
        popup_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        popup_->setSortingEnabled(true);
        popup_->header()->setSectionsMovable(false);
        popup_->header()->setStretchLastSection(false);
        popup_->header()->setSectionResizeMode(QHeaderView::Interactive);
        popup_->installEventFilter(new PopupKeys(this, popup_));
        // The operator may make the drop-down wider and taller; it opens at
        // that size again.
        auto* grip = new DropDownGrip(popup_);
        grip->OnResized = [this](QSize size) { droppedSize_ = size; };
        connect(popup_, &QTreeWidget::itemClicked, this,
                [this](QTreeWidgetItem* item) { pickRow(item->data(0, Qt::UserRole).toInt()); });
        // Each column keeps within its own minimum and maximum width.
        connect(popup_->header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            // Sections beyond Columns are not limited.
            if (section >= Columns.size()) return;
            // qMax covers a maxWidth below minWidth by collapsing the range to minWidth, so qBound
            // always gets min <= max.
            const int bounded = qBound(Columns[section].minWidth, size, qMax(Columns[section].minWidth, Columns[section].maxWidth));
            // resizeSection re-enters this slot with the bounded size, which then passes
            // unchanged.
            if (bounded != size) popup_->header()->resizeSection(section, bounded);
        });
    }
    popup_->clear();
    QStringList titles;
    for (int c = 0; c < ListFields.size(); ++c)
        titles << (c < Columns.size() ? Columns[c].title : QString::fromLatin1(ListFields[c]));
    popup_->setColumnCount(int(ListFields.size()));
    popup_->setHeaderLabels(titles);
    for (int c = 0; c < Columns.size() && c < ListFields.size(); ++c) {
        // The header's minimum section size is lowered to the smallest column minimum; otherwise
        // Qt's default minimum would stop a column being dragged narrower.
        popup_->header()->setMinimumSectionSize(qMin(popup_->header()->minimumSectionSize(), Columns[c].minWidth));
        popup_->setColumnWidth(c, Columns[c].width);
    }
    // Sorting is cleared and switched off while the tree is filled, so items keep the data set's
    // order and are not re-sorted on each insert.
    popup_->sortByColumn(-1, Qt::AscendingOrder);
    popup_->setSortingEnabled(false);
    QTreeWidgetItem* current = nullptr;
    if (ds && ds->Active()) {
        QList<const Field*> fields;
        for (const QByteArray& name : ListFields) fields << ds->FindField(name);
        const Field* keyField = ds->FindField(KeyField);
        for (int row = 0; row < ds->RecordCount(); ++row) {
            auto* item = new QTreeWidgetItem(popup_);
            for (int c = 0; c < fields.size(); ++c)
                item->setText(c, QString::fromLatin1(Field::textOf(ds->valueAt(row, fields[c]))));
            item->setData(0, Qt::UserRole, row);
            // The first record whose key matches becomes current. This happens only when shown_ is
            // not empty, that is, when the key was found.
            if (!current && keyField && !shown_.isEmpty() && Field::textOf(ds->valueAt(row, keyField)) == key_)
                current = item;
        }
    }
    popup_->setSortingEnabled(true);
    // Sorting comes back with no sort column, so the list opens in data-set order until the
    // operator clicks a header.
    popup_->sortByColumn(-1, Qt::AscendingOrder);
    if (current) popup_->setCurrentItem(current);
    else if (popup_->topLevelItemCount() > 0) popup_->setCurrentItem(popup_->topLevelItem(0));
    // The height fits 1 to 8 rows: 20 records still open 8 rows tall, and an empty list opens one
    // row tall.
    const int rows = qBound(1, popup_->topLevelItemCount(), 8);
    // sizeHintForRow gives -1 when the tree has no rows; the font height plus 4 is used instead.
    const int rowHeight = popup_->sizeHintForRow(0) > 0 ? popup_->sizeHintForRow(0) : fontMetrics().height() + 4;
    const int headerHeight = popup_->header()->sizeHint().height();
    // The minimum is the header plus one row, so the grip cannot shrink the drop-down further.
    popup_->setMinimumSize(50, headerHeight + rowHeight + 2 * popup_->frameWidth());
    // A size the operator dragged to is reused at every later opening.
    if (droppedSize_.isValid())
        popup_->resize(droppedSize_);
    else
        popup_->resize(DropDownWidth, headerHeight + rows * rowHeight + 2 * popup_->frameWidth());
    // The drop-down opens just below the box.
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    // The focus lets PopupKeys and the incremental search below receive keys.
    popup_->setFocus();
}

void LookupBox::hidePopup()
{
    if (popup_) popup_->hide();
}

void LookupBox::pickRow(int row)
{
    // The drop-down is hidden first, so it closes even when the index is out of range.
    hidePopup();
    DataSet* ds = listSource_ ? listSource_->dataSet() : nullptr;
    if (!ds || !ds->Active() || row < 0 || row >= ds->RecordCount()) return;
    // setKeyValue looks up the shown text again and raises OnChange only if that text changed.
    setKeyValue(Field::textOf(ds->valueAt(row, ds->FindField(KeyField))));
}

void LookupBox::keyPressEvent(QKeyEvent* e)
{
    if (AutoDrop && isTypingKey(e)) {
        // Typing opens the drop-down, which builds popup_ if needed, so popup_ is never null
        // below.
        if (!popupVisible()) showPopup();
        // Incremental search on the shown column.
        const int column = qBound(0, ListFieldIndex, qMax(0, popup_->columnCount() - 1));
        for (int i = 0; i < popup_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = popup_->topLevelItem(i);
            // Only the text of this key is matched, not the keys typed before it. Typing "b" moves
            // to the first row whose shown column starts with B, ignoring case, in the list's
            // current order.
            if (item->text(column).startsWith(e->text(), Qt::CaseInsensitive)) {
                popup_->setCurrentItem(item);
                break;
            }
        }
        // The key is accepted and not passed to QComboBox, whose own list of items is empty.
        e->accept();
        return;
    }
    QComboBox::keyPressEvent(e);
}

void LookupBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The combo box has no items of its own, so the style is given shown_ as the current text,
    // read as Latin-1, with no icon.
    opt.currentText = QString::fromLatin1(shown_);
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

// --- DateBox -------------------------------------------------------------------------------

DateBox::DateBox(QWidget* parent)
    : QLineEdit(parent)
{
    // A date typed by the operator carries no time of day.
    connect(this, &QLineEdit::textEdited, this, [this] { time_ = QTime(0, 0); });
}

std::optional<QDateTime> DateBox::Value() const
{
    const QString t = text().trimmed();
    if (t.isEmpty()) return std::nullopt;
    // The time part is the one setValue kept, or midnight once the operator has edited the text.
    return QDateTime(SystemFormats::instance().parseDate(t), time_.isValid() ? time_ : QTime(0, 0));
}

void DateBox::setValue(const QDateTime& value)
{
    // The time of day is kept aside because the text shows only the date. Value() returns it
    // unchanged until the operator types.
    time_ = value.time();
    setText(SystemFormats::instance().dateString(value.date()));
}

void DateBox::clearValue()
{
    time_ = QTime(0, 0);
    clear();
}

QDate DateBox::AsDate() const
{
    const std::optional<QDateTime> v = Value();
    // An empty box has no date to return, so it raises like a conversion of null.
    if (!v) throw EConvertError(QStringLiteral("Could not convert variant of type (Null) into type (Date)"));
    return v->date();
}

// --- ListComboBox ---------------------------------------------------------------------------

ListComboBox::ListComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(false);
}

void ListComboBox::keyPressEvent(QKeyEvent* e)
{
    // Typing is judged before the base class handles the key, which selects the matching entry.
    // The list then opens only if the box has entries and the list is not already showing.
    const bool typing = isTypingKey(e);
    QComboBox::keyPressEvent(e);
    if (AutoDropDown && typing && count() > 0 && !view()->isVisible()) showPopup();
}
