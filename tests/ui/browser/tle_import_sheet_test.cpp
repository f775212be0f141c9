#include "tests/ui/browser/browser_fixture.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "elements/custom_tle_store.h"
#include "platform/files.h"
#include "tests/support/allocation_limit.h"
#include "ui/browser/satellite_browser.h"
#include "ui/browser/tle_import_sheet.h"

namespace zelvane::test {
namespace {

class ImportSheetTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // A selected number without an entry: reloads after an import
        // select no defaults and so ask for no transmitter lists.
        state->setSelectedSatelliteIds({424242});
    }
};

const char* const kExample =
    "ISS (ZARYA)\n"
    "1 25544U 98067A   26095.54791667  .00016717  00000+0  10270-3 0  9994\n"
    "2 25544  51.6412  10.7412 0002819  32.7451  12.4721 15.50073832123456";

QString writeFile(const TempDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.path() + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST_F(ImportSheetTest, ImportButtonNeedsMoreThanBlanks)
{
    TLEImportSheet sheet(state);
    auto* editor = child<QPlainTextEdit>(&sheet, "pasteText");
    auto* importButton = child<QPushButton>(&sheet, "importFromText");
    EXPECT_FALSE(importButton->isEnabled());
    EXPECT_TRUE(child(&sheet, "resultLine")->isHidden());
    EXPECT_TRUE(child(&sheet, "exampleText")->isHidden());
    editor->setPlainText(" \t\n \n");
    EXPECT_FALSE(importButton->isEnabled());
    QTest::keyClicks(editor, "x");
    EXPECT_TRUE(importButton->isEnabled());

    // Any character enables it, even text that then fails.
    const QString typed = editor->toPlainText();
    importButton->click();
    EXPECT_EQ(sheet.resultMessage(), "Error: No valid TLEs found in text");
    EXPECT_TRUE(sheet.resultIsError());
    EXPECT_FALSE(child(&sheet, "resultLine")->isHidden());
    EXPECT_EQ(text(&sheet, "resultMessage"), "Error: No valid TLEs found in text");
    EXPECT_EQ(editor->toPlainText(), typed);
    EXPECT_FALSE(state->isLoadingTLEs());
}

TEST_F(ImportSheetTest, PastedExampleIsImportedShownAndReloaded)
{
    SatelliteBrowser browser(state);
    browser.show();
    child<QPushButton>(&browser, "importTLE")->click();
    TLEImportSheet* sheet = browser.importSheet();
    ASSERT_NE(sheet, nullptr);

    // The example shown in the sheet is the text a user would copy.
    child<QToolButton>(sheet, "exampleToggle")->click();
    EXPECT_FALSE(child(sheet, "exampleText")->isHidden());
    EXPECT_EQ(text(sheet, "exampleText").toStdString(), kExample);

    auto* editor = child<QPlainTextEdit>(sheet, "pasteText");
    editor->setPlainText(kExample);
    child<QPushButton>(sheet, "importFromText")->click();
    EXPECT_EQ(text(sheet, "resultMessage"), "Imported 1 satellite");
    EXPECT_FALSE(sheet->resultIsError());
    EXPECT_TRUE(editor->toPlainText().isEmpty());
    EXPECT_TRUE(state->isLoadingTLEs());
    EXPECT_EQ(state->statusMessage(), "Fetching TLEs...");
    EXPECT_TRUE(sheet->isVisible()); // never closes itself

    ASSERT_EQ(CustomTLEStore::load().size(), 1u);
    EXPECT_EQ(CustomTLEStore::load()[0].noradId, 25544);

    // The reload brings the set into the browser's imported group.
    ASSERT_TRUE(waitUntil([&] { return !state->isLoadingTLEs(); }));
    browser.refreshNow();
    auto* groups = browser.groupsModel();
    EXPECT_NE(groups->rowOfSatellite(25544, "custom"), -1);
    EXPECT_EQ(cellText(groups, groups->rowOfGroup("custom"), browser::SatelliteRowsModel::MemberCountTextRole),
              "(1)");
}

TEST_F(ImportSheetTest, RepeatedSatellitesCountEachTime)
{
    TLEImportSheet sheet(state);
    auto* editor = child<QPlainTextEdit>(&sheet, "pasteText");
    editor->setPlainText(QString(kExample) + "\n" + kExample + "\n");
    sheet.importFromPaste();
    EXPECT_EQ(sheet.resultMessage(), "Imported 2 satellites");
    EXPECT_EQ(CustomTLEStore::load().size(), 1u);
}

// Sets that could not be read are counted in the message, in element text
// and in JSON alike, never dropped without a word.
TEST_F(ImportSheetTest, SetsThatCouldNotBeReadAreCounted)
{
    TLEImportSheet sheet(state);
    const std::string good = std::string(kExample) + "\n";
    // A second line cut short, as a damaged download leaves it.
    std::string damaged = good.substr(0, good.find("10.7412")) + "\n";
    const std::string json =
        std::string("[{\"OBJECT_NAME\":\"ISS\",\"TLE_LINE1\":\"") + kIssLine1 + "\",\"TLE_LINE2\":\"" + kIssLine2 +
        "\"},{\"OBJECT_NAME\":\"BROKEN\",\"TLE_LINE1\":\"1 2\"},{\"OBJECT_NAME\":\"NONE\"}]";
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {good + good, "Imported 2 satellites"},
        {good + damaged + good, "Imported 2 satellites; 1 set could not be read"},
        {damaged + good + damaged, "Imported 1 satellite; 2 sets could not be read"},
        {json, "Imported 1 satellite; 2 sets could not be read"},
        // Lines that merely begin like element lines are no sets at all...
        {"1 KUTE\n" + good, "Imported 1 satellite"},
        {"1 more set follows below\n" + good + "2 more lines of notes\n", "Imported 1 satellite"},
        // ...but a whole element line without its partner is a set cut short.
        {good + "ISS (ZARYA)\n" + good.substr(good.find("1 25544"), 69) + "\n", "Imported 1 satellite; 1 set could not be read"},
    };
    for (const auto& c : cases) {
        auto* editor = child<QPlainTextEdit>(&sheet, "pasteText");
        editor->setPlainText(QString::fromStdString(c.text));
        sheet.importFromPaste();
        EXPECT_EQ(sheet.resultMessage().toStdString(), c.message) << c.text;
        EXPECT_FALSE(sheet.resultIsError());
    }
}

