/*
 * A modal settings dialog that edits the shared AppState. Toggles, radio buttons, sliders, the two
 * site names and the second site's coordinates write to the state as soon as the user changes
 * them. The observer's position, altitude, rig host and port and the Doppler rate are only copied
 * into the state when Apply finds every one of them readable with the settings rules. loadSettings
 * fills the fields whenever the program shows the dialog. refreshFromState, run on the next
 * event-loop turn after each objectWillChange, keeps the immediate controls in step without firing
 * their signals, and closes the dialog when the showSettings flag is cleared elsewhere. Problems
 * are kept per field in messages_ and shown joined in a red label.
 */
#include "ui/settings/settings_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>

#include "base/numeric_text.h"
#include "state/app_state.h"
#include "ui/settings/settings_rules.h"
#include "ui/settings/sheet_widgets.h"
#include "ui/settings/tle_sources_section.h"
#include "ui/style/ui_style.h"

namespace zelvane {
namespace {

// Slider ranges: minimum elevation from 0 to 30 degrees, visible hours from 2 to 48.
constexpr int kMinElevationLow = 0;
constexpr int kMinElevationHigh = 30;
constexpr int kHoursLow = 2;
constexpr int kHoursHigh = 48;
// Each rate becomes a preset button in the Doppler section.
constexpr int kPresetRates[] = {1, 5, 10, 20, 50};

using sheet::button;
using sheet::makeSecondary;
using sheet::monoFont;
using sheet::plain;
using sheet::qs;
using sheet::setCheckedQuietly;
using sheet::setTextColor;
using sheet::ss;

// Colour of the message line.
const QColor kRed = ui_style::colors::red();

// A field that shows its placeholder while empty, in the 12-point
// monospaced font.
QLineEdit* textField(const QString& objectName, const QString& placeholder, int width)
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    field->setFont(monoFont(12));
    // Fixed width, so a field does not stretch with the form.
    field->setFixedWidth(width);
    return field;
}

// Holds a field to as many characters as the state keeps. A character
// outside the Basic Multilingual Plane is two UTF-16 units, so the field's
// own length limit would both stop short of the state's and cut such a
// character in half.
class CharacterLimit : public QValidator {
public:
    // limit is counted in characters, not UTF-16 units.
    CharacterLimit(std::size_t limit, QObject* parent) : QValidator(parent), limit_(limit) {}

