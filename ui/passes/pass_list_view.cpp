/*
 * Shows the upcoming passes as a header (count, queue badge, Clear button) above a QListView whose
 * rows come from PassListModel and are drawn by PassRowDelegate. State changes reach refresh
 * through refreshTimer_, tied to objectWillChange by ui_style::refreshOnChange. refresh rebuilds
 * the model, keeps the same pass at the top of the scroll, then updates the header and the
 * conflict alert and re-arms the clock timer. The single-shot clock timer fires just after the
 * next countdown change among the rows in view and runs followClock, which tells the model the
 * rows in view and the time, then arms itself again. A pending conflict in AppState opens one
 * window-modal message box, and its answer goes back to AppState.
 */
#include "ui/passes/pass_list_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "catalog/satellite.h"
#include "base/numeric_text.h"
#include "state/app_state.h"
#include "ui/passes/pass_list_model.h"
#include "ui/passes/pass_row.h"
#include "ui/passes/pass_row_delegate.h"
#include "ui/passes/timeline_selection.h"
#include "ui/passes/timeline_style.h"
#include "ui/passes/timeline_widgets.h"
#include "ui/style/refresh_timer.h"
#include "ui/style/ui_style.h"
#include "ui/style/window_commands.h"

namespace zelvane {

namespace style = timeline_style;

namespace {

// When truncateToInt64 gives no value, the text is a question mark, so the conflict message still
// reads whole.
std::string wholeDegrees(double value)
{
    const auto whole = truncateToInt64(value);
    return whole ? std::to_string(*whole) : std::string("?");
}

} // namespace

// The widgets are built before the final refresh(), which fills the model and header; refresh
// needs model_, list_, both timers and the header labels to exist.
PassListView::PassListView(std::shared_ptr<AppState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state))
{
    setObjectName(QStringLiteral("passListView"));
    ui_style::fillBackground(this, style::controlBackground(palette()));

    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    auto* header = new QWidget(this);
    header_ = header;
    ui_style::fillBackground(header, style::windowBackground(palette()));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setSpacing(9);
    headerRow->setContentsMargins(10, 6, 10, 6);
    auto* title = new QLabel(QStringLiteral("PASSES"), header);
    title->setFont(style::monoFont(15, QFont::ExtraBold));
    setTextColor(title, style::secondaryText(palette()));
    headerRow->addWidget(title);
    headerRow->addStretch(1);

    queueBadge_ = new QLabel(header);
    queueBadge_->setObjectName(QStringLiteral("queueBadge"));
    queueBadge_->setFont(style::monoFont(13, QFont::ExtraBold));
    const QColor cyan = style::cyan();
    const QColor ring = style::cyan(0.6);
    queueBadge_->setStyleSheet(QStringLiteral("QLabel { color: rgb(%1,%2,%3); border: 1px solid "
                                              "rgba(%4,%5,%6,%7); border-radius: 3px; padding: 1px 5px; }")
                                   .arg(cyan.red())
                                   .arg(cyan.green())
                                   .arg(cyan.blue())
                                   .arg(ring.red())
                                   .arg(ring.green())
                                   .arg(ring.blue())
                                   .arg(ring.alpha()));
    headerRow->addWidget(queueBadge_);

    clearButton_ = new QPushButton(QStringLiteral("Clear"), header);
    clearButton_->setObjectName(QStringLiteral("clearQueueButton"));
    clearButton_->setFlat(true);
    clearButton_->setFont(style::appFont(12));
    setTextColor(clearButton_, style::red(0.8));
    // The button only asks the state; the header and list change later, when objectWillChange
    // leads to refresh.
    connect(clearButton_, &QPushButton::clicked, this, [this] { state_->clearPassQueue(); });
    headerRow->addWidget(clearButton_);

    countLabel_ = new QLabel(header);
    countLabel_->setObjectName(QStringLiteral("passCount"));
    countLabel_->setFont(style::monoFont(14));
    setTextColor(countLabel_, style::secondaryText(palette()));
    headerRow->addWidget(countLabel_);
    column->addWidget(header);
    column->addWidget(makeTimelineDivider(this));

    model_ = new PassListModel(this);
    delegate_ = new PassRowDelegate(this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("passScroll"));
    delegate_->configure(list_);
    QPalette listPalette = palette();
    listPalette.setColor(QPalette::Base, style::controlBackground(palette()));
    list_->setPalette(listPalette);
    list_->setModel(model_);
    connect(delegate_, &PassRowDelegate::rowClicked, this, &PassListView::onRowClicked);
    connect(delegate_, &PassRowDelegate::toggleClicked, this, &PassListView::onToggleClicked);
    // Rows coming into view may hold countdowns the clock timer did not follow.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &PassListView::followClock);
    column->addWidget(list_, 1);

    // State notifications start this timer rather than calling refresh directly; refresh stops it
    // first, so a refresh already done is not repeated.
    refreshTimer_ = ui_style::makeRefreshTimer(this);
    connect(refreshTimer_, &QTimer::timeout, this, &PassListView::refresh);
    clockTimer_ = new QTimer(this);
    clockTimer_->setObjectName(QStringLiteral("passClockTimer"));
    // Single-shot and precise: armClockTimer gives each run its own interval up to the exact next
    // change, so no periodic tick is needed.
    clockTimer_->setSingleShot(true);
    clockTimer_->setTimerType(Qt::PreciseTimer);
    connect(clockTimer_, &QTimer::timeout, this, &PassListView::followClock);
    // The returned handle is kept so that the destructor can detach from objectWillChange, because
    // the shared state can outlive this view.
    connection_ = ui_style::refreshOnChange(state_->objectWillChange, refreshTimer_);
    refresh();
}

