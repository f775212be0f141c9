/*
 * Takes element sets either pasted into the editor or read from a file picked in a Qt file dialog,
 * hands the text to CustomTLEStore::importFromText, and reports the outcome on one result line.
 * Both paths fill resultMessage_ and resultIsError_ and then call showResult to paint them. A file
 * that cannot be read skips handleResult and goes straight to showResult. A successful import
 * reloads AppState and clears the editor, and through textChanged that disables the import button
 * again. Only one file dialog exists at a time: asking again raises the open one.
 */
#include "ui/browser/tle_import_sheet.h"

#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>

#include "elements/custom_tle_store.h"
#include "state/app_state.h"
#include "ui/browser/browser_model.h"
#include "ui/browser/browser_style.h"
#include "ui/style/window_commands.h"

namespace zelvane {

using namespace browser;

namespace {

// True when the bytes decode as UTF-8. Decoded a piece at a time into text
// that is dropped at once: a large file needs no decoded copy of itself
// (twice its size) beside it.
bool isUtf8(const QByteArray& bytes)
{
    // Pieces are 64 KiB, so a 150 KiB file is decoded as 64 + 64 + 22 KiB. The decoder keeps its
    // state between calls, so a multi-byte character cut by a piece boundary is finished in the
    // next call.
    constexpr qsizetype kPiece = 1 << 16;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The loop stops at the first error. An empty array never enters the loop and counts as UTF-8.
    for (qsizetype at = 0; at < bytes.size() && !decoder.hasError(); at += kPiece) {
        const QString piece = decoder.decode(QByteArrayView(bytes).sliced(at, std::min(kPiece, bytes.size() - at)));
    }
    return !decoder.hasError();
}

constexpr const char* kExample =
    "ISS (ZARYA)\n"
    "1 25544U 98067A   26095.54791667  .00016717  00000+0  10270-3 0  9994\n"
    "2 25544  51.6412  10.7412 0002819  32.7451  12.4721 15.50073832123456";

} // namespace

// state_ may be null; handleResult checks it before reloading.
TLEImportSheet::TLEImportSheet(std::shared_ptr<AppState> state, QWidget* parent)
    : QDialog(parent), state_(std::move(state))
{
    setObjectName("tleImportSheet");
    setWindowTitle("Import TLE Data");
    setFixedSize(550, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->addWidget(makeLabel("Import TLE Data", monoFont(14, QFont::Bold)));
    header->addStretch(1);
    auto* close = new QPushButton("Close", this);
    close->setObjectName("close");
    // Not auto-default, so Enter goes to "Import from Text", the default button, and not to Close.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject); // Escape does the same
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(ui_style::sunkenDivider(Qt::Horizontal, this));

    auto* instructions = new QVBoxLayout;
    instructions->setContentsMargins(12, 10, 12, 0);
    instructions->setSpacing(4);
    for (QLabel* label :
         {makeLabel("Paste TLE data below, or click 'Load File…' to open a .txt or .json file.",
                    monoFont(11), ui_style::secondaryText(this)),
          makeLabel("Supports three-line TLE, two-line TLE, CelesTrak JSON, and SatNOGS JSON.",
                    monoFont(10), ui_style::secondaryText(palette(), 0.7))}) {
        label->setWordWrap(true);
        instructions->addWidget(label);
    }
    layout->addLayout(instructions);

    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName("pasteText");
    editor_->setFont(monoFont(11));
    editor_->setMinimumHeight(200);
    // With no wrapping, each TLE line stays on one row and its fixed columns line up.
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->setStyleSheet("QPlainTextEdit { border: 0.5px solid rgba(142,142,147,77);"
                           " border-radius: 4px; padding: 6px; }");
    auto* editorBox = new QVBoxLayout;
    editorBox->setContentsMargins(12, 12, 12, 12);
    editorBox->addWidget(editor_);
    layout->addLayout(editorBox, 1);
    // Keeps the import button in step with the text, including the clear() after a successful
    // import.
    connect(editor_, &QPlainTextEdit::textChanged, this, &TLEImportSheet::updateImportEnabled);

    // "Example format", collapsed until asked for.
    auto* exampleBox = new QVBoxLayout;
    exampleBox->setContentsMargins(12, 0, 12, 0);
    auto* disclosure = new QToolButton(this);
    disclosure->setObjectName("exampleToggle");
    disclosure->setText("Example format");
    disclosure->setFont(monoFont(10));
    disclosure->setCheckable(true);
    disclosure->setChecked(false);
    disclosure->setAutoRaise(true);
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure->setArrowType(Qt::RightArrow);
    auto* example = makeLabel(kExample, monoFont(10), ui_style::secondaryText(this));
    example->setObjectName("exampleText");
    example->setTextInteractionFlags(Qt::TextSelectableByMouse);
    example->setContentsMargins(0, 4, 0, 0);
    example->setVisible(false);
    // The arrow and the label's visibility change together, so the toggle never shows an open
    // arrow over hidden text.
    connect(disclosure, &QToolButton::toggled, this, [disclosure, example](bool open) {
        disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        example->setVisible(open);
    });
    exampleBox->addWidget(disclosure, 0, Qt::AlignLeft);
    exampleBox->addWidget(example);
    layout->addLayout(exampleBox);

    resultLine_ = new QWidget(this);
    resultLine_->setObjectName("resultLine");
    auto* result = new QHBoxLayout(resultLine_);
    result->setContentsMargins(12, 6, 12, 6);
    resultIcon_ = makeLabel(QString(), ui_style::systemFont(11, QFont::Bold));
    resultText_ = makeLabel(QString(), monoFont(11));
    resultText_->setObjectName("resultMessage");
    resultText_->setWordWrap(true);
    result->addWidget(resultIcon_);
    result->addWidget(resultText_, 1);
    // Hidden until the first result; showResult shows it only while there is a message.
    resultLine_->setVisible(false);
    layout->addWidget(resultLine_);

    layout->addStretch(0);
    layout->addWidget(ui_style::sunkenDivider(Qt::Horizontal, this));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 12, 12, 12);
    auto* load = new QPushButton("Load File…", this);
    load->setObjectName("loadFile");
    // Like Close, kept out of Enter so that Enter always means import.
    load->setAutoDefault(false);
    connect(load, &QPushButton::clicked, this, &TLEImportSheet::openFile);
    buttons->addWidget(load);
    buttons->addStretch(1);
    importButton_ = new QPushButton("Import from Text", this);
    importButton_->setObjectName("importFromText");
    importButton_->setDefault(true);
    connect(importButton_, &QPushButton::clicked, this, &TLEImportSheet::importFromPaste);
    buttons->addWidget(importButton_);
    layout->addLayout(buttons);

    // The editor starts empty, so the import button starts disabled.
    updateImportEnabled();
}

void TLEImportSheet::updateImportEnabled()
{
    // Text made only of whitespace counts as empty.
    importButton_->setEnabled(!editor_->toPlainText().trimmed().isEmpty());
}

// fileDialog_ is a QPointer, and the dialog deletes itself on close, so this returns null once no
// dialog is open.
QFileDialog* TLEImportSheet::fileDialog() const { return fileDialog_; }

void TLEImportSheet::openFile()
{
    // Set only while a dialog is alive, so a second "Load File…" brings the same dialog forward
    // instead of opening another.
    if (fileDialog_) {
        fileDialog_->raise();
        fileDialog_->activateWindow();
        return;
    }
    // Qt's own dialog, not the desktop's: a window of ours, which carries
    // "Close Window" and "Quit" like every other window and sheet.
    auto* dialog = new QFileDialog(this, "Select TLE file", QString(),
                                   "TLE text or JSON (*.txt *.tle *.json);;Plain text (*.txt *.tle);;JSON (*.json)");
    dialog->setObjectName("tleFileDialog");
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Deleted on close, which nulls fileDialog_ and lets the next openFile build a fresh dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Application-modal, as a file panel is: while it asks, no other
    // window (the main window included) takes input. Shown, not open():
    // open() would make it window-modal again.
    dialog->setWindowModality(Qt::ApplicationModal);
    ui_style::addWindowCommands(dialog);
    // Cancelled, it says nothing: an earlier result stays.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        // An empty path is never passed to importFile.
        if (!path.isEmpty()) {
            importFile(path);
        }
    });
    fileDialog_ = dialog;
    dialog->show();
}