    // Walks at most limit characters, a surrogate pair counting as one, then cuts the rest and
    // pulls the cursor back inside. It always returns Acceptable, so input is trimmed, never
    // refused. With limit 3 and the units a, high, low, b, c, at runs 1, 3, 4 and the text becomes
    // a, the pair, b.
    State validate(QString& text, int& cursor) const override
    {
        qsizetype at = 0;
        for (std::size_t kept = 0; kept < limit_ && at < text.size(); ++kept) {
            // A high surrogate without a following low one counts as a single character.
            const bool pair = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
            at += pair ? 2 : 1;
        }
        if (at < text.size()) {
            text.truncate(at);
            cursor = std::min(cursor, static_cast<int>(at));
        }
        return Acceptable;
    }

private:
    std::size_t limit_;
};

void limitCharacters(QLineEdit* field, std::size_t limit)
{
    // Twice the characters in UTF-16 units: a long paste is cut cheaply
    // before the characters are counted.
    field->setMaxLength(static_cast<int>(2 * limit));
    // The validator is parented to the field, so it is deleted with it.
    field->setValidator(new CharacterLimit(limit, field));
}

QLineEdit* coordField(const QString& objectName, const QString& placeholder)
{
    return textField(objectName, placeholder, 140);
}

// Wraps a layout in a widget with no margins so it can fill one form row.
QWidget* row(QLayout* layout)
{
    auto* w = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    w->setLayout(layout);
    return w;
}

QGroupBox* section(const QString& title, QLayout* content)
{
    auto* box = new QGroupBox(title);
    box->setLayout(content);
    return box;
}

QFormLayout* formLayout()
{
    auto* form = new QFormLayout;
    // Fields keep their own widths instead of widening with the form.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return form;
}

// Returns the slider and read-out separately so the caller can keep pointers to them while adding
// the whole row to the form.
struct SliderRow {
    QSlider* slider;
    QLabel* readout;
    QWidget* widget;
};

// A whole-number slider with its value read out beside it; the read-out is
// fixed in width so the slider does not jump as the digits change.
SliderRow sliderRow(const QString& sliderName, const QString& readoutName, int low, int high)
{
    auto* layout = new QHBoxLayout;
    layout->setSpacing(8);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(sliderName);
    slider->setRange(low, high);
    slider->setSingleStep(1);
    // A page step of 1 makes every click on the track or page key move by one unit.
    slider->setPageStep(1);
    layout->addWidget(slider, 1);
    auto* readout = new QLabel;
    readout->setObjectName(readoutName);
    readout->setFont(monoFont(11));
    readout->setFixedWidth(30);
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(readout);
    return {slider, readout, row(layout)};
}

QString coordinateText(double value)
{
    // Six decimals, e.g. 33.87 shows as "33.870000".
    return qs(formatFixed(value, 6));
}

// A non-finite value puts the slider at its low end; otherwise the value is clamped and rounded,
// e.g. 4.6 in 0 to 30 gives 5 and 60 gives 30.
int sliderPosition(double value, int low, int high)
{
    if (!std::isfinite(value)) {
        return low;
    }
    return static_cast<int>(std::lround(std::clamp(value, double(low), double(high))));
}

void setTextQuietly(QLineEdit* field, const QString& text)
{
    // Skipping an equal text keeps the cursor where the user left it.
    if (field->text() != text) {
        // Blocks textChanged, so handlers such as the second site's do not run for text that came
        // from the state.
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
}

} // namespace

SettingsView::SettingsView(std::shared_ptr<AppState> state, QWidget* parent)
    : QDialog(parent), state_(std::move(state)),
      locationProvider_([] { return platform::LocationService::lastKnownLocation(); })
{
    setObjectName("settingsView");
    setWindowTitle("Settings");
    setWindowModality(Qt::WindowModal);
    // Sized against 1920 by 1080 when the dialog has no screen yet.
    fitScreen(screen() != nullptr ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel("Settings");
    title->setFont(monoFont(14, QFont::Bold));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    outer->addLayout(titleRow);

    auto* formBody = new QWidget;
    auto* sections = new QVBoxLayout(formBody);
    sections->setContentsMargins(12, 0, 12, 0);
    sections->addWidget(buildObserverSection());
    sections->addWidget(buildSecondObserverSection());
    sections->addWidget(buildRigSection());
    sections->addWidget(buildSatProtoSection());
    sections->addWidget(buildDopplerSection());
    tleSources_ = new TleSourcesSection(state_);
    sections->addWidget(tleSources_);
    sections->addWidget(buildAutoTrackingSection());
    sections->addWidget(buildDisplaySection());
    sections->addWidget(buildTimelineSection());
    sections->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("settingsForm");
    // The form fills the scroll area's width; only vertical scrolling is possible.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(formBody);
    outer->addWidget(scroll, 1);

    messageLabel_ = new QLabel;
    messageLabel_->setObjectName("settingsMessage");
    messageLabel_->setWordWrap(true);
    messageLabel_->setFont(plain(11));
    messageLabel_->setContentsMargins(12, 8, 12, 0);
    setTextColor(messageLabel_, kRed);
    messageLabel_->hide();
    outer->addWidget(messageLabel_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 12, 12, 12);
    auto* cancel = button("cancelButton", "Cancel");
    auto* apply = new QPushButton("Apply");
    apply->setObjectName("applyButton");
    // The default button, so Enter applies.
    apply->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(apply);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Apply closes only when every checked field reads; otherwise the dialog stays open with the
    // problems shown.
    connect(apply, &QPushButton::clicked, this, [this] {
        if (applySettings()) {
            accept();
        }
    });

    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    // Single-shot at zero delay: several notices in one turn of the event loop give one refresh.
    refreshTimer_->setInterval(0);
    connect(refreshTimer_, &QTimer::timeout, this, &SettingsView::refreshFromState);
    // The notice comes before the value is stored: read the state on the
    // next turn of the event loop.
    observerId_ = state_->objectWillChange.connect([this] { scheduleRefresh(); });
    // Fills the immediate controls before the dialog is first shown.
    refreshFromState();
}

SettingsView::~SettingsView()
{
    // The state is shared and may outlive the dialog, so the handler is removed here.
    state_->objectWillChange.disconnect(observerId_);
}

void SettingsView::setLocationProvider(LocationProvider provider)
{
    locationProvider_ = std::move(provider);
}

// --- sections -----------------------------------------------------------------

QWidget* SettingsView::buildObserverSection()
{
    auto* form = formLayout();
    obsNameField_ = textField("obsNameField", "Home", 200);
    // textEdited fires only for the user's typing, so the name goes to the state at once without
    // echoing text that came from it.
    limitCharacters(obsNameField_, AppState::kMaxSiteNameLength);
    connect(obsNameField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_->setObsName(ss(text)); });
    form->addRow("Name", obsNameField_);

    latField_ = coordField("latitudeField", "33.87");
    // The observer's coordinates stay in their fields until Apply; an edit only drops that field's
    // message.
    forgetMessageOnChange(latField_, MessageField::latitude);
    form->addRow("Latitude", latField_);
    lonField_ = coordField("longitudeField", "-84.34");
    forgetMessageOnChange(lonField_, MessageField::longitude);
    form->addRow("Longitude", lonField_);

    auto* altRow = new QHBoxLayout;
    altRow->setSpacing(4);
    altField_ = coordField("altitudeField", "300");
    forgetMessageOnChange(altField_, MessageField::altitude);
    altRow->addWidget(altField_);
    auto* metres = new QLabel("m");
    makeSecondary(metres);
    altRow->addWidget(metres);
    altRow->addStretch(1);
    form->addRow("Altitude", row(altRow));

    auto* gridRow = new QHBoxLayout;
    gridRow->setSpacing(6);
    gridField_ = coordField("gridField", "EM73");
    forgetMessageOnChange(gridField_, MessageField::grid);
    gridRow->addWidget(gridField_);
    auto* fromGridButton = button("fromGridButton", "From Grid");
    connect(fromGridButton, &QPushButton::clicked, this, &SettingsView::fromGrid);
    gridRow->addWidget(fromGridButton);
    gridRow->addStretch(1);
    form->addRow("Grid", row(gridRow));

    auto* locate = button("useMyLocationButton", "Use My Location");
    connect(locate, &QPushButton::clicked, this, &SettingsView::requestLocation);
    // An empty label gives the button a row of its own under the fields.
    form->addRow("", locate);
    return section("Observer Location", form);
}

QWidget* SettingsView::buildSecondObserverSection()
{
    auto* form = formLayout();
    obs2EnabledToggle_ = new QCheckBox("Show second site on map");
    obs2EnabledToggle_->setObjectName("obs2EnabledToggle");
    // clicked is not emitted by setChecked, so refreshing the box from the state does not write
    // back.
    connect(obs2EnabledToggle_, &QCheckBox::clicked, this,
            [this](bool on) { state_->setObs2Enabled(on); });
    form->addRow(obs2EnabledToggle_);

    obs2NameField_ = textField("obs2NameField", "Site 2", 200);
    limitCharacters(obs2NameField_, AppState::kMaxSiteNameLength);
    connect(obs2NameField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_->setObs2Name(ss(text)); });
    form->addRow("Name", obs2NameField_);