// The open box's finished handler uses state_ and alert_; cutting its connections to this view
// keeps it from running during or after destruction.
PassListView::~PassListView()
{
    state_->objectWillChange.disconnect(connection_);
    if (alert_) {
        alert_->disconnect(this);
    }
}

int PassListView::rowCount() const
{
    return model_->rowCount();
}

// For example, with a 30 px header and a kPitch of 50, three rows need 30 + 1 + 150 = 181 px.
int PassListView::heightForRows(int count) const
{
    // Header, its divider, then each row with the divider below it.
    return header_->sizeHint().height() + 1 + count * PassRow::kPitch;
}

bool PassListView::isClockTimerActive() const
{
    return clockTimer_->isActive();
}

// For example, names A and B with peaks 47 and 80 give "A (max 47°) overlaps with already-queued B
// (max 80°). Only one pass can auto-track at a time — choose which to keep."
std::string PassListView::conflictMessage(const std::string& incomingName, double incomingMaxEl,
                                          const std::string& existingName, double existingMaxEl)
{
    return incomingName + " (max " + wholeDegrees(incomingMaxEl) +
           "\u00B0) overlaps with already-queued " + existingName + " (max " +
           wholeDegrees(existingMaxEl) +
           "\u00B0). Only one pass can auto-track at a time \u2014 choose which to keep.";
}

// Called by refreshTimer_ and from the constructor; the scroll position and row count are read
// before the model changes, because the anchor is worked out against the old rows.
void PassListView::refresh()
{
    refreshTimer_->stop();
    QScrollBar* bar = list_->verticalScrollBar();
    const int position = bar->value();
    const int oldCount = model_->rowCount();
    // The rows in view are noted before the rebuild, so the model knows which rows were on screen.
    noteRowsInView();
    // The scroll is only corrected when the model returns true and the list was not already at the
    // top.
    if (model_->refresh(*state_, Date::now()) && position > 0) {
        // Keep the pass at the top where it was, or the first one after it
        // that is still listed.
        const int top = position / PassRow::kPitch;
        // For example, were kPitch 50, a position of 130 gives top row 2 and offset 30; if old row
        // 2 is now row 1, the new value is 80. If row 2 is gone, the offset is dropped so the next
        // surviving pass sits exactly at the top.
        int offset = position % PassRow::kPitch;
        int anchor = -1;
        for (int row = top; row < oldCount && anchor < 0; ++row) {
            anchor = model_->rowAfterLastRefresh(row);
            if (anchor < 0) {
                offset = 0;
            }
        }
        // Laying out now updates the scroll bar's range for the new row count before setValue,
        // which would otherwise be clamped to the old range.
        list_->doItemsLayout();
        // When no pass from the old top onward survives, the list goes to its end.
        bar->setValue(anchor < 0 ? bar->maximum() : anchor * PassRow::kPitch + offset);
    }
    updateHeader();
    updateConflictAlert();
    armClockTimer();
}

// headerShown_ caches the last counts, so the labels are only set again when the pass or queue
// count changes.
void PassListView::updateHeader()
{
    const HeaderShown shown{static_cast<std::size_t>(model_->rowCount()), state_->queuedPassIds().size()};
    if (headerShown_ == shown) {
        return;
    }
    headerShown_ = shown;
    countLabel_->setText(QString::number(static_cast<qulonglong>(shown.passes)) + QStringLiteral(" upcoming"));
    const bool hasQueue = shown.queued > 0;
    queueBadge_->setVisible(hasQueue);
    clearButton_->setVisible(hasQueue);
    queueBadge_->setText(QStringLiteral("QUEUED ") + QString::number(static_cast<qulonglong>(shown.queued)));
}

// Runs on the clock timer, on every scroll, on resize and once after show, because each of these
// can change which countdowns are on screen.
void PassListView::followClock()
{
    noteRowsInView();
    model_->updateClock(Date::now());
    armClockTimer();
}