void TLEImportSheet::importFile(const QString& path)
{
    // Still on the main thread, read and imported before the result line
    // changes; running out of memory on the way (a large file) is told on
    // that line like any other failure, with nothing stored.
    std::optional<QString> readFailure;
    // Used only when readFailure stays empty.
    CustomTLEStore::ImportResult result;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            readFailure = file.errorString();
        } else {
            // The whole file is held in memory, so a large file can throw std::bad_alloc here, in
            // isUtf8 or in the import.
            const QByteArray bytes = file.readAll();
            // readAll alone does not report failure; the device's error does.
            if (file.error() != QFileDevice::NoError) {
                readFailure = file.errorString();
            } else if (!isUtf8(bytes)) {
                readFailure = QStringLiteral("The file is not valid UTF-8 text.");
            } else {
                // The bytes themselves: no copy beside them while they are read.
                result = CustomTLEStore::importFromText(
                    std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            }
        }
    } catch (const std::bad_alloc&) {
        // Cleared so the out-of-memory message goes through handleResult, not the "Failed to read
        // file" path.
        readFailure.reset();
        // Carries the store's out-of-memory message, so handleResult reports it as an error with
        // nothing reloaded.
        result = {0, CustomTLEStore::outOfMemoryMessage};
    }
    // A read failure ends here: no reload, and the editor keeps whatever text it holds.
    if (readFailure) {
        resultMessage_ = "Failed to read file: " + *readFailure;
        resultIsError_ = true;
        showResult();
        return;
    }
    handleResult(result);
}