    // These run on every change of the text, the loader's and "From Grid"'s
    // included, so the stored position always matches what is shown.
    obs2LatField_ = coordField("obs2LatitudeField", "0.0");
    // secondLatitudeEdited validates the text and stores it when it reads.
    connect(obs2LatField_, &QLineEdit::textChanged, this, &SettingsView::secondLatitudeEdited);
    form->addRow("Latitude", obs2LatField_);
    obs2LonField_ = coordField("obs2LongitudeField", "0.0");
    connect(obs2LonField_, &QLineEdit::textChanged, this, &SettingsView::secondLongitudeEdited);
    form->addRow("Longitude", obs2LonField_);

    auto* gridRow = new QHBoxLayout;
    gridRow->setSpacing(6);
    obs2GridField_ = coordField("obs2GridField", "FN31pr");
    // The second grid moves the site only through "From Grid"; typing in it only drops its
    // message.
    forgetMessageOnChange(obs2GridField_, MessageField::secondGrid);
    gridRow->addWidget(obs2GridField_);
    auto* fromGridButton = button("obs2FromGridButton", "From Grid");
    connect(fromGridButton, &QPushButton::clicked, this, &SettingsView::fromGridSecondSite);
    gridRow->addWidget(fromGridButton);
    gridRow->addStretch(1);
    form->addRow("Grid", row(gridRow));