TEST_F(ImportSheetTest, FileImportsAndTheirFailures)
{
    TLEImportSheet sheet(state);
    auto* editor = child<QPlainTextEdit>(&sheet, "pasteText");
    struct Case {
        QByteArray content;
        QString message;
        bool error;
    };
    const QByteArray json =
        QByteArray("[{\"OBJECT_NAME\":\"ISS (ZARYA)\",\"TLE_LINE1\":\"") + kIssLine1 +
        "\",\"TLE_LINE2\":\"" + kIssLine2 + "\"}]";
    const std::vector<Case> cases = {
        {"{ not json", "Error: JSON could not be parsed", true},
        {"[{\"OBJECT_NAME\":\"X\"}]", "Error: JSON parsed but no TLEs found", true},
        {"hello\nworld\n", "Error: No valid TLEs found in text", true},
        {QByteArray("\xff\xfe bad bytes"), "Failed to read file: The file is not valid UTF-8 text.", true},
        {json, "Imported 1 satellite", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        editor->setPlainText("typed before");
        const QString path = writeFile(dir, ("f" + std::to_string(n++) + ".txt").c_str(), c.content);
        sheet.importFile(path);
        EXPECT_EQ(sheet.resultMessage(), c.message) << c.content.toStdString();
        EXPECT_EQ(sheet.resultIsError(), c.error);
        // Only success empties the editor, and the file never enters it.
        EXPECT_EQ(editor->toPlainText(), c.error ? "typed before" : "");
    }

    sheet.importFile(dir.path() + "/missing.txt");
    EXPECT_TRUE(sheet.resultMessage().startsWith("Failed to read file: "));
    EXPECT_GT(sheet.resultMessage().size(), QString("Failed to read file: ").size());
    EXPECT_TRUE(sheet.resultIsError());
}

// An import that runs out of memory (a file with a member far larger than
// the memory still to be had, or a long pasted text) is told on the result
// line as any failure is, with the editor and the stored imports left
// alone; the sheet goes on, and the file imports once the memory is there.
TEST_F(ImportSheetTest, AnImportThatRunsOutOfMemoryIsToldAndStoresNothing)
{
    TLEImportSheet sheet(state);
    auto* editor = child<QPlainTextEdit>(&sheet, "pasteText");
    ASSERT_EQ(CustomTLEStore::importFromText(kExample).count, 1);
    const auto before = platform::Files::readFile(CustomTLEStore::fileURL());
    const std::string line1 = lineWithId(kIssLine1, "40001");
    const std::string line2 = lineWithId(kIssLine2, "40001");
    const QString path = writeFile(dir, "large.json",
                                   QByteArray(R"([{"OBJECT_NAME":"OTHER","TLE_LINE1":")") + line1.c_str() +
                                       R"(","TLE_LINE2":")" + line2.c_str() + R"(","COMMENT":")" +
                                       QByteArray(4 << 20, 'x') + R"("}])");
    QString longText;
    while (longText.size() < (2 << 20)) {
        longText += QString("OTHER\n") + line1.c_str() + "\n" + line2.c_str() + "\n";
    }
    const struct {
        const char* way;
        QString typed;
        std::function<void()> import;
    } ways[] = {
        {"a file", "typed before", [&] { sheet.importFile(path); }},
        {"pasted text", longText, [&] { sheet.importFromPaste(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        editor->setPlainText(way.typed);
        {
            const AllocationCeiling ceiling(1 << 20);
            way.import();
            EXPECT_TRUE(ceiling.ranOut());
        }
        EXPECT_EQ(text(&sheet, "resultMessage"), "Error: out of memory");
        EXPECT_TRUE(sheet.resultIsError());
        EXPECT_EQ(editor->toPlainText(), way.typed);
        EXPECT_EQ(platform::Files::readFile(CustomTLEStore::fileURL()), before);
        EXPECT_FALSE(state->isLoadingTLEs());
    }

    sheet.importFile(path);
    EXPECT_EQ(text(&sheet, "resultMessage"), "Imported 1 satellite");
    EXPECT_EQ(CustomTLEStore::load().size(), 2u);
}

TEST_F(ImportSheetTest, CloseAndEscapeDismiss)
{
    TLEImportSheet sheet(state);
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    sheet.show();
    child<QPushButton>(&sheet, "close")->click();
    EXPECT_FALSE(sheet.isVisible());
}

// "Load File…" opens a file dialog over the sheet, Qt's own so that it is a
// window of ours with "Close Window" and "Quit"; Ctrl+W there closes the
// dialog as Cancel does and leaves the sheet and the browser open, and a
// file chosen there is imported.
TEST_F(ImportSheetTest, TheFileDialogClosesByItsOwnKeysAndImportsItsChoice)
{
    SatelliteBrowser browser(state);
    browser.show();
    child<QPushButton>(&browser, "importTLE")->click();
    QPointer<TLEImportSheet> sheet = browser.importSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.data()));
    sheet->findChild<QPlainTextEdit*>("pasteText")->setPlainText("hello");
    sheet->importFromPaste();
    const QString earlier = sheet->resultMessage();

    const auto openDialog = [&] {
        child<QPushButton>(sheet.data(), "loadFile")->click();
        QPointer<QFileDialog> dialog = sheet->fileDialog();
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) {
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            QApplication::setActiveWindow(dialog);
            EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }));
        }
        return dialog;
    };
    QPointer<QFileDialog> dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), dialog.data());
    for (const auto& [name, keys] : {std::pair{"closeWindowAction", QKeySequence(Qt::CTRL | Qt::Key_W)},
                                     std::pair{"quitAction", QKeySequence(Qt::CTRL | Qt::Key_Q)}}) {
        auto* action = dialog->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_TRUE(action->shortcuts().contains(keys)) << name;
    }

    QTest::keyClick(dialog->focusWidget() != nullptr ? dialog->focusWidget() : dialog.data(), Qt::Key_W,
                    Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return dialog == nullptr || !dialog->isVisible(); })) << "the dialog is open";
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible()) << "the sheet is closed";
    EXPECT_TRUE(browser.isVisible());
    EXPECT_EQ(sheet->resultMessage(), earlier) << "a cancelled choice says nothing";

    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const QString path = writeFile(dir, "chosen.tle", kExample);
    // Typed into the dialog's name field, as a user may.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(sheet->resultMessage(), "Imported 1 satellite");
    EXPECT_TRUE(waitUntil([&] { return dialog == nullptr; })) << "the dialog stays";
    EXPECT_TRUE(sheet->isVisible());
}

} // namespace
} // namespace zelvane::test