void TLEImportSheet::importFromPaste()
{
    CustomTLEStore::ImportResult result;
    try {
        // toStdString makes a UTF-8 copy; running out of memory while copying or importing lands
        // in the catch.
        result = CustomTLEStore::importFromText(editor_->toPlainText().toStdString());
    } catch (const std::bad_alloc&) {
        // The text's copy is given back; the editor keeps the text.
        result = {0, CustomTLEStore::outOfMemoryMessage};
    }
    handleResult(result);
}

void TLEImportSheet::handleResult(const CustomTLEStore::ImportResult& result)
{
    // An error leaves the catalogue and the editor untouched, so the user can correct the text and
    // try again.
    if (result.error) {
        resultMessage_ = "Error: " + qs(*result.error);
        resultIsError_ = true;
        showResult();
        return;
    }
    // Built from the store's count; the note on unread sets is appended to it.
    resultMessage_ = qs(importedMessage(result.count));
    // The sets left out are said too, never dropped without a word.
    if (result.unreadable > 0) {
        // With 1 unread set this adds "; 1 set could not be read"; with 3, "; 3 sets could not be
        // read".
        resultMessage_ += QStringLiteral("; %1 set%2 could not be read")
                              .arg(result.unreadable)
                              .arg(result.unreadable == 1 ? "" : "s");
    }
    resultIsError_ = false;
    showResult();
    if (state_) {
        // Reloaded only after success, so newly imported sets appear in the catalogue.
        state_->loadData();
    }
    // Cleared last; the textChanged it fires disables the import button, and the result line stays
    // visible.
    editor_->clear();
}

void TLEImportSheet::showResult()
{
    // Icon and text share one colour: red with ✖ for an error, green with ✔ otherwise.
    const QColor color = resultIsError_ ? colors::red() : colors::green();
    resultIcon_->setText(resultIsError_ ? QStringLiteral("✖") : QStringLiteral("✔"));
    for (QLabel* label : {resultIcon_, resultText_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    resultText_->setText(resultMessage_);
    // An empty message hides the whole line instead of showing a bare icon.
    resultLine_->setVisible(!resultMessage_.isEmpty());
}

} // namespace zelvane