// The empty range {0, -1} (last below first) means nothing is in view; armClockTimer stops its
// timer on it.
std::pair<int, int> PassListView::rowsInView() const
{
    const int count = model_->rowCount();
    if (!isVisible() || count == 0) {
        return {0, -1};
    }
    // Every row is kPitch high: the rows in view follow from the scroll
    // position alone, without asking the list (which would lay out all of
    // them first when a layout is pending). One row above too: when it
    // rises, the first row in view becomes the next.
    const int top = list_->verticalScrollBar()->value();
    const int first = std::max(top / PassRow::kPitch - 1, 0);
    // For example, with a kPitch of 50, scroll value 120 and a 200 px viewport: first = max(2 − 1,
    // 0) = 1, last = min(count − 1, 319 / 50) = 6.
    const int last = std::min(count - 1, (top + list_->viewport()->height() - 1) / PassRow::kPitch);
    return {first, last};
}

void PassListView::noteRowsInView()
{
    const auto [first, last] = rowsInView();
    model_->setRowsInView(first, last);
}

// Only countdowns in view are followed; rows scrolled in later are caught by followClock on
// valueChanged.
void PassListView::armClockTimer()
{
    const auto [first, last] = rowsInView();
    if (last < first) {
        clockTimer_->stop();
        return;
    }
    const Date now = Date::now();
    const auto change = model_->nextClockChange(first, last, now);
    if (!change) {
        clockTimer_->stop();
        return;
    }
    // The extra millisecond lets the timer fire just past the change, when the countdown already
    // reads the new minute. For example, a change 2.3001 s away gives ceil(2300.1) + 1 = 2302 ms;
    // a change already past is clamped to 1 ms, and nothing waits longer than a day.
    const double ms = std::ceil(change->timeIntervalSince(now) * 1000.0) + 1.0;
    clockTimer_->start(static_cast<int>(std::clamp(ms, 1.0, 86400000.0)));
}

void PassListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once shown and laid out, so that the rows in view are known.
    QMetaObject::invokeMethod(this, &PassListView::followClock, Qt::QueuedConnection);
}

// While hidden, rowsInView is empty anyway; stopping here keeps the timer from firing until the
// next show.
void PassListView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    clockTimer_->stop();
}

// A new viewport height changes the last row in view, so the countdowns followed change too.
void PassListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible()) {
        followClock();
    }
}

// Clicks with no valid index are ignored; the pass is handed on as a copy rather than as the
// pointer into the model's rows.
void PassListView::onRowClicked(const QModelIndex& index)
{
    if (!index.isValid()) {
        return;
    }
    const auto sat = model_->satelliteAt(index.row());
    const PredictedPass* pass = model_->passAt(index.row());
    if (sat && pass) {
        timeline::selectPass(*state_, sat, PredictedPass(*pass));
    }
}

// Same lookup as onRowClicked, but it flips the pass's place in the auto-track queue.
void PassListView::onToggleClicked(const QModelIndex& index)
{
    if (!index.isValid()) {
        return;
    }
    const auto sat = model_->satelliteAt(index.row());
    const PredictedPass* pass = model_->passAt(index.row());
    if (sat && pass) {
        state_->togglePassQueued(*sat, PredictedPass(*pass));
    }
}

// At most one alert is open. While a conflict stays pending and its box is open, repeated
// refreshes leave the box alone.
void PassListView::updateConflictAlert()
{
    const auto& pending = state_->pendingPassConflict();
    if (!pending) {
        if (alert_) {
            // Cleared elsewhere: close without treating it as the user's answer.
            alert_->disconnect(this);
            alert_->close();
            alert_->deleteLater();
            alert_ = nullptr;
        }
        return;
    }
    if (alert_) {
        return;
    }
    // The conflict is copied into the handler, so the answer resolves the conflict that was shown,
    // whatever the state holds later.
    const AppState::PassConflict conflict = *pending;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("passConflictAlert"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Pass conflict"));
    box->setText(QStringLiteral("Pass conflict"));
    box->setInformativeText(QString::fromStdString(
        conflictMessage(conflict.incoming.satName, conflict.incoming.maxElevation,
                        conflict.existing.satName, conflict.existing.maxElevation)));
    QPushButton* replace = box->addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
    replace->setObjectName(QStringLiteral("replaceButton"));
    QPushButton* keep = box->addButton(QStringLiteral("Keep existing"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepExistingButton"));
    // Escape counts as keeping the existing pass.
    box->setEscapeButton(keep);
    box->setWindowModality(Qt::WindowModal);
    ui_style::addWindowCommands(box);
    // The box deletes itself when closed; open() returns at once, so the answer arrives only
    // through finished.
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, replace, conflict](int) {
        if (box->clickedButton() == replace) {
            state_->resolveConflictReplace(conflict);
        }
        // Any dismissal ends the question; keeping the existing pass only
        // clears the pending conflict, so it is safe after a replace too.
        state_->resolveConflictKeepExisting();
        // The handler only clears alert_ if it still points at this box.
        if (alert_ == box) {
            alert_ = nullptr;
        }
    });
    alert_ = box;
    box->open();
}

} // namespace zelvane
