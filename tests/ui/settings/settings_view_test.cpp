/*
 * Tests of the settings sheet that drive its widgets by object name through the fixture's helpers
 * and then check both the shared state and the settings store. The sheet holds text copies of the
 * position, rig and rate settings, and only "Apply" writes them: the button, Return or
 * applySettings. Apply writes all of them or none, and Cancel or Escape drops them. Toggles,
 * sliders, site names and the second site's fields write at once and survive Cancel. Refused texts
 * each leave one line on the message line, in form order, until their text changes. Call open()
 * before reading any field, because showing the sheet is what fills them, and call settle() after
 * changing the state directly.
 */
#include "tests/ui/settings/settings_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <optional>

#include "tests/ui/shell/fit_check.h"
#include "ui/settings/disclosure_group.h"

namespace zelvane::test {
namespace {

// Numbers are shown in a fixed format: six decimals for latitude and longitude, and whole numbers
// for altitude, port and rate. The age label reads under a minute because the state is new.
TEST_F(SettingsViewTest, OpeningShowsTheDefaults)
{
    open();
    EXPECT_EQ(text("latitudeField"), "33.870000");
    EXPECT_EQ(text("longitudeField"), "-84.340000");
    EXPECT_EQ(text("altitudeField"), "300");
    EXPECT_EQ(text("gridField"), "EM73tu");
    EXPECT_EQ(text("obs2LatitudeField"), "0.000000");
    EXPECT_EQ(text("obs2LongitudeField"), "0.000000");
    // The second site starts at 0,0, and its locator text is derived from that position.
    EXPECT_EQ(text("obs2GridField"), "JJ00aa");
    EXPECT_EQ(text("hostField"), "localhost");
    EXPECT_EQ(text("portField"), "4532");
    EXPECT_EQ(text("updateRateField"), "10");
    EXPECT_EQ(text("obsNameField"), "Home");
    EXPECT_EQ(text("obs2NameField"), "Site 2");
    EXPECT_EQ(label("tleAgeLabel"), "TLE age: < 1m ago");
    EXPECT_EQ(child<QSlider>("minElevationSlider")->value(), 5);
    // The readout follows the slider's value and adds a degree sign.
    EXPECT_EQ(label("minElevationReadout"), "5\u00b0");
    EXPECT_FALSE(child<QAbstractButton>("bearingLineToggle")->isChecked());
    EXPECT_EQ(child<QSlider>("visibleHoursSlider")->value(), 12);
    EXPECT_EQ(label("visibleHoursReadout"), "12h");
    EXPECT_TRUE(child<QAbstractButton>("restPatternB")->isChecked());
}

// The label text is compared character for character, so any change to its wording must be made
// here too.
TEST_F(SettingsViewTest, RestPatternExplanationReadsAsWritten)
{
    open();
    EXPECT_EQ(label("restPatternExplanation"),
              "Pattern A: receiver parks at the spec-sheet centre; the bird's drift shows as the beacon's "
              "visible offset on the Corvesta waterfall. Cal / RIT / passband offset are STORED but NOT "
              "applied to rest_hz.\n"
              "Pattern B: receiver parks at the operator's chosen DL freq with transponder cal applied so "
              "the actual signal lands at the displayed centre. UL is computed via the same cal.");
}

// What "Apply" makes of typed text: every copy when all read, and nothing
// at all, the host included, when any one is refused; "Cancel" then leaves
// every setting as it was.
TEST_F(SettingsViewTest, ApplyWritesEverythingOrNothing)
{
    // A refused case sets written to false and leaves the want fields at zero, where they are
    // never read. In an accepted case the want values can differ from the typed text, for example
    // when the rate is held to its range.
    struct Case {
        const char* lat;
        const char* lon;
        const char* alt;
        const char* port;
        const char* rate;
        bool written;
        double wantLat = 0, wantLon = 0, wantAlt = 0;
        std::int64_t wantPort = 0;
        double wantRate = 0;
    };
    // A rate outside 1 to 50 is clamped rather than refused. For example, "200" gives 50,
    // "-Infinity" gives 1, and "1e-400" underflows to 0 and is then raised to 1. Latitude,
    // longitude, altitude and port are refused when out of range, and this includes infinities.
    // Exponents, hex floats and a leading plus are accepted, but commas, spaces and empty texts
    // are not. A port of 0 refuses the whole Apply even when every other field reads.
    const Case cases[] = {
        {"45.5", "-100.25", "1234", "4533", "20", true, 45.5, -100.25, 1234.0, 4533, 20.0},
        {"1e1", "0x1p4", "-12.5", "+4534", "2.4", true, 10.0, 16.0, -12.5, 4534, 2.4},
        {"-90", "180", "0", "1", "200", true, -90.0, 180.0, 0.0, 1, 50.0},
        // A rate that reads as infinity or not-a-number is held to the
        // rate's range like any other: not-a-number gives the fastest.
        {"45.5", "-100.25", "1234", "4533", "inf", true, 45.5, -100.25, 1234.0, 4533, 50.0},
        {"45.5", "-100.25", "1234", "4533", "-Infinity", true, 45.5, -100.25, 1234.0, 4533, 1.0},
        {"45.5", "-100.25", "1234", "4533", "nan", true, 45.5, -100.25, 1234.0, 4533, 50.0},
        {"45.5", "-100.25", "1234", "4533", "-NaN", true, 45.5, -100.25, 1234.0, 4533, 50.0},
        {"45.5", "-100.25", "1234", "4533", "0x1p4", true, 45.5, -100.25, 1234.0, 4533, 16.0},
        // Beyond a double's range a number reads as infinity or zero, and
        // the rate's range then applies.
        {"45.5", "-100.25", "1234", "4533", "1e999", true, 45.5, -100.25, 1234.0, 4533, 50.0},
        {"45.5", "-100.25", "1234", "4533", "1e-400", true, 45.5, -100.25, 1234.0, 4533, 1.0},
        {"45.5", "-100.25", "1234", "4533", "-1e999", true, 45.5, -100.25, 1234.0, 4533, 1.0},
        {"45.5", "-100.25", "1234", "4533", "0x1p99999", true, 45.5, -100.25, 1234.0, 4533, 50.0},
        {"1e-400", "-1E-400", "1e-400", "4533", "1e999", true, 0.0, 0.0, 0.0, 4533, 50.0},
        // One refused field among readable ones.
        {"95", "-100.25", "1234", "4533", "20", false},
        {"45,5", "-100.25", "1234", "4533", "20", false},
        {"45.5", "-100.25", "1234", "0", "20", false},
        {"45.5", "-100.25", "inf", "4533", "20", false},
        {"45.5", "-100.25", "1234", "4533", "20,0", false},
        {"-90", "180", "0", "0", "inf", false},
        {"12", "13", "14", "45.32", "0.5", false},
        // Several or all refused.
        {"45,5", " -100.25", "1234 ", "4533 ", "20,0", false},
        {"", "", "", "", "", false},
        {"91", "-180.5", "inf", "70000", "nan", false},
        {"nan", "-INF", "NaN", "-1", "0", false},
        {"1e999", "-100.25", "1234", "4533", "20", false},
        {"45.5", "-1e999", "1234", "4533", "20", false},
        {"45.5", "-100.25", "1e999", "4533", "20", false},
        {"45.5", "-100.25", "-inf", "4533", "20", false},
    };
    for (const auto& c : cases) {
        // The five texts are joined so that a failing case names its own inputs.
        SCOPED_TRACE(std::string(c.lat) + " | " + c.lon + " | " + c.alt + " | " + c.port + " | " + c.rate);
        // Every case starts from the same values, because an earlier accepted case will have
        // changed them. The grid is set to "stale" so that a recomputed locator shows up.
        state->setObsLatitude(33.0);
        state->setObsLongitude(-84.0);
        state->setObsAltitude(300.0);
        state->setRigHost("localhost");
        state->setRigPort(4532);
        state->setDopplerUpdateHz(10.0);
        state->setGridLocator("stale");
        // An empty status lets the test see whether Apply started a pass computation.
        state->setStatusMessage("");
        // Reopening refills the copies from the state that was just reset.
        open();
        setText("latitudeField", c.lat);
        setText("longitudeField", c.lon);
        setText("altitudeField", c.alt);
        // The host is always typed differently from the stored one, so a refused case that wrote
        // it anyway would be caught.
        setText("hostField", "rig.example");
        setText("portField", c.port);
        setText("updateRateField", c.rate);
        click("applyButton");

        // Both the state and the store are checked, so a partial write to either one fails the
        // case.
        const auto expectUnchanged = [&] {
            EXPECT_DOUBLE_EQ(state->obsLatitude(), 33.0);
            EXPECT_DOUBLE_EQ(state->obsLongitude(), -84.0);
            EXPECT_DOUBLE_EQ(state->obsAltitude(), 300.0);
            EXPECT_EQ(state->rigHost(), "localhost");
            EXPECT_EQ(state->rigPort(), 4532);
            EXPECT_DOUBLE_EQ(state->dopplerUpdateHz(), 10.0);
            EXPECT_EQ(state->gridLocator(), "stale");
            EXPECT_EQ(state->statusMessage(), "") << "no passes recomputed for a site never typed";
            EXPECT_EQ(store().doubleValue("obsLat"), 33.0);
            EXPECT_EQ(store().doubleValue("obsLon"), -84.0);
            EXPECT_EQ(store().stringValue("rigHost"), "localhost");
            EXPECT_EQ(store().intValue("rigPort"), 4532);
        };
        // A refused Apply keeps the sheet open with a message, and a following Cancel must not
        // write anything either.
        if (!c.written) {
            EXPECT_TRUE(view->isVisible()) << "the sheet stays open";
            EXPECT_FALSE(view->message().isEmpty());
            expectUnchanged();
            click("cancelButton");
            EXPECT_FALSE(view->isVisible());
            expectUnchanged();
            // Cancel has already closed the sheet, so the accepted-case checks are skipped.
            continue;
        }
        // An accepted Apply closes the sheet.
        EXPECT_FALSE(view->isVisible());
        EXPECT_DOUBLE_EQ(state->obsLatitude(), c.wantLat);
        EXPECT_DOUBLE_EQ(state->obsLongitude(), c.wantLon);
        EXPECT_DOUBLE_EQ(state->obsAltitude(), c.wantAlt);
        EXPECT_EQ(state->rigHost(), "rig.example");
        EXPECT_EQ(state->rigPort(), c.wantPort);
        EXPECT_DOUBLE_EQ(state->dopplerUpdateHz(), c.wantRate);
        // The locator follows the position, and the passes are recomputed.
        EXPECT_EQ(state->gridLocator(), AppState::toMaidenhead(state->obsLatitude(), state->obsLongitude()));
        // The count in the status is 0 because this state holds no satellites.
        EXPECT_EQ(state->statusMessage(), "Computing passes for 0 satellites...");
        // Written values are saved at once.
        EXPECT_EQ(store().doubleValue("obsLat"), state->obsLatitude());
        EXPECT_EQ(store().intValue("rigPort"), state->rigPort());
        // The computation ends before the next case looks at the status.
        EXPECT_TRUE(waitUntil([&] { return state->statusMessage() != "Computing passes for 0 satellites..."; },
                              std::chrono::seconds(20)));
        // The sheet is hidden so the next open() shows it again and refills every copy.
        view->hide();
    }
}

// Unlike the numeric fields, the host is taken verbatim: surrounding spaces are kept, and an empty
// host is both accepted and saved.
TEST_F(SettingsViewTest, ApplyTakesTheHostAsTypedEvenEmpty)
{
    open();
    setText("hostField", " rig.local ");
    // applySettings runs the same path as the button without a click, and it returns whether every
    // text was read.
    view->applySettings();
    EXPECT_EQ(state->rigHost(), " rig.local ");
    setText("hostField", "");
    view->applySettings();
    EXPECT_EQ(state->rigHost(), "");
    EXPECT_EQ(store().stringValue("rigHost"), "");
}

// Apply with no edits writes back the rounded text that was displayed. 45.12345678 is shown as
// "45.123457", 300.6 as "301" and 2.4 as "2", and those are the values written.
TEST_F(SettingsViewTest, ApplyWithoutEditsRoundsToWhatWasShown)
{
    state->setObsLatitude(45.12345678);
    state->setObsAltitude(300.6);
    state->updateDopplerRate(2.4);
    open();
    EXPECT_EQ(text("updateRateField"), "2");
    view->applySettings();
    EXPECT_DOUBLE_EQ(state->obsLatitude(), 45.123457);
    EXPECT_DOUBLE_EQ(state->obsAltitude(), 301.0);
    EXPECT_DOUBLE_EQ(state->dopplerUpdateHz(), 2.0);

    // A copy is not refreshed while the sheet is open, so the sheet is hidden and reopened before
    // the new latitude can appear as "45.500000".
    state->setObsLatitude(45.5);
    view->hide();
    open();
    EXPECT_EQ(text("latitudeField"), "45.500000");
}

// Both Cancel and Apply clear the showSettings flag as well as hiding the sheet.
TEST_F(SettingsViewTest, ApplyButtonAppliesAndCancelDiscards)
{
    state->setShowSettings(true);
    open();
    setText("latitudeField", "10");
    click("cancelButton");
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(state->showSettings());
    // 33.87 is the default latitude, left untouched by the Cancel.
    EXPECT_DOUBLE_EQ(state->obsLatitude(), 33.87);

    state->setShowSettings(true);
    open();
    EXPECT_EQ(text("latitudeField"), "33.870000"); // the typed copy is gone
    setText("latitudeField", "10");
    click("applyButton");
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(state->showSettings());
    EXPECT_DOUBLE_EQ(state->obsLatitude(), 10.0);
}

// Inside a focused line edit, Escape behaves like Cancel and Return like Apply.
TEST_F(SettingsViewTest, ReturnAppliesAndEscapeCancels)
{
    open();
    auto* lat = field("latitudeField");
    lat->setFocus();
    // setText changes only the copy. The key that follows decides whether it is dropped or
    // written.
    lat->setText("11");
    QTest::keyClick(lat, Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
    EXPECT_DOUBLE_EQ(state->obsLatitude(), 33.87);

    open();
    lat->setFocus();
    lat->setText("12");
    QTest::keyClick(lat, Qt::Key_Return);
    EXPECT_FALSE(view->isVisible());
    EXPECT_DOUBLE_EQ(state->obsLatitude(), 12.0);
}

// The sheet watches the showSettings flag, and the hide only happens once settle() has run the
// queued events.
TEST_F(SettingsViewTest, ClearingTheFlagElsewhereClosesTheSheet)
{
    state->setShowSettings(true);
    open();
    ASSERT_TRUE(view->isVisible());
    state->setShowSettings(false);
    settle();
    EXPECT_FALSE(view->isVisible());
}

// "From Grid" fills only the latitude and longitude copies, leaving the state and the altitude
// copy alone. Four characters give the centre of the square, so "EM73" gives 33.5 and -85. A fifth
// character is ignored, and anything after the sixth is ignored too. Lowercase is accepted.
// "EM73t1" is refused because the sixth character is not a letter. "ZZ" lies beyond the letters a
// field may use.
TEST_F(SettingsViewTest, FromGridFillsTheFirstSiteCopiesOnly)
{
    struct Case {
        const char* grid;
        const char* lat; // nullptr: unchanged
        const char* lon;
    };
    const Case cases[] = {
        {"EM73", "33.500000", "-85.000000"},
        {"em73", "33.500000", "-85.000000"},
        {"FN31pr", "41.729167", "-72.708333"},
        // Five characters: the square's centre; after the sixth: ignored.
        {"EM73p", "33.500000", "-85.000000"},
        {"EM73tu1", "33.854167", "-84.375000"},
        {"FN31pr12", "41.729167", "-72.708333"},
        // No position, or a position off the globe: refused with a
        // message, nothing filled.
        {"EM73t1", nullptr, nullptr},
        {"ZZ00", nullptr, nullptr},
        {"ZZ99zz", nullptr, nullptr},
        {"EM7", nullptr, nullptr},
        {"EMx3", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid);
        open();
        setText("altitudeField", "123");
        setText("gridField", c.grid);
        click("fromGridButton");
        // A null means the fields keep the values shown at opening, because each case reopens the
        // sheet.
        EXPECT_EQ(text("latitudeField"), c.lat ? c.lat : "33.870000");
        EXPECT_EQ(text("longitudeField"), c.lon ? c.lon : "-84.340000");
        EXPECT_EQ(text("altitudeField"), "123");
        EXPECT_DOUBLE_EQ(state->obsLatitude(), 33.87);
        // The message is empty exactly when the fields were filled, and a refusal begins with
        // "Grid ".
        EXPECT_EQ(view->message().isEmpty(), c.lat != nullptr) << view->message().toStdString();
        if (c.lat == nullptr) {
            EXPECT_TRUE(view->message().startsWith("Grid ")) << view->message().toStdString();
        }
        // Hiding makes the next open() refill the copies, discarding this case's edits.
        view->hide();
    }
}

// Typed grid text alone moves nothing and is not saved. After reopening, the locator shown is
// still the one for the unchanged position.
TEST_F(SettingsViewTest, GridTextAloneHasNoEffectAtApply)
{
    open();
    setText("gridField", "FN31pr");
    view->applySettings();
    EXPECT_DOUBLE_EQ(state->obsLatitude(), 33.87);
    view->hide();
    open();
    EXPECT_EQ(text("gridField"), "EM73tu");
}

// Unlike the first site, the second site's "From Grid" writes to the state and the store at once,
// so a Cancel keeps the new position.
TEST_F(SettingsViewTest, SecondSiteFromGridStoresAtOnceAndSurvivesCancel)
{
    open();
    setText("obs2GridField", "FN31pr");
    click("obs2FromGridButton");
    EXPECT_EQ(text("obs2LatitudeField"), "41.729167");
    EXPECT_EQ(text("obs2LongitudeField"), "-72.708333");
    // "FN31pr" decodes to 41 + 35/48 and -(72 + 17/24), which are shown rounded as 41.729167 and
    // -72.708333.
    EXPECT_NEAR(state->obs2Latitude(), 41.0 + 35.0 / 48.0, 1e-6);
    EXPECT_NEAR(state->obs2Longitude(), -(72.0 + 17.0 / 24.0), 1e-6);
    click("cancelButton");
    EXPECT_NEAR(state->obs2Latitude(), 41.729167, 1e-6);
    // doubleValue returns an optional, so a missing key would read as 0 and fail the check.
    EXPECT_NEAR(store().doubleValue("obs2Lat").value_or(0), 41.729167, 1e-6);
}

// The second site refuses an off-globe grid or text as soon as it is entered. Its fields and state
// stay at 0 and a message names the text. A readable text is stored and removes that line.
TEST_F(SettingsViewTest, SecondSiteNeverStoresAPositionOffTheGlobe)
{
    open();
    setText("obs2GridField", "ZZ00");
    click("obs2FromGridButton");
    EXPECT_EQ(text("obs2LatitudeField"), "0.000000");
    EXPECT_EQ(view->message().toStdString(),
              "Second site grid \u201CZZ00\u201D is off the globe (fields run from A to R, subsquares from a to x)");
    EXPECT_DOUBLE_EQ(state->obs2Latitude(), 0.0);
    EXPECT_DOUBLE_EQ(state->obs2Longitude(), 0.0);
    // A setText on a second-site field triggers the same live store as typing.
    setText("obs2LongitudeField", "inf");
    EXPECT_DOUBLE_EQ(state->obs2Longitude(), 0.0);
    EXPECT_TRUE(view->message().contains("Second site longitude \u201Cinf\u201D is off the globe"))
        << view->message().toStdString();
    setText("obs2LongitudeField", "12.5");
    EXPECT_DOUBLE_EQ(state->obs2Longitude(), 12.5);
    EXPECT_FALSE(view->message().contains("longitude"));
}

// Texts "Apply" cannot take: the sheet stays open, the message line says
// which field and why, nothing is written, and a later "Apply" with
// every text readable closes the sheet and clears the message.
TEST_F(SettingsViewTest, ApplyNamesEveryTextItCannotTakeAndKeepsTheSheetOpen)
{
    // Each case makes one field unreadable while latitude holds a readable new value. If Apply
    // wrote anything, latitude would become 52.25.
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    // A message gives the field's label, the text in curly quotes and the reason, adding a hint
    // for a comma or a space. For latitude and longitude, an infinity is "off the globe" while a
    // not-a-number is "must be a finite number". For altitude, any infinity is "must be a finite
    // number", and "1e999m" does not read at all.
    const Case cases[] = {
        {"latitudeField", "52,5",
         "Latitude \u201C52,5\u201D does not read as a number (use a point, not a comma)"},
        {"longitudeField", "13,4",
         "Longitude \u201C13,4\u201D does not read as a number (use a point, not a comma)"},
        {"latitudeField", " 52.5", "Latitude \u201C 52.5\u201D does not read as a number (no spaces)"},
        {"latitudeField", "170.06", "Latitude \u201C170.06\u201D is off the globe (-90 to 90)"},
        {"longitudeField", "340.13", "Longitude \u201C340.13\u201D is off the globe (-180 to 180)"},
        // Texts that read, but as no value the field can take.
        {"latitudeField", "nan", "Latitude \u201Cnan\u201D must be a finite number (-90 to 90)"},
        {"latitudeField", "1e999", "Latitude \u201C1e999\u201D is off the globe (-90 to 90)"},
        {"longitudeField", "-inf", "Longitude \u201C-inf\u201D is off the globe (-180 to 180)"},
        {"longitudeField", "NaN", "Longitude \u201CNaN\u201D must be a finite number (-180 to 180)"},
        {"altitudeField", "", "Altitude is empty"},
        {"altitudeField", "inf", "Altitude \u201Cinf\u201D must be a finite number"},
        {"altitudeField", "-inf", "Altitude \u201C-inf\u201D must be a finite number"},
        {"altitudeField", "1e999", "Altitude \u201C1e999\u201D must be a finite number"},
        {"altitudeField", "nan", "Altitude \u201Cnan\u201D must be a finite number"},
        {"altitudeField", "1e999m", "Altitude \u201C1e999m\u201D does not read as a number"},
        {"portField", "0", "Port \u201C0\u201D is not a port number (1 to 65535)"},
        {"portField", "65536", "Port \u201C65536\u201D is not a port number (1 to 65535)"},
        {"portField", "45.32", "Port \u201C45.32\u201D is not a port number (1 to 65535)"},
        {"updateRateField", "20,0",
         "Update Rate \u201C20,0\u201D does not read as a number (use a point, not a comma)"},
        {"updateRateField", "fast", "Update Rate \u201C""fast\u201D does not read as a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.text);
        // The port is reset so that every case checks it against the same known value.
        state->setRigPort(4532);
        open();
        setText("latitudeField", "52.25");
        setText(c.field, c.text);
        click("applyButton");
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->message().toStdString(), c.message);
        // isVisibleTo checks the message label within the sheet, whatever the sheet's own
        // visibility is.
        EXPECT_TRUE(child<QLabel>("settingsMessage")->isVisibleTo(view.get()));
        EXPECT_DOUBLE_EQ(state->obsLatitude(), 33.87) << "nothing is written";
        EXPECT_EQ(state->rigPort(), 4532);
        EXPECT_EQ(store().intValue("rigPort"), 4532);
        // The sheet is hidden so each case opens with fresh copies.
        view->hide();
    }

    // Two at once are both named; mending them lets "Apply" close the sheet.
    open();
    // Two refused fields give two lines, latitude before port, following the form's order.
    setText("latitudeField", "52,5");
    setText("portField", "0");
    click("applyButton");
    EXPECT_EQ(view->message().toStdString(),
              "Latitude \u201C52,5\u201D does not read as a number (use a point, not a comma)\n"
              "Port \u201C0\u201D is not a port number (1 to 65535)");
    setText("latitudeField", "52.5");
    setText("portField", "4533");
    click("applyButton");
    EXPECT_FALSE(view->isVisible());
    EXPECT_DOUBLE_EQ(state->obsLatitude(), 52.5);
    EXPECT_EQ(state->rigPort(), 4533);
    // After a successful Apply, reopening shows an empty message with its label hidden.
    open();
    EXPECT_TRUE(view->message().isEmpty());
    EXPECT_FALSE(child<QLabel>("settingsMessage")->isVisibleTo(view.get()));
}

// Each line of the message line belongs to the field it names: "Apply"
// replaces the lines of the texts it reads and leaves those of the grids
// and the second site, which stay while their texts do.
TEST_F(SettingsViewTest, ApplyReplacesOnlyTheLinesOfTheTextsItReads)
{
    // A grid's refusal line belongs to that grid's text, as does each second-site line.
    const std::string gridOffTheGlobe =
        "Grid \u201CZZ99\u201D is off the globe (fields run from A to R, subsquares from a to x)";
    const std::string secondGridOffTheGlobe =
        "Second site grid \u201CZZ00\u201D is off the globe (fields run from A to R, subsquares from a to x)";
    const std::string secondLatitude = "Second site latitude \u201C95\u201D is off the globe (-90 to 90)";
    open();
    setText("gridField", "ZZ99");
    // A refused grid leaves its line until the grid text itself changes. Just typing new text
    // removes it, without clicking "From Grid" again.
    click("fromGridButton");
    EXPECT_EQ(view->message().toStdString(), gridOffTheGlobe);
    setText("gridField", "BP51bf");
    EXPECT_TRUE(view->message().isEmpty()) << view->message().toStdString();

    // A second-site text is refused as it is typed, with no Apply needed.
    setText("obs2LatitudeField", "95");
    EXPECT_EQ(view->message().toStdString(), secondLatitude);
    setText("latitudeField", "95");
    // Apply adds its own latitude line ahead of the second-site line that was already there, and
    // the sheet stays open.
    click("applyButton");
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->message().toStdString(),
              "Latitude \u201C95\u201D is off the globe (-90 to 90)\n" + secondLatitude);

    // The grids told too, then an "Apply" with three more texts it cannot
    // take: its four lines, and the three it does not read, in the form's
    // order.
    setText("gridField", "ZZ99");
    click("fromGridButton");
    setText("obs2GridField", "ZZ00");
    click("obs2FromGridButton");
    setText("longitudeField", "200");
    setText("altitudeField", "high");
    setText("portField", "0");
    // The seven lines follow the form's order: the three Apply lines, then the grid and both
    // second-site lines, then the port, which Apply also reads.
    click("applyButton");
    EXPECT_EQ(view->message().toStdString(),
              "Latitude \u201C95\u201D is off the globe (-90 to 90)\n"
              "Longitude \u201C200\u201D is off the globe (-180 to 180)\n"
              "Altitude \u201Chigh\u201D does not read as a number\n" +
                  gridOffTheGlobe + "\n" + secondLatitude + "\n" + secondGridOffTheGlobe +
                  "\n"
                  "Port \u201C0\u201D is not a port number (1 to 65535)");
    // Four refused texts still mean nothing is written.
    EXPECT_DOUBLE_EQ(state->obsLatitude(), 33.87);

    // An "Apply" that takes what it reads no longer names those texts.
    for (const char* name : {"latitudeField", "longitudeField", "altitudeField"}) {
        setText(name, "12");
    }
    setText("portField", "4533");
    // All four Apply texts read, so it succeeds and drops their lines. The grid and second-site
    // lines remain because their texts are unchanged.
    EXPECT_TRUE(view->applySettings());
    EXPECT_EQ(view->message().toStdString(),
              gridOffTheGlobe + "\n" + secondLatitude + "\n" + secondGridOffTheGlobe);
}

// A line goes as soon as its field holds another text, typed or filled in
// by "From Grid"; the lines of the fields that kept their texts stay.
TEST_F(SettingsViewTest, AFieldsLineGoesWhenItsTextChanges)
{
    // Two refused fields are set up so that each one's line can be seen going away on its own.
    const std::string latitude = "Latitude \u201C95\u201D is off the globe (-90 to 90)";
    const std::string altitude = "Altitude \u201Chigh\u201D does not read as a number";
    open();
    setText("latitudeField", "95");
    setText("altitudeField", "high");
    click("applyButton");
    EXPECT_EQ(view->message().toStdString(), latitude + "\n" + altitude);

    // "From Grid" fills the latitude and the longitude, never the altitude.
    setText("gridField", "JO62");
    // "JO62" fills latitude with 52.5. That changes latitude's text, so its line goes and the
    // altitude line stays.
    click("fromGridButton");
    EXPECT_EQ(text("latitudeField"), "52.500000");
    EXPECT_EQ(view->message().toStdString(), altitude);

    // Typed, a key at a time: the first key is a new text already.
    setText("latitudeField", "95");
    // Apply is run again to bring the latitude line back before testing keystrokes.
    click("applyButton");
    EXPECT_EQ(view->message().toStdString(), latitude + "\n" + altitude);
    QLineEdit* lat = field("latitudeField");
    lat->setFocus();
    // The cursor moves to the end without selecting, so Backspace removes one character, turning
    // "95" into "9".
    lat->end(false);
    QTest::keyClick(lat, Qt::Key_Backspace);
    EXPECT_EQ(view->message().toStdString(), altitude);
    // A single key typed into altitude removes its line, which empties the message and hides its
    // label.
    QTest::keyClicks(field("altitudeField"), "x");
    EXPECT_TRUE(view->message().isEmpty()) << view->message().toStdString();
    EXPECT_FALSE(child<QLabel>("settingsMessage")->isVisibleTo(view.get()));
}

// Each keystroke in a second-site field stores the text if it reads. "-" and "-3,5" do not read,
// so the last stored value, 0 and then -3, stays.
TEST_F(SettingsViewTest, SecondSiteTypingStoresEachReadableText)
{
    open();
    auto* lat = field("obs2LatitudeField");
    lat->clear();
    EXPECT_DOUBLE_EQ(state->obs2Latitude(), 0.0);
    lat->setFocus();
    QTest::keyClicks(lat, "-");
    EXPECT_DOUBLE_EQ(state->obs2Latitude(), 0.0);
    QTest::keyClicks(lat, "3");
    EXPECT_DOUBLE_EQ(state->obs2Latitude(), -3.0);
    QTest::keyClicks(lat, ",5");
    EXPECT_DOUBLE_EQ(state->obs2Latitude(), -3.0);
}

// Opening stores the second site as shown: 12.3456789 is displayed as "12.345679", and that
// rounded value becomes the state.
TEST_F(SettingsViewTest, OpeningStoresTheSecondSiteAsShown)
{
    state->setObs2Latitude(12.3456789);
    open();
    EXPECT_DOUBLE_EQ(state->obs2Latitude(), 12.345679);
}

// The injected provider stands in for location lookup. A fix fills only the copies, with an
// altitude of 45.6 shown rounded as "46".
TEST_F(SettingsViewTest, UseMyLocationFillsTheCopiesOnly)
{
    open();
    view->setLocationProvider([] {
        return std::optional<platform::LocationFix>(platform::LocationFix{51.4778, -0.0014, 45.6});
    });
    click("useMyLocationButton");
    EXPECT_EQ(text("latitudeField"), "51.477800");
    EXPECT_EQ(text("longitudeField"), "-0.001400");
    EXPECT_EQ(text("altitudeField"), "46");
    click("cancelButton");
    EXPECT_DOUBLE_EQ(state->obsLatitude(), 33.87);

    // A fix without altitude keeps the typed one; no fix changes nothing.
    open();
    setText("altitudeField", "77");
    view->setLocationProvider([] {
        return std::optional<platform::LocationFix>(platform::LocationFix{10.0, 20.0, std::nullopt});
    });
    click("useMyLocationButton");
    EXPECT_EQ(text("latitudeField"), "10.000000");
    EXPECT_EQ(text("altitudeField"), "77");
    // An empty optional means no fix, so the typed latitude "1" is kept.
    view->setLocationProvider([] { return std::optional<platform::LocationFix>(); });
    setText("latitudeField", "1");
    click("useMyLocationButton");
    EXPECT_EQ(text("latitudeField"), "1");
}

// With no provider set, the sheet uses the platform's location service. This test expects it to
// return no fix here.
TEST_F(SettingsViewTest, UseMyLocationWithThePlatformServiceChangesNothingWithoutAFix)
{
    open();
    click("useMyLocationButton");
    EXPECT_EQ(text("latitudeField"), "33.870000");
    EXPECT_EQ(text("altitudeField"), "300");
}

// Each of these controls writes the state as soon as it changes, with no Apply.
TEST_F(SettingsViewTest, LiveControlsChangeTheStateAtOnceAndCancelKeepsThem)
{
    open();
    click("obs2EnabledToggle");
    EXPECT_TRUE(state->obs2Enabled());
    click("autoConnectToggle");
    EXPECT_TRUE(state->rigAutoConnect());
    click("forceClassicToggle");
    EXPECT_TRUE(state->forceClassicRigctld());
    click("bearingLineToggle");
    EXPECT_TRUE(state->polarBearingLine());
    click("restPatternA");
    EXPECT_EQ(state->satProtoRestPattern(), SatProtoRestPattern::transponderCenter);
    // setValue emits the same change signal that a drag would.
    child<QSlider>("minElevationSlider")->setValue(30);
    EXPECT_DOUBLE_EQ(state->minAutoTrackElevation(), 30.0);
    child<QSlider>("visibleHoursSlider")->setValue(48);
    EXPECT_DOUBLE_EQ(state->timelineHoursVisible(), 48.0);

    // With all text selected, Backspace empties the name, and the empty name is stored at once.
    auto* name = field("obsNameField");
    name->selectAll();
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(state->obsName(), "");
    QTest::keyClicks(name, "Shack");
    EXPECT_EQ(state->obsName(), "Shack");
    auto* name2 = field("obs2NameField");
    // The selection is typed over, so the name becomes exactly "Club".
    name2->selectAll();
    name2->setFocus();
    QTest::keyClicks(name2, "Club");
    EXPECT_EQ(state->obs2Name(), "Club");

    click("cancelButton");
    // Queued work is run before the store is read back.
    settle();
    EXPECT_TRUE(state->obs2Enabled());
    EXPECT_TRUE(state->rigAutoConnect());
    EXPECT_TRUE(state->forceClassicRigctld());
    EXPECT_TRUE(state->polarBearingLine());
    // The rest pattern is saved under the enumerator's own name, as text.
    EXPECT_EQ(store().stringValue("satProtoRestPattern"), "transponderCenter");
    EXPECT_EQ(store().doubleValue("minAutoTrackElevation"), 30.0);
    EXPECT_EQ(store().doubleValue("timelineHours"), 48.0);
    EXPECT_EQ(store().stringValue("obsName"), "Shack");
    EXPECT_EQ(store().stringValue("obs2Name"), "Club");
}

// A pasted text longer than a field's limit is cut there: a site name at
// 100 characters, a host at 253.
TEST_F(SettingsViewTest, NameAndHostFieldsTakeNoMoreThanTheirLimit)
{
    // Each field is given far more text than its limit allows, so the cut falls at the limit
    // itself.
    const struct {
        const char* field;
        int limit;
    } cases[] = {{"obsNameField", 100}, {"obs2NameField", 100}, {"hostField", 253}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        auto* edit = field(c.field);
        edit->selectAll();
        edit->setFocus();
        // 300000 characters, far beyond either limit.
        QApplication::clipboard()->setText(QString(300000, QLatin1Char('n')));
        edit->paste();
        EXPECT_EQ(edit->text().size(), c.limit);
    }
    // The cut names are stored as they are. The host is not checked in the state because Apply is
    // never clicked.
    EXPECT_EQ(state->obsName(), std::string(100, 'n'));
    EXPECT_EQ(state->obs2Name(), std::string(100, 'n'));
}

// The limit counts characters as the state does: a name of characters
// outside the Basic Multilingual Plane (two UTF-16 units each) takes as many
// as any other, and none is cut in half.
TEST_F(SettingsViewTest, TheNameLimitCountsCharactersNotUtf16Units)
{
    // A single character outside the Basic Multilingual Plane, which takes two UTF-16 units.
    const QString satellite = QString::fromUtf8("\U0001F6F0");
    const struct {
        QString pasted;
        QString kept;
    } cases[] = {
        {satellite.repeated(150), satellite.repeated(100)},
        {QString(99, QLatin1Char('a')) + satellite.repeated(2), QString(99, QLatin1Char('a')) + satellite},
        {QString(199, QLatin1Char('a')) + satellite, QString(100, QLatin1Char('a'))},
    };
    open();
    auto* edit = field("obsNameField");
    edit->setFocus();
    for (const auto& c : cases) {
        edit->selectAll();
        QApplication::clipboard()->setText(c.pasted);
        edit->paste();
        EXPECT_EQ(edit->text(), c.kept);
        // The state receives the same cut text, converted to UTF-8.
        EXPECT_EQ(state->obsName(), c.kept.toStdString());
    }
}

// Sliders, toggles, readouts and names follow changes to the state once settle() has run the
// queued refreshes.
TEST_F(SettingsViewTest, ControlsFollowChangesMadeElsewhere)
{
    open();
    state->setTimelineHoursVisible(7.0);
    state->setMinAutoTrackElevation(0.0);
    state->setPolarBearingLine(true);
    state->setSatProtoRestPattern(SatProtoRestPattern::transponderCenter);
    state->setObsName("Portable");
    settle();
    EXPECT_EQ(child<QSlider>("visibleHoursSlider")->value(), 7);
    EXPECT_EQ(label("visibleHoursReadout"), "7h");
    EXPECT_EQ(label("minElevationReadout"), "0\u00b0");
    EXPECT_TRUE(child<QAbstractButton>("bearingLineToggle")->isChecked());
    EXPECT_TRUE(child<QAbstractButton>("restPatternA")->isChecked());
    EXPECT_EQ(text("obsNameField"), "Portable");
    // The text copies are not refreshed while the sheet is open.
    state->setObsLatitude(1.0);
    settle();
    EXPECT_EQ(text("latitudeField"), "33.870000");
}

// A preset button fills only the rate copy. The rate is written only by a later Apply.
TEST_F(SettingsViewTest, RatePresetFillsTheFieldOnly)
{
    open();
    click("dopplerPreset20");
    EXPECT_EQ(text("updateRateField"), "20");
    EXPECT_DOUBLE_EQ(state->dopplerUpdateHz(), 10.0);
    click("cancelButton");
    EXPECT_DOUBLE_EQ(state->dopplerUpdateHz(), 10.0);
    open();
    click("dopplerPreset20");
    click("applyButton");
    EXPECT_DOUBLE_EQ(state->dopplerUpdateHz(), 20.0);
}

// The colour changes at one day and at three days. 86399 s is one second short of a day, 86400 s
// is exactly one day, and 259200 s is three days.
TEST_F(SettingsViewTest, AgeTextTakesTheAgeColour)
{
    open();
    struct Case {
        double age;
        QColor colour;
    };
    const Case cases[] = {
        {86399.0, QColor(0x34, 0xC7, 0x59)},
        {86400.0, QColor(0xFF, 0xCC, 0x00)},
        {259200.0, QColor(0xFF, 0x3B, 0x30)},
    };
    for (const auto& c : cases) {
        state->setTleAge(c.age);
        settle();
        // The colour is read from the label's WindowText palette role.
        EXPECT_EQ(child<QLabel>("tleAgeLabel")->palette().color(QPalette::WindowText), c.colour) << c.age;
    }
    // 259200 s is three times 86400, so the label shows "3d".
    EXPECT_EQ(label("tleAgeLabel"), "TLE age: 3d ago");
}

// The sheet keeps 520 by 760 where the screen has room; on a laptop's
// 1366 by 768 it is as tall as the screen allows, its form scrolls and
// "Apply" and "Cancel" stay in view, with either font family.
TEST_F(SettingsViewTest, SheetFitsALaptopScreenWithItsButtonsInView)
{
    // As these pairs show, the width is at most 520 and no wider than the screen. The height is at
    // most 760 and 40 less than the screen, with a floor of 320. So 768 gives 728, 600 gives 560,
    // and 200 gives 320.
    EXPECT_EQ(SettingsView::sheetSize(QSize(1920, 1080)), QSize(520, 760));
    EXPECT_EQ(SettingsView::sheetSize(QSize(1366, 800)), QSize(520, 760));
    EXPECT_EQ(SettingsView::sheetSize(QSize(1366, 768)), QSize(520, 728));
    EXPECT_EQ(SettingsView::sheetSize(QSize(1024, 600)), QSize(520, 560));
    EXPECT_EQ(SettingsView::sheetSize(QSize(480, 200)), QSize(480, 320));

    // GTEST_SKIP ends the whole test, so a missing first family also skips the check for the
    // second.
    for (const FontFamilies& families : {kDejaVu, kNoto}) {
        SCOPED_TRACE(families.name);
        UseFontFamilies use(families);
        if (!use.available()) {
            GTEST_SKIP() << families.fixed << " is not installed (scripts/install-deps)";
        }
        // A separate sheet over the same state, so the fixture's view plays no part.
        SettingsView sheet(state);
        sheet.show();
        // Fitting to a 1366 by 768 screen should give 520 by 728, as sheetSize gives above.
        sheet.fitScreen(QRect(0, 0, 1366, 768));
        settle();
        // Every group open: the longest form.
        for (auto* group : sheet.findChildren<DisclosureGroup*>()) {
            group->setExpanded(true);
        }
        settle();
        // Rendering the sheet makes its layouts run before any geometry is read.
        sheet.grab();
        EXPECT_EQ(sheet.size(), QSize(520, 728));
        for (const char* name : {"applyButton", "cancelButton"}) {
            auto* button = sheet.findChild<QPushButton*>(name);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisibleTo(&sheet)) << name;
            // The button's rectangle is mapped into the sheet's coordinates so it can be compared
            // with the sheet's own rectangle.
            const QRect where(button->mapTo(&sheet, QPoint(0, 0)), button->size());
            EXPECT_TRUE(sheet.rect().contains(where)) << name;
        }
        auto* form = sheet.findChild<QScrollArea*>("settingsForm");
        ASSERT_NE(form, nullptr);
        // A visible scroll bar shows that the fully opened form is taller than its area.
        EXPECT_TRUE(form->verticalScrollBar()->isVisibleTo(&sheet)) << "the form scrolls";
        std::vector<std::string> cuts;
        // walkGeometry collects what it finds cut off within the sheet. The test expects nothing,
        // and joined prints whatever was found.
        walkGeometry(sheet, "settings", cuts);
        EXPECT_TRUE(cuts.empty()) << joined(cuts);
    }
}

} // namespace
} // namespace zelvane::test