    auto* caption = new QLabel("Future: covisibility / simultaneous-pass calculations.");
    caption->setFont(plain(11));
    makeSecondary(caption);
    form->addRow(caption);
    return section("Second Observer Location (optional)", form);
}

QWidget* SettingsView::buildRigSection()
{
    auto* form = formLayout();
    hostField_ = textField("hostField", "localhost", 200);
    // The host is only stored by Apply.
    limitCharacters(hostField_, AppState::kMaxRigHostLength);
    form->addRow("Host", hostField_);
    portField_ = textField("portField", "4532", 200);
    forgetMessageOnChange(portField_, MessageField::port);
    form->addRow("Port", portField_);

    autoConnectToggle_ = new QCheckBox("Auto-connect on launch");
    autoConnectToggle_->setObjectName("autoConnectToggle");
    connect(autoConnectToggle_, &QCheckBox::clicked, this,
            [this](bool on) { state_->setRigAutoConnect(on); });
    form->addRow(autoConnectToggle_);

    forceClassicToggle_ = new QCheckBox("Force Classic rigctld (disable SAT_PROTO)");
    forceClassicToggle_->setObjectName("forceClassicToggle");
    forceClassicToggle_->setToolTip(
        "Auto-detected by default. Toggle on to pin to legacy `set_freq` for debugging.");
    connect(forceClassicToggle_, &QCheckBox::clicked, this,
            [this](bool on) { state_->setForceClassicRigctld(on); });
    form->addRow(forceClassicToggle_);
    return section("Rig Control (rigctld)", form);
}

QWidget* SettingsView::buildSatProtoSection()
{
    auto* form = formLayout();
    auto* choices = new QVBoxLayout;
    choices->setSpacing(2);
    patternA_ = new QRadioButton(QString::fromUtf8("Transponder center \u2014 wideband SDR (A)"));
    patternA_->setObjectName("restPatternA");
    patternB_ = new QRadioButton(
        QString::fromUtf8("Selected RX freq + cal + RIT \u2014 narrow SDR / IC-9700 (B)"));
    patternB_->setObjectName("restPatternB");
    // The group makes the two patterns exclusive.
    auto* group = new QButtonGroup(this);
    group->addButton(patternA_);
    group->addButton(patternB_);
    choices->addWidget(patternA_);
    choices->addWidget(patternB_);
    // A click stores the chosen pattern immediately.
    connect(patternA_, &QRadioButton::clicked, this,
            [this] { state_->setSatProtoRestPattern(SatProtoRestPattern::transponderCenter); });
    connect(patternB_, &QRadioButton::clicked, this,
            [this] { state_->setSatProtoRestPattern(SatProtoRestPattern::selectedDL); });
    // The choices' texts are long: they stand under their caption, across
    // the whole form, so the sheet keeps its width with any font family.
    form->addRow(new QLabel("rest_hz pattern"));
    form->addRow(row(choices));

    auto* explanation = new QLabel(QString::fromUtf8(
        "Pattern A: receiver parks at the spec-sheet centre; the bird's drift shows as the "
        "beacon's visible offset on the Corvesta waterfall. Cal / RIT / passband offset are "
        "STORED but NOT applied to rest_hz.\n"
        "Pattern B: receiver parks at the operator's chosen DL freq with transponder cal "
        "applied so the actual signal lands at the displayed centre. UL is computed via the "
        "same cal."));
    explanation->setObjectName("restPatternExplanation");
    explanation->setWordWrap(true);
    explanation->setFont(plain(11));
    makeSecondary(explanation);
    form->addRow(explanation);
    return section("SAT_PROTO Output", form);
}

