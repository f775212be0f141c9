/*
 * Shows the selected pass in a two-page stack: a centred placeholder at index 0 and the pass's
 * details at index 1. The constructor builds both pages once and keeps pointers to every label,
 * row and the picker that later calls fill. refresh() reads the state's selected pass and picks
 * the page, then refreshTransponderPicker() rebuilds the transmitter choices from the pass's
 * satellite into choices_. pickerActivated() maps a chosen entry's id back through the same
 * choices_ and passes that choice's downlink to the state. refreshTransponderPicker() expects a
 * selected pass with a satellite, which refresh() checks before calling it.
 */
#include "ui/shell/pass_detail_column.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "catalog/pass_info.h"
#include "catalog/satellite.h"
#include "state/app_state.h"
#include "ui/shell/detail_panel.h"
#include "ui/shell/panel_parts.h"
#include "ui/shell/shell_style.h"
#include "ui/shell/shell_widgets.h"
#include "ui/style/elided_label.h"

namespace zelvane::shell {

using namespace panel;

namespace {

// Caption with a larger value below it. The value shortens with "…" only
// when the least window leaves the block too little room for a long one
// (the Moon's passes last for hours).
QWidget* detailItem(QWidget* parent, const QString& label, ui_style::ElidedLabel** valueOut,
                    const QString& objectName)
{
    // With zero margins and spacing and both heights fixed, each block's content is 16 plus 20 =
    // 36 pixels tall, so the three figure blocks line up whatever their fonts report.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* caption = makeLabel(label, monoFont(12, QFont::Medium), box);
    caption->setFixedHeight(16);
    setTextColor(caption, ui_style::secondaryText(box));
    auto* value = new ui_style::ElidedLabel(box);
    value->setFont(monoFont(16, QFont::DemiBold));
    value->setFixedHeight(20);
    value->setObjectName(objectName);
    layout->addWidget(caption);
    layout->addWidget(value);
    *valueOut = value;
    return box;
}

} // namespace

// The order of addWidget calls sets the page indices that refresh() relies on: the placeholder is
// added first (0), the detail page last (1).
PassDetailColumn::PassDetailColumn(std::shared_ptr<AppState> state, QWidget* parent)
    : QStackedWidget(parent), state_(std::move(state))
{
    setObjectName(QStringLiteral("passBlock"));

    auto* placeholder = makeLabel(QStringLiteral("Click a pass to see details"), systemFont(18), this);
    placeholder->setObjectName(QStringLiteral("passPlaceholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    setTextColor(placeholder, ui_style::secondaryText(placeholder));
    addWidget(placeholder);

    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);

    QHBoxLayout* headerLayout = nullptr;
    QWidget* header = rowWidget(page, 6, &headerLayout, 28);
    passDot_ = new ColorDot(10, header);
    passName_ = new ui_style::ElidedLabel(header);
    passName_->setFont(monoFont(21, QFont::Bold));
    passName_->setObjectName(QStringLiteral("passName"));
    passNorad_ = makeLabel(QString(), monoFont(15), header);
    passNorad_->setObjectName(QStringLiteral("passNorad"));
    setTextColor(passNorad_, ui_style::secondaryText(header));
    headerLayout->addWidget(passDot_, 0, Qt::AlignVCenter);
    headerLayout->addWidget(passName_, 0, Qt::AlignVCenter);
    headerLayout->addWidget(passNorad_, 0, Qt::AlignVCenter);
    headerLayout->addStretch(1);
    column->addWidget(header);

    auto* times = new QWidget(page);
    auto* grid = new QGridLayout(times);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    // Each row ties a caption to an object name and to the member that receives its value label;
    // the loop writes the labels through those member pointers.
    const struct {
        const char* caption;
        const char* name;
        QLabel** value;
    } timeRows[] = {{"Rise", "passRise", &passRise_}, {"Peak", "passPeak", &passPeak_}, {"Set", "passSet", &passSet_}};
    int r = 0;
    for (const auto& t : timeRows) {
        grid->addWidget(smallLabel(QString::fromUtf8(t.caption), times), r, 0, Qt::AlignLeft);
        *t.value = smallValue(QString(), times);
        (*t.value)->setObjectName(QString::fromUtf8(t.name));
        grid->addWidget(*t.value, r, 1, Qt::AlignLeft);
        ++r;
    }
    // The empty third column takes the spare width, so captions and values stay packed to the
    // left.
    grid->setColumnStretch(2, 1);
    column->addWidget(times);

    QHBoxLayout* figuresLayout = nullptr;
    QWidget* figures = rowWidget(page, 12, &figuresLayout);
    figures->setContentsMargins(0, 2, 0, 0);
    figuresLayout->addWidget(detailItem(figures, QStringLiteral("Max"), &passMax_, QStringLiteral("passMax")));
    figuresLayout->addWidget(detailItem(figures, QStringLiteral("Dir"), &passDir_, QStringLiteral("passDir")));
    figuresLayout->addWidget(detailItem(figures, QStringLiteral("Dur"), &passDur_, QStringLiteral("passDur")));
    figuresLayout->addStretch(1);
    column->addWidget(figures);

    QHBoxLayout* txLayout = nullptr;
    txRow_ = rowWidget(page, 4, &txLayout);
    txRow_->setObjectName(QStringLiteral("txRow"));
    txRow_->setContentsMargins(0, 2, 0, 0);
    auto* txLabel = makeLabel(QStringLiteral("TX"), monoFont(15, QFont::Medium), txRow_);
    setTextColor(txLabel, ui_style::secondaryText(txRow_));
    picker_ = new ElidingComboBox(txRow_);
    picker_->setObjectName(QStringLiteral("transponderPicker"));
    picker_->setFont(monoFont(15));
    // The size hint counts 12 characters rather than the longest entry, so a long label does not
    // widen the column; the Expanding policy and stretch 1 let it take the rest of the row.
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(12);
    picker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the programmatic
    // selection below does not reach pickerActivated().
    QObject::connect(picker_, &QComboBox::activated, this, [this](int index) { pickerActivated(index); });
    txLayout->addWidget(txLabel);
    txLayout->addWidget(picker_, 1);
    column->addWidget(txRow_);

    QHBoxLayout* badgeLayout = nullptr;
    invertingBadge_ = rowWidget(page, 4, &badgeLayout, kRowPitch);
    invertingBadge_->setObjectName(QStringLiteral("invertingBadge"));
    auto* arrows = makeLabel(QStringLiteral("\u21C5"), systemFont(12), invertingBadge_);
    auto* invText = makeLabel(QStringLiteral("INVERTING transponder"), monoFont(14), invertingBadge_);
    setTextColor(arrows, ui_style::textColors::purple());
    setTextColor(invText, ui_style::textColors::purple());
    badgeLayout->addWidget(arrows);
    badgeLayout->addWidget(invText);
    badgeLayout->addStretch(1);
    column->addWidget(invertingBadge_);
    column->addStretch(1);

    addWidget(page);
}

QSize PassDetailColumn::sizeHint() const
{
    // The width stays kPassBlockWidth whichever page is shown; only the height comes from the
    // stack.
    return {kPassBlockWidth, QStackedWidget::sizeHint().height()};
}

void PassDetailColumn::refresh()
{
    const auto& selected = state_->selectedPass();
    // Clearing choices_ keeps it from describing a pass that is no longer on screen.
    if (!selected || !selected->satellite) {
        setCurrentIndex(0);
        choices_.clear();
        return;
    }
    setCurrentIndex(1);
    const PassInfo& pass = *selected;
    passDot_->setColor(ui_style::satelliteColor(pass.noradId()));
    passName_->setText(qs(pass.satName()));
    passNorad_->setText(QStringLiteral("NORAD ") + QString::number(pass.noradId()));
    passRise_->setText(qs(pass.riseTimeUTC()));
    passPeak_->setText(qs(pass.peakTimeUTC()));
    passSet_->setText(qs(pass.setTimeUTC()));
    passMax_->setText(qs(pass.maxElString()));
    passDir_->setText(qs(pass.directionString()));
    passDur_->setText(qs(pass.durationString()));
    refreshTransponderPicker();
}

void PassDetailColumn::refreshTransponderPicker()
{
    // Dereferences without checks: callers must already have confirmed a selected pass with a
    // satellite.
    const Satellite& sat = *state_->selectedPass()->satellite;
    choices_ = buildTransmitterSelections(sat);
    // With no choices the picker is emptied and both the TX row and the inverting badge are
    // hidden.
    if (choices_.empty()) {
        txRow_->setVisible(false);
        invertingBadge_->setVisible(false);
        picker_->clear();
        return;
    }
    txRow_->setVisible(true);

    // Refill only when the entries differ, so an open pop-up is not reset by
    // every tracking tick.
    bool same = picker_->count() == static_cast<int>(choices_.size());
    // Entries count as the same only when each position matches in both the stored id and the
    // shown label.
    for (int i = 0; same && i < picker_->count(); ++i) {
        const auto& choice = choices_[static_cast<std::size_t>(i)];
        same = picker_->itemData(i).toString() == qs(choice.id()) && picker_->itemText(i) == qs(choice.label());
    }
    // The blocker lasts to the end of the method, so clearing, refilling and selecting emit no
    // signals from the picker.
    const QSignalBlocker block(picker_);
    if (!same) {
        picker_->clear();
        for (const auto& choice : choices_) {
            const QString label = qs(choice.label());
            picker_->addItem(label, qs(choice.id()));
            // A pair's label ends in its frequencies, the downlink a track
            // follows last of all: a narrow picker keeps them, or in less
            // room the downlink alone, and shortens the name before them.
            const qsizetype frequencies = label.lastIndexOf(QStringLiteral(" ("));
            const qsizetype down = label.lastIndexOf(QStringLiteral(" / "));
            // Kept ends are set only for pairs whose label has both markers with " / " after " (";
            // other entries shorten normally.
            if (choice.isPair() && frequencies >= 0 && down > frequencies) {
                picker_->setItemData(picker_->count() - 1,
                                     QVariantList{static_cast<int>(label.size() - frequencies),
                                                  static_cast<int>(label.size() - down - 2)},
                                     ElidingComboBox::keptEndsRole);
            }
        }
    }
    // DetailPanel::pickerSelectionId decides which choice matches the state's selected
    // transmitter; when no entry carries that id, the current index is left as it was.
    const QString shown = qs(DetailPanel::pickerSelectionId(choices_, state_->selectedTransmitter()));
    for (int i = 0; i < picker_->count(); ++i) {
        if (picker_->itemData(i).toString() == shown) {
            picker_->setCurrentIndex(i);
            break;
        }
    }
    const auto& tx = state_->selectedTransmitter();
    // The badge shows only when the state has a selected transmitter and that transmitter is
    // inverting.
    invertingBadge_->setVisible(tx.has_value() && tx->inverting);
}

void PassDetailColumn::pickerActivated(int index)
{
    const auto& selected = state_->selectedPass();
    // An activation with no selected pass, no satellite or an index outside the picker changes
    // nothing.
    if (!selected || !selected->satellite || index < 0 || index >= picker_->count()) {
        return;
    }
    const std::string id = picker_->itemData(index).toString().toStdString();
    // Entries are matched by id against choices_; when none matches, the state is left as it was.
    for (const auto& choice : choices_) {
        if (choice.id() == id) {
            // Keeps the satellite alive across the call, whatever it changes.
            const std::shared_ptr<Satellite> sat = selected->satellite;
            state_->selectTransmitter(choice.downlink(), *sat);
            return;
        }
    }
}

} // namespace zelvane::shell