QWidget* SettingsView::buildDopplerSection()
{
    auto* form = formLayout();
    auto* rateRow = new QHBoxLayout;
    rateRow->setSpacing(4);
    rateField_ = textField("updateRateField", "10", 80);
    forgetMessageOnChange(rateField_, MessageField::rate);
    rateRow->addWidget(rateField_);
    auto* hz = new QLabel("Hz");
    makeSecondary(hz);
    rateRow->addWidget(hz);
    auto* range = new QLabel(QString::fromUtf8("(1\u201350)"));
    range->setFont(plain(11));
    makeSecondary(range);
    rateRow->addWidget(range);
    rateRow->addStretch(1);
    form->addRow("Update Rate", row(rateRow));

    auto* presets = new QHBoxLayout;
    presets->setSpacing(6);
    for (const int rate : kPresetRates) {
        const QString text = QString::number(rate);
        auto* b = button("dopplerPreset" + text, text);
        b->setFont(monoFont(11));
        b->setFixedWidth(44);
        // A preset only fills the rate field, which drops any rate message; the rate is stored
        // only by Apply.
        connect(b, &QPushButton::clicked, this, [this, text] { rateField_->setText(text); });
        presets->addWidget(b);
    }
    presets->addStretch(1);
    form->addRow("Presets", row(presets));
    return section("Doppler Output", form);
}

std::vector<std::string> SettingsView::uniqueSections()
{
    // Answers with the TLE section's list of sections.
    return TleSourcesSection::uniqueSections();
}

const std::vector<UserTLESource>& SettingsView::userSources() const
{
    return tleSources_->userSources();
}

QWidget* SettingsView::buildAutoTrackingSection()
{
    auto* form = formLayout();
    // Lets the slider row stretch across the form.
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    const SliderRow elevation =
        sliderRow("minElevationSlider", "minElevationReadout", kMinElevationLow, kMinElevationHigh);
    minElevationSlider_ = elevation.slider;
    minElevationReadout_ = elevation.readout;
    // valueChanged fires for each step while dragging, so the state follows the slider live.
    connect(minElevationSlider_, &QSlider::valueChanged, this,
            [this](int value) { state_->setMinAutoTrackElevation(value); });
    form->addRow("Min elevation", elevation.widget);

    auto* caption = new QLabel(QString::fromUtf8(
        "Queued passes below this elevation are skipped automatically. 5\u00b0 is a reasonable "
        "default; raise it if your horizon is obstructed."));
    caption->setWordWrap(true);
    caption->setFont(plain(11));
    makeSecondary(caption);
    form->addRow(caption);
    return section("Auto-Tracking", form);
}

QWidget* SettingsView::buildDisplaySection()
{
    auto* form = formLayout();
    bearingLineToggle_ = new QCheckBox("Bearing line on polar plot");
    bearingLineToggle_->setObjectName("bearingLineToggle");
    bearingLineToggle_->setToolTip(
        "Draw a thin radial line from the polar plot's centre to the live satellite position. "
        "Off by default to keep the chart uncluttered.");
    connect(bearingLineToggle_, &QCheckBox::clicked, this,
            [this](bool on) { state_->setPolarBearingLine(on); });
    form->addRow(bearingLineToggle_);
    return section("Display", form);
}

QWidget* SettingsView::buildTimelineSection()
{
    auto* form = formLayout();
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    const SliderRow hours =
        sliderRow("visibleHoursSlider", "visibleHoursReadout", kHoursLow, kHoursHigh);
    hoursSlider_ = hours.slider;
    hoursReadout_ = hours.readout;
    connect(hoursSlider_, &QSlider::valueChanged, this,
            [this](int value) { state_->setTimelineHoursVisible(value); });
    form->addRow("Visible hours", hours.widget);
    return section("Timeline", form);
}

// --- loading and applying ----------------------------------------------------------

QSize SettingsView::sheetSize(QSize available)
{
    // The window frame's title bar and border, as desktops draw them.
    constexpr int kFrameAllowance = 40;
    // Width is capped by the screen; height is the sheet height or the screen's height less the
    // frame allowance, whichever is smaller, but never less than kLeastSheetHeight.
    return {std::min(kSheetWidth, available.width()),
            std::max(kLeastSheetHeight, std::min(kSheetHeight, available.height() - kFrameAllowance))};
}

void SettingsView::fitScreen(const QRect& available)
{
    // A fixed size, so the user cannot resize the sheet.
    setFixedSize(sheetSize(available.size()));
}

void SettingsView::showEvent(QShowEvent* event)
{
    // Refitted on every showing, to the parent's screen when there is one.
    if (QWidget* host = parentWidget(); host != nullptr && host->screen() != nullptr) {
        fitScreen(host->screen()->availableGeometry());
    } else if (screen() != nullptr) {
        fitScreen(screen()->availableGeometry());
    }
    // A show sent by the window system, such as a restore from minimised, keeps what the user has
    // typed; only a show from the program reloads.
    if (!event->spontaneous()) {
        loadSettings();
    }
    QDialog::showEvent(event);
}

void SettingsView::loadSettings()
{
    // A fresh presentation: clear first, so that filling the second site's
    // fields always counts as a change and stores what they show.
    for (QLineEdit* field : {latField_, lonField_, altField_, gridField_, obs2LatField_,
                             obs2LonField_, obs2GridField_, hostField_, portField_, rateField_}) {
        field->clear();
    }

    latField_->setText(coordinateText(state_->obsLatitude()));
    lonField_->setText(coordinateText(state_->obsLongitude()));
    // Altitude in whole metres.
    altField_->setText(qs(formatFixed(state_->obsAltitude(), 0)));
    gridField_->setText(qs(state_->gridLocator()));
    obs2LatField_->setText(coordinateText(state_->obs2Latitude()));
    obs2LonField_->setText(coordinateText(state_->obs2Longitude()));
    // Empty for a stored position the locator cannot express.
    obs2GridField_->setText(qs(AppState::toMaidenhead(state_->obs2Latitude(), state_->obs2Longitude())));
    hostField_->setText(qs(state_->rigHost()));
    portField_->setText(QString::number(state_->rigPort()));
    rateField_->setText(qs(formatFixed(state_->dopplerUpdateHz(), 0)));
    // The TLE section fills its own controls.
    tleSources_->loadSettings();
    // Also drops the messages raised while the second site's fields were briefly empty.
    messages_.clear();
    showMessages();
    // Brings the immediate controls up to date as well.
    refreshFromState();
}

bool SettingsView::applySettings()
{
    // Every copy is read before anything is written: one that does not
    // read, or names no place on the globe or no port, is named in the
    // message line and nothing at all is stored, so no site the user never
    // typed reaches the passes and "Cancel" still leaves every setting as it
    // was. Coordinates the locator cannot express are refused like
    // unreadable text: they would otherwise drive pass prediction from
    // nowhere, and port 0 names no daemon at all.
    const std::string lat = ss(latField_->text());
    const std::string lon = ss(lonField_->text());
    const std::string alt = ss(altField_->text());
    const std::string port = ss(portField_->text());
    const std::string rate = ss(rateField_->text());
    const std::pair<MessageField, std::optional<std::string>> problems[] = {
        {MessageField::latitude, settings::coordinateProblem("Latitude", lat, 90.0)},
        {MessageField::longitude, settings::coordinateProblem("Longitude", lon, 180.0)},
        {MessageField::altitude, settings::numberProblem("Altitude", alt)},
        {MessageField::port, settings::portProblem(port)},
        {MessageField::rate, settings::rateProblem("Update Rate", rate)},
    };
    // Each line of the texts read here now tells what this "Apply" found;
    // what a grid or a second-site field said is about a text not read here
    // and stays as long as that text does.
    bool refused = false;
    for (const auto& [field, problem] : problems) {
        // Every field is checked even after the first failure, so each bad one gets its own line.
        refused = refused || problem.has_value();
        if (problem) {
            messages_[field] = *problem;
        } else {
            messages_.erase(field);
        }
    }
    showMessages();
    if (refused) {
        return false;
    }

    // No problem was found, so each read here gives a value.
    state_->setObsLatitude(*settings::readDecimal(lat));
    state_->setObsLongitude(*settings::readDecimal(lon));
    state_->setObsAltitude(*settings::readDecimal(alt));
    // The grid is derived from the stored coordinates, not from the grid field's text.
    state_->setGridLocator(AppState::toMaidenhead(state_->obsLatitude(), state_->obsLongitude()));
    state_->setRigHost(ss(hostField_->text()));
    state_->setRigPort(*settings::readInteger(port));
    state_->updateDopplerRate(*settings::readDecimal(rate));
    // Passes are recomputed for the site and settings just stored.
    state_->computeAllPasses();
    return true;
}

QString SettingsView::message() const
{
    // The text now shown, all lines joined.
    return messageLabel_->text();
}

void SettingsView::setMessage(MessageField field, const std::string& text)
{
    // An empty text removes the field's line.
    if (text.empty()) {
        messages_.erase(field);
    } else {
        messages_[field] = text;
    }
    showMessages();
}

void SettingsView::forgetMessageOnChange(QLineEdit* field, MessageField which)
{
    connect(field, &QLineEdit::textChanged, this, [this, which] {
        // Only rebuilds the label when this field has a line, not on every keystroke.
        if (messages_.contains(which)) {
            setMessage(which, {});
        }
    });
}

void SettingsView::showMessages()
{
    QString shown;
    for (const auto& [k, line] : messages_) {
        // One line per field, e.g. two problems show as two lines.
        shown += (shown.isEmpty() ? "" : "\n") + qs(line);
    }
    messageLabel_->setText(shown);
    // The label is hidden while there is nothing to say.
    messageLabel_->setVisible(!shown.isEmpty());
}

void SettingsView::done(int result)
{
    QDialog::done(result);
    // Reset so the next showing must see the flag set before a cleared flag can close it.
    flagSeenWhileShown_ = false;
    // Writes only when the flag is still set, so the state is left alone when it was already
    // cleared.
    if (state_->showSettings()) {
        state_->setShowSettings(false);
    }
}

// --- observer sites --------------------------------------------------------------------


void SettingsView::fromGrid()
{
    const std::string text = ss(gridField_->text());
    // Each press sets or clears the grid's message.
    setMessage(MessageField::grid, settings::locatorProblem("Grid", text).value_or(""));
    // fromMaidenhead is only asked for a valid locator; with no position the fields are left as
    // they are.
    const auto position = settings::isValidLocator(text) ? AppState::fromMaidenhead(text) : std::nullopt;
    if (!position) {
        return;
    }
    // Fills the fields only; they reach the state when Apply reads them.
    latField_->setText(coordinateText(position->first));
    lonField_->setText(coordinateText(position->second));
}

void SettingsView::fromGridSecondSite()
{
    const std::string text = ss(obs2GridField_->text());
    setMessage(MessageField::secondGrid, settings::locatorProblem("Second site grid", text).value_or(""));
    const auto position = settings::isValidLocator(text) ? AppState::fromMaidenhead(text) : std::nullopt;
    if (!position) {
        return;
    }
    // setText fires textChanged, so the edit handlers also validate and store these values.
    obs2LatField_->setText(coordinateText(position->first));
    obs2LonField_->setText(coordinateText(position->second));
    // Letters past the locator alphabet give positions off the globe; the
    // second site never stores one, so its locator can always be shown.
    if (settings::isUsableLatitude(position->first)) {
        state_->setObs2Latitude(position->first);
    }
    if (settings::isUsableLongitude(position->second)) {
        state_->setObs2Longitude(position->second);
    }
}

void SettingsView::secondLatitudeEdited(const QString& text)
{
    // Latitude is limited to 90 either way of zero.
    const auto problem = settings::coordinateProblem("Second site latitude", ss(text), 90.0);
    setMessage(MessageField::secondLatitude, problem.value_or(""));
    if (!problem) {
        // No problem means the text reads, so the value is present.
        state_->setObs2Latitude(*settings::readDecimal(ss(text)));
    }
}

void SettingsView::secondLongitudeEdited(const QString& text)
{
    // Longitude is limited to 180 either way of zero.
    const auto problem = settings::coordinateProblem("Second site longitude", ss(text), 180.0);
    setMessage(MessageField::secondLongitude, problem.value_or(""));
    if (!problem) {
        state_->setObs2Longitude(*settings::readDecimal(ss(text)));
    }
}

void SettingsView::requestLocation()
{
    // With no provider, or no fix, nothing changes.
    const auto fix = locationProvider_ ? locationProvider_() : std::nullopt;
    if (!fix) {
        return;
    }
    // Filled into the fields only; Apply stores them.
    latField_->setText(coordinateText(fix->latitude));
    lonField_->setText(coordinateText(fix->longitude));
    // A horizontal-only fix leaves the typed altitude alone rather than
    // writing "nan" into it.
    if (fix->altitudeMeters) {
        altField_->setText(qs(formatFixed(*fix->altitudeMeters, 0)));
    }
}

// --- following the state --------------------------------------------------------------

void SettingsView::scheduleRefresh()
{
    // Starting the running single-shot timer again only postpones it, so the refresh still comes
    // once.
    refreshTimer_->start();
}

void SettingsView::refreshFromState()
{
    // A cleared flag closes the dialog only after it was seen set while shown, so a showing begun
    // without the flag is not closed at once.
    if (isVisible()) {
        if (state_->showSettings()) {
            flagSeenWhileShown_ = true;
        } else if (flagSeenWhileShown_) {
            // Closed from elsewhere (the menu command toggles the flag).
            reject();
            return;
        }
    }

    // Left untouched when equal, so typing in the name is not disturbed.
    if (obsNameField_->text() != qs(state_->obsName())) {
        setTextQuietly(obsNameField_, qs(state_->obsName()));
    }
    setTextQuietly(obs2NameField_, qs(state_->obs2Name()));
    setCheckedQuietly(obs2EnabledToggle_, state_->obs2Enabled());
    setCheckedQuietly(autoConnectToggle_, state_->rigAutoConnect());
    setCheckedQuietly(forceClassicToggle_, state_->forceClassicRigctld());
    const bool centre = state_->satProtoRestPattern() == SatProtoRestPattern::transponderCenter;
    // Checking one button of the exclusive group unchecks the other.
    setCheckedQuietly(centre ? patternA_ : patternB_, true);

    tleSources_->refreshFromState();

    {
        // The blocker keeps a clamped slider position from being written back: a stored 45 shows
        // the slider at 30 but the read-out still says 45°.
        const QSignalBlocker blocker(minElevationSlider_);
        minElevationSlider_->setValue(
            sliderPosition(state_->minAutoTrackElevation(), kMinElevationLow, kMinElevationHigh));
    }
    // The read-out shows the stored value, not the slider's position.
    minElevationReadout_->setText(qs(formatFixed(state_->minAutoTrackElevation(), 0)) + QChar(0x00B0));
    setCheckedQuietly(bearingLineToggle_, state_->polarBearingLine());
    {
        const QSignalBlocker blocker(hoursSlider_);
        // Same for the hours: the slider is clamped to 2 to 48, the read-out gives the stored
        // value.
        hoursSlider_->setValue(sliderPosition(state_->timelineHoursVisible(), kHoursLow, kHoursHigh));
    }
    hoursReadout_->setText(qs(formatFixed(state_->timelineHoursVisible(), 0)) + "h");
}

} // namespace zelvane
